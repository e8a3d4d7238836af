// SPDX-License-Identifier: GPL-2.0-or-later
// The headless host's own part of the hand-over record: its virtual clock and how far its
// key script has got.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hosts/posix/handover.h"

namespace vandrelmoor {

struct HeadlessHandover {
  // A script of more lines than this was not written for a game.
  static constexpr int kMaxScriptLines = 1'000'000'000;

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
};

void PutHeadlessHandover(const HeadlessHandover& part, HandoverRecord& record);
// The part in `record` (the defaults where it has none); nothing, with the reason in
// `why`, for fields that are garbled or hold what no run can produce.
std::optional<HeadlessHandover> ReadHeadlessHandover(const HandoverRecord& record,
                                                     std::string* why = nullptr);

}  // namespace vandrelmoor
