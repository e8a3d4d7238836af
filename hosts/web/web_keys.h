// SPDX-License-Identifier: GPL-2.0-or-later
// Which key of the key script's vocabulary a browser key press stands for, from its
// KeyboardEvent.code (the key's place on a US keyboard, whatever the layout) and the
// modifiers; and the PC's typematic pace for the browser's own key repeats.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/host.h"
#include "console/typematic.h"

namespace vandrelmoor {

// The modifier bits the page passes with a key press.
enum BrowserKeyFlags : int {
  kBrowserShift = 1,
  kBrowserCtrl = 2,
  kBrowserAlt = 4,
  kBrowserMeta = 8,
  kBrowserCapsLock = 16,
  kBrowserRepeat = 32,  // the browser's own repeat of a held key
};

// The key script's name ("1", "A", "!", "Enter", "F1", "Shift") for the key `code` going
// down with `flags`, or nothing for keys the PC game cannot see (Ctrl, Alt or Meta chords
// with characters, keys a PC keyboard does not have).
std::optional<std::string> BrowserKeyName(std::string_view code, int flags);

// What the key does on the PC: its character and scan code through the key table, or,
// for a key the game cannot see, a press that only wakes a wait (named by its code).
KeyPress BrowserKeyPress(std::string_view code, int flags);

// The browser repeats a held key at the system's pace; the PC repeats at its own (after
// 500 ms, then 10.9 presses a second). Lets through the repeats that fall on the PC's
// pace and drops the others.
class TypematicPace {
 public:
  static constexpr std::int64_t kDelayUs = kTypematicDelayUs;
  static constexpr std::int64_t kIntervalUs = kTypematicIntervalUs;

  // True when the press of `code` at `at_us` counts; `repeat`: the browser's repeat of
  // it; `queues`: whether the key queues anything (Shift, Ctrl and Alt do not repeat).
  bool Take(std::string_view code, bool repeat, bool queues, std::int64_t at_us);

 private:
  std::string held_;  // the key that went down last; only it repeats
  std::int64_t next_us_ = 0;
};

}  // namespace vandrelmoor
