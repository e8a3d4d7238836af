// SPDX-License-Identifier: GPL-2.0-or-later
// The headless host: no window, no audio device, no real waiting. Time is virtual and
// jumps to the end of every wait; keys come from the key script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/host.h"
#include "hosts/clip/clip_recorder.h"
#include "hosts/headless/frame_recorder.h"
#include "hosts/headless/key_script.h"
#include "hosts/png/shots_folder.h"
#include "hosts/posix/exec.h"
#include "hosts/posix/handover.h"
#include "hosts/posix/program_file.h"
#include "hosts/posix/user_files.h"

namespace vandrelmoor {

class HeadlessHost final : public Host {
 public:
  // `clock_start_us`: the PC clock's time of day when the run started, in microseconds
  // since midnight. `shots_dir`: where `shot` steps write (empty: nowhere), an existing
  // folder, opened here once for the whole program. `previous`:
  // what the previous program of the run handed over (null for the first program).
  HeadlessHost(KeyScript script, std::int64_t clock_start_us, std::string shots_dir,
               const HandoverRecord* previous = nullptr);

  std::int64_t Now() override { return now_us_; }
  std::uint32_t ClockTicks() override;
  void Present(const FrameView& frame) override { frame_ = frame; }
  void FrameDrawn(const FrameView& frame) override { frame_ = frame; }
  // Key-script steps are taken here: `after` steps in any wait whose span reaches them,
  // `shot` and `key` steps only at idle points (KeyWait and Poll).
  WaitOutcome Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) override;
  // Nothing sounds: the console waits the tone's time with Wait(Sound).
  void Sound(int, std::int64_t, std::int64_t) override {}
  std::string Exec(std::string_view program, const Handover& handover) override;
  std::unique_ptr<HostFile> OpenFile(std::string_view name) override {
    return OpenProgramFileOrSay(program_, name);
  }
  std::vector<KeyPress> InheritedKeys() override { return inherited_keys_; }
  // Writes `final.png` into the shots folder, when there is one.
  void Ending(const FrameView& frame) override;
  int StopRequested() override;
  bool OutputLost() override { return output_lost_; }

  // The running program's name, for its messages.
  void SetProgramName(std::string name) { program_ = std::move(name); }

  // Writes the frame series (30 a second, on the timeline) into `folder`, which exists,
  // until its files take `limit_bytes` (0: no limit).
  void RecordFrames(std::string folder, std::uint64_t limit_bytes = 0) {
    frames_.emplace(std::move(folder), limit_bytes);
  }
  // The shot of a piped script's line is refused when it would replace one of `files`
  // (a run's own files, found only as the line arrives).
  void GuardFiles(std::vector<RunFile> files) { guarded_ = std::move(files); }
  // Writes a clip of the run; `first`: this is the run's first program. Throws
  // std::runtime_error when the clip cannot be written.
  void RecordClip(ClipSettings settings, bool first) { clip_.emplace(std::move(settings), first); }
  // Where the stage programs are; by default beside the running executable.
  void SetProgramsFolder(std::string folder) { exec_.SetProgramsFolder(std::move(folder)); }

 private:
  WaitOutcome WaitOnScript(std::int64_t until_us, WaitKind kind, KeySink& sink);
  void TakeShot(const ScriptStep& step);
  // Says on standard error that an output lost something; the run's status will say it.
  void Lost(const std::string& message);

  KeyScript script_;
  std::int64_t clock_start_us_;
  std::string shots_dir_;
  ShotsFolder shots_;
  StageExec exec_;
  std::int64_t now_us_ = 0;
  std::int64_t last_step_us_ = 0;
  std::int64_t run_start_monotonic_us_ = 0;
  std::vector<KeyPress> inherited_keys_;
  FrameView frame_;
  bool warned_no_shots_dir_ = false;
  std::optional<FrameRecorder> frames_;
  bool output_lost_ = false;
  std::string program_ = "vandrelmoor";
  std::vector<RunFile> guarded_;
  std::optional<ClipRecorder> clip_;
  static constexpr std::int64_t kPipeLookUs = 1'000;
  std::int64_t next_pipe_look_us_ = 0;  // monotonic: before it a pipe is not looked into
};

}  // namespace vandrelmoor
