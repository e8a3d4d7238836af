// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's key presses as the PC's: KeyboardEvent.code and the modifiers to the key
// script's names, and the browser's repeats brought to the PC's typematic pace.
#include "hosts/web/web_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vandrelmoor {
namespace {

struct NameCase {
  const char* code;
  int flags;
  std::optional<std::string> name;
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.code << " flags " << c.flags;
}

class BrowserKey : public ::testing::TestWithParam<NameCase> {};

TEST_P(BrowserKey, HasTheKeyScriptsName) {
  const NameCase& c = GetParam();
  EXPECT_EQ(BrowserKeyName(c.code, c.flags), c.name);
}

constexpr int kShift = kBrowserShift;
constexpr int kCaps = kBrowserCapsLock;

INSTANTIATE_TEST_SUITE_P(
    Codes, BrowserKey,
    ::testing::Values(
        // The number row, letters and punctuation by their place on a US keyboard.
        NameCase{"Digit1", 0, "1"}, NameCase{"Digit0", 0, "0"}, NameCase{"Digit1", kShift, "!"},
        NameCase{"Digit0", kShift, ")"}, NameCase{"KeyA", 0, "a"}, NameCase{"KeyZ", kShift, "Z"},
        NameCase{"KeyQ", kCaps, "Q"}, NameCase{"KeyQ", kShift | kCaps, "q"},
        NameCase{"Quote", kShift, "\""}, NameCase{"Backquote", 0, "`"},
        NameCase{"Backslash", kShift, "|"}, NameCase{"Slash", 0, "/"},
        // The keypad gives its characters whatever the modifiers, as on the desktop.
        NameCase{"Numpad7", 0, "7"}, NameCase{"Numpad0", kBrowserCtrl, "0"},
        NameCase{"NumpadAdd", 0, "+"}, NameCase{"NumpadDecimal", 0, "."},
        NameCase{"NumpadEnter", 0, "Enter"},
        // Named keys, the modifiers among them.
        NameCase{"Enter", 0, "Enter"}, NameCase{"Escape", 0, "Esc"}, NameCase{"Space", 0, "Space"},
        NameCase{"Tab", 0, "Tab"}, NameCase{"Backspace", 0, "Backspace"},
        NameCase{"ShiftRight", kShift, "Shift"}, NameCase{"ControlLeft", kBrowserCtrl, "Ctrl"},
        NameCase{"AltRight", kBrowserAlt, "Alt"}, NameCase{"ArrowUp", 0, "Up"},
        NameCase{"PageDown", 0, "PgDn"}, NameCase{"Insert", 0, "Ins"}, NameCase{"F1", 0, "F1"},
        NameCase{"F12", 0, "F12"},
        // Chords, and keys a PC keyboard does not have.
        NameCase{"KeyC", kBrowserCtrl, std::nullopt}, NameCase{"Digit1", kBrowserAlt, std::nullopt},
        NameCase{"KeyA", kBrowserMeta, std::nullopt}, NameCase{"CapsLock", 0, std::nullopt},
        NameCase{"MetaLeft", 0, std::nullopt}, NameCase{"IntlBackslash", 0, std::nullopt},
        NameCase{"", 0, std::nullopt}, NameCase{"Digit", 0, std::nullopt},
        NameCase{"KeyAB", 0, std::nullopt}, NameCase{"Numpad10", 0, std::nullopt}));

TEST(BrowserKeyPress, GoesThroughTheKeyTable) {
  const KeyPress one = BrowserKeyPress("Digit1", 0);
  EXPECT_EQ(one.character, '1');
  EXPECT_EQ(one.scan_code, 2);
  EXPECT_TRUE(one.queues);
  EXPECT_EQ(one.name, "1");
  const KeyPress up = BrowserKeyPress("ArrowUp", 0);
  EXPECT_EQ(up.character, 0);
  EXPECT_EQ(up.scan_code, 72);
  EXPECT_TRUE(up.queues);
}

// Named by one word, as the window names the same keys where it has a name for them.
TEST(BrowserKeyPress, OfAKeyTheGameCannotSeeOnlyWakes) {
  struct Case {
    const char* code;
    int flags;
    const char* name;
  };
  for (const Case& c :
       {Case{"CapsLock", 0, "CapsLock"}, Case{"KeyC", kBrowserCtrl, "Ctrl+c"},
        Case{"Digit1", kBrowserAlt | kBrowserShift, "Alt+!"}, Case{"MetaLeft", 0, "Super"},
        Case{"ContextMenu", 0, "Menu"}, Case{"KeyC", kBrowserMeta, "KeyC"},
        Case{"AudioVolumeUp", 0, "AudioVolumeUp"}}) {
    const KeyPress press = BrowserKeyPress(c.code, c.flags);
    EXPECT_FALSE(press.queues) << c.code;
    EXPECT_EQ(press.character, 0) << c.code;
    EXPECT_EQ(press.name, c.name);
  }
}

TEST(TypematicPace, RepeatsAfterTheDelayAtThePcsRate) {
  TypematicPace pace;
  EXPECT_TRUE(pace.Take("Digit1", false, true, 0));
  // The browser's repeats, every 33 ms: the PC's first comes after 500 ms, then every
  // 91.743 ms.
  int taken = 0;
  std::int64_t first_us = -1;
  for (std::int64_t at_us = 33'000; at_us <= 1'500'000; at_us += 33'000) {
    if (pace.Take("Digit1", true, true, at_us)) {
      if (first_us < 0) first_us = at_us;
      ++taken;
    }
  }
  EXPECT_EQ(first_us, 528'000);
  EXPECT_EQ(taken, 11);  // 1 s after the first at a little under 11 a second
}

TEST(TypematicPace, OnlyTheKeyPressedLastRepeats) {
  TypematicPace pace;
  EXPECT_TRUE(pace.Take("Digit1", false, true, 0));
  EXPECT_TRUE(pace.Take("ShiftLeft", false, false, 100'000));
  EXPECT_FALSE(pace.Take("Digit1", true, true, 600'000)) << "Shift ended the 1's repeat";
  EXPECT_FALSE(pace.Take("ShiftLeft", true, false, 700'000)) << "Shift does not repeat";
  EXPECT_TRUE(pace.Take("Digit2", false, true, 800'000));
  EXPECT_FALSE(pace.Take("Digit1", true, true, 1'400'000));
  EXPECT_TRUE(pace.Take("Digit2", true, true, 1'400'000));
}

TEST(TypematicPace, DropsTheRepeatsMissedInAStall) {
  TypematicPace pace;
  EXPECT_TRUE(pace.Take("Space", false, true, 0));
  EXPECT_TRUE(pace.Take("Space", true, true, 500'000));
  EXPECT_TRUE(pace.Take("Space", true, true, 3'000'000));
  EXPECT_FALSE(pace.Take("Space", true, true, 3'050'000)) << "no burst to make up the stall";
  EXPECT_TRUE(pace.Take("Space", true, true, 3'100'000));
}

}  // namespace
}  // namespace vandrelmoor
