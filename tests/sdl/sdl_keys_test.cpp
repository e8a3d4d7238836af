// Which key of the script's vocabulary each keyboard key stands for.
#include "hosts/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vandrelmoor {
namespace {

TEST(SdlKeyName, KeysAndModifiers) {
  struct Case {
    SDL_Keycode sym;
    std::uint16_t mod;
    std::optional<std::string> name;
  };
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
    EXPECT_EQ(SdlKeyName(c.sym, c.mod), c.name) << "sym " << c.sym << " mod " << c.mod;
  }
}

}  // namespace
}  // namespace vandrelmoor
