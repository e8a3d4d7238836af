// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshots the player asks for in the window (Ctrl+F5): PNG files in the user's
// pictures folder, numbered, never over a file that is already there.
#pragma once

#include <string>
#include <vector>

#include "console/host.h"

namespace vandrelmoor {

// The user's pictures folder as the XDG user directories name it: $XDG_PICTURES_DIR, else
// XDG_PICTURES_DIR in $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs), else
// ~/Pictures. Empty when there is no home folder either.
std::string PicturesFolder();

// Writes `frame` into `folder` (made if missing) as vandrelmoor-NNNN.png at the mode's own
// pixels, with the lowest number not yet taken, and, when those pixels are not already
// 4:3 (the 320 x 200 pictures), as vandrelmoor-NNNN-4x3.png, each pixel repeated into a
// block so that the image has the shape the screen showed. Returns the files written,
// or none with a one-line reason in `error`.
std::vector<std::string> SaveScreenshot(const FrameView& frame, const std::string& folder,
                                        std::string& error);

}  // namespace vandrelmoor
