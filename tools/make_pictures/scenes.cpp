// SPDX-License-Identifier: GPL-2.0-or-later
#include "scenes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace vandrelmoor::paint {

namespace {

using Colours = std::vector<Rgb6>;

// Grid colour numbers, as the sprite grids use them.
constexpr int kGridRed = 4;
// PaintWin1 turns both reds to grey on the beaten enemy, while PaintLose1 swaps just kGridRed for
// the glowing eye colour.
constexpr int kGridLightRed = 12;

// A ridge line: the height of a hill range at column x, from layered smooth noise.
double Ridge(int x, double base, double amplitude, int cell, int seed) {
  // Sampling at y 0 makes the noise a function of the column alone, so the same x and seed give
  // the same height wherever a scene asks again.
  const double coarse = SmoothNoise(x, 0.0, cell, seed);
  // The finer layer has a quarter of the cell size, kept at 2 pixels or more so that a small cell
  // can't shrink to nothing; a cell of 70 gives 17. The shifted seed stops it from repeating the
  // coarse layer.
  const double fine = SmoothNoise(x, 0.0, std::max(cell / 4, 2), seed + 7);
  // The weights add up to 1, so the result stays between base - amplitude and base. Rows count
  // downwards, so more noise means a higher hill: base 122 with amplitude 26 gives rows 96 to 122.
  return base - amplitude * (0.8 * coarse + 0.2 * fine);
}

// Stands a fighter with the middle of its inked columns at foot_x and its lowest inked
// row just above foot_y.
void DrawFighter(Canvas& canvas, const SpriteGrid& grid, int foot_x, int foot_y,
                 const SpritePose& pose, const std::function<int(int)>& colour) {
  // Placement goes by the inked cells, not the full grid, so blank margins in a sprite don't make
  // it float or stand off centre.
  const GridBounds b = Bounds(grid);
  const int s = pose.scale;
  if (pose.lying) {
    // Turned a quarter to the left: grid rows run along x, grid columns upwards.
    const int mid = (b.top + b.bottom + 1) * s / 2;
    // After the turn the leftmost inked column is the lowest one on screen. Its lower edge lies
    // (kSpriteSize - left) cells below the sprite's top, and that edge is put at foot_y.
    const int base = (kSpriteSize - b.left) * s;
    DrawSprite(canvas, grid, foot_x - mid, foot_y - base, pose, colour);
    return;
  }
  // Mirroring sends column i to kSpriteSize - 1 - i, so the left edge comes from the old right
  // edge. With 30 columns, ink in 5 to 20 moves to 9 to 24.
  const int left = pose.mirrored ? kSpriteSize - 1 - b.right : b.left;
  const int right = pose.mirrored ? kSpriteSize - 1 - b.left : b.right;
  // The + 1 counts the full width of the last column. Ink in columns 5 to 20 at scale 4 gives 26 *
  // 4 / 2 = 52, so it spans 32 pixels to either side of foot_x.
  const int mid = (left + right + 1) * s / 2;
  // The row just after the lowest inked one lands on foot_y, so the soles end at foot_y - 1.
  DrawSprite(canvas, grid, foot_x - mid, foot_y - (b.bottom + 1) * s, pose, colour);
}

// Entries 1-15 of the sprite colours as a warm light falls on them (`amount` 0..1);
// the result maps a palette entry 1-15 to its lit entry.
std::array<int, 16> AddLitColours(PaletteBuilder& pal, Rgb6 light, double amount) {
  std::array<int, 16> lit{};
  // The value -1 means that a colour has no lit entry. Slot 0 keeps it because the loop starts at
  // 1, and RimLight then leaves such pixels alone.
  lit.fill(-1);
  for (int i = 1; i < 16; ++i) {
    const Rgb6 c = VgaColour(i);
    auto mix = [amount](int a, int b) {
      // A plain blend from a towards b, rounded to the nearest step: a component of 0 under a
      // light of 63 at amount 0.5 gives 31.5, which becomes 32.
      return static_cast<int>(std::lround(a + (b - a) * amount));
    };
    // The lit colours are new palette entries, 15 per call, so they count towards the 256 colours
    // that a GIF table can hold.
    lit[i] = pal.Add({mix(c.r, light.r), mix(c.g, light.g), mix(c.b, light.b)});
  }
  return lit;
}

// Lights the edge of a figure on the side it turns to the light: `before` is the canvas
// before the figure was drawn, `dx` +1 for light from the right, -1 from the left, and
// the lit rim `width` pixels wide.
void RimLight(Canvas& canvas, const Canvas& before, int dx, int width,
              const std::array<int, 16>& lit) {
  // The figure is found by comparing the two canvases, which works because the callers paint
  // scenery with entries added after AddVga16 and the figure with the sprite entries 1-15.
  // Whatever changed since the snapshot counts as figure, so nothing else may be drawn in between.
  auto drawn = [&](int x, int y) {
    return x >= 0 && x < kWidth && canvas.Get(x, y) != before.Get(x, y);
  };
  // The results go into a copy so that the tests read the figure as it was drawn, not pixels that
  // have already been lit.
  Canvas out = canvas;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int c = canvas.Get(x, y);
      bool edge = false;
      // A pixel is on the edge when one of the next `width` pixels towards the light is not part
      // of the figure. With width 2 and dx +1, a run ending at column 100 is lit at 99 and 100.
      // Gaps inside the figure get a rim in the same way.
      for (int k = 1; k <= width; ++k) edge = edge || !drawn(x + k * dx, y);
      // The range test on c keeps the index inside `lit` and limits the change to sprite colours.
      if (drawn(x, y) && edge && c > 0 && c < 16 && lit[c] >= 0) {
        out.Set(x, y, static_cast<std::uint8_t>(lit[c]));
      }
    }
  }
  canvas = out;
}

// Passing the digit through unchanged is right only when the palette begins with AddVga16, so that
// grid colour n is palette entry n.
std::function<int(int)> Vga16() {
  return [](int digit) { return digit; };
}

// A soft shadow at a fighter's feet: every pixel of the ellipse one step darker.
void DrawShadow(Canvas& canvas, int cx, int cy, int rx, int ry,
                const std::function<int(int, int)>& darker) {
  // The shade function returns -1 for pixels that should keep their colour, which lets the ground
  // show through the shadow.
  canvas.FillEllipse(cx, cy, rx, ry, darker);
}

// Stars: sparse points, fewer and dimmer towards the horizon.
void DrawStars(Canvas& canvas, const Ramp& stars, int bottom, int seed) {
  for (int y = 0; y < bottom; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int n = Noise(x, y, seed);
      // Falls from 1 in the top row to 1 / bottom in the last row that is visited.
      const double fade = 1.0 - static_cast<double>(y) / bottom;
      // The cut-off rises in whole steps on the way down. With bottom 60, row 0 accepts noise
      // above 250 (5 values of 256), rows 1 to 30 above 251 (4 values) and the rest above 252 (3
      // values).
      if (n > 252 - static_cast<int>(2 * fade)) {
        canvas.Set(x, y, stars.At(static_cast<int>(fade * (stars.count - 1) + (n & 1))));
      }
    }
  }
}

// Adapts a single palette entry to the shade and face parameters, which expect a function of the
// position.
std::function<int(int, int)> Flat(int colour) {
  return [colour](int, int) { return colour; };
}

// The face of big lettering: a vertical ramp over its height, dithered.
std::function<int(int, int)> VerticalFace(const Ramp& ramp, int height) {
  // Both values are captured by copy because the returned function outlives this call and its
  // reference to the ramp.
  return [ramp, height](int x, int y) {
    // Dividing by height - 1 lets the last row reach the end of the ramp: for height 48, row 0
    // gives 0 and row 47 gives 1. The height must be at least 2, and should match the glyph height
    // times scale_y.
    return ramp.Dither(static_cast<double>(y) / (height - 1), x, y);
  };
}

}  // namespace

// --- title.gif -------------------------------------------------------------------------

Scene PaintTitle() {
  PaletteBuilder pal;
  // This has to come before the other colours: the sprite colours must be entries 0-15 for Vga16
  // and for the range test in RimLight.
  pal.AddVga16();
  const Ramp sky = pal.AddRamp({{0.0, {2, 2, 12}},
                                {0.30, {12, 5, 26}},
                                {0.55, {32, 9, 32}},
                                {0.75, {52, 18, 24}},
                                {0.90, {62, 36, 14}},
                                {1.0, {63, 54, 26}}},
                               48);
  const Ramp sun = pal.AddRamp({{0.0, {63, 63, 50}}, {1.0, {63, 48, 18}}}, 6);
  const Ramp stars = pal.AddRamp({{0.0, {30, 28, 40}}, {1.0, {63, 63, 63}}}, 4);
  const Ramp cloud = pal.AddRamp({{0.0, {18, 6, 24}}, {0.6, {42, 14, 30}}, {1.0, {62, 34, 28}}}, 8);
  const Ramp far_hills = pal.AddRamp({{0.0, {34, 14, 34}}, {1.0, {20, 8, 26}}}, 8);
  const Ramp near_hills = pal.AddRamp({{0.0, {16, 6, 20}}, {1.0, {9, 4, 13}}}, 6);
  const Ramp ground = pal.AddRamp({{0.0, {14, 6, 16}}, {0.5, {16, 9, 10}}, {1.0, {20, 13, 7}}}, 16);
  const Ramp heather = pal.AddRamp({{0.0, {30, 10, 30}}, {1.0, {46, 18, 40}}}, 4);
  const Ramp grass = pal.AddRamp({{0.0, {14, 14, 6}}, {1.0, {26, 22, 8}}}, 4);
  const Ramp stone = pal.AddRamp({{0.0, {6, 4, 9}}, {0.7, {16, 10, 18}}, {1.0, {44, 22, 30}}}, 6);
  const Ramp gold = pal.AddRamp(
      {{0.0, {63, 63, 46}}, {0.35, {63, 52, 16}}, {0.7, {58, 30, 6}}, {1.0, {38, 12, 4}}}, 12);
  const std::uint8_t outline = pal.Add({12, 2, 10});
  const std::uint8_t shadow = pal.Add({6, 1, 8});
  const Ramp lilac = pal.AddRamp({{0.0, {56, 48, 60}}, {1.0, {40, 28, 50}}}, 3);
  const std::uint8_t fighter_shadow = pal.Add({6, 3, 6});
  // Half the sprite's own colour and half an orange light. RimLight uses these entries for both
  // fighters below.
  const std::array<int, 16> sunlit = AddLitColours(pal, {63, 40, 16}, 0.5);

  constexpr int kHorizon = 118;
  constexpr int kSunX = 212;
  constexpr int kSunY = 116;
  Canvas c;
  // The sky, with a glow around the setting sun.
  c.Fill(0, 0, kWidth - 1, kHeight - 1, [&](int x, int y) {
    // Stretching the vertical distance flattens the glow: it reaches 120 pixels to the sides but
    // only 75 up and down.
    const double d = std::hypot(x - kSunX, (y - kSunY) * 1.6);
    const double glow = 0.22 * std::max(0.0, 1.0 - d / 120.0);
    // The exponent holds the dark upper colours longer. Halfway to the horizon, at row 59, the
    // ramp position is about 0.42 instead of 0.5, before the glow is added.
    return sky.Dither(std::pow(static_cast<double>(y) / kHorizon, 1.25) + glow, x, y);
  });
  // The stars come before the clouds, sun and hills, so that those cover them.
  DrawStars(c, stars, 60, 11);
  // Long thin clouds lit from below.
  for (const auto& [cy, seed] : {std::pair{62, 3}, std::pair{78, 5}, std::pair{92, 9}}) {
    // The band of 6 rows to either side is larger than a cloud can get, so the shape comes from
    // the shader and not from the band's edges.
    c.Fill(0, cy - 6, kWidth - 1, cy + 6, [&, cy = cy, seed = seed](int x, int y) {
      const double n = SmoothNoise(x, 0, 48, seed);
      // Noise of 0.45 or less gives no cloud, which breaks the band into separate streaks; noise
      // of 1 gives 5.0.
      const double half = 5.0 * (n - 0.45) / 0.55;
      const double dy = y - cy;
      // The factor 0.6 flattens the streak further: the largest half of 5.0 reaches 3 rows above
      // and below cy.
      if (half <= 0 || std::abs(dy) > half * 0.6) return -1;
      // Runs from 0 at the upper edge to 1 at the lower edge, where the ramp is brightest, since
      // the sun stands below the clouds.
      const double lit = (dy + half * 0.6) / (half * 1.2);
      return static_cast<int>(cloud.Dither(0.25 + 0.75 * lit, x, y));
    });
  }
  // The disc spans rows 92 to 140 and is painted before the hills, which then hide its lower part
  // and make it set behind them.
  c.FillEllipse(kSunX, kSunY, 24, 24, [&](int x, int y) {
    return sun.Dither(std::hypot(x - kSunX, y - kSunY) / 24.0, x, y);
  });
  // Far hills, then nearer ones, then the moor.
  std::array<int, kWidth> far{}, near{}, moor{};
  // One height per column is worked out in advance and shared by the fill, the stones and the
  // tufts, so that they agree on where the ground is. The ranges are rows 96-122 for far, 116-136
  // for near and 142-150 for moor.
  for (int x = 0; x < kWidth; ++x) {
    far[x] = static_cast<int>(Ridge(x, 122, 26, 70, 21));
    near[x] = static_cast<int>(Ridge(x, 136, 20, 90, 33));
    moor[x] = static_cast<int>(Ridge(x, 150, 8, 120, 45));
  }
  // The nearest land is tested first, so it hides the ranges behind it. The result -1 keeps the
  // sky already painted there.
  c.Fill(0, 60, kWidth - 1, kHeight - 1, [&](int x, int y) {
    if (y >= moor[x]) {
      const double t = static_cast<double>(y - moor[x]) / (kHeight - moor[x]);
      return static_cast<int>(ground.Dither(0.15 + 0.85 * t, x, y));
    }
    if (y >= near[x]) {
      // The shade runs through the ramp over 18 rows below the ridge line, so the slope darkens
      // with its own outline and not with the screen row.
      return static_cast<int>(near_hills.Dither((y - near[x]) / 18.0, x, y));
    }
    if (y >= far[x]) return static_cast<int>(far_hills.Dither((y - far[x]) / 24.0, x, y));
    return -1;
  });
  // Standing stones on the near ridge, their west faces catching the last light.
  for (const auto& [sx, w, h] : {std::array{262, 7, 18}, std::array{276, 6, 13},
                                 std::array{289, 8, 21}, std::array{303, 5, 11}}) {
    // The foot is sunk 4 rows below the ridge line so that no sky shows under a stone on a slope.
    // It reaches row 140 at the lowest, still above the moor's highest row, 142.
    const int base = near[sx] + 4;
    std::array<Canvas::Point, 5> stone_shape = {{{sx - w / 2.0, double(base)},
                                                 {sx - w / 2.0 + 1, double(base - h + 2)},
                                                 {double(sx), double(base - h)},
                                                 {sx + w / 2.0, double(base - h + 3)},
                                                 {sx + w / 2.0, double(base)}}};
    c.FillPolygon(stone_shape, [&, sx = sx, w = w](int x, int y) {
      // Goes from 1 at the left side to 0 at the right. Squaring it below keeps the light near the
      // left edge: the middle of a stone gets 0.3 + 0.7 * 0.25 = 0.475.
      const double lit = 1.0 - (x - (sx - w / 2.0)) / w;
      return static_cast<int>(stone.Dither(0.3 + 0.7 * lit * lit, x, y));
    });
  }
  // Heather and grass tufts scattered over the moor, denser near.
  for (int y = 150; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Tufts also paint the pixel above, so starting 2 rows down keeps them off the skyline.
      if (y < moor[x] + 2) continue;
      // Depth on the moor: 0 at row 150 and 0.98 at the bottom row.
      const double near_t = static_cast<double>(y - 150) / 50.0;
      const int n = Noise(x, y, 77);
      // The smooth noise chooses patches and the fine noise chooses pixels inside them. The
      // cut-off drops from 225 at the back (30 values of 256) to 186 in front (69 values), so near
      // patches are thicker.
      if (SmoothNoise(x, y, 14, 78) > 0.62 && n > 225 - static_cast<int>(40 * near_t)) {
        c.Set(x, y, heather.At(n & 3));
        // Plants below row 175 are two pixels tall, which makes them look closer. The row above
        // has already been visited, so this pixel isn't judged again.
        if (near_t > 0.5) c.Set(x, y - 1, heather.At(3));
      } else if (n < 6 + static_cast<int>(10 * near_t)) {
        // Grass takes the low end of the same noise value that heather takes from the high end, so
        // one pixel can't be both. The limit grows from 6 values at the back to 15 in front.
        c.Set(x, y, grass.At(n & 3));
        c.Set(x, y - 1, grass.At(1));
      }
    }
  }
  // The warrior and the last enemy face each other.
  auto darker = [&](int x, int y) {
    // The threshold pattern paints about three pixels in four, which looks like a half-transparent
    // shadow while costing one palette entry.
    return Bayer(x, y) < 0.75 ? static_cast<int>(fighter_shadow) : -1;
  };
  // Both shadows must be down before the snapshot below, or RimLight would take them for part of a
  // figure.
  DrawShadow(c, 82, 188, 34, 5, darker);
  DrawShadow(c, 238, 188, 38, 5, darker);
  // Each fighter catches the setting sun on the side that faces it.
  Canvas before = c;
  DrawFighter(c, kWarriorGrid, 80, 188, {4, false, false}, Vga16());
  // The warrior at column 80 has the sun, at column 212, on his right.
  RimLight(c, before, +1, 2, sunlit);
  // A fresh snapshot makes the warrior part of the background. With the old one, the second
  // RimLight call would also light his left side, away from the sun.
  before = c;
  DrawFighter(c, kEnemyGrids[4], 238, 188, {4, false, false}, Vga16());
  // The enemy at column 238 stands beyond the sun, so his light comes from the left.
  RimLight(c, before, -1, 2, sunlit);

  // The colours are read after the last entry has been added, so the table covers the indices used
  // on the canvas.
  Scene scene{"title.gif", {pal.Colours(), {}}};
  // The picture is stored here, before the lettering is drawn on the same canvas, so the first
  // image shows the scene without a title.
  scene.gif.images.push_back(ImageOf(c));
  // The lettering comes one clock tick later, as the second image over the sky.
  const Lettering big{true, 3, 3, outline, 1, shadow, 3, 3};
  // The face height is 48 because 16-row glyphs are drawn at scale 3. Eleven letters of 24 pixels
  // make 264, which fits the width of 320.
  DrawTextCentred(c, "Vandrelmoor", 8, big, VerticalFace(gold, 48));
  const Lettering small{false, 1, 1, -1, 1, shadow, 1, 1};
  DrawTextCentred(c, "A warrior's road across the moor", 62, small,
                  [&](int x, int y) { return lilac.Dither(y / 7.0, x, y); });
  // Just the top 72 rows are stored again. The title with its shadow ends near row 58 and the
  // small line with its shadow at row 70, so moving either one down means enlarging this area.
  scene.gif.images.push_back(ImageOf(c, 0, 0, kWidth, 72));
  return scene;
}

// --- info.gif --------------------------------------------------------------------------

Scene PaintInfo() {
  // The enumerators are palette indices, so their order must match the `colours` list below.
  // kStone, for example, is 5 and names the sixth colour there.
  enum : std::uint8_t {
    kBlack,
    kNavyDark,
    kNavy,
    kBlue,
    kStoneDark,
    kStone,
    kStoneLight,
    kGoldDark,
    kGold,
    kGoldLight,
    kWhite,
    kPale,
    kAttack,
    kHeal,
    kEnergy,
    kGrey,
  };
  const Colours colours = {{0, 0, 0},    {2, 3, 10},   {4, 6, 17},   {7, 10, 24},
                           {12, 11, 16}, {22, 21, 27}, {36, 35, 42}, {42, 24, 6},
                           {60, 45, 14}, {63, 61, 38}, {63, 63, 63}, {46, 48, 56},
                           {62, 38, 16}, {28, 58, 28}, {30, 48, 63}, {30, 30, 38}};
  Canvas c;
  // A ramp laid straight over the entries kNavyDark, kNavy and kBlue, which therefore have to stay
  // next to each other in the enum.
  const Ramp panel{kNavyDark, 3};
  c.Fill(0, 0, kWidth - 1, kHeight - 1,
         [&](int x, int y) { return panel.Dither(static_cast<double>(y) / kHeight, x, y); });
  // A frame of dressed stone blocks.
  constexpr int kFrame = 6;
  c.Fill(0, 0, kWidth - 1, kHeight - 1, [&](int x, int y) {
    // The distance to the nearest picture edge, 0 on the outermost pixels. One value thus
    // describes the frame on all four sides.
    const int inset = std::min({x, y, kWidth - 1 - x, kHeight - 1 - y});
    if (inset >= kFrame) return -1;
    // The braces turn the enumerator into an int; the lambda also returns -1, and its return
    // statements must agree on one type.
    if (inset == 0 || inset == kFrame - 1) return int{kBlack};
    // The corners belong to the top and bottom rows, so joints there are counted along x.
    const bool horizontal = y < kFrame || y >= kHeight - kFrame;
    const int along = horizontal ? x : y;
    // A joint falls at every 24th pixel. The offset of 9 moves the ones on the sides to rows 15,
    // 39 and so on, so they don't start level with the corner.
    if ((along + (horizontal ? 0 : 9)) % 24 == 0) return int{kStoneDark};
    // A light line outside and a dark line inside make the blocks look raised.
    if (inset == 1) return int{kStoneLight};
    if (inset == kFrame - 2) return int{kStoneDark};
    // Noise above 200 is 55 values of 256, so about one pixel in five is a dark speck.
    return Noise(x, y, 5) > 200 ? int{kStoneDark} : int{kStone};
  });

  const Lettering heading{false, 2, 2, kBlack, 1, kBlack, 2, 2};
  // The ramp is reversed, light gold at the top and dark at the bottom. The 8-row glyphs at scale
  // 2 have rows 0 to 15, hence the 15.0. The three gold entries must stay adjacent in the enum.
  DrawTextCentred(c, "How to play", 11, heading, [](int x, int y) {
    const Ramp gold{kGoldDark, 3};
    return gold.Dither(1.0 - y / 15.0, x, y);
  });
  const Lettering text{false, 1, 1, -1, 1, kBlack, 1, 1};
  DrawText(c, "Press a number key to choose a move:", 16, 34, text, Flat(kPale));

  // `kind` is the palette entry the name is drawn in, not a code for the type of move. The costs
  // are padded with a blank to five characters so that the numbers line up on the right.
  struct Move {
    const char* key;
    const char* name;
    const char* cost;
    std::uint8_t kind;
    const char* from;
  };
  const Move moves[] = {
      {"1", "Arrow strike", " 5 MP", kAttack, ""},
      {"2", "Lightning bolt", "10 MP", kAttack, ""},
      {"3", "Flame wave", " 5 MP", kAttack, ""},
      {"4", "Load energy", " 0 MP", kEnergy, ""},
      {"5", "Heal", " 5 MP", kHeal, ""},
      {"6", "Super Heal", "10 MP", kHeal, ""},
      {"7", "Hyper blast", "30 MP", kAttack, ""},
      {"8", "Super Load Energy", "10 MP", kEnergy, "stage 2+"},
      {"9", "Magic Arrow Strike", "40 MP", kAttack, "stage 3+"},
      {"0", "Ultimate Attack", "70 MP", kAttack, "stage 5"},
  };
  // Ten rows of 11 pixels put the last one at 146 and the end of its key box at 154, just above
  // the hints at 158. Another move would need those lines shifted.
  int y = 47;
  for (const Move& m : moves) {
    // The gold box is one pixel larger on each side than the dark one painted over it, which
    // leaves a thin border around the key.
    c.FillRect(17, y - 1, 29, y + 8, kGoldDark);
    c.FillRect(18, y, 28, y + 7, kNavyDark);
    DrawText(c, m.key, 19, y, text, Flat(kGoldLight));
    DrawText(c, m.name, 38, y, text, Flat(m.kind));
    // Dots lead the eye from the name to its cost.
    for (int x = 38 + TextWidth(m.name, text) + 4; x < 190; x += 4) c.Set(x, y + 6, kGrey);
    // Five characters from column 194 end before 246, and the eight of a stage note from there end
    // at 309, inside the frame.
    DrawText(c, m.cost, 194, y, text, Flat(kWhite));
    DrawText(c, m.from, 246, y, text, Flat(kGrey));
    y += 11;
  }
  DrawText(c, "5 and 6 heal.", 16, 158, text, Flat(kHeal));
  // The offset is 15 characters of 8 pixels: the 13 of the green text before it and a gap of two.
  DrawText(c, "4 and 8 load energy.", 16 + 15 * 8, 158, text, Flat(kEnergy));
  // This repeats what the table says about stages, just as the line above repeats which keys heal
  // or load; a change to a move has to be made in both places.
  DrawText(c, "Stage 2 adds 8, 3 adds 9, 5 adds 0.", 16, 169, text, Flat(kPale));
  DrawTextCentred(c, "Press any key", 183, text, Flat(kGold));

  Scene scene{"info.gif", {colours, {}}};
  scene.gif.images.push_back(ImageOf(c));
  return scene;
}

// --- win1.gif --------------------------------------------------------------------------

Scene PaintWin1() {
  PaletteBuilder pal;
  // The warrior and the fallen enemy both use entries from this block, so it goes in before the
  // scenery.
  pal.AddVga16();
  const Ramp sky = pal.AddRamp(
      {{0.0, {10, 18, 44}}, {0.5, {26, 38, 58}}, {0.85, {50, 52, 56}}, {1.0, {63, 58, 44}}}, 64);
  const Ramp sun = pal.AddRamp({{0.0, {63, 63, 56}}, {1.0, {63, 56, 30}}}, 4);
  const Ramp far_hills = pal.AddRamp({{0.0, {26, 36, 44}}, {1.0, {18, 30, 34}}}, 6);
  const Ramp hills = pal.AddRamp({{0.0, {22, 36, 14}}, {1.0, {12, 26, 8}}}, 10);
  const Ramp ground =
      pal.AddRamp({{0.0, {30, 40, 12}}, {0.6, {24, 30, 8}}, {1.0, {18, 20, 6}}}, 16);
  const Ramp heather = pal.AddRamp({{0.0, {36, 16, 36}}, {1.0, {54, 28, 50}}}, 4);
  const Ramp rock = pal.AddRamp({{0.0, {44, 42, 40}}, {0.5, {28, 26, 26}}, {1.0, {14, 13, 14}}}, 8);
  const Ramp gold = pal.AddRamp(
      {{0.0, {63, 63, 48}}, {0.4, {63, 50, 14}}, {0.75, {56, 28, 4}}, {1.0, {36, 10, 2}}}, 12);
  const std::uint8_t outline = pal.Add({4, 6, 20});
  const std::uint8_t shadow = pal.Add({6, 10, 28});
  const std::uint8_t ground_shadow = pal.Add({12, 16, 4});
  const Ramp beaten = pal.AddRamp({{0.0, {20, 20, 26}}, {1.0, {40, 40, 46}}}, 4);
  const std::uint8_t star = pal.Add({63, 60, 20});

  constexpr int kHorizon = 120;
  constexpr int kSunX = 54;
  constexpr int kSunY = 104;
  Canvas c;
  c.Fill(0, 0, kWidth - 1, kHeight - 1, [&](int x, int y) {
    const double angle = std::atan2(y - kSunY, x - kSunX);
    // Cuts the circle around the sun into sectors of 10 degrees and makes the even ones rays.
    // Rounding down with floor matters: plain truncation would merge the sectors on both sides of
    // angle 0 into one of double width.
    const bool ray = static_cast<int>(std::floor(angle * 18 / std::numbers::pi)) % 2 == 0;
    const double d = std::hypot(x - kSunX, y - kSunY);
    // The glow fades out 150 pixels from the sun, while the extra 0.05 for a ray is constant, so
    // the rays run on to the picture's edge.
    const double glow = 0.25 * std::max(0.0, 1.0 - d / 150.0) + (ray ? 0.05 : 0.0);
    return sky.Dither(static_cast<double>(y) / kHorizon + glow, x, y);
  });
  // The disc covers rows 88 to 120. It is painted before the hills so that they can cut into it.
  c.FillEllipse(kSunX, kSunY, 16, 16, [&](int x, int y) {
    return sun.Dither(std::hypot(x - kSunX, y - kSunY) / 16.0, x, y);
  });
  std::array<int, kWidth> far{}, near{}, moor{};
  // The height ranges are rows 102-124 for far, 120-142 for near and 154-160 for moor, so the fill
  // can begin at row 70 without clipping a hill.
  for (int x = 0; x < kWidth; ++x) {
    far[x] = static_cast<int>(Ridge(x, 124, 22, 80, 51));
    near[x] = static_cast<int>(Ridge(x, 142, 22, 100, 52));
    moor[x] = static_cast<int>(Ridge(x, 160, 6, 140, 53));
  }
  c.Fill(0, 70, kWidth - 1, kHeight - 1, [&](int x, int y) {
    if (y >= moor[x]) {
      return static_cast<int>(
          ground.Dither(static_cast<double>(y - moor[x]) / (kHeight - moor[x]), x, y));
    }
    if (y >= near[x]) return static_cast<int>(hills.Dither((y - near[x]) / 24.0, x, y));
    if (y >= far[x]) return static_cast<int>(far_hills.Dither((y - far[x]) / 24.0, x, y));
    return -1;
  });
  for (int y = 160; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (y < moor[x] + 2) continue;
      const int n = Noise(x, y, 91);
      // Patches about 16 pixels across, filled with noise above 200, about one pixel in five.
      // Unlike the title's moor, the density doesn't change with distance.
      if (SmoothNoise(x, y, 16, 92) > 0.6 && n > 200) {
        c.Set(x, y, heather.At(n & 3));
        c.Set(x, y - 1, heather.At(3));
      }
    }
  }
  // The warrior stands on a boulder.
  std::array<Canvas::Point, 7> boulder = {
      {{70, 182}, {76, 166}, {92, 160}, {116, 161}, {130, 168}, {136, 182}, {100, 186}}};
  c.FillPolygon(boulder, [&](int x, int y) {
    // Shades mostly from left to right and partly from top to bottom, dark at the lower right,
    // because the sun stands to the left at column 54. The numbers follow the polygon's extent of
    // columns 70-136 and rows 160-186, so they change with it.
    const double t = (x - 70) / 66.0 * 0.6 + (y - 160) / 26.0 * 0.4;
    return static_cast<int>(rock.Dither(t, x, y));
  });
  // The foot line lies a few rows below the boulder's top edge, so the feet overlap the rock and
  // don't hover over its slanting outline.
  DrawFighter(c, kWarriorGrid, 102, 164, {3, false, false}, Vga16());
  // The beaten enemy lies in the heather, grey, with stars over it.
  c.FillEllipse(238, 186, 36, 4, [&](int x, int y) {
    return Bayer(x, y) < 0.75 ? static_cast<int>(ground_shadow) : -1;
  });
  DrawFighter(c, kEnemyGrids[3], 236, 187, {3, false, true}, [&](int digit) {
    // Entry 8 is the dark grey of the VGA colours, so the reds lose their colour like the rest of
    // the figure.
    if (digit == kGridRed || digit == kGridLightRed) return 8;
    // The remaining digits become three greys: 7 takes the lightest entry, 8 a darker one and the
    // others the darkest.
    return static_cast<int>(beaten.At(digit == 7 ? 3 : digit == 8 ? 1 : 0));
  });
  const Lettering tiny{false, 1, 1, -1, 1, -1, 0, 0};
  // The middle star is 8 rows higher than its neighbours, which forms an arc over the lying
  // figure.
  for (const auto& [sx, sy] : {std::pair{206, 138}, std::pair{228, 130}, std::pair{250, 138}}) {
    DrawText(c, "*", sx, sy, tiny, Flat(star));
  }

  const Lettering big{true, 3, 3, outline, 1, shadow, 3, 3};
  DrawTextCentred(c, "Victory!", 10, big, VerticalFace(gold, 48));

  Scene scene{"win1.gif", {pal.Colours(), {}}};
  GifImage image = ImageOf(c);
  // Interlacing changes the order in which a GIF stores its rows, not the picture: a viewer that
  // draws while decoding shows it coarsely first and then refines it.
  image.interlaced = true;
  scene.gif.images.push_back(std::move(image));
  return scene;
}

// --- win2.gif --------------------------------------------------------------------------

Scene PaintWin2() {
  PaletteBuilder pal;
  pal.AddVga16();
  const Ramp sky = pal.AddRamp({{0.0, {8, 20, 48}}, {0.7, {28, 44, 62}}, {1.0, {46, 54, 62}}}, 24);
  const Ramp cloud =
      pal.AddRamp({{0.0, {63, 63, 63}}, {0.6, {50, 52, 58}}, {1.0, {34, 38, 50}}}, 8);
  const Ramp mountains = pal.AddRamp({{0.0, {30, 34, 48}}, {1.0, {20, 24, 38}}}, 6);
  const Ramp snow = pal.AddRamp({{0.0, {60, 62, 63}}, {1.0, {44, 48, 58}}}, 3);
  const Ramp fields =
      pal.AddRamp({{0.0, {20, 32, 24}}, {0.4, {24, 40, 14}}, {1.0, {16, 34, 6}}}, 16);
  const Ramp road = pal.AddRamp({{0.0, {46, 40, 30}}, {1.0, {38, 28, 16}}}, 8);
  const std::uint8_t road_edge = pal.Add({22, 20, 10});
  const Ramp castle = pal.AddRamp({{0.0, {18, 18, 28}}, {1.0, {30, 30, 40}}}, 3);
  const std::uint8_t banner = pal.Add({56, 12, 10});
  const Ramp wood = pal.AddRamp({{0.0, {40, 26, 12}}, {1.0, {24, 14, 6}}}, 3);
  const Ramp silver =
      pal.AddRamp({{0.0, {63, 63, 63}}, {0.5, {44, 52, 62}}, {1.0, {18, 28, 50}}}, 8);
  const std::uint8_t outline = pal.Add({2, 4, 16});
  const std::uint8_t shadow = pal.Add({4, 10, 28});
  const std::uint8_t walker_shadow = pal.Add({14, 20, 6});
  const std::uint8_t sign_text = pal.Add({60, 54, 36});

  constexpr int kHorizon = 112;
  Canvas c;
  c.Fill(0, 0, kWidth - 1, kHeight - 1,
         [&](int x, int y) { return sky.Dither(static_cast<double>(y) / kHorizon, x, y); });
  // Heaped clouds: clusters of lit ellipses.
  for (const auto& [cx, cy, size] :
       {std::array{50, 88, 9}, std::array{178, 80, 7}, std::array{288, 96, 6}}) {
    // Five overlapping ellipses, the middle one largest. For size 9 the offsets are -19, -9, 0, 9
    // and 19 and the radii 9, 11, 13, 11 and 9.
    for (int k = 0; k < 5; ++k) {
      const int ox = cx + (k - 2) * size * 11 / 10;
      // The larger ellipses are raised by the amount their radius grows, so the undersides stay
      // level and the cloud bulges upwards.
      const int oy = cy - (k == 2 ? size / 2 : k % 2 ? size / 4 : 0);
      const int r = size + (k == 2 ? size / 2 : k % 2 ? size / 4 : 0);
      c.FillEllipse(ox, oy, r * 3 / 2, r, [&](int x, int y) {
        // From 0.1 at the top of the ellipse to 0.9 at its bottom, white to grey-blue, so each
        // heap looks lit from above.
        return cloud.Dither((y - (oy - r)) / (2.0 * r) * 0.8 + 0.1, x, y);
      });
    }
  }
  std::array<int, kWidth> peaks{}, fields_top{};
  for (int x = 0; x < kWidth; ++x) {
    // A zigzag between 0 and 23 that repeats about every 51 columns. Added to the smooth ridge at
    // half strength, it lowers the line by up to 11.5 rows between the peaks and gives the range
    // sharp tops.
    const double jag = std::abs(std::fmod(x * 0.9, 46.0) - 23.0);
    peaks[x] = static_cast<int>(Ridge(x, 120, 30, 60, 61) + jag * 0.5);
    fields_top[x] = static_cast<int>(Ridge(x, 124, 8, 90, 62));
  }
  c.Fill(0, 60, kWidth - 1, kHorizon + 20, [&](int x, int y) {
    // The upper edge of the fields limits the mountains from below; where a mountain lies lower
    // than that edge, nothing is painted in the column.
    if (y < peaks[x] || y >= fields_top[x]) return -1;
    // Snow covers the top 4 rows of the outline, but just above row 104, so the lower saddles stay
    // bare.
    if (y < peaks[x] + 4 && y < 104)
      return static_cast<int>(snow.Dither((y - peaks[x]) / 4.0, x, y));
    return static_cast<int>(mountains.Dither((y - peaks[x]) / 30.0, x, y));
  });
  c.Fill(0, 100, kWidth - 1, kHeight - 1, [&](int x, int y) {
    if (y < fields_top[x]) return -1;
    const double t = static_cast<double>(y - fields_top[x]) / (kHeight - fields_top[x]);
    // Tripling y squeezes the noise vertically, so its 40-pixel cells become wide bands about 13
    // rows high, like strips of farmland.
    const double stripe = SmoothNoise(x, y * 3.0, 40, 63) * 0.25;
    return static_cast<int>(fields.Dither(t * 0.85 + stripe, x, y));
  });
  // A castle on the far rise: where the next fight waits.
  const int castle_x = 252;
  // The castle stands 2 rows below the field line so that no gap opens under its walls where the
  // line slopes.
  const int castle_base = fields_top[castle_x] + 2;
  c.FillRect(castle_x - 14, castle_base - 12, castle_x + 14, castle_base, castle.At(1));
  // The left tower is the lightest and the right one the darkest, which gives the castle light
  // from the left. The keep follows later because it overlaps the wall.
  c.FillRect(castle_x - 18, castle_base - 20, castle_x - 11, castle_base, castle.At(2));
  c.FillRect(castle_x + 11, castle_base - 20, castle_x + 18, castle_base, castle.At(0));
  c.FillRect(castle_x - 4, castle_base - 26, castle_x + 4, castle_base, castle.At(2));
  for (int x = castle_x - 18; x <= castle_x + 18; x += 3) c.Set(x, castle_base - 21, sky.At(20));
  c.Line(castle_x, castle_base - 26, castle_x, castle_base - 33, castle.At(0));
  c.FillRect(castle_x + 1, castle_base - 33, castle_x + 6, castle_base - 30, banner);
  // The gate goes over the keep, so it has to be painted after it. The road starts at this same
  // point.
  c.FillRect(castle_x - 2, castle_base - 6, castle_x + 2, castle_base, castle.At(0));
  // The road winds from the foreground to the castle gate.
  auto centre = [&](double y) {
    // The parameter is 0 at the gate and 1 at the bottom of the picture.
    const double t = (y - castle_base) / (kHeight - castle_base);
    // A straight line from column 252 to 130 with a sine bend added. The bend is 0 at the gate, so
    // the road meets it exactly, and about -29 at the bottom, where the centre comes out near
    // column 101.
    return castle_x + (130 - castle_x) * t + 36 * std::sin(t * std::numbers::pi * 1.3);
  };
  c.Fill(0, castle_base, kWidth - 1, kHeight - 1, [&](int x, int y) {
    const double t = static_cast<double>(y - castle_base) / (kHeight - castle_base);
    // Half the road's width, from 2 pixels at the gate to 48 at the bottom. The squared term makes
    // it widen faster towards the viewer, which gives the perspective.
    const double half = 2 + 40 * t * t + 6 * t;
    const double d = std::abs(x - centre(y));
    // The verge grows with nearness too, from 0.6 pixels at the gate to 2.1 at the bottom.
    if (d > half + 1.5 * (0.4 + t)) return -1;
    if (d > half) return static_cast<int>(road_edge);
    const int n = Noise(x, y, 64);
    // Five noise values of 256 become stones in the verge colour.
    if (n > 250) return static_cast<int>(road_edge);
    return static_cast<int>(road.Dither(d / half * 0.5 + (1 - t) * 0.5, x, y));
  });
  // A signpost by the road.
  c.FillRect(40, 150, 42, 182, wood.At(2));
  // The board is painted after the post and hides its upper end.
  c.FillRect(22, 146, 92, 158, wood.At(0));
  c.FillRect(22, 157, 92, 158, wood.At(2));
  const Lettering sign{false, 1, 1, -1, 1, -1, 0, 0};
  // Byte 1A is the right arrow in code page 437. The text is drawn in dark wood one row lower
  // first, so that the light copy on top looks carved.
  DrawText(c, "Onward \x1A", 24, 148, sign, Flat(wood.At(2)));
  DrawText(c, "Onward \x1A", 24, 147, sign, Flat(sign_text));
  // The warrior on the road, small with distance.
  const int walker_y = 176;
  // The column is taken from the road's own curve, so the warrior stays on the road if the curve
  // or walker_y changes.
  const int walker_x = static_cast<int>(centre(walker_y)) - 4;
  c.FillEllipse(walker_x + 1, walker_y, 11, 2, [&](int x, int y) {
    return Bayer(x, y) < 0.75 ? static_cast<int>(walker_shadow) : -1;
  });
  DrawFighter(c, kWarriorGrid, walker_x, walker_y, {2, false, false}, Vga16());

  const Lettering big{true, 3, 3, outline, 1, shadow, 3, 3};
  DrawTextCentred(c, "Onward!", 8, big, VerticalFace(silver, 48));
  const Lettering small{false, 1, 1, outline, 1, -1, 0, 0};
  // Entry 15 is the white that AddVga16 put in.
  DrawTextCentred(c, "The road leads to the next fight", 60, small, Flat(15));

  // No global table: the image brings its own.
  Scene scene{"win2.gif", {{}, {}}};
  GifImage image = ImageOf(c);
  // The pixel indices refer to this table. With the global table empty, the image would have no
  // colours without it.
  image.local_colours = pal.Colours();
  scene.gif.images.push_back(std::move(image));
  return scene;
}

// --- lose1.gif -------------------------------------------------------------------------

Scene PaintLose1() {
  PaletteBuilder pal;
  // This palette doesn't start with the VGA colours, so Vga16 can't be used in this scene; the
  // sprites go through the `dim` table below. Black becomes entry 0.
  const std::uint8_t black = pal.Add({0, 0, 0});
  const Ramp sky = pal.AddRamp({{0.0, {1, 1, 4}}, {0.6, {8, 2, 8}}, {1.0, {24, 4, 6}}}, 16);
  const Ramp moon = pal.AddRamp({{0.0, {44, 20, 18}}, {1.0, {28, 8, 10}}}, 4);
  const Ramp cloud = pal.AddRamp({{0.0, {9, 3, 9}}, {1.0, {34, 12, 13}}}, 4);
  const Ramp ground = pal.AddRamp({{0.0, {7, 3, 7}}, {1.0, {2, 1, 3}}}, 6);
  const Ramp dead_grass = pal.AddRamp({{0.0, {10, 7, 6}}, {1.0, {16, 10, 8}}}, 2);
  const std::uint8_t tree = pal.Add({1, 0, 2});
  const std::uint8_t rain = pal.Add({12, 10, 18});
  // The fighters' colours as seen in the dark: grey-blue and dim.
  std::array<std::uint8_t, 16> dim{};
  for (int i = 1; i < 16; ++i) {
    const Rgb6 v = VgaColour(i);
    // Multiplying before dividing keeps the precision in whole numbers. Full white (63, 63, 63)
    // becomes (27, 20, 30), and black becomes (2, 2, 5), so even black parts keep a trace of blue.
    dim[i] = pal.Add({v.r * 4 / 10 + 2, v.g * 3 / 10 + 2, v.b * 4 / 10 + 5});
  }
  const std::uint8_t eyes = pal.Add({63, 10, 6});
  const Ramp blood = pal.AddRamp({{0.0, {56, 10, 8}}, {1.0, {22, 2, 4}}}, 6);
  const std::uint8_t grey_text = pal.Add({30, 26, 32});

  constexpr int kHorizon = 140;
  Canvas c;
  c.Fill(0, 0, kWidth - 1, kHeight - 1, [&](int x, int y) {
    const double t = static_cast<double>(y) / kHorizon;
    const double murk = SmoothNoise(x, y * 2.0, 36, 71) * 0.18;
    // Squaring keeps the upper sky dark: at row 70, half the way down, the position is 0.25 before
    // the murk adds up to 0.18.
    return sky.Dither(t * t + murk, x, y);
  });
  c.FillEllipse(236, 92, 20, 20, [&](int x, int y) {
    // The moon darkens from left to right, and the noise shifts that by up to 0.25 either way for
    // a mottled face.
    const double shade = (x - 224) / 40.0 + (SmoothNoise(x, y, 6, 72) - 0.5) * 0.5;
    return moon.Dither(shade, x, y);
  });
  // Two clouds drift across the moon: each a row of puffs with a flatter underside, a little
  // lighter than the sky, dark against the moon and lit red at its rim where the moon
  // stands behind it.
  struct Cloud {
    int left, right, base_y, seed;
    double height;
  };
  for (const Cloud& cloud_at : {Cloud{186, 300, 108, 73, 7.0}, Cloud{222, 284, 85, 74, 5.5}}) {
    struct Puff {
      double x, y, rx, ry;
    };
    std::vector<Puff> puffs;
    for (int x = cloud_at.left + 4; x < cloud_at.right - 4; x += 6) {
      // Starting 4 columns inside the ends keeps this above 0 and below 1, so the size is positive
      // and the shader below doesn't divide by a zero radius.
      const double along =
          static_cast<double>(x - cloud_at.left) / (cloud_at.right - cloud_at.left);
      // Round ends, not long thin tails: a tail one pixel high reads as a scratch.
      const double size = std::sqrt(std::sin(along * std::numbers::pi)) *
                          (0.6 + 0.4 * Noise(x, 0, cloud_at.seed) / 255.0);
      const double ry = cloud_at.height * size;
      // The noise moves a puff by -2 to 2 columns so that the row doesn't look regular. Raising
      // the centre by 0.4 of ry while the underside is half of ry deep leaves the bottom about 0.1
      // ry below base_y, nearly level for large and small puffs.
      puffs.push_back({x + Noise(x, 1, cloud_at.seed) % 5 - 2.0, cloud_at.base_y - ry * 0.4,
                       2.0 + 6.0 * size, ry});
    }
    // A puff rises at most 1.4 times the cloud's height above base_y, so twice the height leaves
    // room even after rounding down.
    c.Fill(cloud_at.left, cloud_at.base_y - 2 * static_cast<int>(cloud_at.height), cloud_at.right,
           cloud_at.base_y + static_cast<int>(cloud_at.height), [&](int x, int y) {
             double inside = 0;
             for (const Puff& p : puffs) {
               const double dx = (x - p.x) / p.rx;
               // Puffs bulge upwards and are flattened below.
               const double dy = (y - p.y) / (y > p.y ? p.ry * 0.5 : p.ry);
               // Each puff gives 1 at its centre, 0 on its outline and less outside. Taking the
               // largest value joins the puffs into one shape with no seams where they overlap.
               inside = std::max(inside, 1.0 - dx * dx - dy * dy);
             }
             if (inside <= 0) return -1;
             // Full strength within 14 pixels of the moon's centre, fading to none at 32. The
             // centre (236, 92) is the one used for the moon above, and they have to move
             // together.
             const double glow =
                 std::clamp(1.0 - (std::hypot(x - 236, y - 92) - 14.0) / 18.0, 0.0, 1.0);
             // Measures closeness to the cloud's outline: 1 at the edge and 0 once `inside`
             // reaches 0.35. It counts only where there is glow, so clouds away from the moon get
             // no rim.
             const double rim = std::clamp(1.0 - inside / 0.35, 0.0, 1.0);
             return static_cast<int>(cloud.Dither(0.15 + glow * (0.25 + 0.6 * rim), x, y));
           });
  }
  std::array<int, kWidth> moor{};
  for (int x = 0; x < kWidth; ++x) moor[x] = static_cast<int>(Ridge(x, 150, 14, 110, 74));
  c.Fill(0, 100, kWidth - 1, kHeight - 1, [&](int x, int y) {
    if (y < moor[x]) return -1;
    return static_cast<int>(
        ground.Dither(static_cast<double>(y - moor[x]) / (kHeight - moor[x]), x, y));
  });
  for (int y = 140; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Six noise values of 256 pass, so the grass is sparse.
      if (y > moor[x] && Noise(x, y, 75) > 249) {
        c.Set(x, y, dead_grass.At(x & 1));
        // A blade at the last column reaches past the edge; Set ignores pixels outside the canvas.
        c.Set(x + 1, y - 1, dead_grass.At(0));
      }
    }
  }
  // A dead tree on the skyline.
  const int tree_x = 40;
  const int tree_base = moor[tree_x] + 2;
  std::array<Canvas::Point, 4> trunk = {{{tree_x - 4.0, double(tree_base)},
                                         {tree_x - 1.0, tree_base - 44.0},
                                         {tree_x + 2.0, tree_base - 44.0},
                                         {tree_x + 5.0, double(tree_base)}}};
  c.FillPolygon(trunk, Flat(tree));
  // The rows are line ends, x and y of the start and then of the tip. Some twigs start on a branch
  // listed earlier: the sixth begins at the first one's tip. Moving a branch means moving those
  // that grow from it.
  const std::array<std::array<int, 4>, 7> branches = {
      {{tree_x, tree_base - 30, tree_x - 20, tree_base - 48},
       {tree_x - 12, tree_base - 40, tree_x - 16, tree_base - 56},
       {tree_x + 1, tree_base - 38, tree_x + 22, tree_base - 54},
       {tree_x + 14, tree_base - 47, tree_x + 26, tree_base - 50},
       {tree_x, tree_base - 44, tree_x + 4, tree_base - 62},
       {tree_x - 20, tree_base - 48, tree_x - 28, tree_base - 50},
       {tree_x + 2, tree_base - 54, tree_x - 4, tree_base - 66}}};
  for (const auto& b : branches) {
    c.Line(b[0], b[1], b[2], b[3], tree);
    // A second line one column to the right makes the branch two pixels wide, closer to the trunk
    // in weight.
    c.Line(b[0] + 1, b[1], b[2] + 1, b[3], tree);
  }
  // Thin slanting rain.
  for (int i = 0; i < 90; ++i) {
    // Three noise channels for the same i give independent values for x, its jitter and y. The
    // scaling maps 0-255 to columns 0-318, and the jitter fills in the columns that this skips.
    const int x = Noise(i, 0, 76) * kWidth / 256 + Noise(i, 1, 76) % 40;
    const int y = Noise(i, 2, 76) * kHeight / 256;
    c.Line(x, y, x - 3, y + 9, rain);
  }
  // The fallen warrior, and the enemy standing over him.
  DrawFighter(c, kWarriorGrid, 128, 182, {3, false, true},
              [&](int digit) { return static_cast<int>(dim[digit]); });
  // Drawn after the rain, like the warrior, so both stand in front of it. The red grid colour gets
  // the one bright entry, so the eyes stand out from the dimmed body.
  DrawFighter(c, kEnemyGrids[4], 226, 184, {4, false, false},
              [&](int digit) { return static_cast<int>(digit == kGridRed ? eyes : dim[digit]); });

  const Lettering big{true, 3, 3, black, 1, -1, 0, 0};
  DrawTextCentred(c, "Defeat", 12, big, VerticalFace(blood, 48));
  const Lettering small{false, 1, 1, -1, 1, -1, 0, 0};
  DrawTextCentred(c, "The moor claims another warrior", 64, small, Flat(grey_text));

  Scene scene{"lose1.gif", {pal.Colours(), {}}};
  scene.gif.images.push_back(ImageOf(c));
  return scene;
}

// --- end1.gif --------------------------------------------------------------------------

Scene PaintEnd1() {
  PaletteBuilder pal;
  pal.AddVga16();
  const Ramp sky = pal.AddRamp({{0.0, {14, 12, 36}},
                                {0.35, {36, 24, 44}},
                                {0.65, {60, 36, 30}},
                                {0.85, {63, 50, 28}},
                                {1.0, {63, 60, 44}}},
                               64);
  const Ramp sun = pal.AddRamp({{0.0, {63, 63, 58}}, {1.0, {63, 56, 32}}}, 4);
  const Ramp far_hills = pal.AddRamp({{0.0, {44, 30, 40}}, {1.0, {30, 22, 34}}}, 6);
  const Ramp hills = pal.AddRamp({{0.0, {26, 22, 22}}, {1.0, {14, 14, 14}}}, 8);
  const Ramp hilltop =
      pal.AddRamp({{0.0, {30, 34, 12}}, {0.5, {20, 24, 8}}, {1.0, {10, 12, 4}}}, 24);
  const Ramp heather = pal.AddRamp({{0.0, {40, 18, 36}}, {1.0, {58, 32, 50}}}, 4);
  const Ramp stone = pal.AddRamp({{0.0, {44, 38, 36}}, {1.0, {18, 14, 16}}}, 6);
  const Ramp gold = pal.AddRamp(
      {{0.0, {63, 63, 50}}, {0.4, {63, 52, 18}}, {0.75, {56, 30, 6}}, {1.0, {34, 10, 4}}}, 12);
  const std::uint8_t outline = pal.Add({16, 6, 16});
  const std::uint8_t shadow = pal.Add({26, 12, 24});
  const std::uint8_t cream = pal.Add({63, 60, 50});

  constexpr int kHorizon = 132;
  constexpr int kSunX = 160;
  constexpr int kSunY = 130;
  Canvas c;
  c.Fill(0, 0, kWidth - 1, kHeight - 1, [&](int x, int y) {
    const double angle = std::atan2(y - kSunY, x - kSunX);
    // Sectors of 9 degrees, with the even ones as rays; floor keeps the pattern regular across
    // angle 0.
    const bool ray = static_cast<int>(std::floor(angle * 20 / std::numbers::pi)) % 2 == 0;
    const double d = std::hypot(x - kSunX, (y - kSunY) * 1.3);
    // Here a ray multiplies the glow, so the rays fade with distance and vanish where the glow
    // ends. At the sun the value rises from 0.3 to 0.375.
    const double glow = 0.3 * std::max(0.0, 1.0 - d / 170.0) * (ray ? 1.25 : 1.0);
    return sky.Dither(std::pow(static_cast<double>(y) / kHorizon, 1.4) + glow, x, y);
  });
  c.FillEllipse(kSunX, kSunY, 30, 30, [&](int x, int y) {
    return sun.Dither(std::hypot(x - kSunX, y - kSunY) / 30.0, x, y);
  });
  std::array<int, kWidth> far{}, near{}, top{};
  for (int x = 0; x < kWidth; ++x) {
    far[x] = static_cast<int>(Ridge(x, 136, 14, 60, 81));
    near[x] = static_cast<int>(Ridge(x, 150, 16, 80, 82));
    const double dx = (x - 160) / 150.0;
    // A wide arch with its top at row 150 in the middle. At column 10 dx is -1, which gives row
    // 194, so the hill falls away almost to the bottom corners.
    top[x] = static_cast<int>(150 + 44 * dx * dx);
  }
  c.Fill(0, 100, kWidth - 1, kHeight - 1, [&](int x, int y) {
    if (y >= top[x]) {
      const double t = static_cast<double>(y - top[x]) / 30.0;
      // The distance from the middle adds up to 0.4 to the ramp position, so the hill darkens
      // towards the sides and the light stays around the warrior.
      return static_cast<int>(hilltop.Dither(t + std::abs(x - 160) / 400.0, x, y));
    }
    if (y >= near[x]) return static_cast<int>(hills.Dither((y - near[x]) / 20.0, x, y));
    if (y >= far[x]) return static_cast<int>(far_hills.Dither((y - far[x]) / 16.0, x, y));
    return -1;
  });
  for (int y = 150; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (y < top[x] + 2) continue;
      const int n = Noise(x, y, 83);
      if (SmoothNoise(x, y, 12, 84) > 0.58 && n > 210) {
        c.Set(x, y, heather.At(n & 3));
        c.Set(x, y - 1, heather.At(3));
      }
    }
  }
  // Five cairns on the hill, one for each foe beaten.
  for (const auto& [cx, size, below] :
       {std::array{24, 9, 14}, std::array{68, 8, 20}, std::array{114, 6, 8}, std::array{226, 7, 14},
        std::array{282, 9, 18}}) {
    // `below` sets the cairn down on the face of the hill instead of on its outline; different
    // values make some look nearer than others.
    const int base = top[cx] + below;
    for (int layer = 0; layer < 4; ++layer) {
      const int w = size - layer * 2;
      // The layers are 5 rows apart and painted from the bottom up, so each overlaps the one
      // beneath it like a stacked stone.
      const int y0 = base - layer * 5;
      c.FillEllipse(cx, y0 - 2, w, 3, [&, cx = cx, w](int x, int y) {
        return static_cast<int>(stone.Dither((x - (cx - w)) / (2.0 * w) * 0.7 + 0.1, x, y));
      });
    }
  }
  // The hill's outline is at row 150 here, so the feet reach a little below it and the warrior
  // stands on the top.
  DrawFighter(c, kWarriorGrid, 162, 154, {4, false, false}, Vga16());

  // Scale 2 because the title has 16 characters: that makes 256 pixels, while scale 3 would need
  // 384. The face height below is therefore 32.
  const Lettering big{true, 2, 2, outline, 1, shadow, 2, 2};
  DrawTextCentred(c, "The moor is free", 10, big, VerticalFace(gold, 32));
  const Lettering small{false, 1, 1, -1, 1, outline, 1, 1};
  DrawTextCentred(c, "Five foes beaten, five cairns raised", 50, small, Flat(cream));

  Scene scene{"end1.gif", {pal.Colours(), {}}};
  scene.gif.images.push_back(ImageOf(c));
  return scene;
}

// --- end2.gif --------------------------------------------------------------------------

Scene PaintEnd2() {
  PaletteBuilder pal;
  pal.AddVga16();
  const Ramp sky = pal.AddRamp({{0.0, {0, 0, 6}}, {0.6, {4, 6, 20}}, {1.0, {12, 14, 32}}}, 48);
  const Ramp stars = pal.AddRamp({{0.0, {24, 26, 40}}, {1.0, {63, 63, 63}}}, 4);
  const Ramp moon = pal.AddRamp({{0.0, {63, 63, 56}}, {0.7, {50, 50, 46}}, {1.0, {34, 34, 36}}}, 8);
  const Ramp hills = pal.AddRamp({{0.0, {8, 10, 22}}, {1.0, {3, 4, 12}}}, 6);
  const Ramp moor = pal.AddRamp({{0.0, {4, 5, 12}}, {1.0, {1, 1, 4}}}, 6);
  const Ramp stone = pal.AddRamp({{0.0, {2, 2, 8}}, {0.6, {10, 12, 24}}, {1.0, {30, 30, 44}}}, 6);
  const Ramp fire = pal.AddRamp(
      {{0.0, {63, 63, 44}}, {0.3, {63, 52, 12}}, {0.65, {60, 24, 4}}, {1.0, {36, 6, 2}}}, 16);
  const Ramp glow = pal.AddRamp({{0.0, {30, 14, 6}}, {1.0, {6, 4, 8}}}, 12);
  const Ramp silver =
      pal.AddRamp({{0.0, {63, 63, 63}}, {0.5, {44, 50, 62}}, {1.0, {20, 26, 52}}}, 10);
  const std::uint8_t outline = pal.Add({2, 2, 10});
  const std::uint8_t shadow = pal.Add({6, 6, 20});
  const Ramp closing = pal.AddRamp({{0.0, {63, 58, 40}}, {1.0, {56, 40, 14}}}, 4);
  const std::uint8_t pale = pal.Add({40, 42, 52});
  const std::uint8_t wood = pal.Add({20, 10, 4});
  // Slightly more light than sprite colour, for the warrior beside the fire.
  const std::array<int, 16> firelit = AddLitColours(pal, {63, 34, 8}, 0.55);

  constexpr int kHorizon = 124;
  constexpr int kFireX = 204;
  constexpr int kFireY = 138;
  Canvas c;
  c.Fill(0, 0, kWidth - 1, kHeight - 1,
         [&](int x, int y) { return sky.Dither(static_cast<double>(y) / kHorizon, x, y); });
  DrawStars(c, stars, 110, 99);
  // A full moon with darker seas.
  constexpr int kMoonX = 280;
  constexpr int kMoonY = 82;
  c.FillEllipse(kMoonX, kMoonY, 17, 17, [&](int x, int y) {
    // Patches of high noise push the ramp 0.3 further towards grey, which makes the seas.
    const double sea = SmoothNoise(x, y, 6, 98) > 0.62 ? 0.3 : 0.0;
    // The distance is measured from a point 4 pixels up and left of the centre, so the lower right
    // edge comes out darkest and the disc looks round.
    const double edge = std::hypot(x - kMoonX + 4, y - kMoonY + 4) / 24.0;
    return moon.Dither(edge * 0.6 + sea, x, y);
  });
  std::array<int, kWidth> ridge{}, land{};
  for (int x = 0; x < kWidth; ++x) {
    ridge[x] = static_cast<int>(Ridge(x, 118, 16, 80, 95));
    land[x] = static_cast<int>(Ridge(x, 128, 5, 120, 96));
  }
  c.Fill(0, 90, kWidth - 1, kHeight - 1, [&](int x, int y) {
    // The vertical factor turns the pool of firelight into a flat ellipse on the ground, 72 pixels
    // to the sides but about 33 rows up and down.
    const double d = std::hypot(x - kFireX, (y - kFireY) * 2.2);
    if (y >= land[x]) {
      // The firelight thins out into the dark moor through the dither pattern.
      const double light = 1.0 - d / 72.0;
      // Up to about 43 pixels from the fire, light is 0.4 or more and the whole pattern passes.
      // Further out it thins: at light 0.2 about half the pixels glow, and the others show the
      // moor.
      if (light > 0 && Bayer(x, y) < light * 2.5) {
        return static_cast<int>(glow.Dither(1.0 - light, x, y));
      }
      return static_cast<int>(moor.Dither((y - land[x]) / 30.0, x, y));
    }
    if (y >= ridge[x]) return static_cast<int>(hills.Dither((y - ridge[x]) / 20.0, x, y));
    return -1;
  });
  // A ring of standing stones, moonlit on their right.
  for (const auto& [sx, h] : {std::array{36, 20}, std::array{56, 26}, std::array{78, 22},
                              std::array{98, 28}, std::array{118, 18}}) {
    const int base = land[sx] + 4;
    std::array<Canvas::Point, 5> shape = {{{sx - 5.0, double(base)},
                                           {sx - 4.0, double(base - h + 3)},
                                           {sx - 1.0, double(base - h)},
                                           {sx + 5.0, double(base - h + 4)},
                                           {sx + 5.0, double(base)}}};
    c.FillPolygon(shape, [&, sx = sx](int x, int y) {
      // Runs from dark at the left side to light at the right, towards the moon at column 280.
      return static_cast<int>(stone.Dither((x - sx + 5) / 10.0, x, y));
    });
  }
  // The campfire: crossed logs and a tongue of flame.
  c.Line(kFireX - 9, kFireY + 2, kFireX + 9, kFireY - 1, wood);
  // The log drawn again one row higher, which makes it two pixels thick.
  c.Line(kFireX - 9, kFireY + 1, kFireX + 9, kFireY - 2, wood);
  c.Line(kFireX - 8, kFireY - 2, kFireX + 8, kFireY + 2, wood);
  c.Line(kFireX - 8, kFireY - 1, kFireX + 8, kFireY + 1, wood);
  std::array<Canvas::Point, 9> flame = {{{kFireX - 9.0, double(kFireY)},
                                         {kFireX - 7.0, kFireY - 10.0},
                                         {kFireX - 4.0, kFireY - 6.0},
                                         {kFireX - 1.0, kFireY - 22.0},
                                         {kFireX + 2.0, kFireY - 9.0},
                                         {kFireX + 5.0, kFireY - 15.0},
                                         {kFireX + 7.0, kFireY - 5.0},
                                         {kFireX + 9.0, kFireY - 9.0},
                                         {kFireX + 9.0, double(kFireY)}}};
  c.FillPolygon(flame, [&](int x, int y) {
    // Measured from a point 3 rows above the fire's base, with x weighted twice as much as y. The
    // ramp ends 10 pixels to the side but 20 upwards, so the hot core is tall like the flame.
    const double d = std::hypot((x - kFireX) * 1.4, (y - kFireY + 3) * 0.7) / 14.0;
    return static_cast<int>(fire.Dither(d, x, y));
  });
  // The warrior rests by the fire, lit on the side that faces it.
  const Canvas before = c;
  // The snapshot above was taken with the fire already painted, so just the warrior counts as the
  // figure for RimLight.
  DrawFighter(c, kWarriorGrid, 178, 142, {2, false, false}, Vga16());
  // The fire at column 204 is to the right of the warrior at 178. One pixel is enough for the rim
  // at scale 2, where the title uses 2 pixels at scale 4.
  RimLight(c, before, +1, 1, firelit);

  const Lettering big{true, 3, 3, outline, 1, shadow, 3, 3};
  DrawTextCentred(c, "The End", 12, big, VerticalFace(silver, 48));
  const Lettering line{true, 1, 1, outline, 1, -1, 0, 0};
  // The 33 characters take 264 pixels, so the line fits unscaled. The tall glyphs have rows 0 to
  // 15, which run through the whole ramp and end just above the closing line at row 170.
  DrawTextCentred(c, "Thank you for playing Vandrelmoor", 151, line,
                  [&](int x, int y) { return closing.Dither(y / 15.0, x, y); });
  const Lettering small{false, 1, 1, outline, 1, -1, 0, 0};
  DrawTextCentred(c, "Peace lies on the moor once more.", 170, small, Flat(pale));

  Scene scene{"end2.gif", {pal.Colours(), {}}};
  scene.gif.images.push_back(ImageOf(c));
  return scene;
}

}  // namespace vandrelmoor::paint
