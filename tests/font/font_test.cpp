// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "console/font_cp437.h"

namespace vandrelmoor {
namespace {

enum class Expect { kFull, kBlank, kInked };

struct GlyphCase {
  std::uint8_t code;
  Expect expect;
};

bool AllRows(std::span<const std::uint8_t> rows, std::uint8_t value) {
  return std::ranges::all_of(rows, [value](std::uint8_t row) { return row == value; });
}

void Check(std::span<const std::uint8_t> rows, Expect expect) {
  switch (expect) {
    case Expect::kFull:
      EXPECT_TRUE(AllRows(rows, 0xFF));
      break;
    case Expect::kBlank:
      EXPECT_TRUE(AllRows(rows, 0x00));
      break;
    case Expect::kInked:
      EXPECT_FALSE(AllRows(rows, 0x00));
      EXPECT_FALSE(AllRows(rows, 0xFF));
      break;
  }
}

TEST(Font, GlyphsInBothSizes) {
  const GlyphCase cases[] = {
      {0xDB, Expect::kFull},  // full block
      {0x00, Expect::kBlank}, {0x20, Expect::kBlank}, {0xFF, Expect::kBlank},
      {'A', Expect::kInked},  {'0', Expect::kInked},  {0x10, Expect::kInked},  // pointer
      {0x11, Expect::kInked}, {0xB2, Expect::kInked},                          // dark shade
      {0xE0, Expect::kInked}, {0xEC, Expect::kInked}, {0xF0, Expect::kInked},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int{c.code});
    {
      SCOPED_TRACE("8x16");
      Check(kFont8x16[c.code], c.expect);
    }
    {
      SCOPED_TRACE("8x8");
      Check(kFont8x8[c.code], c.expect);
    }
  }
}

// Each pointer has its flat base on every inked row, on the side it points away from.
TEST(Font, PointersFaceOpposite) {
  for (const auto& rows : {std::span<const std::uint8_t>(kFont8x16[0x10]),
                           std::span<const std::uint8_t>(kFont8x8[0x10])}) {
    for (std::uint8_t row : rows) {
      if (row != 0) {
        EXPECT_TRUE(row & 0x80) << "a right pointer has its base on the left";
      }
    }
  }
  for (const auto& rows : {std::span<const std::uint8_t>(kFont8x16[0x11]),
                           std::span<const std::uint8_t>(kFont8x8[0x11])}) {
    for (std::uint8_t row : rows) {
      if (row != 0) {
        EXPECT_TRUE(row & 0x02) << "a left pointer has its base on the right";
      }
    }
  }
}

// Glyphs of the PC's own design, as its ROM holds them: the 8x8 set of the 256-colour
// mode draws a narrow "A", and the 8x16 smileys smile with a full-width mouth.
TEST(Font, GlyphsOfThePcsDesign) {
  using Rows8 = std::array<std::uint8_t, 8>;
  using Rows16 = std::array<std::uint8_t, 16>;
  const struct {
    std::uint8_t code;
    Rows8 rows;
  } cases8[] = {
      {'A', {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
      {0x01, {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}},
      {0xB0, {0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88}},  // light shade
  };
  for (const auto& c : cases8) {
    EXPECT_EQ(kFont8x8[c.code], c.rows) << "8x8 code 0x" << std::hex << int{c.code};
  }
  const struct {
    std::uint8_t code;
    Rows16 rows;
  } cases16[] = {
      {0x01,
       {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00,
        0x00}},
      {0x02,
       {0x00, 0x00, 0x7E, 0xFF, 0xDB, 0xFF, 0xFF, 0xC3, 0xE7, 0xFF, 0xFF, 0x7E, 0x00, 0x00, 0x00,
        0x00}},
  };
  for (const auto& c : cases16) {
    EXPECT_EQ(kFont8x16[c.code], c.rows) << "8x16 code 0x" << std::hex << int{c.code};
  }
}

// The most significant bit is the leftmost pixel: an 'L' mirrored by a reversed
// bit order would have its stem on the right.
TEST(Font, BitOrderIsLeftmostFirst) {
  for (const auto& rows : {std::span<const std::uint8_t>(kFont8x16['L']),
                           std::span<const std::uint8_t>(kFont8x8['L'])}) {
    const auto first = std::ranges::find_if(rows, [](std::uint8_t row) { return row != 0; });
    ASSERT_NE(first, rows.end());
    EXPECT_TRUE(*first & 0xC0) << "the stem of L is on the left";
    EXPECT_FALSE(*first & 0x03);
  }
}

}  // namespace
}  // namespace vandrelmoor
