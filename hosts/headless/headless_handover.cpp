// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/headless/headless_handover.h"

#include <string_view>

#include "console/pc_clock.h"

namespace vandrelmoor {
namespace {

// A script line is at most this long, so its hex form is bounded too.
constexpr std::size_t kMaxPendingHex = 2 * 4096;

bool Within(std::int64_t value, std::int64_t low, std::int64_t high) {
  return value >= low && value <= high;
}

}  // namespace

// Writes the numbers in decimal and the held line in hex. A missing script, pending line or CR
// gets no field at all, and the reader's defaults then stand for it.
void PutHeadlessHandover(const HeadlessHandover& part, HandoverRecord& record) {
  auto& fields = record.host_fields;
  fields["clock"] = std::to_string(part.clock_start_us);
  if (part.script_fd >= 0) {
    fields["fd"] = std::to_string(part.script_fd);
    fields["dev"] = std::to_string(part.script_device);
    fields["ino"] = std::to_string(part.script_inode);
  }
  fields["line"] = std::to_string(part.script_lines_read);
  // Hex takes two digits a byte, so the longest line of 4096 bytes comes to 8192 digits, the bound
  // the reader sets.
  if (!part.script_pending.empty()) fields["pending"] = HandoverHex(part.script_pending);
  fields["step"] = std::to_string(part.last_step_us);
  if (part.script_after_cr) fields["cr"] = "1";
}

std::optional<HeadlessHandover> ReadHeadlessHandover(const HandoverRecord& record,
                                                     std::string* why) {
  HeadlessHandover part;
  // Gives nullopt, so each check below refuses in one return statement. The reason is dropped when
  // the caller passed no place for it.
  const auto refuse = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
  };
  const auto garbled = [&refuse](std::string_view name) {
    return refuse("its field \"" + std::string(name) + "\" is garbled");
  };
  // An absent field keeps the default already in `part`; only one that is there and does not parse
  // refuses the record. The same holds for the fields below.
  if (const auto value = record.HostField("clock");
      value && !ParseHandoverNumber(*value, part.clock_start_us)) {
    return garbled("clock");
  }
  // Having no script is told by leaving the field out, so a written -1 is refused.
  if (const auto value = record.HostField("fd");
      value && (!ParseHandoverNumber(*value, part.script_fd) || part.script_fd < 0)) {
    return garbled("fd");
  }
  if (const auto value = record.HostField("dev");
      value && !ParseHandoverNumber(*value, part.script_device)) {
    return garbled("dev");
  }
  if (const auto value = record.HostField("ino");
      value && !ParseHandoverNumber(*value, part.script_inode)) {
    return garbled("ino");
  }
  if (const auto value = record.HostField("line");
      value &&
      (!ParseHandoverNumber(*value, part.script_lines_read) || part.script_lines_read < 0)) {
    return garbled("line");
  }
  if (const auto value = record.HostField("pending");
      value && !ParseHandoverHex(*value, kMaxPendingHex, part.script_pending)) {
    return garbled("pending");
  }
  if (const auto value = record.HostField("step");
      value && (!ParseHandoverNumber(*value, part.last_step_us) || part.last_step_us < 0)) {
    return garbled("step");
  }
  if (const auto value = record.HostField("cr");
      value && !ParseHandoverFlag(*value, part.script_after_cr)) {
    return garbled("cr");
  }
  // A step is taken at the timeline's present moment, so it cannot lie after it: with the timeline
  // at 5000000 us, a step at 6000000 is refused.
  if (!Within(part.last_step_us, 0, record.timeline_us)) return refuse("step is outside 0 to t");
  // -1 passes as the mark of an unknown clock, but -2 does not; the last valid time is one
  // microsecond before midnight.
  if (part.clock_start_us != -1 && !Within(part.clock_start_us, 0, kUsPerDay - 1)) {
    return refuse("clock is not a time of day");
  }
  if (!Within(part.script_lines_read, 0, HeadlessHandover::kMaxScriptLines)) {
    return refuse("line is outside 0 to " + std::to_string(HeadlessHandover::kMaxScriptLines));
  }
  return part;
}

}  // namespace vandrelmoor
