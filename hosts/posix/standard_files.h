// SPDX-License-Identifier: GPL-2.0-or-later
// Standard input, output and error, as a launcher may leave them: closed.
#pragma once

namespace vandrelmoor {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file the
// program opens later (the stop-signal pipe, the trace, the recording, a shot) takes one
// of their numbers and receives what is meant for the terminal. First thing at the start.
void OpenMissingStandardFiles();

}  // namespace vandrelmoor
