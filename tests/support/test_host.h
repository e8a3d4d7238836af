// SPDX-License-Identifier: GPL-2.0-or-later
// A host for in-process tests: virtual time, keys pressed by the test at chosen times,
// and a record of what the console asked of it. Nothing waits for real.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/host.h"
#include "console/key_names.h"
#include "hosts/posix/program_file.h"

namespace vandrelmoor::testing {

class TestHost final : public Host {
 public:
  struct SoundCall {
    int hz = 0;
    std::int64_t start_us = 0;
    std::int64_t duration_us = 0;
  };
  struct WaitCall {
    std::int64_t from_us = 0;
    std::int64_t until_us = 0;
    WaitKind kind = WaitKind::Count;
  };

  // `clock_seconds`: the PC clock's time of day when the test starts.
  explicit TestHost(double clock_seconds = 43200.0) : clock_us_(Micros(clock_seconds)) {}

  // Presses `key` (a key-script name) when virtual time reaches `at_us`, whatever the
  // game does then.
  void PressAt(std::int64_t at_us, const std::string& key) {
    auto press = KeyFromName(key);
    if (press) timed_.push_back({at_us, *press});
  }
  // Presses `key` at the next idle point (WaitForKey, or ReadKey on an empty queue).
  void PressWhenIdle(const std::string& key) {
    auto press = KeyFromName(key);
    if (press) idle_.push_back(*press);
  }
  // Keys the "previous program" left queued.
  void SetInheritedKeys(std::vector<KeyPress> keys) { inherited_ = std::move(keys); }

  std::int64_t Now() override { return now_us_; }
  std::uint32_t ClockTicks() override {
    // The PC clock: 1193182 Hz divided by 65536, wrapping after 0x1800B0 ticks a day.
    const std::int64_t us = clock_us_ + now_us_;
    return static_cast<std::uint32_t>((us * 1193182 / 65536 / 1000000) % 0x1800B0);
  }
  void Present(const FrameView& frame) override {
    ++presents_;
    last_frame_ = frame;
  }
  void FrameDrawn(const FrameView& frame) override { last_frame_ = frame; }

  WaitOutcome Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) override {
    waits_.push_back({now_us_, until_us, kind});
    const bool idle = kind == WaitKind::KeyWait || kind == WaitKind::Poll;
    bool pressed = false;
    if (idle && !idle_.empty()) {
      sink.OnKeyPress(idle_.front());
      idle_.pop_front();
      pressed = true;
      if (kind == WaitKind::KeyWait) return WaitOutcome::Key;
    }
    while (!timed_.empty() && (until_us < 0 || timed_.front().first <= until_us)) {
      if (timed_.front().first > now_us_) now_us_ = timed_.front().first;
      sink.OnKeyPress(timed_.front().second);
      timed_.pop_front();
      pressed = true;
      if (kind == WaitKind::KeyWait) return WaitOutcome::Key;
    }
    if (until_us < 0) return WaitOutcome::InputExhausted;
    if (kind == WaitKind::Poll && stop_when_exhausted_ && !pressed && idle_.empty() &&
        timed_.empty()) {
      return WaitOutcome::InputExhausted;
    }
    if (until_us > now_us_) now_us_ = until_us;
    return pressed ? WaitOutcome::Key : WaitOutcome::Deadline;
  }

  void Sound(int hz, std::int64_t start_us, std::int64_t duration_us) override {
    sounds_.push_back({hz, start_us, duration_us});
  }
  std::string Exec(std::string_view program, const Handover& handover) override {
    exec_path_.clear();
    exec_path_.push_back('/');
    exec_path_.append(program);
    exec_handover_ = handover;
    return exec_result_;
  }
  std::vector<KeyPress> InheritedKeys() override { return inherited_; }
  std::unique_ptr<HostFile> OpenFile(std::string_view name) override {
    return OpenProgramFile(name);
  }
  void Ending(const FrameView& frame) override { last_frame_ = frame; }
  void HoldLastScreen() override {
    ++held_last_screens_;
    if (on_hold_last_screen_) on_hold_last_screen_();
  }
  int StopRequested() override { return stop_request_; }
  bool OutputLost() override { return output_lost_; }
  // A stop signal's number to answer StopRequested with; 0: none.
  void SetStopRequest(int signal_number) { stop_request_ = signal_number; }
  // An output of the host's lost something (a screenshot not written ...).
  void SetOutputLost(bool lost) { output_lost_ = lost; }

  // What Exec reports: "" pretends the exec happened (the console then ends as if replaced).
  void SetExecResult(std::string reason) { exec_result_ = std::move(reason); }
  // With no key left to press, an idle point with nothing to wake it ends the program as
  // the headless host does (the console throws ProgramEnded{3}); for a ReadKey poll this
  // can be turned off.
  void StopWhenExhausted(bool stop) { stop_when_exhausted_ = stop; }
  void SetNow(std::int64_t now_us) { now_us_ = now_us; }

  const std::vector<SoundCall>& Sounds() const { return sounds_; }
  const std::vector<WaitCall>& Waits() const { return waits_; }
  const std::string& ExecPath() const { return exec_path_; }
  const Handover& ExecHandover() const { return exec_handover_; }
  int Presents() const { return presents_; }
  const FrameView& LastFrame() const { return last_frame_; }
  int HeldLastScreens() const { return held_last_screens_; }
  // Called while the last screen is held.
  void OnHoldLastScreen(std::function<void()> call) { on_hold_last_screen_ = std::move(call); }

 private:
  static std::int64_t Micros(double seconds) {
    return static_cast<std::int64_t>(seconds * 1e6 + 0.5);
  }

  std::int64_t clock_us_;
  std::int64_t now_us_ = 0;
  int stop_request_ = 0;
  bool output_lost_ = false;
  std::deque<std::pair<std::int64_t, KeyPress>> timed_;
  std::deque<KeyPress> idle_;
  std::vector<KeyPress> inherited_;
  std::vector<SoundCall> sounds_;
  std::vector<WaitCall> waits_;
  std::string exec_path_;
  Handover exec_handover_;
  std::string exec_result_ = "test host: no exec";
  bool stop_when_exhausted_ = true;
  int presents_ = 0;
  FrameView last_frame_;
  int held_last_screens_ = 0;
  std::function<void()> on_hold_last_screen_;
};

}  // namespace vandrelmoor::testing
