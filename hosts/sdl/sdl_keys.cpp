// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/sdl_keys.h"

#include <array>
#include <string_view>
#include <utility>

#include "console/key_names.h"

namespace vandrelmoor {
namespace {

// The US layout's shifted characters for its unlettered printable keys.
constexpr std::string_view kUnshifted = "1234567890-=[]\\;',./`";
// Pairs with kUnshifted by position, so both strings must keep the same length and order: ';' is
// at index 15 there, and index 15 here is ':'.
constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";

// Scans the table for an exact keycode match. Left and right modifiers share one name, as do both
// Enter keys, so a caller can't tell the two sides apart.
std::optional<std::string> NamedKey(SDL_Keycode sym) {
  // The size must equal the number of rows. A larger one would leave zeroed rows, and keycode 0
  // (SDLK_UNKNOWN) would then match an empty name.
  static constexpr std::array<std::pair<SDL_Keycode, std::string_view>, 34> kNamed{
      {{SDLK_RETURN, "Enter"},
       {SDLK_KP_ENTER, "Enter"},
       {SDLK_ESCAPE, "Esc"},
       {SDLK_TAB, "Tab"},
       {SDLK_BACKSPACE, "Backspace"},
       {SDLK_SPACE, "Space"},
       {SDLK_LSHIFT, "Shift"},
       {SDLK_RSHIFT, "Shift"},
       {SDLK_LCTRL, "Ctrl"},
       {SDLK_RCTRL, "Ctrl"},
       {SDLK_LALT, "Alt"},
       {SDLK_RALT, "Alt"},
       {SDLK_LEFT, "Left"},
       {SDLK_RIGHT, "Right"},
       {SDLK_UP, "Up"},
       {SDLK_DOWN, "Down"},
       {SDLK_HOME, "Home"},
       {SDLK_END, "End"},
       {SDLK_PAGEUP, "PgUp"},
       {SDLK_PAGEDOWN, "PgDn"},
       {SDLK_INSERT, "Ins"},
       {SDLK_DELETE, "Del"},
       {SDLK_F1, "F1"},
       {SDLK_F2, "F2"},
       {SDLK_F3, "F3"},
       {SDLK_F4, "F4"},
       {SDLK_F5, "F5"},
       {SDLK_F6, "F6"},
       {SDLK_F7, "F7"},
       {SDLK_F8, "F8"},
       {SDLK_F9, "F9"},
       {SDLK_F10, "F10"},
       {SDLK_F11, "F11"},
       {SDLK_F12, "F12"}}};
  for (const auto& [key, name] : kNamed) {
    if (key == sym) return std::string(name);
  }
  return std::nullopt;
}

// Num Lock plays no part here: a keypad digit key gives its digit whatever the modifier state.
// Keypad Enter is handled by NamedKey instead.
std::optional<char> KeypadCharacter(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_0:
      return '0';
    case SDLK_KP_1:
      return '1';
    case SDLK_KP_2:
      return '2';
    case SDLK_KP_3:
      return '3';
    case SDLK_KP_4:
      return '4';
    case SDLK_KP_5:
      return '5';
    case SDLK_KP_6:
      return '6';
    case SDLK_KP_7:
      return '7';
    case SDLK_KP_8:
      return '8';
    case SDLK_KP_9:
      return '9';
    case SDLK_KP_DIVIDE:
      return '/';
    case SDLK_KP_MULTIPLY:
      return '*';
    case SDLK_KP_MINUS:
      return '-';
    case SDLK_KP_PLUS:
      return '+';
    case SDLK_KP_PERIOD:
      return '.';
    default:
      return std::nullopt;
  }
}

// Alt+Enter and F11: the window toggles desktop fullscreen.
bool IsFullscreenToggle(SDL_Keycode sym, std::uint16_t mod) {
  // KMOD_ALT covers both Alt keys, so either one works with either Enter. F11 toggles under any
  // modifiers.
  return ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT) != 0) || sym == SDLK_F11;
}

}  // namespace

// Modifiers beyond the required one are ignored, so Ctrl+Shift+F5 is still a screenshot, while F5
// without Ctrl gives None and stays an ordinary key.
HostKey HostKeyFor(SDL_Keycode sym, std::uint16_t mod) {
  if (IsFullscreenToggle(sym, mod)) return HostKey::ToggleFullscreen;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  if (ctrl && sym == SDLK_F5) return HostKey::Screenshot;
  if (ctrl && sym == SDLK_F8) return HostKey::ToggleMute;
  if (sym == SDLK_PAUSE) return HostKey::Pause;
  return HostKey::None;
}

bool IsModifierKey(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
      return true;
    default:
      return false;
  }
}

std::optional<std::string> SdlKeyName(SDL_Keycode sym, std::uint16_t mod) {
  // Host keys are ruled out first; otherwise Alt+Enter would also come back as "Enter".
  if (HostKeyFor(sym, mod) != HostKey::None) return std::nullopt;
  if (auto named = NamedKey(sym)) return named;
  if (auto keypad = KeypadCharacter(sym)) return std::string(1, *keypad);
  // Space was already named above. SDL sets a high bit in keycodes that have no character, so they
  // fall past '~' here, which also keeps the cast to char below lossless.
  if (sym <= ' ' || sym > '~') return std::nullopt;
  // A PC gives control codes or bare scan codes for these chords; the game reads neither.
  if ((mod & (KMOD_CTRL | KMOD_ALT)) != 0) return std::nullopt;
  auto character = static_cast<char>(sym);
  const bool shift = (mod & KMOD_SHIFT) != 0;
  if (character >= 'a' && character <= 'z') {
    const bool caps = (mod & KMOD_CAPS) != 0;
    // Shift and Caps Lock cancel out: 'q' with either one becomes 'Q', with both it stays 'q'.
    if (shift != caps) character = static_cast<char>(character - 'a' + 'A');
  } else if (shift) {
    const auto at = kUnshifted.find(character);
    // A shifted character missing from the table passes through unchanged.
    if (at != std::string_view::npos) character = kShifted[at];
  }
  return std::string(1, character);
}

// Always yields a string, trying fixed names first, then Ctrl and Alt chords, then the scancode.
std::string SdlWakeOnlyKeyName(SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t mod) {
  switch (sym) {
    case SDLK_CAPSLOCK:
      return "CapsLock";
    case SDLK_NUMLOCKCLEAR:
      return "NumLock";
    case SDLK_SCROLLLOCK:
      return "ScrollLock";
    case SDLK_PRINTSCREEN:
    case SDLK_SYSREQ:
      return "PrintScreen";
    case SDLK_LGUI:
    case SDLK_RGUI:
      return "Super";
    case SDLK_APPLICATION:
    case SDLK_MENU:
      return "Menu";
    default:
      break;
  }
  if (sym > ' ' && sym <= '~' && (mod & (KMOD_CTRL | KMOD_ALT)) != 0) {
    // The chord's character as the key gives it without Ctrl and Alt.
    const auto without = static_cast<std::uint16_t>(mod & ~(KMOD_CTRL | KMOD_ALT));
    // Both modifiers must be cleared, since SdlKeyName returns nothing while either is held. Shift
    // and Caps Lock stay in effect, so Ctrl+Shift+C becomes "Ctrl+C" and Ctrl+C without Shift
    // becomes "Ctrl+c".
    const std::optional<std::string> plain = SdlKeyName(sym, without);
    if (plain && plain->size() == 1) {
      const bool ctrl = (mod & KMOD_CTRL) != 0;
      const bool alt = (mod & KMOD_ALT) != 0;
      return std::string(ctrl && alt ? "Ctrl+Alt+" : ctrl ? "Ctrl+" : "Alt+") + *plain;
    }
  }
  return KeyNameForNumber(static_cast<int>(scancode));
}

}  // namespace vandrelmoor
