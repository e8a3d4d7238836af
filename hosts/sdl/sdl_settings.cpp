// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/sdl_settings.h"

namespace vandrelmoor {

// Turns the environment into one SdlSettings value, going through the reader for every variable.
// Settings that may fall back on the last run stay empty optionals when the reader yields no
// value, so callers can tell "not set" from "off" or 0. The state file's path is worked out last,
// from the first absolute base folder.
SdlSettings ReadSdlSettings(SettingReader& reader) {
  SdlSettings settings;
  settings.shots = reader.Text("VANDRELMOOR_SHOTS");
  settings.wav = reader.Text("VANDRELMOOR_WAV");
  settings.frame_log = reader.Text("VANDRELMOOR_FRAME_LOG");
  settings.scale =
      reader.Number("VANDRELMOOR_SCALE", 1, 8, "the largest size that fits the desktop");
  settings.integer_scale = reader.SwitchOr("VANDRELMOOR_INTEGER_SCALE", false);
  settings.fullscreen = reader.Switch("VANDRELMOOR_FULLSCREEN", "the window as last time");
  settings.volume = reader.Number("VANDRELMOOR_VOLUME", 0, 100, "the volume as last time");
  settings.mute = reader.Switch("VANDRELMOOR_MUTE", "the sound as last time");
  const std::optional<std::string> renderer =
      reader.Choice("VANDRELMOOR_RENDERER", {"software", "surface", "accelerated"}, "software");
  // An empty optional compares unequal to any string, so without a choice both flags stay false,
  // just as for "software".
  settings.accelerated = renderer == "accelerated";
  settings.window_surface = renderer == "surface";
  settings.pause_unfocused = reader.SwitchOr("VANDRELMOOR_PAUSE_UNFOCUSED", false);
  // A relative XDG_STATE_HOME is invalid and ignored, as the XDG base directories ask.
  if (const std::string state = reader.Text("XDG_STATE_HOME"); state.starts_with("/")) {
    settings.window_state = state + "/vandrelmoor/window";
  } else if (const std::string home = reader.Text("HOME"); home.starts_with("/")) {
    settings.window_state = home + "/.local/state/vandrelmoor/window";
  }
  return settings;
}

}  // namespace vandrelmoor
