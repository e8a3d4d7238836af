// SPDX-License-Identifier: GPL-2.0-or-later
// A PC keyboard's typematic repeat: a held key sends its press again after a delay and
// then at a steady rate, and only the key pressed last repeats. The SDL host drives it
// with the real clock; the repeats go into the console's 15-key queue like any press.
#pragma once

#include <cstdint>
#include <optional>

#include "console/host.h"
#include "console/typematic.h"

namespace vandrelmoor {

class KeyRepeat {
 public:
  static constexpr std::int64_t kDelayUs = kTypematicDelayUs;
  static constexpr std::int64_t kIntervalUs = kTypematicIntervalUs;

  // `key` (an identity for the physical key) went down at `now_us`, producing `press`.
  // Keys that queue nothing (Shift, Ctrl, Alt) stop any repeat and do not repeat.
  void Press(int key, const KeyPress& press, std::int64_t now_us);
  // `key` came up; the repeat stops if it was that key's.
  void Release(int key);
  // Every key came up (the window lost the keyboard).
  void ReleaseAll() { held_.reset(); }

  // The repeated press when one is due at `now_us`, and the next one scheduled. After a
  // stall longer than one interval the missed repeats are dropped, not made up in a burst.
  std::optional<KeyPress> Due(std::int64_t now_us);
  // When the next repeat is due; negative when no key repeats.
  std::int64_t NextUs() const { return held_ ? held_->next_us : -1; }

 private:
  struct Held {
    int key = 0;
    KeyPress press;
    std::int64_t next_us = 0;
  };
  std::optional<Held> held_;
};

}  // namespace vandrelmoor
