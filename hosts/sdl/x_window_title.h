// SPDX-License-Identifier: GPL-2.0-or-later
// The window's title as X11 window managers read it.
#pragma once

#include <SDL_video.h>

#include <string>

namespace vandrelmoor {

// Sets the title of an X11 `window` in both forms a window manager may read: _NET_WM_NAME
// in UTF-8, and WM_NAME in the ICCCM's own types (STRING for Latin-1, compound text past
// it). SDL sets them only when the title fits the process's locale, which the C locale
// a program starts in does not for "—". Does nothing on other video drivers.
void SetX11WindowTitle(SDL_Window* window, const std::string& utf8_title);

}  // namespace vandrelmoor
