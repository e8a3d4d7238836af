// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/sdl_handover.h"

#include <array>
#include <string_view>

namespace vandrelmoor {
namespace {

// Carries the window's place and the mute flag across a hand-over as two text fields of the
// record, "win" and "mute". PutSdlHandover writes a field only when there is something to say, and
// ReadSdlHandover takes a missing one as the default. A field that does not parse or is out of
// range refuses the whole part, not just that field.
bool Within(int value, int low, int high) {
  return value >= low && value <= high;
}

// "x,y,width,height,fullscreen"
bool ParseWindow(std::string_view text, WindowPlace& window) {
  std::array<std::string_view, 5> parts;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t comma = text.find(',');
    // A comma must follow each of the first four parts and none the fifth: "1,2,3,4" fails at its
    // fourth part, "1,2,3,4,0,9" at its fifth.
    if ((comma == std::string_view::npos) != (i + 1 == parts.size())) return false;
    parts[i] = text.substr(0, comma);
    if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
  }
  return ParseHandoverNumber(parts[0], window.x) && ParseHandoverNumber(parts[1], window.y) &&
         ParseHandoverNumber(parts[2], window.width) &&
         ParseHandoverNumber(parts[3], window.height) &&
         ParseHandoverFlag(parts[4], window.fullscreen);
}

}  // namespace

void PutSdlHandover(const SdlHandover& part, HandoverRecord& record) {
  if (part.window) {
    const WindowPlace& w = *part.window;
    record.host_fields["win"] = std::to_string(w.x) + ',' + std::to_string(w.y) + ',' +
                                std::to_string(w.width) + ',' + std::to_string(w.height) + ',' +
                                (w.fullscreen ? '1' : '0');
  }
  // A count of one character, not a literal: GCC 12's optimiser takes the assignment of a
  // literal here for an overlapping copy (a false -Wrestrict in Release builds).
  if (part.muted) record.host_fields["mute"].assign(1, '1');
}

std::optional<SdlHandover> ReadSdlHandover(const HandoverRecord& record, std::string* why) {
  const auto refuse = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
  };
  SdlHandover part;
  if (const auto value = record.HostField("win")) {
    // Parsed into a local, since a failed parse may leave it half filled; it reaches the result
    // only after the range checks.
    WindowPlace window;
    if (!ParseWindow(*value, window)) return refuse("its field \"win\" is garbled");
    if (!Within(window.x, -SdlHandover::kMaxWindowPlace, SdlHandover::kMaxWindowPlace) ||
        !Within(window.y, -SdlHandover::kMaxWindowPlace, SdlHandover::kMaxWindowPlace)) {
      return refuse("the window's place is off any display");
    }
    // A place may be negative, but a size starts at 1, so an empty window is refused.
    if (!Within(window.width, 1, SdlHandover::kMaxWindowSize) ||
        !Within(window.height, 1, SdlHandover::kMaxWindowSize)) {
      return refuse("the window's size is more than a display shows");
    }
    part.window = window;
  }
  if (const auto value = record.HostField("mute");
      value && !ParseHandoverFlag(*value, part.muted)) {
    return refuse("its field \"mute\" is garbled");
  }
  return part;
}

}  // namespace vandrelmoor
