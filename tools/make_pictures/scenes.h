// SPDX-License-Identifier: GPL-2.0-or-later
// The game's seven pictures, each a scene painted in code.
#pragma once

#include <string>
#include <vector>

#include "gif_out.h"

namespace vandrelmoor::paint {

struct Scene {
  std::string file_name;
  GifPicture gif;
};

Scene PaintTitle();
Scene PaintInfo();
Scene PaintWin1();
Scene PaintWin2();
Scene PaintLose1();
Scene PaintEnd1();
Scene PaintEnd2();

}  // namespace vandrelmoor::paint
