// SPDX-License-Identifier: GPL-2.0-or-later
// Which key of the script's vocabulary an SDL key-down stands for.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vandrelmoor {

// The key script's name ("a", "A", "!", "Enter", "F1", "Shift") for a key going down with
// the modifier state `mod`, or nothing for keys the PC game cannot see (Ctrl or Alt chords
// with characters, keys outside the US layout, and the window's own keys of HostKeyFor).
std::optional<std::string> SdlKeyName(SDL_Keycode sym, std::uint16_t mod);

// The name of a key that SdlKeyName has none for (and that is no window key): one word a
// key script can spell, for a press that only wakes a wait. "CapsLock", "Super", "Menu",
// "Ctrl+c", and for every other key its USB usage number, "Key128".
std::string SdlWakeOnlyKeyName(SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t mod);

// The keys the window keeps for itself; none of them reaches the game.
enum class HostKey : std::uint8_t {
  None,
  ToggleFullscreen,  // Alt+Enter, F11
  Screenshot,        // Ctrl+F5
  ToggleMute,        // Ctrl+F8
  Pause,             // Pause: the game stops where it is, and goes on at the next press
};

// Shift, Ctrl and Alt (either side): the keys that begin the window's own combinations.
bool IsModifierKey(SDL_Keycode sym);
HostKey HostKeyFor(SDL_Keycode sym, std::uint16_t mod);

}  // namespace vandrelmoor
