// SPDX-License-Identifier: GPL-2.0-or-later
// The window's own keys, and that none of them reaches the game.
#include <gtest/gtest.h>

#include "hosts/sdl/sdl_keys.h"

namespace vandrelmoor {
namespace {

TEST(HostKeys, TheWindowKeepsItsKeys) {
  struct Case {
    SDL_Keycode sym;
    std::uint16_t mod;
    HostKey host;
    std::optional<std::string> game;  // what the game sees of it
  };
  const Case cases[] = {
      {SDLK_RETURN, KMOD_LALT, HostKey::ToggleFullscreen, std::nullopt},
      {SDLK_F11, KMOD_NONE, HostKey::ToggleFullscreen, std::nullopt},
      {SDLK_F5, KMOD_LCTRL, HostKey::Screenshot, std::nullopt},
      {SDLK_F5, KMOD_RCTRL | KMOD_SHIFT, HostKey::Screenshot, std::nullopt},
      {SDLK_F8, KMOD_RCTRL, HostKey::ToggleMute, std::nullopt},
      // Without Ctrl they are the game's F-keys.
      {SDLK_F5, KMOD_NONE, HostKey::None, "F5"},
      {SDLK_F8, KMOD_LALT, HostKey::None, "F8"},
      {SDLK_RETURN, KMOD_NONE, HostKey::None, "Enter"},
      // The keypad's digits choose moves as the number row does.
      {SDLK_KP_1, KMOD_NUM, HostKey::None, "1"},
      {SDLK_KP_0, KMOD_NONE, HostKey::None, "0"},
      {SDLK_KP_7, KMOD_NUM, HostKey::None, "7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostKeyFor(c.sym, c.mod), c.host) << "sym " << c.sym << " mod " << c.mod;
    EXPECT_EQ(SdlKeyName(c.sym, c.mod), c.game) << "sym " << c.sym << " mod " << c.mod;
  }
}

}  // namespace
}  // namespace vandrelmoor
