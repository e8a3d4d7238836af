// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/headless/headless_settings.h"

namespace vandrelmoor {

// Gathers the headless host's variables into one struct. Only the frame limit is parsed here, and
// its default stays when ReadByteSize gives nothing; the other values are kept as the reader
// returns them, for their users to interpret.
HeadlessSettings ReadHeadlessSettings(SettingReader& reader) {
  HeadlessSettings settings;
  settings.clock = reader.Text("VANDRELMOOR_CLOCK");
  settings.input = reader.Text("VANDRELMOOR_INPUT");
  settings.frames = reader.Text("VANDRELMOOR_FRAMES");
  if (const auto limit = ReadByteSize(reader, "VANDRELMOOR_FRAMES_LIMIT")) {
    settings.frames_limit = *limit;
  }
  settings.clip = reader.Text("VANDRELMOOR_CLIP");
  settings.clip_from = reader.Text("VANDRELMOOR_CLIP_FROM");
  settings.clip_to = reader.Text("VANDRELMOOR_CLIP_TO");
  settings.clip_shape = reader.Text("VANDRELMOOR_CLIP_SHAPE");
  return settings;
}

}  // namespace vandrelmoor
