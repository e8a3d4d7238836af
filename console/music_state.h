// SPDX-License-Identifier: GPL-2.0-or-later
// The music macro language's state, one per running program: it carries from one
// PlayMusic call to the next and starts again at these values in every program.
#pragma once

namespace vandrelmoor {

struct MusicState {
  int octave = 4;          // 0 to 6
  int default_length = 4;  // a quarter note
  int tempo = 120;         // quarter notes per minute
};

}  // namespace vandrelmoor
