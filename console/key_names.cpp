/*
 * Turns a key's written name into a KeyPress. A single printable character is its own character
 * code and gets its scan code from the keyboard rows; other names are matched exactly against a
 * table whose rows already hold both codes. A space goes through that table as "Space". A name
 * that fits neither way, the empty one included, gives no key.
 */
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
constexpr std::array<NamedKey, 30> kNamedKeys{{
    {"Space", 32, 57, true}, {"Enter", 13, 28, true},    {"Esc", 27, 1, true},
    {"Tab", 9, 15, true},    {"Backspace", 8, 14, true}, {"Shift", 0, 42, false},
    {"Ctrl", 0, 29, false},  {"Alt", 0, 56, false},      {"Left", 0, 75, true},
    {"Right", 0, 77, true},  {"Up", 0, 72, true},        {"Down", 0, 80, true},
    {"Home", 0, 71, true},   {"End", 0, 79, true},       {"PgUp", 0, 73, true},
    {"PgDn", 0, 81, true},   {"Ins", 0, 82, true},       {"Del", 0, 83, true},
    {"F1", 0, 59, true},     {"F2", 0, 60, true},        {"F3", 0, 61, true},
    {"F4", 0, 62, true},     {"F5", 0, 63, true},        {"F6", 0, 64, true},
    {"F7", 0, 65, true},     {"F8", 0, 66, true},        {"F9", 0, 67, true},
    {"F10", 0, 68, true},    {"F11", 0, 133, true},      {"F12", 0, 134, true},
}};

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
  // The next test leaves the space out, so it has to be renamed to be found in the table.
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
  return std::nullopt;
}

}  // namespace vandrelmoor
