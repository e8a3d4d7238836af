// SPDX-License-Identifier: GPL-2.0-or-later
// The window host's variables, read once when a program starts by the one rule of
// hosts/posix/setting_reader.h.
#pragma once

#include <optional>
#include <string>

#include "hosts/posix/setting_reader.h"

namespace vandrelmoor {

struct SdlSettings {
  std::string shots;               // VANDRELMOOR_SHOTS: where final.png goes
  std::string wav;                 // VANDRELMOOR_WAV
  std::string frame_log;           // VANDRELMOOR_FRAME_LOG
  std::optional<int> scale;        // VANDRELMOOR_SCALE, 1 to 8; none: fit the desktop
  bool integer_scale = false;      // VANDRELMOOR_INTEGER_SCALE
  std::optional<bool> fullscreen;  // VANDRELMOOR_FULLSCREEN; none: as last time
  std::optional<int> volume;       // VANDRELMOOR_VOLUME, 0 to 100; none: as last time
  // VANDRELMOOR_MUTE: on, no sound device at all for the run; none: as last time.
  std::optional<bool> mute;
  bool accelerated = false;  // VANDRELMOOR_RENDERER=accelerated
  // VANDRELMOOR_RENDERER=surface: SDL's window surface, not memory shared with the X server.
  bool window_surface = false;
  bool pause_unfocused = false;  // VANDRELMOOR_PAUSE_UNFOCUSED: pause while unfocused
  // Where the window's size and place and the sound are kept between runs:
  // $XDG_STATE_HOME/vandrelmoor/window, else ~/.local/state/vandrelmoor/window; empty:
  // nowhere (no home known).
  std::string window_state;
};

SdlSettings ReadSdlSettings(SettingReader& reader);

}  // namespace vandrelmoor
