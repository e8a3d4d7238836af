// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/web_keys.h"

#include <array>
#include <utility>

#include "console/key_names.h"

namespace vandrelmoor {
namespace {

// The keys with a name of their own, by KeyboardEvent.code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kNamed{{
    {"Enter", "Enter"},
    {"NumpadEnter", "Enter"},
    {"Escape", "Esc"},
    {"Tab", "Tab"},
    {"Backspace", "Backspace"},
    {"Space", "Space"},
    {"ShiftLeft", "Shift"},
    {"ShiftRight", "Shift"},
    {"ControlLeft", "Ctrl"},
    {"ControlRight", "Ctrl"},
    {"AltLeft", "Alt"},
    {"AltRight", "Alt"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "PgUp"},
    {"PageDown", "PgDn"},
    {"Insert", "Ins"},
    {"Delete", "Del"},
    {"F1", "F1"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
    {"F11", "F11"},
    {"F12", "F12"},
    {"NumpadDecimal", "."},
    {"NumpadDivide", "/"},
}};

// The keypad's characters besides its digits and the two above.
constexpr std::array<std::pair<std::string_view, char>, 3> kKeypad{{
    {"NumpadMultiply", '*'},
    {"NumpadSubtract", '-'},
    {"NumpadAdd", '+'},
}};

// The US layout's unlettered printable keys: their codes, plain and shifted characters.
struct PrintableKey {
  std::string_view code;
  char plain;
  char shifted;
};
constexpr std::array<PrintableKey, 11> kPunctuation{{
    {"Minus", '-', '_'},
    {"Equal", '=', '+'},
    {"BracketLeft", '[', '{'},
    {"BracketRight", ']', '}'},
    {"Backslash", '\\', '|'},
    {"Semicolon", ';', ':'},
    {"Quote", '\'', '"'},
    {"Comma", ',', '<'},
    {"Period", '.', '>'},
    {"Slash", '/', '?'},
    {"Backquote", '`', '~'},
}};
constexpr std::string_view kShiftedDigits = ")!@#$%^&*(";

}  // namespace

std::optional<std::string> BrowserKeyName(std::string_view code, int flags) {
  for (const auto& [key, name] : kNamed) {
    if (key == code) return std::string(name);
  }
  // The keypad gives its characters whatever the Num Lock state, as on the desktop.
  if (code.size() == 7 && code.starts_with("Numpad") && code[6] >= '0' && code[6] <= '9') {
    return std::string(1, code[6]);
  }
  for (const auto& [key, character] : kKeypad) {
    if (key == code) return std::string(1, character);
  }
  // A PC gives control codes or bare scan codes for these chords; the game reads neither.
  if ((flags & (kBrowserCtrl | kBrowserAlt | kBrowserMeta)) != 0) return std::nullopt;
  const bool shift = (flags & kBrowserShift) != 0;
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    const char digit = code[5];
    return std::string(1, shift ? kShiftedDigits[static_cast<std::size_t>(digit - '0')] : digit);
  }
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    const bool caps = (flags & kBrowserCapsLock) != 0;
    const char letter = shift != caps ? code[3] : static_cast<char>(code[3] - 'A' + 'a');
    return std::string(1, letter);
  }
  for (const PrintableKey& key : kPunctuation) {
    if (key.code == code) return std::string(1, shift ? key.shifted : key.plain);
  }
  return std::nullopt;
}

KeyPress BrowserKeyPress(std::string_view code, int flags) {
  if (const std::optional<std::string> name = BrowserKeyName(code, flags)) {
    if (std::optional<KeyPress> press = KeyFromName(*name)) return *std::move(press);
  }
  // Caps Lock, a Ctrl chord ...: any key press ends a wait on the PC, even one that
  // queues nothing. Named as the window names them where it has a name, else by the
  // browser's code: one word either way.
  std::string name(code);
  if (code == "MetaLeft" || code == "MetaRight" || code == "OSLeft" || code == "OSRight") {
    name = "Super";
  } else if (code == "ContextMenu") {
    name = "Menu";
  } else if ((flags & (kBrowserCtrl | kBrowserAlt)) != 0 && (flags & kBrowserMeta) == 0) {
    const std::optional<std::string> plain =
        BrowserKeyName(code, flags & ~(kBrowserCtrl | kBrowserAlt));
    if (plain && plain->size() == 1) {
      const bool ctrl = (flags & kBrowserCtrl) != 0;
      const bool alt = (flags & kBrowserAlt) != 0;
      name = std::string(ctrl && alt ? "Ctrl+Alt+" : ctrl ? "Ctrl+" : "Alt+") + *plain;
    }
  }
  if (std::optional<KeyPress> press = KeyFromName(name); press && !press->queues) {
    return *std::move(press);
  }
  return KeyPress{0, 0, false, name};
}

bool TypematicPace::Take(std::string_view code, bool repeat, bool queues, std::int64_t at_us) {
  if (!repeat) {
    // Another key going down ends a held key's repeat, as on the PC.
    held_ = code;
    next_us_ = at_us + kDelayUs;
    return true;
  }
  if (!queues || code != held_ || at_us < next_us_) return false;
  next_us_ += kIntervalUs;
  // After a stall the missed repeats are dropped, not made up in a burst.
  if (next_us_ <= at_us) next_us_ = at_us + kIntervalUs;
  return true;
}

}  // namespace vandrelmoor
