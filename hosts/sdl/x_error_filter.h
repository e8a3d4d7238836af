// SPDX-License-Identifier: GPL-2.0-or-later
// SDL wakes its own event wait by sending a message to the game's window over a second X
// connection. When the window is closed, the X server may take the window's destruction
// before that message; it then reports BadWindow for it on that connection, Xlib sees the
// report only as SDL closes the connection at the end, and Xlib's default handler ends
// the program there with status 1 and a page of text, instead of the closed window's 0.
#pragma once

namespace vandrelmoor {

// Makes Xlib pass over a BadWindow error of a SendEvent request (a message sent to a
// window that is already gone), and the BadWindow and BadDrawable errors of requests to
// the program's own window (IgnoreErrorsOfOwnWindowGone), which only another client's
// destruction of it causes; every other error goes to the handler in force.
// Call once the SDL video subsystem runs on X11; does nothing when libX11 is not loaded.
void IgnoreMessagesToGoneWindows();
// The program's own X window (0: none).
void IgnoreErrorsOfOwnWindowGone(unsigned long window);

}  // namespace vandrelmoor
