// The headless host's variables, read once when a program starts by the one rule of
// hosts/posix/setting_reader.h.
#pragma once

#include <string>

#include "hosts/posix/setting_reader.h"

namespace vandrelmoor {

struct HeadlessSettings {
  // VANDRELMOOR_CLOCK: seconds since midnight at start, as given; empty: the real time of
  // day.
  std::string clock;
  std::string input;   // VANDRELMOOR_INPUT: the key script's path
  std::string frames;  // VANDRELMOOR_FRAMES: the frame series' folder
};

HeadlessSettings ReadHeadlessSettings(SettingReader& reader);

}  // namespace vandrelmoor
