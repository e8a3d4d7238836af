#include "hosts/posix/settings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace vandrelmoor {
namespace {

bool IsOn(const std::string& value) {
  return !value.empty() && value != "0";
}

}  // namespace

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

HostSettings ReadHostSettings(const VariableLookup& lookup) {
  auto text = [&lookup](const char* name) {
    const char* value = lookup(name);
    return value != nullptr ? std::string(value) : std::string();
  };
  HostSettings settings;
  settings.headless = IsOn(text("VANDRELMOOR_HEADLESS"));
  settings.clock = text("VANDRELMOOR_CLOCK");
  settings.input = text("VANDRELMOOR_INPUT");
  settings.trace = text("VANDRELMOOR_TRACE");
  settings.shots = text("VANDRELMOOR_SHOTS");
  settings.frames = text("VANDRELMOOR_FRAMES");
  settings.wav = text("VANDRELMOOR_WAV");
  settings.frame_log = text("VANDRELMOOR_FRAME_LOG");
  settings.record = text("VANDRELMOOR_RECORD");
  settings.replay = text("VANDRELMOOR_REPLAY");
  for (auto [name, limit] : {std::pair{"VANDRELMOOR_TRACE_LIMIT", &settings.trace_limit},
                             std::pair{"VANDRELMOOR_FRAMES_LIMIT", &settings.frames_limit}}) {
    if (const std::string value = text(name); !value.empty()) {
      if (const std::optional<std::uint64_t> bytes = ParseByteSize(value)) {
        *limit = *bytes;
      } else {
        settings.errors.push_back(std::string(name) + " \"" + value +
                                  "\" is no size in bytes (a whole number, K, M or G after it; "
                                  "0 for no limit)");
      }
    }
  }
  settings.integer_scale = IsOn(text("VANDRELMOOR_INTEGER_SCALE"));
  settings.mute = IsOn(text("VANDRELMOOR_MUTE"));
  settings.accelerated = text("VANDRELMOOR_RENDERER") == "accelerated";
  settings.window_surface = text("VANDRELMOOR_RENDERER") == "surface";
  settings.pause_unfocused = IsOn(text("VANDRELMOOR_PAUSE_UNFOCUSED"));
  // A relative XDG_STATE_HOME is invalid and ignored, as the XDG base directories ask.
  if (const std::string state = text("XDG_STATE_HOME"); state.starts_with("/")) {
    settings.window_state = state + "/vandrelmoor/window";
  } else if (const std::string home = text("HOME"); home.starts_with("/")) {
    settings.window_state = home + "/.local/state/vandrelmoor/window";
  }
  if (const std::string fullscreen = text("VANDRELMOOR_FULLSCREEN"); !fullscreen.empty()) {
    settings.fullscreen = IsOn(fullscreen);
  }

  // A scale past the range is taken at its nearest end; one that is no number at all as 1.
  if (const std::string scale = text("VANDRELMOOR_SCALE"); !scale.empty()) {
    settings.scale = std::clamp(std::atoi(scale.c_str()), 1, 8);
  }

  if (const std::string volume = text("VANDRELMOOR_VOLUME"); !volume.empty()) {
    int value = -1;
    const auto [end, error] = std::from_chars(volume.data(), volume.data() + volume.size(), value);
    if (error != std::errc{} || end != volume.data() + volume.size() || value < 0 || value > 100) {
      settings.warnings.push_back("VANDRELMOOR_VOLUME \"" + volume +
                                  "\" is not 0 to 100; taking 100");
    } else {
      settings.volume = value;
    }
  }
  return settings;
}

HostSettings ReadHostSettings() {
  return ReadHostSettings([](const char* name) { return std::getenv(name); });
}

}  // namespace vandrelmoor
