// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/message_overlay.h"

#include <algorithm>

#include "console/font_cp437.h"

namespace vandrelmoor {
namespace {

// Turns up to two UTF-8 messages into code page 437 glyphs and draws each as one line in a box
// centred across the window. Set converts and keeps the texts; Areas, Draw and InkRuns lay them
// out anew through Scale and LineArea. No window size is stored, so their results match only for
// the same width and height.
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
// The box's margin around the text and its distance from the window's edge, in glyph
// pixels.
constexpr int kPadding = 4;
constexpr int kEdge = 8;

}  // namespace

// Bytes below 0x20 and 0x7F give no glyph, so a line feed vanishes and the text stays one line.
std::string MessageOverlay::Glyphs(std::string_view utf8) {
  std::string glyphs;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      glyphs.push_back(static_cast<char>(byte));
    } else if (utf8.substr(i, 3) == "\u2014") {
      glyphs.push_back('\xC4');  // the box-drawing line stands in for a dash
      // The dash is three bytes in UTF-8: two are skipped here, the third by the loop's own step.
      i += 2;
    } else if (byte >= 0x80) {
      // Another character: one '?' for all its bytes.
      while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
      glyphs.push_back('?');
    }
  }
  return glyphs;
}

bool MessageOverlay::Set(std::string_view top, std::string_view bottom) {
  // Compared as given, not as glyphs: "é" and "è" both become '?' but still count as a change.
  if (top == top_text_ && bottom == bottom_text_) return false;
  top_text_ = top;
  bottom_text_ = bottom;
  top_ = Glyphs(top);
  bottom_ = Glyphs(bottom);
  return true;
}

int MessageOverlay::Scale(int width, int height) {
  // 1920 x 1080 gives min(3, 2) = 2. Below 640 x 480 a quotient is 0; the floor of 1 keeps Draw
  // and InkRuns from dividing by zero.
  return std::max(1, std::min(width / 640, height / 480));
}

MessageOverlay::Rect MessageOverlay::LineArea(const std::string& glyphs, bool at_top, int width,
                                              int height) const {
  const int scale = Scale(width, height);
  // Within the window, however small: the line is cut at its end.
  const int box_w =
      std::min(width, (static_cast<int>(glyphs.size()) * kGlyphWidth + 2 * kPadding) * scale);
  const int box_h = std::min(height, (kGlyphHeight + 2 * kPadding) * scale);
  const int x = (width - box_w) / 2;
  // In a low window the edge shrinks to keep the box inside: at height 30 the box is 24 high and
  // the edge 3, not 8.
  const int edge = std::min(kEdge * scale, std::max(0, (height - box_h) / 2));
  const int y = at_top ? edge : height - edge - box_h;
  return {x, y, box_w, box_h};
}

std::vector<MessageOverlay::Rect> MessageOverlay::Areas(int width, int height) const {
  std::vector<Rect> areas;
  if (width <= 0 || height <= 0) return areas;
  if (!top_.empty()) areas.push_back(LineArea(top_, true, width, height));
  if (!bottom_.empty()) areas.push_back(LineArea(bottom_, false, width, height));
  return areas;
}

void MessageOverlay::Draw(std::uint8_t* pixels, std::ptrdiff_t pitch, int width, int height,
                          std::uint32_t box, std::uint32_t ink) const {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  const int scale = Scale(width, height);
  for (const bool at_top : {true, false}) {
    const std::string& glyphs = at_top ? top_ : bottom_;
    if (glyphs.empty()) continue;
    const Rect area = LineArea(glyphs, at_top, width, height);
    const int text_x = area.x + kPadding * scale;
    const int text_y = area.y + kPadding * scale;
    for (int y = area.y; y < area.y + area.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * pitch);
      const int glyph_row = (y - text_y) / scale;
      // Division rounds towards zero, so a row just above the text can also give glyph_row 0; the
      // test on y keeps that padding blank.
      const bool in_text = y >= text_y && glyph_row < kGlyphHeight;
      for (int x = area.x; x < area.x + area.width; ++x) {
        bool dot = false;
        if (in_text && x >= text_x) {
          const int column = (x - text_x) / scale;
          const auto index = static_cast<std::size_t>(column / kGlyphWidth);
          if (index < glyphs.size()) {
            const std::uint8_t bits =
                kFont8x16[static_cast<unsigned char>(glyphs[index])][glyph_row];
            // Bit 7 is the leftmost dot: column 10 is in glyph 1, mask 0x80 >> 2 = 0x20.
            dot = (bits & (0x80U >> (column % kGlyphWidth))) != 0;
          }
        }
        row[x] = dot ? ink : box;
      }
    }
  }
}

std::vector<MessageOverlay::Rect> MessageOverlay::InkRuns(int width, int height) const {
  std::vector<Rect> runs;
  if (width <= 0 || height <= 0) return runs;
  const int scale = Scale(width, height);
  for (const bool at_top : {true, false}) {
    const std::string& glyphs = at_top ? top_ : bottom_;
    if (glyphs.empty()) continue;
    const Rect area = LineArea(glyphs, at_top, width, height);
    const int text_x = area.x + kPadding * scale;
    const int text_y = area.y + kPadding * scale;
    // Only whole enlarged dots within the box count: 100 glyphs at 1280 x 960 give min(800, (1280
    // - 8) / 2) = 636 columns.
    const int columns = std::min(static_cast<int>(glyphs.size()) * kGlyphWidth,
                                 (area.x + area.width - text_x) / scale);
    for (int row = 0; row < kGlyphHeight && text_y + (row + 1) * scale <= area.y + area.height;
         ++row) {
      for (int column = 0; column < columns;) {
        const auto dot = [&](int at) {
          const std::uint8_t bits = kFont8x16[static_cast<unsigned char>(
              glyphs[static_cast<std::size_t>(at / kGlyphWidth)])][row];
          return (bits & (0x80U >> (at % kGlyphWidth))) != 0;
        };
        if (!dot(column)) {
          ++column;
          continue;
        }
        int end = column;
        while (end < columns && dot(end)) ++end;
        // A run may cross from one glyph into the next. At scale 2, dots 3 to 5 become a rectangle
        // 6 pixels in, 6 wide and 2 high.
        runs.push_back(
            {text_x + column * scale, text_y + row * scale, (end - column) * scale, scale});
        column = end;
      }
    }
  }
  return runs;
}

bool Overlap(const MessageOverlay::Rect& a, const MessageOverlay::Rect& b) {
  // Strict comparisons: rectangles that merely touch along an edge do not overlap.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace vandrelmoor
