// SPDX-License-Identifier: GPL-2.0-or-later
// The recording host: wraps the host that runs the program and writes down, as they
// happen, the answers the program gets from it that the program does not determine
// itself. Everything else (the frames, the sound) passes through untouched.
//
// Time as the program sees it moves where it waits, as on the headless host: Now()
// answers the moment the last wait ended (or a key came), not the instant of the call.
// So a replay needs no line for the many readings between waits, and answers them alike.
// Only when the program draws for longer than kDriftUs without waiting (a slow picture)
// does a reading take the host's time, noted as the how-manyth reading since the last
// wait: the program then still looks at the window's events in time (the viewer's
// StayResponsive) and its timeline still catches up with the clock.
// A wait that ran to its deadline and ended within kOnTimeUs of it is taken to have ended
// on it: the window host's sleep overshoots by a fraction of a millisecond, and the
// recording of an idle menu stays one line for a run of identical polls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/host.h"
#include "hosts/session/session_file.h"

namespace vandrelmoor {

// The recording file: lines are kept in memory and written out with one write before a
// hand-over, at a stop and at the end, when `write_every_wait` at the end of every wait
// (the window: waits take real time there, and a session cut short keeps everything up
// to its last wait), and in any case before the buffer grows past a few kilobytes.
// "" when a new recording may replace what `path` names: nothing yet, an empty file, a
// former recording, or what is no regular file and keeps nothing (a pipe, a terminal,
// /dev/null); else one line saying why not. A key script, a trace or a picture is the
// user's own and stays.
std::string RecordingTargetError(const std::string& path);

class SessionWriter {
 public:
  // Creates or empties `path` and writes the header (`first_program`), or appends to it
  // (a later program of the run). `made_on` names the host the recording is made on, in a
  // comment after the header (empty: none), for whoever reads the file. Throws
  // SessionFormatError with the reason when the file cannot be opened. `program` names
  // the running program in messages.
  SessionWriter(const std::string& path, bool first_program, bool write_every_wait,
                std::string_view made_on = {}, std::string program = "vandrelmoor");
  ~SessionWriter();
  SessionWriter(const SessionWriter&) = delete;
  SessionWriter& operator=(const SessionWriter&) = delete;

  // A wait, in the fields its line holds (see SessionLine). Kept this small because the
  // game waits thousands of times a stage and most waits repeat the one before.
  struct Wait {
    WaitKind kind = WaitKind::Count;
    bool has_until = false;
    std::int64_t until = 0;
    std::int64_t end = 0;
    WaitOutcome outcome = WaitOutcome::Deadline;
    friend bool operator==(const Wait&, const Wait&) = default;
  };

  void Add(const SessionLine& line);
  // A wait's line; a wait the same as the previous one, with no key between, only counts.
  void AddWait(const Wait& wait);
  void Flush();
  bool WriteEveryWait() const { return write_every_wait_; }
  // The first failure to write, once, on standard error; the game plays on.
  bool Failed() const { return failed_; }

 private:
  void Put(const SessionLine& line);
  void PutWait(const Wait& wait);
  void PutRepeats();

  int fd_ = -1;
  std::string path_;
  std::string program_;
  std::string buffer_;
  bool write_every_wait_ = false;
  bool failed_ = false;
  std::optional<Wait> last_wait_;
  int repeats_ = 0;
};

class RecordingHost final : public Host {
 public:
  // On the window host waits are real: `kOnTimeUs` of overshoot still counts as on time.
  static constexpr std::int64_t kOnTimeUs = 2'000;
  // One idle slice: drawing for longer than this without a wait moves the time seen.
  static constexpr std::int64_t kDriftUs = 20'000;

  // `inner` runs the program; `program` is its name, for the section's first line.
  // `clock_us`: the PC clock's time of day at the timeline's 0, in microseconds since
  // midnight. The clock is read from it and the time the program has seen, as the
  // headless host's is: so the recording needs no line for the many readings (the menu
  // seeds its random numbers at every pass).
  // `real_time`: the inner host's clock runs on by itself (the window), so a long draw can
  // leave the time seen behind it; on virtual time it moves only in waits, as here.
  RecordingHost(Host& inner, SessionWriter& writer, const std::string& program,
                std::int64_t clock_us, bool real_time);

  std::int64_t Now() override;
  std::uint32_t ClockTicks() override;
  void Present(const FrameView& frame) override { inner_.Present(frame); }
  void FrameDrawn(const FrameView& frame) override { inner_.FrameDrawn(frame); }
  WaitOutcome Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) override;
  void Sound(int hz, std::int64_t start_us, std::int64_t duration_us) override {
    inner_.Sound(hz, start_us, duration_us);
  }
  std::string Exec(std::string_view program, const Handover& handover) override;
  // The program's files are not recorded: the replay reads them where it runs.
  std::unique_ptr<HostFile> OpenFile(std::string_view name) override {
    return inner_.OpenFile(name);
  }
  void Ending(const FrameView& frame) override;
  // A stop request is taken where the program has just waited (the window host's waits
  // end at once for one), so that a replay meets it at the same place.
  int StopRequested() override;
  std::vector<KeyPress> InheritedKeys() override { return inherited_; }
  void HoldLastScreen() override { inner_.HoldLastScreen(); }
  bool OutputLost() override { return writer_.Failed() || inner_.OutputLost(); }

 private:
  class Sink;

  // The rare lines of Now and StopRequested, kept out of them: the game asks both
  // thousands of times a stage, and the fast answer then needs no stack frame.
  [[gnu::cold]] void NoteDrift(std::int64_t host_us);
  [[gnu::cold]] void NoteStop();

  Host& inner_;
  SessionWriter& writer_;
  std::int64_t now_us_ = 0;
  std::int64_t clock_us_ = 0;
  std::vector<KeyPress> inherited_;
  bool look_for_stop_ = true;
  int stop_ = 0;
  bool real_time_ = false;
  bool in_wait_ = false;
  int readings_ = 0;  // of the time outside waits, since the last wait or drift
};

}  // namespace vandrelmoor
