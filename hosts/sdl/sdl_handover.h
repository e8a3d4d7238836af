// SPDX-License-Identifier: GPL-2.0-or-later
// The window host's own part of the hand-over record: where the window is, and whether
// the player muted the sound.
#pragma once

#include <optional>
#include <string>

#include "hosts/posix/handover.h"
#include "hosts/sdl/window_state.h"

namespace vandrelmoor {

struct SdlHandover {
  // X11 places and sizes windows in 16 bits; no display shows more.
  static constexpr int kMaxWindowPlace = 32767;
  static constexpr int kMaxWindowSize = 32767;

  std::optional<WindowPlace> window;
  bool muted = false;  // by the player
};

void PutSdlHandover(const SdlHandover& part, HandoverRecord& record);
// The part in `record` (none of it where it has none); nothing, with the reason in `why`,
// for fields that are garbled or hold what no display shows.
std::optional<SdlHandover> ReadSdlHandover(const HandoverRecord& record,
                                           std::string* why = nullptr);

}  // namespace vandrelmoor
