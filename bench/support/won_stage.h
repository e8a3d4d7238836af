// SPDX-License-Identifier: GPL-2.0-or-later
// FRAYON2 played to its win in a window by keys sent through the X server to its window
// (a move chosen from the status numbers its trace shows, Shift at the other waits, as a
// player cutting the pictures short), and on into FRAYON3's first frame: the game's own
// hand-over, from the moment the trace's `run` line was written until FRAYON3's first
// frame is shown (the SDL host notes it in VANDRELMOOR_FRAME_LOG).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/game_player.h"
#include "bench/support/x_client.h"

namespace vandrelmoor::bench {

inline constexpr std::int64_t kGiveUpWonUs = 240'000'000;
// A key sent the instant a wait's trace line appears could reach the window while the
// console still takes in the keys pressed before that wait, and be counted as one of them.
inline constexpr std::int64_t kKeyDelayUs = 3'000;
// No trace line this long after a key: the press was taken as an earlier one's, so a
// Shift (which queues nothing) wakes the wait again.
inline constexpr std::int64_t kKeyAgainUs = 2'000'000;

class WonStage {
 public:
  WonStage(std::string label, std::vector<std::string> env, const std::string& display,
           const std::string& scratch, const std::string& game_dir)
      : label_(std::move(label)),
        display_(display),
        keys_(display),
        trace_(scratch + "/trace-" + display.substr(1) + ".jsonl"),
        frames_(scratch + "/frames-" + display.substr(1) + ".log") {
    std::remove(trace_.c_str());
    std::remove(frames_.c_str());
    env.push_back("VANDRELMOOR_TRACE=" + trace_);
    env.push_back("VANDRELMOOR_FRAME_LOG=" + frames_);
    // The child takes this process's DISPLAY: its own X server's.
    setenv("DISPLAY", display_.c_str(), 1);
    pid_ = Start({{game_dir + "/FRAYON2"}, env, game_dir});
    give_up_us_ = MonotonicUs() + kGiveUpWonUs;
    last_line_us_ = MonotonicUs();
  }
  WonStage(const WonStage&) = delete;
  WonStage& operator=(const WonStage&) = delete;
  ~WonStage() {
    if (file_ != nullptr) std::fclose(file_);
    if (pid_ > 0) Stop(pid_);
  }

  bool Done() const { return done_; }
  const std::string& Label() const { return label_; }
  std::optional<double> Result() const { return result_; }
  const std::string& Why() const { return why_; }

  // One look at the program: its new trace lines, a key due, the frame after the run.
  void Step() {
    if (done_) return;
    const std::int64_t now = MonotonicUs();
    if (!keys_.Ready()) return Finish("cannot reach the X server " + display_);
    if (now > give_up_us_) return Finish("no win within the time given");
    ReadTrace();
    if (done_) return;
    if (run_us_ >= 0) {
      std::ifstream file(frames_);
      std::int64_t us = 0;
      std::string what;
      while (file >> us >> what) {
        if (us >= run_us_) {
          Note(
              "%s: the run line at %lld ms on the timeline, FRAYON3's first frame (%s) after "
              "%.1f ms",
              label_.c_str(), static_cast<long long>(run_t_ms_), what.c_str(),
              static_cast<double>(us - run_us_) / 1000.0);
          result_ = static_cast<double>(us - run_us_) / 1000.0;
          return Finish({});
        }
      }
    } else if (!key_.empty() && now >= key_due_us_) {
      Tap(key_);
      key_.clear();
    } else if (key_.empty() && now - last_line_us_ > kKeyAgainUs &&
               now - last_tap_us_ > kKeyAgainUs) {
      Tap("Shift");
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      Finish("the program ended before its next program's first frame");
    }
  }

 private:
  void Finish(std::string why) {
    why_ = std::move(why);
    done_ = true;
    if (pid_ > 0) Stop(pid_);
    pid_ = -1;
  }

  void Tap(const std::string& key) {
    if (window_ == 0) window_ = keys_.WindowOf(pid_).id;
    if (window_ == 0) return;  // not on the screen yet: the retry comes back to it
    const std::string keysym = key == "Shift" ? "Shift_L" : key;  // "0" ... "9" are keysyms
    keys_.SendKey(window_, keysym, true);
    keys_.SendKey(window_, keysym, false);
    last_tap_us_ = MonotonicUs();
  }

  void ReadTrace() {
    if (file_ == nullptr) file_ = std::fopen(trace_.c_str(), "r");
    if (file_ == nullptr) return;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, file_) != nullptr) {
      pending_ += buffer;
      if (pending_.back() != '\n') continue;  // a line still being written
      last_line_us_ = MonotonicUs();
      Answer(pending_);
      pending_.clear();
      if (done_) return;
    }
    std::clearerr(file_);
  }

  void Answer(const std::string& line) {
    const std::string key = player_.Answer(line);
    const std::string ev = TraceField(line, "ev");
    if (ev == "picture" && TraceField(line, "file") == "lose1.gif") {
      Finish("FRAYON2 lost its fight");
    } else if (!key.empty() && run_us_ < 0) {
      key_ = key;
      key_due_us_ = MonotonicUs() + kKeyDelayUs;
    } else if (ev == "run") {
      // Read within a fifth of a millisecond of its writing: the moment of the hand-over.
      run_us_ = MonotonicUs();
      run_t_ms_ = std::atoll(TraceField(line, "t").c_str());
      key_.clear();
    } else if (ev == "end") {
      Finish("the program ended (code " + TraceField(line, "code") + ")");
    }
  }

  std::string label_;
  std::string display_;
  XClient keys_;
  std::string trace_;
  std::string frames_;
  pid_t pid_ = -1;
  std::FILE* file_ = nullptr;
  std::string pending_;
  GamePlayer player_;
  unsigned long window_ = 0;
  std::string key_;
  std::int64_t key_due_us_ = 0;
  std::int64_t last_line_us_ = 0;
  std::int64_t last_tap_us_ = 0;
  std::int64_t give_up_us_ = 0;
  std::int64_t run_us_ = -1;
  std::int64_t run_t_ms_ = 0;
  bool done_ = false;
  std::optional<double> result_;
  std::string why_;
};

}  // namespace vandrelmoor::bench
