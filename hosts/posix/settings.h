// SPDX-License-Identifier: GPL-2.0-or-later
// The host variables, read once when a program starts by the rule of
// hosts/posix/setting_reader.h. The game reads no settings; only the hosts and the
// program entry look at these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/posix/setting_reader.h"

namespace vandrelmoor {

// A day of virtual time or more fits a valid script; a disk full of trace does not.
inline constexpr std::uint64_t kDefaultOutputLimit = std::uint64_t{1} << 30;

// What every desktop host and the program entry read; each host reads its own variables
// itself (hosts/sdl/sdl_settings.h, hosts/headless/headless_settings.h).
struct HostSettings {
  bool headless = false;  // VANDRELMOOR_HEADLESS: set and not off
  std::string trace;      // VANDRELMOOR_TRACE
  std::string shots;      // VANDRELMOOR_SHOTS
  std::string record;     // VANDRELMOOR_RECORD: the session recording to write
  std::string replay;     // VANDRELMOOR_REPLAY: the session recording to play back
  // VANDRELMOOR_TRACE_LIMIT: bytes the run may write into the trace; 0: no limit.
  std::uint64_t trace_limit = kDefaultOutputLimit;
};

HostSettings ReadHostSettings(SettingReader& reader);

// "1048576", "64K", "512M", "1G": a size in bytes (K, M, G: KiB, MiB, GiB); nothing for
// anything else or a size past 2^53 bytes.
std::optional<std::uint64_t> ParseByteSize(std::string_view text);
// The variable `name` as such a size; nothing, said as 1G, for anything else, and nothing
// when it is not set.
std::optional<std::uint64_t> ReadByteSize(SettingReader& reader, const char* name);

}  // namespace vandrelmoor
