// SPDX-License-Identifier: GPL-2.0-or-later
// The headless host's variables, read once when a program starts by the one rule of
// hosts/posix/setting_reader.h.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/posix/setting_reader.h"
#include "hosts/posix/settings.h"

namespace vandrelmoor {

struct HeadlessSettings {
  // VANDRELMOOR_CLOCK: seconds since midnight at start, as given; empty: the real time of
  // day.
  std::string clock;
  std::string input;   // VANDRELMOOR_INPUT: the key script's path
  std::string frames;  // VANDRELMOOR_FRAMES: the frame series' folder
  // VANDRELMOOR_FRAMES_LIMIT: bytes the run may write into the frame series; 0: no limit.
  std::uint64_t frames_limit = kDefaultOutputLimit;
  // VANDRELMOOR_CLIP: an animated GIF of the run; VANDRELMOOR_CLIP_FROM and _TO the
  // stretch of the game's time it covers, in seconds as given (empty: from the start, to
  // the end); VANDRELMOOR_CLIP_SHAPE: pixels or 4:3 as given (empty: pixels).
  std::string clip;
  std::string clip_from;
  std::string clip_to;
  std::string clip_shape;
};

HeadlessSettings ReadHeadlessSettings(SettingReader& reader);

}  // namespace vandrelmoor
