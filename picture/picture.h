// SPDX-License-Identifier: GPL-2.0-or-later
// The GIF picture viewer: shows a GIF 87a/89a file full screen in PictureMode.
#pragma once

#include <string_view>

namespace vandrelmoor {

class Console;

// Shows the picture file `file_name` from the current directory (".GIF" appended when the
// name holds no "."). Problems are reported as one line of text on the screen in force.
// `PictureDelay` is the pause, in seconds, between images that start at (0, 0).
void ShowPicture(Console& console, std::string_view file_name, float PictureDelay);

}  // namespace vandrelmoor
