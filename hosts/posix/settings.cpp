// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/posix/settings.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>

namespace vandrelmoor {

std::optional<std::uint64_t> ParseByteSize(std::string_view text) {
  int shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
        shift = 10;
        break;
      case 'M':
        shift = 20;
        break;
      case 'G':
        shift = 30;
        break;
      default:
        break;
    }
  }
  // A suffix alone, such as "K", leaves an empty text here, which is refused below.
  if (shift != 0) text.remove_suffix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  constexpr std::uint64_t kMost = std::uint64_t{1} << 53;
  // The limit is shifted down before the value is shifted up, so the result cannot overflow. For G
  // it is 2^53 >> 30 = 8388608: "8388608G" passes and "8388609G" does not.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      value > (kMost >> shift)) {
    return std::nullopt;
  }
  return value << shift;
}

std::optional<std::uint64_t> ReadByteSize(SettingReader& reader, const char* name) {
  const std::string value = reader.Text(name);
  if (value.empty()) return std::nullopt;
  const std::optional<std::uint64_t> bytes = ParseByteSize(value);
  // The warning says 1G but the function returns nothing, so the caller's own default has to be
  // 2^30 bytes for the line to be true.
  if (!bytes) {
    reader.Warn(name, value, "is no size in bytes (a whole number, K, M or G after it; 0 for none)",
                "1G");
  }
  return bytes;
}

HostSettings ReadHostSettings(SettingReader& reader) {
  HostSettings settings;
  // Set to any value but an off one, the empty string included, is the headless host, as
  // it always was: scripts that only export the variable rely on it.
  settings.headless =
      reader.Switch("VANDRELMOOR_HEADLESS", "on").value_or(reader.Given("VANDRELMOOR_HEADLESS"));
  settings.trace = reader.Text("VANDRELMOOR_TRACE");
  settings.shots = reader.Text("VANDRELMOOR_SHOTS");
  settings.record = reader.Text("VANDRELMOOR_RECORD");
  settings.replay = reader.Text("VANDRELMOOR_REPLAY");
  // Tests whether there is a size, not whether it is nonzero: a given 0 is stored and means no
  // limit, while an unset or bad value leaves the default.
  if (const std::optional<std::uint64_t> limit = ReadByteSize(reader, "VANDRELMOOR_TRACE_LIMIT")) {
    settings.trace_limit = *limit;
  }
  return settings;
}

}  // namespace vandrelmoor
