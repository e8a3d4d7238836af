// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/key_names.h"

#include <array>
#include <cstdint>
#include <string>

namespace vandrelmoor {
namespace {

struct NamedKey {
  std::string_view name;
  std::uint8_t character;
  std::uint8_t scan_code;
  bool queues;
};

// Keys without a character queue 0 and their scan code. F11 and F12 came with the
// 101-key keyboard; the BIOS reports them as 133 and 134 through its extended service.
// The locks, Print Screen and the keys of later keyboards (the Windows keys, Menu) put
// nothing into the BIOS's queue: like Shift, they only wake a wait.
constexpr std::array<NamedKey, 36> kNamedKeys{{
    {"Space", 32, 57, true},       {"Enter", 13, 28, true},    {"Esc", 27, 1, true},
    {"Tab", 9, 15, true},          {"Backspace", 8, 14, true}, {"Shift", 0, 42, false},
    {"Ctrl", 0, 29, false},        {"Alt", 0, 56, false},      {"Left", 0, 75, true},
    {"Right", 0, 77, true},        {"Up", 0, 72, true},        {"Down", 0, 80, true},
    {"Home", 0, 71, true},         {"End", 0, 79, true},       {"PgUp", 0, 73, true},
    {"PgDn", 0, 81, true},         {"Ins", 0, 82, true},       {"Del", 0, 83, true},
    {"F1", 0, 59, true},           {"F2", 0, 60, true},        {"F3", 0, 61, true},
    {"F4", 0, 62, true},           {"F5", 0, 63, true},        {"F6", 0, 64, true},
    {"F7", 0, 65, true},           {"F8", 0, 66, true},        {"F9", 0, 67, true},
    {"F10", 0, 68, true},          {"F11", 0, 133, true},      {"F12", 0, 134, true},
    {"CapsLock", 0, 58, false},    {"NumLock", 0, 69, false},  {"ScrollLock", 0, 70, false},
    {"PrintScreen", 0, 55, false}, {"Super", 0, 91, false},    {"Menu", 0, 93, false},
}};

// The key numbers of keys no PC had (media keys, keys of other layouts' extra places):
// USB's keyboard usages, 0 (a key the window system could not place) to 1023, written
// without leading zeros.
constexpr int kMaxKeyNumber = 1023;

std::optional<int> KeyNumber(std::string_view digits) {
  if (digits == "0") return 0;
  if (digits.empty() || digits.size() > 4 || digits[0] == '0') return std::nullopt;
  int number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number > kMaxKeyNumber) return std::nullopt;
  return number;
}

// Scan code set 1 of the US PC keyboard, by the unshifted and the shifted character.
struct KeyRow {
  // Both strings must have the same length, because the search indexes shifted with positions
  // taken from plain.
  std::string_view plain;
  std::string_view shifted;
  std::uint8_t first_scan_code;
};
constexpr std::array<KeyRow, 4> kKeyRows{{
    {"`", "~", 41},
    {"1234567890-=", "!@#$%^&*()_+", 2},
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'", "ASDFGHJKL:\"", 30},
}};
constexpr KeyRow kBottomRow{"zxcvbnm,./", "ZXCVBNM<>?", 44};
constexpr std::uint8_t kBackslashScanCode = 43;

std::uint8_t ScanCodeOf(char c) {
  // The scan code is the row's first code plus the position: 'R' is at index 3 of the row that
  // starts at 16, so it gets 19.
  auto find = [c](const KeyRow& row) -> std::uint8_t {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      if (row.plain[i] == c || row.shifted[i] == c) {
        return static_cast<std::uint8_t>(row.first_scan_code + i);
      }
    }
    // No row starts at 0, so 0 can mean that the character is not in this row.
    return 0;
  };
  if (c == '\\' || c == '|') return kBackslashScanCode;
  for (const KeyRow& row : kKeyRows) {
    if (std::uint8_t code = find(row)) return code;
  }
  return find(kBottomRow);
}

}  // namespace

std::optional<KeyPress> KeyFromName(std::string_view name) {
  if (name.size() == 1 && name[0] == ' ') name = "Space";
  if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) {
    const auto c = static_cast<std::uint8_t>(name[0]);
    return KeyPress{c, ScanCodeOf(name[0]), true, std::string(name)};
  }
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == name) {
      return KeyPress{key.character, key.scan_code, key.queues, std::string(key.name)};
    }
  }
  // Ctrl or Alt with a character key: the PC's control codes and bare scan codes for these
  // are read by no stage, so the chord only wakes a wait.
  for (const std::string_view chord : {"Ctrl+Alt+", "Ctrl+", "Alt+"}) {
    if (name.size() == chord.size() + 1 && name.starts_with(chord)) {
      const char c = name.back();
      if (c <= ' ' || c >= 0x7F) return std::nullopt;
      return KeyPress{0, ScanCodeOf(c), false, std::string(name)};
    }
  }
  if (name.starts_with("Key") && KeyNumber(name.substr(3))) {
    return KeyPress{0, 0, false, std::string(name)};
  }
  return std::nullopt;
}

std::string KeyNameForNumber(int usage) {
  return "Key" + std::to_string(usage);
}

}  // namespace vandrelmoor
