// SPDX-License-Identifier: GPL-2.0-or-later
// What one stage program passes on to the next when it replaces itself (exec): the record
// travels in the environment variable VANDRELMOOR_HANDOVER as one line of text.
#pragma once

#include <charconv>
#include <cstdint>
#include <map>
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
  bool trace_lost = false;  // a trace line was lost (and reported): no more are written

  std::uint64_t trace_bytes = 0;  // what the run has written into its trace so far
  // Another output of the run (a shot, the recording, the WAV) lost something, and said
  // so: the run ends with the lost-output status.
  bool output_lost = false;

  // The running host's own fields (its window, its key script ...), by name, as text that
  // holds no ';'. Each host writes and reads its own (hosts/<host>/*_handover.h); the
  // record only carries them, so a host keeps its state without a field here.
  std::map<std::string, std::string> host_fields;
  // The host field `name`, or nothing.
  std::optional<std::string_view> HostField(std::string_view name) const;
};

std::string EncodeHandover(const HandoverRecord& record);
// Nothing for a value that is not a well-formed record, or that holds a number no run can
// produce (outside the limits above): it is then ignored as a whole, and `why`, when given, says
// why. The hosts' fields are checked by their hosts.
std::optional<HandoverRecord> DecodeHandover(std::string_view text, std::string* why = nullptr);
// The record the previous program left in the environment for this process, if any; a
// value that is not one (see DecodeHandover, or made for another process, or for a run
// that started after now by the system's monotonic clock) is ignored silently.
std::optional<HandoverRecord> HandoverFromEnvironment();
// The same for the program's entry, which says so: a value that is ignored gives one line
// on standard error, "PROGRAM: ...", and is removed from the environment, so that nothing
// later in the program (a host reading it again) takes it.
std::optional<HandoverRecord> TakeHandoverFromEnvironment(std::string_view program);
// The same line, for a record whose host fields its host refused (`why`).
void ReportIgnoredHandover(std::string_view program, std::string_view why);

// Small parts of the record's text form, for the hosts' own fields.
template <typename T>
bool ParseHandoverNumber(std::string_view text, T& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc{} && ptr == end;
}
// "0" or "1".
bool ParseHandoverFlag(std::string_view text, bool& flag);
// Bytes as lower-case hex digits, so that any text travels inside a field.
std::string HandoverHex(std::string_view text);
bool ParseHandoverHex(std::string_view text, std::size_t max_digits, std::string& out);

}  // namespace vandrelmoor
