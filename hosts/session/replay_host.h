// SPDX-License-Identifier: GPL-2.0-or-later
// The replaying host: answers the program from a recording, so that the program meets
// exactly what it met when it was recorded: the same clock readings, the same keys at the
// same moments of the same waits, the same stop request, the same hand-over. Each call is
// checked against the recording (the same kind of call, the same kind of wait and deadline,
// the same hand-over target); the first that does not fit stops the replay with
// ReplayDiverged, naming the line. What the program shows and sounds goes to the host
// underneath: the headless host (virtual time, at once), or the window, paced to the
// recorded moments (a demo).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "console/host.h"
#include "hosts/session/session_file.h"

namespace vandrelmoor {

// The program no longer fits the recording: `message` names the line and what was
// expected and what the program asked for.
struct ReplayDiverged {
  std::string message;
};
// The recording ends (a session cut short) where the program asks for its next answer.
struct RecordingEnded {
  std::string message;
};

// Where a later program's section begins: the previous program of the run passes it
// across the exec in VANDRELMOOR_REPLAY_AT, made for its process id (which exec keeps).
inline constexpr const char* kReplayPositionVariable = "VANDRELMOOR_REPLAY_AT";
// With it goes the time the replay had reached, where a recording cut short just after
// the hand-over has no section for the next program to take its start from.
struct ReplayPosition {
  std::size_t entry = 0;
  std::int64_t now_us = 0;
};
// Takes the position out of the environment: nothing for the first program of a replay,
// or a value not made for this process.
std::optional<ReplayPosition> TakeReplayPosition();

class ReplayHost final : public Host {
 public:
  // `output` shows and sounds; `paced`: wait for the recorded moments on it (in the window
  // real waits; on a virtual timeline its clock follows the recording).
  // `path` names the recording in messages. `start`: where the section begins (none: the
  // first program, after the header). Throws ReplayDiverged when the section there is not
  // `program`'s.
  ReplayHost(Host& output, Recording recording, std::string path, const std::string& program,
             std::optional<ReplayPosition> start, bool paced);

  std::int64_t Now() override;
  std::uint32_t ClockTicks() override;
  void Present(const FrameView& frame) override { output_.Present(frame); }
  void FrameDrawn(const FrameView& frame) override { output_.FrameDrawn(frame); }
  WaitOutcome Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) override;
  void Sound(int hz, std::int64_t start_us, std::int64_t duration_us) override {
    output_.Sound(hz, start_us + offset_us_, duration_us);
  }
  std::string Exec(std::string_view program, const Handover& handover) override;
  // The program's files are not recorded: the replay reads them where it runs.
  std::unique_ptr<HostFile> OpenFile(std::string_view name) override {
    return output_.OpenFile(name);
  }
  void Ending(const FrameView& frame) override;
  int StopRequested() override;
  std::vector<KeyPress> InheritedKeys() override { return inherited_; }
  void HoldLastScreen() override { output_.HoldLastScreen(); }
  bool OutputLost() override { return output_.OutputLost(); }

  // The recording's line the replay has reached, for messages.
  int LineNumber() const;
  // How a hand-over passes the position on to the next program: by default in
  // VANDRELMOOR_REPLAY_AT across the exec; a host that hands over without exec (the page)
  // keeps it itself, and its Exec returns an empty reason when the hand-over is under way.
  void HandPositionWith(std::function<void(const ReplayPosition&)> hand) {
    hand_position_ = std::move(hand);
  }

 private:
  // The line the replay has reached, parsed from the recording's text; stays valid until
  // the replay is two lines further on.
  const Recording::Entry* Peek() const;
  // `line`: the recording's line that does not fit; 0: the one the replay has reached.
  [[noreturn]] void Diverged(const std::string& expected, const std::string& asked, int line = 0);
  [[noreturn]] void Ended();
  // Waits on the output host until the recorded moment `us` (paced replays only); false
  // when the window was closed meanwhile.
  bool PaceTo(std::int64_t us);

  Host& output_;
  Recording recording_;
  std::string path_;
  std::string program_;
  bool paced_;
  std::size_t next_ = 0;
  std::int64_t now_us_ = 0;
  std::int64_t offset_us_ = 0;
  std::int64_t clock_us_ = 0;
  std::vector<KeyPress> inherited_;
  // A run of identical waits ("r N"): the wait and how many are left.
  struct Peeked {
    std::size_t index = 0;
    Recording::Entry entry;
  };
  mutable std::array<std::optional<Peeked>, 2> peeked_;
  std::optional<Recording::Entry> last_wait_;
  int repeats_left_ = 0;
  int repeat_line_ = 0;
  bool look_for_stop_ = true;
  int stop_ = 0;
  bool over_ = false;  // diverged or ended: the program is finishing, nothing is checked
  bool in_wait_ = false;
  int readings_ = 0;  // of the time outside waits, since the last wait or drift
  std::function<void(const ReplayPosition&)> hand_position_;
};

}  // namespace vandrelmoor
