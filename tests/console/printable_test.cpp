// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace vandrelmoor {
namespace {

// Runs byte strings through Printable and compares them with the text it must give: well-formed
// UTF-8 passes unchanged, while control characters and the bytes of malformed sequences become \x
// and two lowercase hex digits.
TEST(Printable, EscapesWhatATerminalWouldObeyAndKeepsText) {
  struct Case {
    // A std::string with a given length, because a C string would end at the embedded NUL.
    std::string text;
    const char* shown;
  };
  const Case cases[] = {
      {"shots/final.png", "shots/final.png"},
      {"caf\xC3\xA9 \xE2\x96\x88 \xF0\x9F\x8E\xAE", "caf\xC3\xA9 \xE2\x96\x88 \xF0\x9F\x8E\xAE"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"line\nnext\r", "line\\x0anext\\x0d"},
      {"\x1B[2J\x07\x7F", "\\x1b[2J\\x07\\x7f"},
      {"\xC2\x9B"
       "31m",
       "\\xc2\\x9b31m"},  // C1 CSI, as UTF-8
      {"\x9B"
       "31m",
       "\\x9b31m"},  // C1 CSI, as one byte
      {"\xC0\xAF \xED\xA0\x80 \xF5\x80\x80\x80", "\\xc0\\xaf \\xed\\xa0\\x80 \\xf5\\x80\\x80\\x80"},
      {"\xE2\x96", "\\xe2\\x96"},  // cut short
      {"C:\\GAME", "C:\\GAME"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
    // This holds because a backslash is left as it is.
    EXPECT_EQ(Printable(Printable(c.text)), c.shown) << "a second pass changes nothing";
  }
}

}  // namespace
}  // namespace vandrelmoor
