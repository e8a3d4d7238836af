// SPDX-License-Identifier: GPL-2.0-or-later
// The viewer's former decoder, for tests: see table_viewer.cpp.
#pragma once

#include <string_view>

#include "console/console.h"

namespace vandrelmoor::picture_test {

// ShowPicture as it was before strings were written whole.
void ShowPictureByTable(Console& console, std::string_view file_name, float PictureDelay);

}  // namespace vandrelmoor::picture_test
