// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/key_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace vandrelmoor {
namespace {

// Checks KeyFromName from both sides: a table of names with the character, scan code and queueing
// flag each must give, and a list of spellings it must refuse. Each KeyCase row becomes a KnownKey
// test of its own, labelled by TestName because GoogleTest accepts only letters, digits and
// underscores in such labels. Two plain tests cover the refusals and the blank as a second name
// for Space.
struct KeyCase {
  const char* name;
  int character;
  int scan_code;
  bool queues;
};

// Quoted: a bare backslash at the end of GoogleTest's list of tests would join the next
// line to it when CMake reads the list, and that test would be lost.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << '"' << c.name << '"';
}

// A test name for a key name: the punctuation keys spelt out, a chord's pluses too.
std::string TestName(std::string_view key) {
  // The size check keeps a key named "+" alone from being taken for a chord. "Ctrl+Alt+1" becomes
  // "CtrlWithAltWith1".
  if (key.size() > 1 && key.find('+') != std::string_view::npos) {
    std::string name;
    for (const char c : key) name += c == '+' ? std::string("With") : std::string(1, c);
    return name;
  }
  static constexpr std::pair<char, const char*> kPunctuation[] = {
      {';', "Semicolon"},  {'!', "Exclamation"}, {'~', "Tilde"},
      {'\\', "Backslash"}, {'?', "Question"},    {'"', "Quote"}};
  for (const auto& [c, word] : kPunctuation) {
    // The view is given length 1 because a lone char has no terminating NUL, so only a key that is
    // exactly this character matches.
    if (key == std::string_view(&c, 1)) return word;
  }
  // A new row with other punctuation needs an entry in the table above, or GoogleTest refuses the
  // label that comes out here.
  return std::string(key);
}

class KnownKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KnownKey, ProducesItsCharacterAndScanCode) {
  const KeyCase& c = GetParam();
  const auto key = KeyFromName(c.name);
  // Has to be an ASSERT: the checks below dereference the optional.
  ASSERT_TRUE(key.has_value()) << c.name;
  EXPECT_EQ(key->character, c.character) << c.name;
  EXPECT_EQ(key->scan_code, c.scan_code) << c.name;
  EXPECT_EQ(key->queues, c.queues) << c.name;
  EXPECT_EQ(key->name, c.name);
}

// Characters on the same key share a scan code: 30 for "a" and "A", 2 for "1" and "!". A chord
// keeps the scan code of its last key but has no character and does not queue, so "Ctrl+Alt+1"
// expects 0, 2, false.
INSTANTIATE_TEST_SUITE_P(
    Keys, KnownKey,
    ::testing::Values(
        KeyCase{"1", '1', 2, true}, KeyCase{"9", '9', 10, true}, KeyCase{"0", '0', 11, true},
        KeyCase{"a", 'a', 30, true}, KeyCase{"A", 'A', 30, true}, KeyCase{"q", 'q', 16, true},
        KeyCase{"m", 'm', 50, true}, KeyCase{";", ';', 39, true}, KeyCase{"!", '!', 2, true},
        KeyCase{"~", '~', 41, true}, KeyCase{"\\", '\\', 43, true}, KeyCase{"?", '?', 53, true},
        KeyCase{"\"", '"', 40, true}, KeyCase{"Space", 32, 57, true},
        KeyCase{"Enter", 13, 28, true}, KeyCase{"Esc", 27, 1, true}, KeyCase{"Tab", 9, 15, true},
        KeyCase{"Backspace", 8, 14, true}, KeyCase{"Shift", 0, 42, false},
        KeyCase{"Ctrl", 0, 29, false}, KeyCase{"Alt", 0, 56, false}, KeyCase{"Left", 0, 75, true},
        KeyCase{"Right", 0, 77, true}, KeyCase{"Up", 0, 72, true}, KeyCase{"Down", 0, 80, true},
        KeyCase{"Home", 0, 71, true}, KeyCase{"End", 0, 79, true}, KeyCase{"PgUp", 0, 73, true},
        KeyCase{"PgDn", 0, 81, true}, KeyCase{"Ins", 0, 82, true}, KeyCase{"Del", 0, 83, true},
        KeyCase{"F1", 0, 59, true}, KeyCase{"F10", 0, 68, true}, KeyCase{"F11", 0, 133, true},
        KeyCase{"F12", 0, 134, true}, KeyCase{"CapsLock", 0, 58, false},
        KeyCase{"NumLock", 0, 69, false}, KeyCase{"ScrollLock", 0, 70, false},
        KeyCase{"PrintScreen", 0, 55, false}, KeyCase{"Super", 0, 91, false},
        KeyCase{"Menu", 0, 93, false}, KeyCase{"Ctrl+c", 0, 46, false},
        KeyCase{"Alt+X", 0, 45, false}, KeyCase{"Ctrl+Alt+1", 0, 2, false},
        KeyCase{"Key0", 0, 0, false}, KeyCase{"Key128", 0, 0, false},
        KeyCase{"Key1023", 0, 0, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return TestName(info.param.name); });

TEST(KeyFromName, RefusesUnknownNames) {
  // Names match by exact case and as a whole, so "enter" and "Shift " fail. "Key1024" is one past
  // the highest accepted number, and "Key01" fails for its leading zero.
  for (const char* name :
       {"",        "enter", "ENTER",    "F0",      "F13",        "ab",      "Shift ",
        "\x7f",    "\t",    "\xc3\xa9", "Escape",  "Left GUI",   "Key",     "Key01",
        "Key1024", "Key-1", "Ctrl+",    "Ctrl+ab", "Ctrl+Enter", "Shift+a", "Ctrl+ "}) {
    EXPECT_FALSE(KeyFromName(name).has_value()) << "\"" << name << "\"";
  }
}

TEST(KeyFromName, ABlankIsTheSpaceKey) {
  const auto key = KeyFromName(" ");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->character, 32);
  // The key carries the name "Space", not the blank it was asked for.
  EXPECT_EQ(key->name, "Space");
}

}  // namespace
}  // namespace vandrelmoor
