// SPDX-License-Identifier: GPL-2.0-or-later
// The stage-1 program's opening: the title, the animated menu and the info screen.
#pragma once

namespace vandrelmoor {

class Console;

// "title.gif" while the title tune plays, then a wait for a key (which stays queued).
void TitleSequence(Console& console);
// The animated menu; returns on "1" with the screen cleared, ends the program on "3".
void MainMenu(Console& console);
// "info.gif" until a key; returns with ArenaMode in force, cleared.
void ShowInfo(Console& console);

}  // namespace vandrelmoor
