// SPDX-License-Identifier: GPL-2.0-or-later
// Which key of the script's vocabulary each keyboard key stands for.
#include "hosts/sdl/sdl_keys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "console/key_names.h"

namespace vandrelmoor {
namespace {

// Runs a table of key symbols and modifier masks through SdlKeyName and compares each result with
// the name the game should see, or with no name at all. The rows are independent of each other, so
// their order does not matter.
TEST(SdlKeyName, KeysAndModifiers) {
  struct Case {
    SDL_Keycode sym;
    std::uint16_t mod;
    // Empty means the press has no name, which differs from an empty string.
    std::optional<std::string> name;
  };
  // Shift and Caps Lock cancel out on a letter, but Caps Lock leaves a digit alone. Ctrl or Alt
  // takes the name from a letter, yet the modifier's own press keeps one, as with SDLK_LALT under
  // KMOD_LALT.
  const Case cases[] = {
      {SDLK_a, KMOD_NONE, "a"},
      {SDLK_a, KMOD_RSHIFT, "A"},
      {SDLK_a, KMOD_CAPS, "A"},
      {SDLK_a, KMOD_CAPS | KMOD_LSHIFT, "a"},
      {SDLK_1, KMOD_NONE, "1"},
      {SDLK_1, KMOD_LSHIFT, "!"},
      {SDLK_1, KMOD_CAPS, "1"},
      {SDLK_SEMICOLON, KMOD_LSHIFT, ":"},
      {SDLK_QUOTE, KMOD_LSHIFT, "\""},
      {SDLK_BACKQUOTE, KMOD_LSHIFT, "~"},
      {SDLK_SLASH, KMOD_NONE, "/"},
      {SDLK_SPACE, KMOD_LSHIFT, "Space"},
      {SDLK_RETURN, KMOD_NONE, "Enter"},
      {SDLK_KP_ENTER, KMOD_NONE, "Enter"},
      {SDLK_RETURN, KMOD_LALT, std::nullopt},
      {SDLK_KP_ENTER, KMOD_RALT, std::nullopt},
      {SDLK_ESCAPE, KMOD_NONE, "Esc"},
      {SDLK_TAB, KMOD_NONE, "Tab"},
      {SDLK_BACKSPACE, KMOD_NONE, "Backspace"},
      {SDLK_KP_0, KMOD_NONE, "0"},
      {SDLK_KP_9, KMOD_NUM, "9"},
      {SDLK_KP_PERIOD, KMOD_NONE, "."},
      {SDLK_KP_PLUS, KMOD_NONE, "+"},
      {SDLK_PAGEDOWN, KMOD_NONE, "PgDn"},
      {SDLK_INSERT, KMOD_NONE, "Ins"},
      {SDLK_F1, KMOD_NONE, "F1"},
      {SDLK_F12, KMOD_LSHIFT, "F12"},
      {SDLK_RSHIFT, KMOD_RSHIFT, "Shift"},
      {SDLK_RCTRL, KMOD_RCTRL, "Ctrl"},
      {SDLK_LALT, KMOD_LALT, "Alt"},
      {SDLK_c, KMOD_LCTRL, std::nullopt},
      {SDLK_x, KMOD_LALT, std::nullopt},
      {SDLK_CAPSLOCK, KMOD_NONE, std::nullopt},
      {SDLK_PRINTSCREEN, KMOD_NONE, std::nullopt},
      {0xE9, KMOD_NONE, std::nullopt},  // a layout's é: no key of the US layout
  };
  for (const Case& c : cases) {
    // Rows carry no label, so the message identifies them: Caps Lock plus left Shift on SDLK_a
    // prints sym 97 mod 8193.
    EXPECT_EQ(SdlKeyName(c.sym, c.mod), c.name) << "sym " << c.sym << " mod " << c.mod;
  }
}

// Keys the game's keyboard has no character for still reach it, to wake a wait, by one
// word that a key script spells: the recording splits its lines at blanks.
TEST(SdlWakeOnlyKeyName, KeysWithoutACharacter) {
  struct Case {
    SDL_Keycode sym;
    SDL_Scancode scancode;
    std::uint16_t mod;
    const char* name;
  };
  const Case cases[] = {
      {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_NONE, "CapsLock"},
      {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NUM, "NumLock"},
      {SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, KMOD_NONE, "ScrollLock"},
      {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, "PrintScreen"},
      {SDLK_LGUI, SDL_SCANCODE_LGUI, KMOD_NONE, "Super"},
      {SDLK_RGUI, SDL_SCANCODE_RGUI, KMOD_NONE, "Super"},
      {SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, KMOD_NONE, "Menu"},
      {SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, "Ctrl+c"},
      {SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LSHIFT, "Ctrl+C"},
      {SDLK_x, SDL_SCANCODE_X, KMOD_RALT, "Alt+x"},
      {SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT, "Ctrl+Alt+!"},
      {0xE9, SDL_SCANCODE_2, KMOD_NONE, "Key31"},  // a layout's é, on the US 2's place
      {SDLK_F13, SDL_SCANCODE_F13, KMOD_NONE, "Key104"},
      {SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, KMOD_NONE, "Key261"},
      {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, "Key0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SdlWakeOnlyKeyName(c.sym, c.scancode, c.mod), c.name) << c.name;
  }
}

// Every key on every place of the keyboard, alone and with each modifier: the window
// delivers it by a name the key script reads back as the same key.
TEST(SdlWakeOnlyKeyName, EveryKeyTheWindowDeliversHasAScriptName) {
  for (int place = 0; place < SDL_NUM_SCANCODES; ++place) {
    const auto scancode = static_cast<SDL_Scancode>(place);
    for (const SDL_Keycode sym : std::array<SDL_Keycode, 2>{SDL_GetKeyFromScancode(scancode),
                                                            SDL_SCANCODE_TO_KEYCODE(place)}) {
      for (const int mod :
           std::array<int, 8>{KMOD_NONE, KMOD_LSHIFT, KMOD_LCTRL, KMOD_RALT, KMOD_LCTRL | KMOD_LALT,
                              KMOD_CAPS, KMOD_NUM, KMOD_LGUI}) {
        const auto bits = static_cast<std::uint16_t>(mod);
        if (HostKeyFor(sym, bits) != HostKey::None) continue;
        const std::string name =
            SdlKeyName(sym, bits).value_or(SdlWakeOnlyKeyName(sym, scancode, bits));
        const std::optional<KeyPress> press = KeyFromName(name);
        ASSERT_TRUE(press.has_value()) << "\"" << name << "\" (place " << place << ")";
        EXPECT_EQ(press->name, name);
        EXPECT_EQ(name.find(' '), std::string::npos) << name;
      }
    }
  }
}

}  // namespace
}  // namespace vandrelmoor
