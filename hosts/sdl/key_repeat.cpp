// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/key_repeat.h"

namespace vandrelmoor {

void KeyRepeat::Press(int key, const KeyPress& press, std::int64_t now_us) {
  if (!press.queues) {
    held_.reset();
    return;
  }
  held_ = Held{key, press, now_us + kDelayUs};
}

void KeyRepeat::Release(int key) {
  // Letting go of an earlier key leaves the repeat of a later one running.
  if (held_ && held_->key == key) held_.reset();
}

std::optional<KeyPress> KeyRepeat::Due(std::int64_t now_us) {
  if (!held_ || now_us < held_->next_us) return std::nullopt;
  // Counts from the due time, not from now, so slightly late calls do not slow the rate.
  held_->next_us += kIntervalUs;
  if (held_->next_us <= now_us) held_->next_us = now_us + kIntervalUs;
  return held_->press;
}

}  // namespace vandrelmoor
