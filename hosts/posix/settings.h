// The host variables, read once when a program starts by the rule of
// hosts/posix/setting_reader.h. The game reads no settings; only the hosts and the
// program entry look at these.
#pragma once

#include <string>

#include "hosts/posix/setting_reader.h"

namespace vandrelmoor {

// What every desktop host and the program entry read; each host reads its own variables
// itself (hosts/sdl/sdl_settings.h, hosts/headless/headless_settings.h).
struct HostSettings {
  bool headless = false;  // VANDRELMOOR_HEADLESS: set and not off
  std::string trace;      // VANDRELMOOR_TRACE
  std::string shots;      // VANDRELMOOR_SHOTS
  std::string record;     // VANDRELMOOR_RECORD: the session recording to write
  std::string replay;     // VANDRELMOOR_REPLAY: the session recording to play back
};

// Reads the settings through `reader`, or `lookup` (the environment by default), which
// returns null for a variable that is not set.
HostSettings ReadHostSettings(SettingReader& reader);
HostSettings ReadHostSettings(const VariableLookup& lookup);
HostSettings ReadHostSettings();

}  // namespace vandrelmoor
