// What one stage program passes on to the next when it replaces itself (exec): the record
// travels in the environment variable VANDRELMOOR_HANDOVER as one line of text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"

namespace vandrelmoor {

inline constexpr const char* kHandoverVariable = "VANDRELMOOR_HANDOVER";

struct HandoverRecord {
  // Limits of what a run can hand over; a record past them was not written by a real run
  // and is refused as a whole. 2^53 microseconds are about 285 years of (virtual) time.
  static constexpr std::int64_t kMaxTimeUs = std::int64_t{1} << 53;
  static constexpr int kMaxScriptLines = 1'000'000'000;
  // X11 places and sizes windows in 16 bits; no display shows more.
  static constexpr int kMaxWindowPlace = 32767;
  static constexpr int kMaxWindowSize = 32767;

  // The process the record was made for: exec keeps the process id, so a record that names
  // another one was left in the environment by something else (exported in a shell by
  // mistake) and is not ours to take. 0: not known.
  std::int64_t pid = 0;
  // Keys still in the keyboard queue, oldest first: only character and scan code travel.
  std::vector<KeyPress> queued_keys;
  // The run's timeline: microseconds since the first program of the run started.
  std::int64_t timeline_us = 0;
  // CLOCK_MONOTONIC, in microseconds, when the first program of the run started.
  std::int64_t run_start_monotonic_us = 0;
  // The PC clock's time of day when the run started, in microseconds since midnight;
  // negative when not known.
  std::int64_t clock_start_us = -1;

  // The key script: its descriptor, left open across exec (-1: no script), and the file
  // it must still be (a stale number is not taken for the script).
  int script_fd = -1;
  std::uint64_t script_device = 0;
  std::uint64_t script_inode = 0;
  int script_lines_read = 0;      // lines taken from the script so far
  std::string script_pending;     // a step line already read but not yet taken; empty: none
  std::int64_t last_step_us = 0;  // when the previous script step was taken
  bool script_after_cr = false;   // the last line read ended in CR (a LF next ends it)

  struct Window {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool fullscreen = false;
    friend bool operator==(const Window&, const Window&) = default;
  };
  std::optional<Window> window;   // the SDL host's window
  bool muted = false;             // the SDL host's sound, muted by the player
  bool trace_lost = false;        // a trace line was lost (and reported): no more are written
  std::uint64_t trace_bytes = 0;  // what the run has written into its trace so far
  // Another output of the run (a shot, the recording, the WAV) lost something, and said
  // so: the run ends with the lost-output status.
  bool output_lost = false;
};

std::string EncodeHandover(const HandoverRecord& record);
// Nothing for a value that is not a well-formed record, or that holds a number no run can
// produce (outside the limits above, a last step after the timeline, a time of day past
// midnight): it is then ignored as a whole, and `why`, when given, says why.
std::optional<HandoverRecord> DecodeHandover(std::string_view text, std::string* why = nullptr);
// The record the previous program left in the environment for this process, if any; a
// value that is not one (see DecodeHandover, or made for another process, or for a run
// that started after now by the system's monotonic clock) is ignored silently.
std::optional<HandoverRecord> HandoverFromEnvironment();
// The same for the program's entry, which says so: a value that is ignored gives one line
// on standard error, "PROGRAM: ...", and is removed from the environment, so that nothing
// later in the program (a host reading it again) takes it.
std::optional<HandoverRecord> TakeHandoverFromEnvironment(std::string_view program);

}  // namespace vandrelmoor
