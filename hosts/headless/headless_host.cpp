// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/headless/headless_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "console/pc_clock.h"
#include "console/printable.h"
#include "hosts/headless/headless_handover.h"
#include "hosts/posix/clock.h"
#include "hosts/posix/signals.h"

namespace vandrelmoor {
HeadlessHost::HeadlessHost(KeyScript script, std::int64_t clock_start_us, std::string shots_dir,
                           const HandoverRecord* previous)
    : script_(std::move(script)),
      clock_start_us_(clock_start_us),
      shots_dir_(std::move(shots_dir)),
      run_start_monotonic_us_(MonotonicUs()) {
  if (!shots_dir_.empty()) shots_ = ShotsFolder(shots_dir_);
  if (previous != nullptr) {
    now_us_ = previous->timeline_us;
    last_step_us_ = ReadHeadlessHandover(*previous).value_or(HeadlessHandover{}).last_step_us;
    run_start_monotonic_us_ = previous->run_start_monotonic_us;
    inherited_keys_ = previous->queued_keys;
    output_lost_ = previous->output_lost;
  }
}

void HeadlessHost::Lost(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", Printable(program_).c_str(), Printable(message).c_str());
  output_lost_ = true;
}

std::uint32_t HeadlessHost::ClockTicks() {
  return TicksAt(clock_start_us_ + now_us_);
}

int HeadlessHost::StopRequested() {
  return PendingStopSignal();
}

void HeadlessHost::Ending(const FrameView& frame) {
  std::string error;
  if (!shots_.WriteFinal(frame, error)) Lost(error);
}

WaitOutcome HeadlessHost::Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) {
  const std::int64_t from_us = now_us_;
  const WaitOutcome outcome = WaitOnScript(until_us, kind, sink);
  // Time passes only here, so the frame in force all through the wait is the last one.
  // The series says once what it lost (a file not written, its limit reached).
  std::string error;
  if (frames_ && !frames_->Shown(frame_, from_us, now_us_, error)) Lost(error);
  if (clip_ && !clip_->Shown(frame_, from_us, now_us_, error)) Lost(error);
  return outcome;
}

WaitOutcome HeadlessHost::WaitOnScript(std::int64_t until_us, WaitKind kind, KeySink& sink) {
  const bool idle = kind == WaitKind::KeyWait || kind == WaitKind::Poll;
  // A wait that lets no time pass (the console's look at the events before a WaitForKey)
  // takes no step: one due now is pressed in the wait that follows at the same instant, so
  // it wakes that WaitForKey, and a piped answer to its `wait` line is never raced for.
  if (!idle && until_us >= 0 && until_us <= now_us_) return WaitOutcome::Deadline;
  // An idle point takes shot steps and then one key step, whose press ends it.
  bool idle_open = idle;
  bool pressed = false;
  for (;;) {
    // A game on virtual time waits thousands of times between idle points, and a look
    // into a pipe is a system call each: after a look that found nothing, the next one
    // comes once a millisecond of real time has passed. The first wait after an idle
    // point or a step taken looks at once, so lines sent along with a step are found
    // where a look at every wait would find them, and a given script plays the same.
    const bool look = !idle_open && script_.WouldLook();
    const std::int64_t look_us = look ? MonotonicUs() : 0;
    if (look && look_us < next_pipe_look_us_) break;
    // At an idle point the game has nothing else to do, so a pipe's next line is waited
    // for; anywhere else only a line that has already arrived is taken.
    const ScriptStep* step = script_.Next(idle_open);
    next_pipe_look_us_ = step == nullptr && look ? look_us + kPipeLookUs : 0;
    if (step == nullptr) break;
    if (step->kind == ScriptStep::Kind::AfterKey) {
      const std::int64_t due_us = last_step_us_ + step->after_ms * 1000;
      if (until_us >= 0 && due_us > until_us) break;
      if (due_us > now_us_) now_us_ = due_us;
    } else if (!idle_open) {
      break;
    } else if (step->kind == ScriptStep::Kind::Shot) {
      TakeShot(*step);
      last_step_us_ = now_us_;
      script_.Take();
      continue;
    }
    const KeyPress key = step->key;
    last_step_us_ = now_us_;
    script_.Take();
    sink.OnKeyPress(key);
    pressed = true;
    // Any press ends the idle point, an `after` one too: the game has a key to act on, so
    // the steps behind it wait for the next idle point.
    idle_open = false;
    if (kind == WaitKind::KeyWait) return WaitOutcome::Key;
  }
  // Nothing left to wake a wait without limit or the menu's polling: the run would hang.
  if (idle_open && !pressed && script_.Ended() && (until_us < 0 || kind == WaitKind::Poll)) {
    return WaitOutcome::InputExhausted;
  }
  if (until_us < 0) return pressed ? WaitOutcome::Key : WaitOutcome::InputExhausted;
  if (until_us > now_us_) now_us_ = until_us;
  return pressed ? WaitOutcome::Key : WaitOutcome::Deadline;
}

void HeadlessHost::TakeShot(const ScriptStep& step) {
  const std::string& name = step.shot_name;
  if (!guarded_.empty() && !shots_dir_.empty()) {
    std::vector<RunFile> files = guarded_;
    files.push_back({"the shot \"" + name + "\" in VANDRELMOOR_SHOTS",
                     shots_dir_ + "/" + name + ".png", -1, true});
    if (std::string error = SameFileError(files); !error.empty()) {
      throw KeyScriptError(script_.Path(), step.line, error);
    }
  }
  if (shots_dir_.empty()) {
    if (!warned_no_shots_dir_) {
      std::fprintf(stderr, "vandrelmoor: shot %s skipped: VANDRELMOOR_SHOTS is not set\n",
                   Printable(name).c_str());
      warned_no_shots_dir_ = true;
    }
    return;
  }
  std::string error;
  if (!shots_.Write(name + ".png", frame_, error)) Lost(error);
}

std::string HeadlessHost::Exec(std::string_view program, const Handover& handover) {
  return exec_.Exec(program, handover, [this](HandoverRecord& record) {
    record.timeline_us = now_us_;
    record.run_start_monotonic_us = run_start_monotonic_us_;
    HeadlessHandover part;
    part.clock_start_us = clock_start_us_;
    struct stat script_file {};
    if (script_.Fd() >= 0 && fstat(script_.Fd(), &script_file) == 0) {
      part.script_fd = script_.Fd();
      part.script_device = static_cast<std::uint64_t>(script_file.st_dev);
      part.script_inode = static_cast<std::uint64_t>(script_file.st_ino);
    }
    part.script_lines_read = script_.LinesRead();
    part.script_pending = script_.HeldLine();
    part.script_after_cr = script_.AfterCr();
    part.last_step_us = last_step_us_;
    PutHeadlessHandover(part, record);
    record.output_lost = record.output_lost || output_lost_;
    script_.KeepAcrossExec();
    // The next program goes on with a whole GIF; should the exec fail, this one goes on.
    if (clip_) clip_->Finish();
  });
}

}  // namespace vandrelmoor
