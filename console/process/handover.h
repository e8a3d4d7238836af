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

  struct Window {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool fullscreen = false;
    friend bool operator==(const Window&, const Window&) = default;
  };
  std::optional<Window> window;  // the SDL host's window
  bool muted = false;            // the SDL host's sound, muted by the player
  bool trace_lost = false;       // a trace line was lost (and reported): no more are written
};

std::string EncodeHandover(const HandoverRecord& record);
// Nothing for a value that is not a well-formed record: it is then ignored as a whole.
std::optional<HandoverRecord> DecodeHandover(std::string_view text);
// The record the previous program left in the environment, if any.
std::optional<HandoverRecord> HandoverFromEnvironment();

}  // namespace vandrelmoor
