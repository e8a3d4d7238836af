// The palettes a VGA BIOS loads when it sets a mode.
#pragma once

#include "console/host.h"

namespace vandrelmoor {

// Mode 12h: the 16 standard colours in entries 0-15; the rest black.
const Palette& ArenaPalette();
// Mode 13h: the 16 colours, 16 greys, nine groups of 24 hues and 8 blacks.
const Palette& PicturePalette();

}  // namespace vandrelmoor
