#include "hosts/posix/settings.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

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
  if (shift != 0) text.remove_suffix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  constexpr std::uint64_t kMost = std::uint64_t{1} << 53;
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      value > (kMost >> shift)) {
    return std::nullopt;
  }
  return value << shift;
}

HostSettings ReadHostSettings(SettingReader& reader) {
  HostSettings settings;
  // Any value but an off one is the headless host, as it always was.
  settings.headless = reader.Switch("VANDRELMOOR_HEADLESS", "on")
                          .value_or(!reader.Text("VANDRELMOOR_HEADLESS").empty());
  settings.clock = reader.Text("VANDRELMOOR_CLOCK");
  settings.input = reader.Text("VANDRELMOOR_INPUT");
  settings.trace = reader.Text("VANDRELMOOR_TRACE");
  settings.shots = reader.Text("VANDRELMOOR_SHOTS");
  settings.frames = reader.Text("VANDRELMOOR_FRAMES");
  settings.wav = reader.Text("VANDRELMOOR_WAV");
  settings.frame_log = reader.Text("VANDRELMOOR_FRAME_LOG");
  settings.record = reader.Text("VANDRELMOOR_RECORD");
  settings.replay = reader.Text("VANDRELMOOR_REPLAY");
  for (auto [name, limit] : {std::pair{"VANDRELMOOR_TRACE_LIMIT", &settings.trace_limit},
                             std::pair{"VANDRELMOOR_FRAMES_LIMIT", &settings.frames_limit}}) {
    if (const std::string value = reader.Text(name); !value.empty()) {
      if (const std::optional<std::uint64_t> bytes = ParseByteSize(value)) {
        *limit = *bytes;
      } else {
        reader.Warn(name, value,
                    "is no size in bytes (a whole number, K, M or G after it; 0 for none)", "1G");
      }
    }
  }
  settings.integer_scale = reader.SwitchOr("VANDRELMOOR_INTEGER_SCALE", false);
  settings.mute = reader.SwitchOr("VANDRELMOOR_MUTE", false);
  const std::optional<std::string> renderer =
      reader.Choice("VANDRELMOOR_RENDERER", {"software", "surface", "accelerated"}, "software");
  settings.accelerated = renderer == "accelerated";
  settings.window_surface = renderer == "surface";
  settings.pause_unfocused = reader.SwitchOr("VANDRELMOOR_PAUSE_UNFOCUSED", false);
  // A relative XDG_STATE_HOME is invalid and ignored, as the XDG base directories ask.
  if (const std::string state = reader.Text("XDG_STATE_HOME"); state.starts_with("/")) {
    settings.window_state = state + "/vandrelmoor/window";
  } else if (const std::string home = reader.Text("HOME"); home.starts_with("/")) {
    settings.window_state = home + "/.local/state/vandrelmoor/window";
  }
  settings.fullscreen = reader.Switch("VANDRELMOOR_FULLSCREEN", "the window as last time");
  settings.scale =
      reader.Number("VANDRELMOOR_SCALE", 1, 8, "the largest size that fits the desktop");
  settings.volume = reader.NumberOr("VANDRELMOOR_VOLUME", 0, 100, 100);
  settings.warnings = reader.Warnings();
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
