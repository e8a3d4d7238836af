#include "hosts/posix/settings.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace vandrelmoor {

HostSettings ReadHostSettings(SettingReader& reader) {
  HostSettings settings;
  // Any value but an off one is the headless host, as it always was.
  settings.headless = reader.Switch("VANDRELMOOR_HEADLESS", "on")
                          .value_or(!reader.Text("VANDRELMOOR_HEADLESS").empty());
  settings.trace = reader.Text("VANDRELMOOR_TRACE");
  settings.shots = reader.Text("VANDRELMOOR_SHOTS");
  settings.record = reader.Text("VANDRELMOOR_RECORD");
  settings.replay = reader.Text("VANDRELMOOR_REPLAY");
  return settings;
}

HostSettings ReadHostSettings(const VariableLookup& lookup) {
  SettingReader reader(lookup);
  return ReadHostSettings(reader);
}

HostSettings ReadHostSettings() {
  return ReadHostSettings([](const char* name) { return std::getenv(name); });
}

}  // namespace vandrelmoor
