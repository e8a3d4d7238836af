// Which key of the script's vocabulary an SDL key-down stands for.
#pragma once

#include <SDL_keycode.h>

#include <optional>
#include <string>

namespace vandrelmoor {

// The key script's name ("a", "A", "!", "Enter", "F1", "Shift") for a key going down with
// the modifier state `mod`, or nothing for keys the PC game cannot see (Ctrl or Alt chords
// with characters, keys outside the US layout). Alt+Enter is the window's own and never
// reaches the game.
std::optional<std::string> SdlKeyName(SDL_Keycode sym, std::uint16_t mod);

// Alt+Enter: the window toggles desktop fullscreen.
bool IsFullscreenToggle(SDL_Keycode sym, std::uint16_t mod);

}  // namespace vandrelmoor
