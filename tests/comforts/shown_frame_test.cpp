// SPDX-License-Identifier: GPL-2.0-or-later
// The window's record of what it shows: which bands of rows must be drawn again.
#include "hosts/sdl/shown_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vandrelmoor {
namespace {

using Area = ShownFrame::Area;

// A frame the tests can alter between calls to Take. Whoever changes width or height must resize
// pixels to match.
struct Screen {
  ScreenMode mode = ScreenMode::PictureMode;
  int width = 320;
  int height = 200;
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(320 * 200, 0);
  Palette palette{};
  // The view points at this object's palette, so the Screen has to outlive it.
  FrameView View() const { return {mode, width, height, pixels, &palette}; }
  void Set(int x, int y, std::uint8_t colour) {
    pixels[static_cast<std::size_t>(y * width + x)] = colour;
  }
};

struct DiffCase {
  const char* what;
  std::function<void(Screen&)> change;
  bool taken;               // Take reports a change
  bool all;                 // a whole redraw is due
  std::vector<Area> areas;  // else these bands
};

// Bands are 8 rows tall and start at multiples of 8; each area spans only the columns that changed
// within its band. Row 3 falls in the band at 0 and row 199 in the band at 192.
TEST(ShownFrame, DrawsAgainOnlyTheBandsThatChanged) {
  const std::vector<DiffCase> cases = {
      {"nothing", [](Screen&) {}, false, false, {}},
      {"one pixel", [](Screen& s) { s.Set(10, 3, 1); }, true, false, {{10, 0, 1, 8}}},
      {"two pixels of one band: their span",
       [](Screen& s) {
         // Rows 9 and 15 share the band at 8. Columns 5 to 40, both included, make a width of 36.
         s.Set(5, 9, 1);
         s.Set(40, 15, 2);
       },
       true,
       false,
       {{5, 8, 36, 8}}},
      {"two bands",
       [](Screen& s) {
         s.Set(0, 0, 1);
         s.Set(319, 199, 1);
       },
       true,
       false,
       {{0, 0, 1, 8}, {319, 192, 1, 8}}},
      {"a palette change: everything",
       [](Screen& s) {
         // No pixel changes here, but the colours behind the indices do, so comparing pixels alone
         // would miss it.
         s.palette[0] = {1, 2, 3};
       },
       true,
       true,
       {}},
      {"another mode: everything",
       [](Screen& s) {
         s.mode = ScreenMode::ArenaMode;
         s.width = 640;
         s.height = 480;
         s.pixels.assign(640 * 480, 0);
       },
       true,
       true,
       {}},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.what);
    Screen screen;
    ShownFrame shown;
    // The first frame has nothing to be compared with and counts as a whole redraw. MarkDrawn
    // clears that, so the case's own change is seen alone.
    ASSERT_TRUE(shown.Take(screen.View()));
    EXPECT_TRUE(shown.AllChanged());
    shown.MarkDrawn();
    c.change(screen);
    EXPECT_EQ(shown.Take(screen.View()), c.taken);
    EXPECT_EQ(shown.AllChanged(), c.all);
    if (!c.all) {
      EXPECT_EQ(shown.ChangedAreas(), c.areas);
    }
    EXPECT_EQ(shown.Pixels(), screen.pixels) << "the copy follows the frame";
    shown.MarkDrawn();
    EXPECT_TRUE(shown.ChangedAreas().empty());
  }
}

TEST(ShownFrame, ChangesAddUpUntilDrawnAndTheLastBandIsCut) {
  Screen screen;
  // 196 is 24 * 8 + 4.
  screen.height = 196;  // a last band of 4 rows
  screen.pixels.assign(320 * 196, 0);
  ShownFrame shown;
  shown.Take(screen.View());
  shown.MarkDrawn();
  screen.Set(100, 193, 7);
  shown.Take(screen.View());
  screen.Set(50, 195, 7);
  shown.Take(screen.View());
  // No MarkDrawn came between the two changes, so their columns join: 50 to 100 is 51 wide. The
  // height is 4, not 8, because the frame ends there.
  EXPECT_EQ(shown.ChangedAreas(), (std::vector<Area>{{50, 192, 51, 4}}));
}

TEST(ShownFrame, OnlyTheRowsTheFrameNamesAsDrawnAreCompared) {
  Screen screen;
  ShownFrame shown;
  shown.Take(screen.View());
  shown.MarkDrawn();
  screen.Set(10, 3, 1);
  screen.Set(20, 100, 1);
  FrameView view = screen.View();
  // Row 100 lies within the named rows and row 3 does not, so only the band at 96 is reported
  // although both rows changed.
  view.changed_top = 96;
  view.changed_end = 104;
  EXPECT_TRUE(shown.Take(view));
  EXPECT_EQ(shown.ChangedAreas(), (std::vector<Area>{{20, 96, 1, 8}}));
  shown.MarkDrawn();
  // Rows past the frame's edges are cut; no rows named: nothing to compare.
  view.changed_top = -50;
  view.changed_end = 1 << 20;
  // Row 3 was skipped earlier, so the stored copy still has its old pixel and the difference is
  // found now.
  EXPECT_TRUE(shown.Take(view)) << "row 3, now named";
  // A top beyond the end names no rows, so the new pixel in row 30 goes unnoticed.
  view.changed_top = 200;
  view.changed_end = 0;
  screen.Set(30, 30, 2);
  EXPECT_FALSE(shown.Take(view));
  // The palette is no row's: its change redraws everything though no row is named.
  screen.palette[1] = {5, 5, 5};
  EXPECT_TRUE(shown.Take(view));
  EXPECT_TRUE(shown.AllChanged());
}

// A view with no pixels and a null palette is accepted and shown as black. Repeating it is no
// change, while a real frame is one, even though this Screen's pixels and palette are all zeros.
TEST(ShownFrame, AFrameWithoutPaletteOrPixelsIsBlack) {
  Screen screen;
  ShownFrame shown;
  EXPECT_TRUE(shown.Take({ScreenMode::Unset, 640, 480, {}, nullptr}));
  EXPECT_TRUE(shown.Blank());
  EXPECT_EQ(shown.View().mode, ScreenMode::Unset);
  EXPECT_FALSE(shown.Take({ScreenMode::Unset, 640, 480, {}, nullptr})) << "the same black";
  EXPECT_TRUE(shown.Take(screen.View()));
  EXPECT_FALSE(shown.Blank());
}

}  // namespace
}  // namespace vandrelmoor
