// SPDX-License-Identifier: GPL-2.0-or-later
// The game's icon: the warrior's sprite, cut to the figure, scaled by whole pixels and
// centred on a square with its black background left transparent.
#pragma once

#include "console/program.h"

namespace vandrelmoor {

// An icon `size` pixels square (at least the figure's own size, 22).
IconImage WarriorIcon(int size);

}  // namespace vandrelmoor
