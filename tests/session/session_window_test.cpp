// SPDX-License-Identifier: GPL-2.0-or-later
// A session played in a real window (a private X server, keys from xdotool) and recorded:
// keys during the title tune, at the waits, during a move's animation and during the win
// jingle, a move refused, the hand-over to FRAYON2 and the window closed there. Its
// replay on the headless host gives the window's own trace line for line and the same
// final screen. A replay in the window keeps the recorded pace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/hardening/child.h"
#include "tests/sdl/xvfb.h"
#include "tests/support/fight_strategy.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/support/game_window.h"

namespace vandrelmoor {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using hardening::Child;
using hardening::Ended;
using hardening::ReadText;
using hardening::RunToEnd;
using hardening::WorkFolder;
using testing::GameWindow;
using testing::PressKey;

// The trace's lines as they come, with the fields the player looks at.
class TraceReader {
 public:
  explicit TraceReader(fs::path path) : path_(std::move(path)) {}

  // The complete lines added since the last call.
  std::vector<std::string> NewLines() {
    std::vector<std::string> lines;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return lines;
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    for (std::size_t end = chunk.find('\n'); end != std::string::npos;
         end = chunk.find('\n', start)) {
      lines.push_back(chunk.substr(start, end - start));
      start = end + 1;
    }
    offset_ += start;
    return lines;
  }

 private:
  fs::path path_;
  std::size_t offset_ = 0;
};

std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  std::size_t at = line.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  if (line[at] == '"') {
    std::string value;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
      if (line[at] == '\\') ++at;
      value += line[at];
    }
    return value;
  }
  return line.substr(at, line.find_first_of(",}", at) - at);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string FirstDifference(const std::vector<std::string>& expected,
                            const std::vector<std::string>& actual) {
  for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
    if (expected[i] != actual[i]) {
      return "line " + std::to_string(i + 1) + ": expected " + expected[i] + "\n      got " +
             actual[i];
    }
  }
  if (expected.size() == actual.size()) return {};
  return "expected " + std::to_string(expected.size()) + " lines, got " +
         std::to_string(actual.size());
}

// Plays the window session: what the player does at each moment the trace shows.
class WindowPlayer {
 public:
  WindowPlayer(GameWindow& x, Window window, const fs::path& trace)
      : x_(x), window_(window), trace_(trace) {}

  // Plays to the first round of FRAYON2 and closes the window there; false when the game
  // did not get there in time.
  bool Play(int limit_seconds) {
    const auto give_up = Clock::now() + std::chrono::seconds(limit_seconds);
    while (Clock::now() < give_up) {
      for (const std::string& line : trace_.NewLines()) {
        if (!Take(line)) return false;
      }
      if (closed_) return true;
      if (pending_ && Clock::now() >= press_at_) {
        // A press can miss the wait (it came just before, or before the focus): the same
        // key again, later. Whatever the game makes of it is recorded all the same.
        PressKey(window_, *pending_);
        press_at_ = Clock::now() + std::chrono::milliseconds(2'500);
      }
      if (animation_key_at_ && Clock::now() >= *animation_key_at_) {
        animation_key_at_.reset();
        PressKey(window_, "2");
      }
      if (jingle_key_at_ && Clock::now() >= *jingle_key_at_) {
        jingle_key_at_.reset();
        PressKey(window_, "x");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  int Refusals() const { return refusals_; }
  int AnimationKeys() const { return animation_keys_; }
  bool HandedOver() const { return handed_over_; }

 private:
  // Answers at the next look, a moment after the wait begins.
  void Answer(const std::string& key) {
    pending_ = key;
    press_at_ = Clock::now() + std::chrono::milliseconds(150);
  }

  bool Take(const std::string& line) {
    const std::string ev = Field(line, "ev");
    const std::string program = Field(line, "program");
    if (ev == "end") return false;
    if (ev == "start") {
      program_ = program;
      status_.Restart();
      handed_over_ = handed_over_ || program == "FRAYON2";
    } else if (ev == "text") {
      status_.Read(Field(line, "text"));
    } else if (ev == "tone") {
      if (!tune_key_sent_) {
        // Shift during the title tune: it queues nothing.
        tune_key_sent_ = true;
        PressKey(window_, "shift");
      }
      if (after_win1_) {
        after_win1_ = false;
        jingle_key_at_ = Clock::now() + std::chrono::milliseconds(300);
      }
    } else if (ev == "picture") {
      picture_ = Field(line, "file");
      after_win1_ = picture_ == "win1.gif";
    } else if (ev == "key") {
      pending_.reset();
      if (Field(line, "key") == "2" && waiting_for_animation_key_) {
        waiting_for_animation_key_ = false;
        queued_move_ = true;
        ++animation_keys_;
      }
    } else if (ev == "wait") {
      OnWait(Field(line, "seconds"));
    }
    return true;
  }

  void OnWait(const std::string& seconds) {
    if (program_ == "FRAYON2") {
      // The first round of the next stage: the player closes the window.
      x_.AskToClose(window_);
      closed_ = true;
      return;
    }
    if (!picture_.empty()) {
      Answer(picture_ == "title.gif" ? "1" : "space");
      picture_.clear();
      return;
    }
    if (seconds == "3") {
      ++refusals_;  // its three seconds run out
      return;
    }
    if (queued_move_) {
      // A move pressed during the last animation is queued: this press only wakes the wait.
      queued_move_ = false;
      Answer("shift");
      return;
    }
    if (refusals_ == 0 && status_.Mp() >= 10 && status_.Mp() < 30) {
      Answer("7");  // Hyper blast wants 30
      return;
    }
    const std::string move = status_.Move(1);
    Answer(move);
    // Once, with magic points to spare: a Lightning bolt pressed during this move's
    // animation, taken as the next round's move.
    if (animation_keys_ == 0 && status_.Mp() >= 40 && move == "2") {
      waiting_for_animation_key_ = true;
      animation_key_at_ = Clock::now() + std::chrono::milliseconds(900);
    }
  }

  class FightStatus : public testing::StatusReader {
   public:
    int Mp() const { return mp_; }
    void Read(const std::string& text) {
      if (last_label_ == "Warriors MP : ") mp_ = std::atoi(text.c_str());
      last_label_ = text;
      StatusReader::Read(text);
    }

   private:
    std::string last_label_;
    int mp_ = 100;
  };

  GameWindow& x_;
  Window window_;
  TraceReader trace_;
  FightStatus status_;
  std::string program_;
  std::string picture_;
  std::optional<std::string> pending_;
  Clock::time_point press_at_{};
  std::optional<Clock::time_point> animation_key_at_;
  std::optional<Clock::time_point> jingle_key_at_;
  bool tune_key_sent_ = false;
  bool after_win1_ = false;
  bool waiting_for_animation_key_ = false;
  bool queued_move_ = false;
  bool closed_ = false;
  bool handed_over_ = false;
  int refusals_ = 0;
  int animation_keys_ = 0;
};

class SessionWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = std::make_unique<testing::Xvfb>();
    have_xdotool_ = std::system("command -v xdotool >/dev/null 2>&1") == 0;
  }
  static void TearDownTestSuite() { xvfb_.reset(); }

  void SetUp() override {
    if (!xvfb_->Ready()) GTEST_SKIP() << xvfb_->Reason();
    if (!have_xdotool_) GTEST_SKIP() << "xdotool is not installed";
    game_ = work_.CopyOfGame();
  }

  std::vector<std::string> WindowEnv(const fs::path& trace, const fs::path& shots) const {
    return {"DISPLAY=" + xvfb_->Display(),
            "SDL_VIDEODRIVER=x11",
            "SDL_AUDIODRIVER=dummy",
            "VANDRELMOOR_TRACE=" + trace.string(),
            "VANDRELMOOR_SHOTS=" + shots.string(),
            "XDG_STATE_HOME=" + (work_ / "state").string()};
  }

  static inline std::unique_ptr<testing::Xvfb> xvfb_;
  static inline bool have_xdotool_ = false;
  WorkFolder work_;
  fs::path game_;
};

TEST_F(SessionWindowTest, AWindowSessionReplaysHeadlessToItsOwnTraceAndFinalScreen) {
  const fs::path recording = work_ / "session.rec";
  const fs::path window_trace = work_ / "window.jsonl";
  std::vector<std::string> env = WindowEnv(window_trace, work_ / "window-shots");
  env.push_back("VANDRELMOOR_RECORD=" + recording.string());
  {
    GameWindow x;
    Child child(game_ / "VANDREL", env, game_);
    const Window window = x.Await();
    ASSERT_NE(window, 0u);
    WindowPlayer player(x, window, window_trace);
    const bool played = player.Play(240);
    const Ended ended = child.Wait(played ? 30 : 1);
    ASSERT_TRUE(played) << "the session did not reach FRAYON2's first round\n" << ended.stderr_text;
    EXPECT_EQ(ended.exit_status, 0) << ended.stderr_text;
    EXPECT_TRUE(player.HandedOver());
    EXPECT_EQ(player.Refusals(), 1);
    EXPECT_EQ(player.AnimationKeys(), 1);
  }
  const std::string recorded = ReadText(recording);
  EXPECT_NE(recorded.find("\nexec FRAYON2\n"), std::string::npos);
  EXPECT_NE(recorded.find("\ninherit "), std::string::npos) << "the jingle's key was handed on";
  EXPECT_NE(recorded.find(" c\n"), std::string::npos) << "the closed window is recorded";

  const fs::path replay_trace = work_ / "replay.jsonl";
  const Ended replayed =
      RunToEnd(game_ / "VANDREL",
               {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_REPLAY=" + recording.string(),
                "VANDRELMOOR_TRACE=" + replay_trace.string(),
                "VANDRELMOOR_SHOTS=" + (work_ / "replay-shots").string()},
               game_);
  EXPECT_EQ(replayed.exit_status, 0) << replayed.stderr_text;
  const std::vector<std::string> window_lines = Lines(ReadText(window_trace));
  EXPECT_EQ(FirstDifference(window_lines, Lines(ReadText(replay_trace))), "");
  const std::string final_window = ReadText(work_ / "window-shots" / "final.png");
  ASSERT_FALSE(final_window.empty());
  EXPECT_TRUE(final_window == ReadText(work_ / "replay-shots" / "final.png"))
      << "the final screens differ";
}

// A replay in the window keeps the recorded pace (a demo): the same trace and final screen
// as the recorded game, taking as long as it did, and the player's keys go nowhere.
TEST_F(SessionWindowTest, AReplayInTheWindowIsADemoAtTheRecordedPace) {
  const fs::path games = fs::path(VANDRELMOOR_SOURCE_DIR) / "tests" / "session" / "games";
  const fs::path demo_trace = work_ / "demo.jsonl";
  std::vector<std::string> env = WindowEnv(demo_trace, work_ / "demo-shots");
  env.push_back("VANDRELMOOR_REPLAY=" + (games / "info-exit.rec").string());
  GameWindow x;
  const auto started = Clock::now();
  Child demo(game_ / "VANDREL", env, game_);
  const Window window = x.Await();
  ASSERT_NE(window, 0u);
  PressKey(window, "3");  // would leave the menu at once: ignored
  PressKey(window, "1");
  const Ended shown = demo.Wait(120);
  const auto took = Clock::now() - started;
  EXPECT_EQ(shown.exit_status, 0) << shown.stderr_text;
  const std::vector<std::string> recorded = Lines(ReadText(games / "info-exit.trace"));
  EXPECT_EQ(FirstDifference(recorded, Lines(ReadText(demo_trace))), "");
  const long long game_ms = std::atoll(Field(recorded.back(), "t").c_str());
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), game_ms);

  const Ended headless = RunToEnd(
      game_ / "VANDREL",
      {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_REPLAY=" + (games / "info-exit.rec").string(),
       "VANDRELMOOR_SHOTS=" + (work_ / "headless-shots").string()},
      game_);
  EXPECT_EQ(headless.exit_status, 0);
  const std::string final_demo = ReadText(work_ / "demo-shots" / "final.png");
  ASSERT_FALSE(final_demo.empty());
  EXPECT_TRUE(final_demo == ReadText(work_ / "headless-shots" / "final.png"))
      << "the final screens differ";
}

}  // namespace
}  // namespace vandrelmoor
