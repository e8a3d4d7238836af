// The host variables, read once when a program starts by the rule of
// hosts/posix/setting_reader.h. The game reads no settings; only the hosts and the
// program entry look at these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/posix/setting_reader.h"

namespace vandrelmoor {

// A day of virtual time or more fits a valid script; a disk full of trace does not.
inline constexpr std::uint64_t kDefaultOutputLimit = std::uint64_t{1} << 30;

struct HostSettings {
  bool headless = false;  // VANDRELMOOR_HEADLESS: set and not "0"
  // Headless: seconds since midnight at start, as given; empty: the real time of day.
  std::string clock;
  std::string input;      // VANDRELMOOR_INPUT: the key script's path
  std::string trace;      // VANDRELMOOR_TRACE
  std::string shots;      // VANDRELMOOR_SHOTS
  std::string frames;     // VANDRELMOOR_FRAMES
  std::string wav;        // VANDRELMOOR_WAV
  std::string frame_log;  // VANDRELMOOR_FRAME_LOG
  std::string record;     // VANDRELMOOR_RECORD: the session recording to write
  std::string replay;     // VANDRELMOOR_REPLAY: the session recording to play back
  // VANDRELMOOR_TRACE_LIMIT and VANDRELMOOR_FRAMES_LIMIT: bytes the run may write into the
  // trace and the frame series (a number with K, M or G for KiB, MiB, GiB); 0: no limit.
  std::uint64_t trace_limit = kDefaultOutputLimit;
  std::uint64_t frames_limit = kDefaultOutputLimit;
  // The SDL window.
  std::optional<int> scale;        // VANDRELMOOR_SCALE, 1 to 8; none: fit the desktop
  bool integer_scale = false;      // VANDRELMOOR_INTEGER_SCALE
  std::optional<bool> fullscreen;  // VANDRELMOOR_FULLSCREEN; none: as last time
  int volume = 100;                // VANDRELMOOR_VOLUME, 0 to 100
  bool mute = false;               // VANDRELMOOR_MUTE
  bool accelerated = false;        // VANDRELMOOR_RENDERER=accelerated
  // VANDRELMOOR_RENDERER=surface: SDL's window surface, not memory shared with the X server.
  bool window_surface = false;
  bool pause_unfocused = false;  // VANDRELMOOR_PAUSE_UNFOCUSED: pause while unfocused
  // Where the window's size and place are kept between runs:
  // $XDG_STATE_HOME/vandrelmoor/window, else ~/.local/state/vandrelmoor/window; empty:
  // nowhere (no home known).
  std::string window_state;
  // One line for each value that was not taken as given, for stderr.
  std::vector<std::string> warnings;
};

// Reads the settings through `reader`, or `lookup` (the environment by default), which
// returns null for a variable that is not set.
HostSettings ReadHostSettings(SettingReader& reader);
HostSettings ReadHostSettings(const VariableLookup& lookup);
HostSettings ReadHostSettings();

// "1048576", "64K", "512M", "1G": a size in bytes (K, M, G: KiB, MiB, GiB); nothing for
// anything else or a size past 2^53 bytes.
std::optional<std::uint64_t> ParseByteSize(std::string_view text);

}  // namespace vandrelmoor
