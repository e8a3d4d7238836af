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
};

HeadlessSettings ReadHeadlessSettings(SettingReader& reader);

}  // namespace vandrelmoor
