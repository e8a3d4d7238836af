// SPDX-License-Identifier: GPL-2.0-or-later
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "console/palette.h"
#include "tests/viewer/picture_fixture.h"

namespace vandrelmoor::picture_test {
namespace {

namespace fs = std::filesystem;

// Composite and the interlace test use these as the limits of the visible screen: columns 0 to 319
// and rows 0 to 199. Screen offsets are row times kW plus column.
constexpr int kW = Console::kPictureWidth;
constexpr int kH = Console::kPictureHeight;
// One tick of the PC clock in microseconds (65536 / 1193182 s).
constexpr std::int64_t kTickUs = 54926;

// A 4 x 4 picture at (0, 0), every pixel `value`, with a 16-colour global table.
Bytes FlatPicture(std::uint8_t value) {
  // The table has 16 entries, so `value` must stay below 16. Callers pass values above 0 so that
  // the painted pixel differs from an empty screen.
  return EncodeGif({320, 200, DistinctColours(16), {Solid(0, 0, 4, 4, value)}});
}

// Integer division drops the remainder instead of rounding: 255 gives 63, 128 gives 32, 7 gives 1
// and 3 gives 0. The palette tests compare against these exact values.
Rgb6 SixBit(const Colour& c) {
  return {static_cast<std::uint8_t>(c.r / 4), static_cast<std::uint8_t>(c.g / 4),
          static_cast<std::uint8_t>(c.b / 4)};
}

// The screen that plain (not interlaced) images drawn in order leave, clipped.
std::vector<std::uint8_t> Composite(const std::vector<Image>& images) {
  // Pixels that no image covers stay 0, which the tests take as the colour of an empty picture
  // screen.
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(kW * kH), 0);
  for (const Image& image : images) {
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const int sx = image.left + x;
        const int sy = image.top + y;
        // The column needs its own check: without it a pixel at column 320 would land at the start
        // of the next row instead of being dropped.
        if (sx < 0 || sx >= kW || sy < 0 || sy >= kH) continue;
        // A later image overwrites an earlier one where they overlap, so the order of `images`
        // matters. The offset in the image uses the image's own width, not the screen's, because
        // rows cut off on the right still take their full width in `pixels`.
        screen[static_cast<std::size_t>(sy * kW + sx)] =
            image.pixels[static_cast<std::size_t>(y * image.width + x)];
      }
    }
  }
  return screen;
}

// A file built byte by byte: a 256-colour global table and each image as literal codes.
Bytes LiteralPicture(const std::vector<Image>& images) {
  // The literal pixel values need a minimum code size of 8, which matches the 256-colour table.
  // The images bring no table of their own here; an image's `table` would be ignored.
  Bytes file = Header(DistinctColours(256));
  for (const Image& image : images) {
    // In a GIF image descriptor 0x40 is the interlace flag. The pixels are written in the order
    // given, so an interlaced image must already hold its rows in file order.
    AppendImage(file, image.left, image.top, image.width, image.height, image.interlaced ? 0x40 : 0,
                {}, 8, LiteralCodes(8, image.pixels));
  }
  // 0x3B is the GIF trailer, the byte that ends the list of blocks.
  file.push_back(0x3B);
  return file;
}

// --- File names ---------------------------------------------------------------------

struct NameCase {
  const char* what;
  std::vector<std::pair<std::string, std::uint8_t>> files;  // name, the value it paints
  // The name handed to Show, which may differ from the stored names in letter case or lack the
  // extension.
  std::string asked;
  std::uint8_t shown;  // 0: missing
};

// Each stored file paints its own value, so the pixel at (0, 0) tells which file was opened. With
// TITLE.GIF painting 5 and title.gif painting 6, asking for "title.gif" must leave 6 and asking
// for "TITLE.GIF" must leave 5. These cases need a file system that keeps the two names apart.
TEST_F(PictureTest, FindsTheFileByItsNameAndThenRegardlessOfCase) {
  const std::vector<NameCase> cases = {
      {"a name without a dot gets .GIF", {{"title.GIF", 3}}, "title", 3},
      {"a name without a dot never opens the bare name", {{"title", 3}}, "title", 0},
      {"a name with a dot is opened unchanged", {{"title.gif", 4}}, "title.gif", 4},
      {"a dot anywhere counts", {{"info.", 2}, {"info..GIF", 9}}, "info.", 2},
      {"letter case of the file differs", {{"TITLE.GIF", 5}}, "title.gif", 5},
      {"the appended .GIF matches a lower-case file", {{"title.gif", 7}}, "title", 7},
      {"the exact name comes first", {{"TITLE.GIF", 5}, {"title.gif", 6}}, "title.gif", 6},
      {"the exact name comes first, upper case",
       {{"TITLE.GIF", 5}, {"title.gif", 6}},
       "TITLE.GIF",
       5},
      {"no file of that name in any case", {{"title.gif", 5}}, "info.gif", 0},
      {"a longer name is no match", {{"title.gif.bak", 5}}, "title.gif", 0},
  };
  for (const NameCase& c : cases) {
    // Files left from the case before could match the next name, ignoring case, and turn an
    // expected "missing" into "shown".
    EmptyDirectory();
    // The old picture is wiped so that a pixel from the previous case cannot satisfy the check
    // below.
    console_->ClearScreen();
    for (const auto& [name, value] : c.files) Put(name, FlatPicture(value));
    Show(c.asked);
    EXPECT_EQ(LastResult(), c.shown ? "shown" : "missing") << c.what;
    if (c.shown) {
      EXPECT_EQ(console_->PixelAt(0, 0), c.shown) << c.what;
    }
  }
}

struct KindCase {
  const char* what;
  // Puts something under the name title.gif in the emptied test directory. It runs before the
  // listing is taken, so what it creates belongs to the state that Show must leave unchanged.
  std::function<void(const fs::path& dir)> make;
  std::uint8_t shown;  // 0: missing
};

// Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so a viewer
// that simply opened the name could hang here. A link is judged by what it leads to: one to a
// picture is shown, one to a device or to nothing counts as missing.
TEST_F(PictureTest, OpensOnlyRegularFilesAndNeverBlocks) {
  const std::vector<KindCase> cases = {
      {"a directory", [](const fs::path& dir) { fs::create_directory(dir / "title.gif"); }, 0},
      {"a FIFO", [](const fs::path& dir) { mkfifo((dir / "title.gif").c_str(), 0600); }, 0},
      {"a link to a device",
       [](const fs::path& dir) { fs::create_symlink("/dev/zero", dir / "title.gif"); }, 0},
      {"a dangling link",
       [](const fs::path& dir) { fs::create_symlink(dir / "nowhere", dir / "title.gif"); }, 0},
      {"a link to a picture",
       [](const fs::path& dir) {
         WriteFile((dir / "real.gif").string(), FlatPicture(5));
         // The link target is relative, so it is resolved from the directory that holds the link,
         // not from the process's working directory.
         fs::create_symlink("real.gif", dir / "title.gif");
       },
       5},
      {"a directory of the name beside a picture in other case",
       [](const fs::path& dir) {
         // The exact name exists but is a directory. The search must not stop there: it has to go
         // on to the file whose name differs only in case, which paints 6.
         fs::create_directory(dir / "title.gif");
         WriteFile((dir / "TITLE.GIF").string(), FlatPicture(6));
       },
       6},
  };
  for (const KindCase& c : cases) {
    EmptyDirectory();
    console_->ClearScreen();
    c.make(dir_);
    // Compared again after Show, to prove that the viewer neither adds, removes nor renames
    // entries, even when it falls back to a name in another case.
    const auto before = DirectoryListing();
    Show("title.gif");
    EXPECT_EQ(LastResult(), c.shown ? "shown" : "missing") << c.what;
    if (c.shown) {
      EXPECT_EQ(console_->PixelAt(0, 0), c.shown) << c.what;
    }
    EXPECT_EQ(DirectoryListing(), before) << c.what;
  }
}

// --- Messages ----------------------------------------------------------------------

struct MessageCase {
  const char* what;
  std::function<Bytes()> file;  // null: no file at all
  const char* message;          // "": none
  // The word LastResult gives for the call. It is separate from the message because a file can end
  // early without a message and still count as "shown".
  const char* result;
};

// `head` is taken by value, so the caller's bytes stay as they were and the joined copy is
// returned.
Bytes WithBytes(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The screen is prepared with a mode, a filled box and a cursor position that the viewer must keep
// when it finds no image to draw. A message, if there is one, must appear at that cursor. Files
// that merely end early or hold no image give "shown" without a message, yet still leave the arena
// screen in force.
TEST_F(PictureTest, ReportsEachProblemOnTheScreenInForceAndDrawsNothing) {
  const std::vector<MessageCase> cases = {
      {"no file", nullptr, "File Not Found", "missing"},
      {"an empty file", [] { return Bytes{}; }, "File Not Found", "missing"},
      {"sixteen zero bytes before a picture",
       [] { return WithBytes(Bytes(16, 0), FlatPicture(5)); }, "File Not Found", "missing"},
      {"a short file of zeros", [] { return Bytes(5, 0); }, "File Not Found", "missing"},
      {"only the sixteenth byte set",
       [] {
         // This sets the edge of the zero test: sixteen zero bytes count as a missing file even
         // with a picture behind them, but a nonzero byte at index 15 is enough to move on to the
         // signature check.
         Bytes b(16, 0);
         b[15] = 1;
         return b;
       },
       "Not a GIF file.", "not-gif"},
      {"only the first byte set", [] { return Bytes{'G'}; }, "Not a GIF file.", "not-gif"},
      {"a lower-case signature", [] { return Bytes{'g', 'i', 'f', '8', '9', 'a', 0, 0}; },
       "Not a GIF file.", "not-gif"},
      {"another signature", [] { return Bytes{'G', 'I', 'X', '8', '9', 'a', 0, 0}; },
       "Not a GIF file.", "not-gif"},
      {"an unknown block before any image",
       [] {
         // 0x2A is neither an image (0x2C), an extension (0x21), a trailer (0x3B) nor the zero
         // byte that is skipped between blocks. The trailer behind it must not be reached.
         return WithBytes(Header(DistinctColours(4)), {0x2A, 0x3B});
       },
       "Unknown GIF extension type.", "bad-block"},
      {"the file ends where a block is expected", [] { return Header(DistinctColours(4)); }, "",
       "shown"},
      {"the header alone", [] { return Bytes{'G', 'I', 'F', '8', '7', 'a'}; }, "", "shown"},
      {"zero bytes between blocks, an extension and the trailer",
       [] {
         // Two zero bytes are skipped, then come an extension with one sub-block of 4 bytes and an
         // extension with none. The 0x2A after the trailer would be an unknown block, so "shown"
         // also proves that reading stops at 0x3B.
         return WithBytes(Header(),
                          {0x00, 0x00, 0x21, 0xF9, 4, 1, 2, 3, 4, 0, 0x21, 0xFE, 0, 0x3B, 0x2A});
       },
       "", "shown"},
      {"an extension cut off by the end of the file",
       [] {
         // The sub-block announces 11 bytes but only 3 follow, so skipping it runs into the end of
         // the file.
         return WithBytes(Header(), {0x21, 0xFF, 11, 'N', 'E', 'T'});
       },
       "", "shown"},
  };
  for (const MessageCase& c : cases) {
    EmptyDirectory();
    NewConsole();
    // An empty std::function tests false, which leaves the directory without the file for the "no
    // file" case.
    if (c.file) Put("lose1.gif", c.file());
    const auto before = DirectoryListing();
    console_->SetScreenMode(ScreenMode::ArenaMode);
    // The box gives the lower part of the screen a colour that clearing or switching the screen
    // would lose. Two opposite corners, (0, 479) and (639, 300), are checked afterwards.
    console_->FillBox(0, 300, 639, 479, 9);
    // A position other than row 1, column 1 shows whether the message is printed at the caller's
    // cursor or at a reset one.
    console_->LocateText(5, 10);
    Show("lose1.gif");

    EXPECT_EQ(LastResult(), c.result) << c.what;
    EXPECT_EQ(console_->Mode(), ScreenMode::ArenaMode) << c.what;
    EXPECT_EQ(console_->CurrentPalette(), ArenaPalette()) << c.what;
    EXPECT_EQ(console_->PixelAt(0, 479), 9) << c.what;
    EXPECT_EQ(console_->PixelAt(639, 300), 9) << c.what;
    EXPECT_EQ(DirectoryListing(), before) << c.what;
    const auto texts = Events("text");
    if (*c.message == '\0') {
      EXPECT_TRUE(texts.empty()) << c.what;
      // With no message the cursor must not move either, so the row set before the call still
      // stands.
      EXPECT_EQ(console_->CursorRow(), 5) << c.what;
    } else {
      // An assertion that ends the test, because the lines below read texts[0] and must not do so
      // on an empty list.
      ASSERT_EQ(texts.size(), 1U) << c.what;
      EXPECT_EQ(FieldOf(texts[0], "text"), c.message) << c.what;
      EXPECT_EQ(FieldOf(texts[0], "row"), "5") << c.what;
      EXPECT_EQ(FieldOf(texts[0], "col"), "10") << c.what;
      EXPECT_EQ(console_->CursorRow(), 6) << c.what;  // the message ends with a line end
      EXPECT_EQ(console_->CursorColumn(), 1) << c.what;
    }
  }
}

// Once an image has been drawn, the picture screen stays in force and the message goes there,
// unlike the cases above where the unknown block comes first and the arena screen is kept.
TEST_F(PictureTest, AnUnknownBlockAfterAnImageIsReportedOverThePicture) {
  Bytes file = FlatPicture(5);
  // The trailer must be the last byte, or the next line would damage something else and the test
  // would fail for the wrong reason.
  ASSERT_EQ(file.back(), 0x3B);
  file.back() = 0x2A;
  Put("win1.gif", file);
  console_->SetScreenMode(ScreenMode::ArenaMode);
  Show("win1.gif");
  EXPECT_EQ(LastResult(), "bad-block");
  EXPECT_EQ(console_->Mode(), ScreenMode::PictureMode);
  EXPECT_EQ(PrintedTexts(), std::vector<std::string>{"Unknown GIF extension type."});
  // The picture's text cursor stood at row 1, column 1 after the switch; the message
  // covers the top left cells, the image under them is gone, the rest stays.
  EXPECT_EQ(FieldOf(Events("text").at(0), "row"), "1");
  EXPECT_EQ(FieldOf(Events("text").at(0), "col"), "1");
  EXPECT_EQ(console_->CursorRow(), 2);
}

// --- Broken and cut-off image data ----------------------------------------------------

struct DataCase {
  const char* what;
  int minimum_code_size;
  // Each entry is a code and the number of bits it is written with. The width is given by hand, so
  // it must follow the decoder's growth or the codes after it are read from the wrong bits.
  std::vector<Code> codes;
  std::function<void(Bytes&)> edit;  // changes to the image's bytes, or null
  std::vector<std::uint8_t> row0;    // pixels 0-7 of row 0 afterwards
  const char* result;
  bool second_image_drawn;  // the image after this one, at (0, 10)
  const char* message;      // "": none
};

// Tracing the second case: 1 draws 1. Code 6 is the next free one, so it repeats the last string
// and its first pixel, 1 1. Code 2 draws 2 and makes entry 7 out of 1 1 2, which brings the next
// free code to 8 and the width to 4 bits. Code 7 then draws 1 1 2, and 5 ends the image, giving 1
// 1 1 2 1 1 2.
TEST_F(PictureTest, BrokenOrCutOffDataEndsAsDrawn) {
  // Minimum code size 2: clear 4, end 5, first free code 6, codes 3 bits wide at first.
  const std::vector<DataCase> cases = {
      {"a code above the next free code stops the call",
       2,
       {{4, 3}, {1, 3}, {7, 3}},
       nullptr,
       {1, 0, 0, 0, 0, 0, 0, 0},
       "broken",
       false,
       ""},
      {"the next free code repeats the previous string and its first pixel",
       2,
       {{4, 3}, {1, 3}, {6, 3}, {2, 3}, {7, 4}, {5, 4}},
       nullptr,
       {1, 1, 1, 2, 1, 1, 2, 0},
       "shown",
       true,
       ""},
      {"the first code after a clear may be the end code",
       2,
       {{4, 3}, {4, 3}, {5, 3}},
       nullptr,
       {0, 0, 0, 0, 0, 0, 0, 0},
       "shown",
       true,
       ""},
      {"data without a clear code",
       2,
       {{1, 3}, {2, 3}, {5, 4}},
       nullptr,
       {1, 2, 0, 0, 0, 0, 0, 0},
       "shown",
       true,
       ""},
      {"minimum code size 11 gives 12-bit codes",
       11,
       {{2048, 12}, {3, 12}, {2049, 12}},
       nullptr,
       {3, 0, 0, 0, 0, 0, 0, 0},
       "shown",
       true,
       ""},
      {"minimum code size 12 is broken data",
       12,
       {{4096, 13}, {1, 13}, {4097, 13}},
       nullptr,
       {0, 0, 0, 0, 0, 0, 0, 0},
       "broken",
       false,
       ""},
      {"a zero-length sub-block before the end code ends the image",
       2,
       {{4, 3}, {1, 3}, {2, 3}},
       nullptr,
       {1, 2, 0, 0, 0, 0, 0, 0},
       "shown",
       true,
       ""},
      {"the file ends inside the image data",
       2,
       {{4, 3}, {1, 3}, {2, 3}},
       [](Bytes& b) { b.pop_back(); },
       {1, 2, 0, 0, 0, 0, 0, 0},
       "shown",
       false,
       ""},
      {"a sub-block longer than the rest of the file",
       2,
       {{4, 3}, {1, 3}, {2, 3}},
       [](Bytes& b) {
         // Removes the zero length byte that closes the image data. Three codes of 3 bits fill 9
         // bits, so two data bytes now end the file and the byte before them, third from the end,
         // is the sub-block's length.
         b.pop_back();
         // The length now promises 200 bytes where 2 remain. The codes in those 2 must still be
         // drawn.
         b[b.size() - 3] = 200;
       },
       {1, 2, 0, 0, 0, 0, 0, 0},
       "shown",
       false,
       ""},
      {"data left after the end code is read as blocks",
       2,
       {{4, 3}, {3, 3}, {5, 3}},
       [](Bytes& b) {
         // The extra bytes go between the end code's sub-block and the closing zero. Block reading
         // resumes right after the end code's data, meets 1, which starts no known block, and
         // reports it. In an unedited file it meets the zero there, which is skipped.
         b.insert(b.end() - 1, {1, 0x77});
       },
       {3, 0, 0, 0, 0, 0, 0, 0},
       "bad-block",
       false,
       "Unknown GIF extension type."},
      // The clear code resets the next free code but not the entries, and a first code
      // after it that names an old entry lets entries 6 and 7 point at each other.
      {"a loop in the string table is broken data",
       2,
       {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 4}, {7, 3}, {6, 3}, {7, 3}, {6, 4}},
       nullptr,
       {1, 2, 3, 7, 2, 3, 7, 2},
       "broken",
       false,
       ""},
  };
  for (const DataCase& c : cases) {
    EmptyDirectory();
    NewConsole();
    // Eight colours cover pixel value 7, which the loop case draws: the first code after a clear
    // is painted as its own number, even though entry 7 still holds an old string.
    Bytes file = Header(DistinctColours(8));
    // Below the message's text row.
    AppendImage(file, 0, 100, 8, 2, 0, {}, c.minimum_code_size, c.codes);
    // An edit counts bytes from the end of the file, so the image must be the last thing in it.
    // Edited files therefore get no second image and no trailer, and their second_image_drawn is
    // false.
    if (c.edit) {
      c.edit(file);
    } else {
      // One pixel of value 3 at (0, 110). It shows whether the viewer went on to the next block
      // after the first image or stopped the call.
      AppendImage(file, 0, 110, 1, 1, 0, {}, 2, {{4, 3}, {3, 3}, {5, 3}});
      file.push_back(0x3B);
    }
    Put("end1.gif", file);
    Show("end1.gif");
    EXPECT_EQ(LastResult(), c.result) << c.what;
    EXPECT_EQ(console_->Mode(), ScreenMode::PictureMode) << c.what;
    std::vector<std::uint8_t> row0;
    for (int x = 0; x < 8; ++x) row0.push_back(console_->PixelAt(x, 100));
    EXPECT_EQ(row0, c.row0) << c.what;
    EXPECT_EQ(console_->PixelAt(0, 110), c.second_image_drawn ? 3 : 0) << c.what;
    const auto texts = PrintedTexts();
    if (*c.message == '\0') {
      EXPECT_TRUE(texts.empty()) << c.what;
    } else {
      EXPECT_EQ(texts, std::vector<std::string>{c.message}) << c.what;
    }
  }
}

// Literal codes, each adding one entry, until the table holds 4096 codes; then codes
// still come 12 bits wide with no clear code, naming the first and the last entry.
TEST_F(PictureTest, AFullTableGoesOnWithTwelveBitCodesAndNoNewEntries) {
  // Minimum code size 2: entries 6 to 4095 are made by the 2nd to the 4091st literal.
  std::vector<Code> codes = {{4, 3}};
  std::vector<std::uint8_t> expected;
  // From here the loop keeps its own copy of the decoder's state, the next free code and the code
  // width, so that each literal is written with the width at which it will be read.
  int next_free = 6;
  int width = 3;
  for (int i = 0; i < 4091; ++i) {
    // Values stay within 0 to 3, below the clear code 4 and the end code 5. The uneven pattern
    // starts 0, 2, 0, 3, so entries differ and a wrong one is likely to show.
    const auto pixel = static_cast<std::uint8_t>((i * 7 / 3) % 4);
    codes.push_back({pixel, width});
    expected.push_back(pixel);
    // The first literal after the clear has no string before it and makes no entry. The width
    // grows after the code that fills it: the third literal brings next_free to 8, so the fourth
    // is the first with 4 bits. At 4096 both stop.
    if (i > 0 && next_free < 4096) {
      ++next_free;
      if (next_free == (1 << width) && width < 12) ++width;
    }
  }
  // Confirms that the setup really filled the table: 4090 literals after the first take the next
  // free code from 6 to 4096.
  ASSERT_EQ(next_free, 4096);
  ASSERT_EQ(width, 12);
  // Entry 6 is literals 0 and 1; entry 4095 is literals 4089 and 4090.
  for (const int code : {4095, 6, 4095, 2}) {
    // 4095 comes twice with another code between, so a decoder that kept adding entries and
    // replaced the last one would give a different string the second time.
    codes.push_back({code, 12});
    if (code == 4095) {
      // The braces hold copies of both pixels, so the insertion may move the vector's storage
      // without disturbing the values being added.
      expected.insert(expected.end(), {expected[4089], expected[4090]});
    } else if (code == 6) {
      expected.insert(expected.end(), {expected[0], expected[1]});
    } else {
      expected.push_back(static_cast<std::uint8_t>(code));
    }
  }
  // Literals up to 13 full rows, so that giflib finds the whole image.
  while (expected.size() < 320 * 13) {
    // The 4091 literals and the 7 pixels of the four codes above make 4098, so 62 more bring the
    // total to 4160, which is 320 times 13.
    const auto pixel = static_cast<std::uint8_t>(expected.size() % 3);
    codes.push_back({pixel, 12});
    expected.push_back(pixel);
  }
  codes.push_back({5, 12});
  Bytes file = Header(DistinctColours(4));
  AppendImage(file, 0, 0, 320, 13, 0, {}, 2, codes);
  file.push_back(0x3B);
  Put("end2.gif", file);
  Show("end2.gif");
  EXPECT_EQ(LastResult(), "shown");
  const auto screen = Screen();
  ASSERT_EQ(std::vector<std::uint8_t>(screen.begin(), screen.begin() + expected.size()), expected);
  // Offset 4160 is the first pixel of row 13, just below the image. It must still be 0, so nothing
  // was drawn past the last expected pixel.
  EXPECT_EQ(screen[expected.size()], 0);

  // giflib reads the same file the same way.
  int error = 0;
  // A second, independent decoder guards against an error in the code stream built above, which
  // the viewer and this test's own arithmetic might otherwise share.
  GifFileType* gif = DGifOpenFileName((dir_ / "end2.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  const GifByteType* raster = gif->SavedImages[0].RasterBits;
  // The raster belongs to `gif` and is freed when the file is closed, so it is copied and compared
  // before that.
  EXPECT_EQ(std::vector<std::uint8_t>(raster, raster + expected.size()), expected);
  DGifCloseFile(gif, &error);
}

// --- Palette -------------------------------------------------------------------------

TEST_F(PictureTest, WritesTheColourTableAsSixBitComponents) {
  // The smallest table, a middle one and the largest. A fresh console each time keeps entries
  // written by a larger table out of the next check.
  for (const int count : {2, 16, 256}) {
    NewConsole();
    std::vector<Colour> table = DistinctColours(count);
    // These two entries tell cutting off from rounding: 3 must become 0 and 7 must become 1, where
    // rounding to the nearest would give 1 and 2.
    table[0] = {255, 3, 4};
    table[1] = {252, 128, 7};
    Put("info.gif", EncodeGif({320, 200, table, {Solid(0, 0, 2, 2, 1)}}));
    console_->SetScreenMode(ScreenMode::ArenaMode);
    Show("info.gif");
    ASSERT_EQ(LastResult(), "shown") << count;
    const Palette& palette = console_->CurrentPalette();
    EXPECT_EQ(palette[0], (Rgb6{63, 0, 1})) << count;
    EXPECT_EQ(palette[1], (Rgb6{63, 32, 1})) << count;
    for (int i = 0; i < 256; ++i) {
      // Show switches from the arena screen to the picture screen here, so entries past the table
      // are expected to hold the picture screen's palette, not the arena's.
      const Rgb6 expected = i < count ? SixBit(table[static_cast<std::size_t>(i)])
                                      : PicturePalette()[static_cast<std::size_t>(i)];
      EXPECT_EQ(palette[static_cast<std::size_t>(i)], expected) << count << " colours, entry " << i;
    }
  }
}

// The picture screen is already in force, so Show must not load its default palette again. Entries
// 16 and 255, the first and last beyond a table of 16, are given odd values beforehand and must
// survive.
TEST_F(PictureTest, EntriesBeyondTheTableKeepWhatTheyHeld) {
  console_->SetScreenMode(ScreenMode::PictureMode);
  console_->SetDacColor(16, 1, 2, 3);
  console_->SetDacColor(255, 4, 5, 6);
  Put("win2.gif", EncodeGif({320, 200, DistinctColours(16), {Solid(0, 0, 2, 2, 1)}}));
  Show("win2.gif");
  EXPECT_EQ(console_->CurrentPalette()[15], SixBit(DistinctColours(16)[15]));
  EXPECT_EQ(console_->CurrentPalette()[16], (Rgb6{1, 2, 3}));
  EXPECT_EQ(console_->CurrentPalette()[255], (Rgb6{4, 5, 6}));
}

struct TableCase {
  const char* what;
  Picture picture;
  // Entries past the end of this list are not compared, apart from entry 4, which the loop checks
  // in each case.
  std::vector<Rgb6> expected;  // entries 0 and up afterwards
};

TEST_F(PictureTest, ALocalTableStaysInForceForLaterImages) {
  const std::vector<Colour> global = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {100, 100, 100}};
  // In the second case `first` writes entries 0 to 3 and `second` then replaces 0 and 1. The third
  // image has no table, so the last one read still applies, and entries 2 and 3 remain from
  // `first`. The two global colours must not come back.
  const std::vector<Colour> first = {{40, 80, 120}, {160, 200, 240}, {12, 16, 20}, {24, 28, 32}};
  const std::vector<Colour> second = {{4, 8, 12}, {252, 248, 244}};
  const std::vector<TableCase> cases = {
      // The global table is read first, then each local one; only the table read last
      // is written, so an unused global table never reaches the palette.
      {"a later image without a table keeps the first image's local table",
       {320, 200, global, {Solid(0, 0, 2, 2, 1, {first[0], first[1]}), Solid(4, 0, 2, 2, 3)}},
       {SixBit(first[0]), SixBit(first[1]), PicturePalette()[2], PicturePalette()[3]}},
      {"each image writes its table over the last",
       {320,
        200,
        {global[0], global[1]},
        {Solid(0, 0, 2, 2, 1, first), Solid(4, 0, 2, 2, 1, second), Solid(8, 0, 2, 2, 1)}},
       {SixBit(second[0]), SixBit(second[1]), SixBit(first[2]), SixBit(first[3])}},
  };
  for (const TableCase& c : cases) {
    NewConsole();
    Put("win1.gif", EncodeGif(c.picture));
    Show("win1.gif");
    ASSERT_EQ(LastResult(), "shown") << c.what;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(console_->CurrentPalette()[i], c.expected[i]) << c.what << ", entry " << i;
    }
    // The largest table in these cases has four colours, so entry 4 shows that writing stops at
    // the table's end.
    EXPECT_EQ(console_->CurrentPalette()[4], PicturePalette()[4]) << c.what;
    EXPECT_EQ(Screen(), Composite(c.picture.images)) << c.what;
  }
}

// Neither the header nor the image has a colour table. The pixels must still be drawn, and the
// palette must equal the picture screen's own.
TEST_F(PictureTest, WithoutAnyColourTableThePaletteStaysAsItWas) {
  Bytes file = Header();
  AppendImage(file, 0, 0, 16, 4, 0, {}, 8, LiteralCodes(8, Pattern(0, 0, 16, 4).pixels));
  file.push_back(0x3B);
  Put("title.gif", file);
  Show("title.gif");
  EXPECT_EQ(LastResult(), "shown");
  EXPECT_EQ(console_->CurrentPalette(), PicturePalette());
  EXPECT_EQ(Screen(), Composite({Pattern(0, 0, 16, 4)}));
}

// --- Placement: clipping and interlacing --------------------------------------------

struct PlaceCase {
  const char* what;
  std::vector<Image> images;
  bool through_giflib;  // else byte by byte (giflib writes no negative positions)
};

// For the image at left 300 with width 40, columns 300 to 319 show the first 20 pixels of each
// row. The other 20 must still be consumed, or the next row would begin with them. Comparing the
// whole screen also catches pixels that wrap to another row.
TEST_F(PictureTest, ImagesAreClippedToTheScreen) {
  const std::vector<PlaceCase> cases = {
      {"left 300, width 40: the right part is dropped, rows restart at 300",
       {Pattern(300, 10, 40, 5)},
       true},
      {"rows below row 199 are dropped", {Pattern(5, 190, 30, 20)}, true},
      {"both edges at once", {Pattern(315, 197, 10, 10)}, true},
      {"640 x 480 shows its top left corner", {Pattern(0, 0, 640, 480)}, true},
      {"a 320 x 200 image fills the screen", {Pattern(0, 0, 320, 200)}, true},
      {"negative left and top", {Pattern(-10, -3, 20, 6)}, false},
      {"an image wholly off the screen", {Pattern(400, 0, 4, 4), Pattern(0, 300, 4, 4)}, false},
  };
  for (const PlaceCase& c : cases) {
    NewConsole();
    int screen_width = 320;
    int screen_height = 200;
    for (const Image& image : c.images) {
      // The logical screen in the file is widened to hold each image, for example to 340 for left
      // 300 and width 40. The visible screen stays 320 x 200, so the clipping is still the
      // viewer's work.
      screen_width = std::max(screen_width, image.left + image.width);
      screen_height = std::max(screen_height, image.top + image.height);
    }
    Put("win1.gif", c.through_giflib
                        ? EncodeGif({screen_width, screen_height, DistinctColours(256), c.images})
                        : LiteralPicture(c.images));
    Show("win1.gif");
    EXPECT_EQ(LastResult(), "shown") << c.what;
    EXPECT_EQ(Screen(), Composite(c.images)) << c.what;
  }
}

struct InterlaceCase {
  const char* what;
  int top;
  int height;
  int file_rows;  // rows of pixels in the file: more than the height for extra data
  // Element i is the screen row where row i of the file must appear, counted from the top of the
  // screen and not of the image.
  std::vector<int> screen_rows;
};

// Standard GIF interlacing: rows 0, 8, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
std::vector<int> StandardOrder(int top, int height) {
  // For top 7 and height 13 the passes give 7 15, then 11 19, then 9 13 17, then 8 10 12 14 16 18.
  // A pass that starts at or below the image's height adds no rows.
  std::vector<int> rows;
  for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
    for (int y = start; y < height; y += step) rows.push_back(top + y);
  }
  return rows;
}

// A 3-row image is expected on rows 0, 4 and 2, whereas StandardOrder(0, 3) gives 0, 2, 1: the
// second pass draws one row at 4 even though the image ends above it. That is why the short cases
// list their rows by hand.
TEST_F(PictureTest, InterlacedRowsGoWhereTheirPassPutsThem) {
  const std::vector<InterlaceCase> cases = {
      {"a full screen image", 0, 200, 200, StandardOrder(0, 200)},
      {"3 rows high: the second pass starts below the image", 0, 3, 3, {0, 4, 2}},
      {"2 rows high", 0, 2, 2, {0, 4}},
      {"1 row high", 0, 1, 1, {0}},
      {"at top 50 the second pass starts on row 54",
       50,
       10,
       10,
       {50, 58, 54, 52, 56, 51, 53, 55, 57, 59}},
      {"an odd height at top 7", 7, 13, 13, StandardOrder(7, 13)},
      {"rows after the fourth pass go on with step 2", 0, 3, 5, {0, 4, 2, 1, 3}},
  };
  for (const InterlaceCase& c : cases) {
    NewConsole();
    // Each row of the file in its own colour, 4 pixels wide.
    Image image{0, c.top, 4, c.file_rows, true, {}, {}};
    for (int row = 0; row < c.file_rows; ++row) {
      // Row numbers are stored plus 1 so that 0 keeps meaning "nothing drawn". The highest value
      // is 200, which fits both a byte and the 256-colour table.
      image.pixels.insert(image.pixels.end(), 4, static_cast<std::uint8_t>(row + 1));
    }
    Bytes file;
    if (c.file_rows == c.height) {
      image.height = c.height;
      file = EncodeGif({320, 200, DistinctColours(256), {image}});
    } else {
      file = Header(DistinctColours(256));
      // The descriptor states c.height while the codes carry file_rows rows, for example 20 pixels
      // for an image 4 wide and 3 high. The file is built by hand because its data and its stated
      // size disagree on purpose.
      AppendImage(file, 0, c.top, 4, c.height, 0x40, {}, 8, LiteralCodes(8, image.pixels));
      file.push_back(0x3B);
    }
    Put("title.gif", file);
    Show("title.gif");
    EXPECT_EQ(LastResult(), "shown") << c.what;
    std::vector<int> filled(kH, 0);
    for (int y = 0; y < kH; ++y) filled[static_cast<std::size_t>(y)] = console_->PixelAt(0, y);
    std::vector<int> expected(kH, 0);
    for (std::size_t row = 0; row < c.screen_rows.size(); ++row) {
      // Turns the list around, from file row to screen row into screen row to colour. For rows 0,
      // 4, 2 this sets entry 0 to 1, entry 4 to 2 and entry 2 to 3, and the rest must stay 0.
      expected[static_cast<std::size_t>(c.screen_rows[row])] = static_cast<int>(row + 1);
    }
    EXPECT_EQ(filled, expected) << c.what;
  }
}

// --- The pause between images at (0, 0) ------------------------------------------------

// Records the screen at the viewer's first counted wait.
class WatchingHost final : public Host {
 public:
  // Calls are passed on to `inner_`, which keeps the simulated time, so the viewer behaves as with
  // the plain test host. InheritedKeys is the exception: it returns an empty list without asking
  // `inner_`.
  std::int64_t Now() override { return inner_.Now(); }
  std::uint32_t ClockTicks() override { return inner_.ClockTicks(); }
  void Present(const FrameView& frame) override { inner_.Present(frame); }
  void FrameDrawn(const FrameView& frame) override { inner_.FrameDrawn(frame); }
  WaitOutcome Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) override {
    // `seen_` is empty only until the first recording, so later waits leave it alone. The null
    // check covers waits that come before the test has set `console_`.
    if (kind == WaitKind::Count && console_ != nullptr && seen_.empty()) {
      for (int x = 0; x < 4; ++x) seen_.push_back(console_->PixelAt(x, 0));
    }
    // The pixels are read before the wait is passed on, so they show the screen as it stood when
    // the pause began.
    return inner_.Wait(until_us, kind, sink);
  }
  void Sound(int hz, std::int64_t start_us, std::int64_t duration_us) override {
    inner_.Sound(hz, start_us, duration_us);
  }
  std::string Exec(std::string_view program, const Handover& handover) override {
    return inner_.Exec(program, handover);
  }
  std::unique_ptr<HostFile> OpenFile(std::string_view name) override {
    return inner_.OpenFile(name);
  }
  void Ending(const FrameView& frame) override { inner_.Ending(frame); }
  int StopRequested() override { return inner_.StopRequested(); }
  std::vector<KeyPress> InheritedKeys() override { return {}; }

  // Set by the test after construction, since the Console needs the host first. It is not owned
  // and must outlive the calls that wait.
  Console* console_ = nullptr;
  std::vector<std::uint8_t> seen_;

 private:
  testing::TestHost inner_;
};

struct PauseCase {
  const char* what;
  std::vector<std::pair<int, int>> positions;  // each image's left, top
  bool clear_first = true;                     // the data starts with a clear code
  std::uint32_t ticks;                         // clock ticks the call lets pass
};

// The first image at (0, 0) whose data starts with a clear code only arms the pause, and each
// later one there lets one tick pass. So three such images take two ticks, and with the first
// image at (5, 5) the second one arms and only the third waits.
TEST_F(PictureTest, ImagesAtTheTopLeftAfterTheFirstWaitForTheClock) {
  const std::vector<PauseCase> cases = {
      {"one image", {{0, 0}}, true, 0},
      {"two images at (0, 0)", {{0, 0}, {0, 0}}, true, 1},
      {"three images at (0, 0)", {{0, 0}, {0, 0}, {0, 0}}, true, 2},
      {"the first image elsewhere does not arm the pause", {{5, 5}, {0, 0}, {0, 0}}, true, 1},
      {"images elsewhere never pause", {{10, 0}, {0, 10}, {10, 0}}, true, 0},
      {"data without a leading clear code neither arms nor pauses", {{0, 0}, {0, 0}}, false, 0},
  };
  for (const PauseCase& c : cases) {
    NewConsole();
    Bytes file = Header(DistinctColours(4));
    for (const auto& [left, top] : c.positions) {
      std::vector<Code> codes;
      // Without a clear code first, the code 1 makes an entry too and the end code is wider.
      if (c.clear_first) {
        codes = {{4, 3}, {1, 3}, {2, 3}, {5, 3}};
      } else {
        // Codes 1 and 2 make entries 6 and 7, so the next free code is 8 and the end code takes 4
        // bits. After a leading clear, code 1 makes none, the next free code is 7, and 3 bits
        // still do.
        codes = {{1, 3}, {2, 3}, {5, 4}};
      }
      AppendImage(file, left, top, 2, 1, 0, {}, 2, codes);
    }
    file.push_back(0x3B);
    Put("end1.gif", file);
    // Both readings are taken directly before Show, so only time that passes inside the call is
    // counted.
    const std::uint32_t ticks_before = host_->ClockTicks();
    const std::int64_t start_us = host_->Now();
    Show("end1.gif");
    EXPECT_EQ(LastResult(), "shown") << c.what;
    EXPECT_EQ(host_->ClockTicks() - ticks_before, c.ticks) << c.what;
    // Never more than a tick and one slice of reading the clock per pause.
    EXPECT_LE(host_->Now() - start_us, c.ticks * (kTickUs + 1000)) << c.what;
  }
}

// The pause falls inside the second image, after its first pixel: the recorded row is 2 1 1 1, one
// new pixel over the old image. Once the call returns, the pixel at column 3 must be 2 as well, so
// drawing went on after the wait.
TEST_F(PictureTest, ThePauseBeginsWithTheNewImagesFirstPixelDrawn) {
  WatchingHost host;
  Console console(host, nullptr);
  host.console_ = &console;
  Put("end1.gif",
      EncodeGif({320, 200, DistinctColours(4), {Solid(0, 0, 4, 1, 1), Solid(0, 0, 4, 1, 2)}}));
  ShowPicture(console, "end1.gif", 0.0F);
  EXPECT_EQ(host.seen_, (std::vector<std::uint8_t>{2, 1, 1, 1}));
  EXPECT_EQ(console.PixelAt(3, 0), 2);
}

struct DelayCase {
  const char* what;
  // Seconds since midnight at which the console's clock starts; 43200 is noon and 86400 would be
  // the next midnight.
  double clock_at_start;
  float delay;
  std::int64_t at_least_us;
  std::int64_t at_most_us;
  bool past_midnight = false;
};

// A delay of 0.3 s from 86399.7 ends exactly at midnight, where the clock starts again from 0, so
// waiting for the clock to pass start plus delay might never end. The upper limits allow one tick
// and a slice of 1000 microseconds beyond the delay, because the clock moves in ticks. The
// negative delay must take no time at all.
TEST_F(PictureTest, ThePauseLastsThePictureDelayAcrossMidnightToo) {
  const std::vector<DelayCase> cases = {
      {"a delay of half a second", 43200.0, 0.5F, 500'000, 500'000 + kTickUs + 1000},
      {"the last tick of the day", 86399.84, 0.0F, 0, kTickUs + 1000, true},
      {"a delay that runs past midnight", 86399.7, 0.3F, 300'000, 300'000 + kTickUs + 1000, true},
      {"a delay that is not a number counts as none", 43200.0,
       std::numeric_limits<float>::quiet_NaN(), 0, kTickUs + 1000},
      {"a negative delay ends at the first reading", 43200.0, -5.0F, 0, 0},
  };
  for (const DelayCase& c : cases) {
    NewConsole(c.clock_at_start);
    Put("end2.gif",
        EncodeGif({320, 200, DistinctColours(4), {Solid(0, 0, 4, 1, 1), Solid(0, 0, 4, 1, 2)}}));
    const std::int64_t start_us = host_->Now();
    Show("end2.gif", c.delay);
    EXPECT_EQ(LastResult(), "shown") << c.what;
    EXPECT_GE(host_->Now() - start_us, c.at_least_us) << c.what;
    EXPECT_LE(host_->Now() - start_us, c.at_most_us) << c.what;
    // The clock reads below 1 second only if it has just passed midnight, so this proves that the
    // midnight cases really crossed it and the noon cases did not.
    EXPECT_EQ(console_->ClockSeconds() < 1.0F, c.past_midnight) << c.what;
  }
}

TEST_F(PictureTest, PixelsStoredWithoutAnyOtherChangeAreStillShown) {
  // No colour table and the picture screen already in force: only the pixels change, and
  // the host must still be given the new frame before the next wait.
  console_->SetScreenMode(ScreenMode::PictureMode);
  // This wait gets the pending frame of the mode switch out of the way. Without it, a frame
  // presented later could come from the switch and not from the new pixel.
  console_->DelayCount(1);
  const int presents_before = host_->Presents();
  Bytes file = Header();
  AppendImage(file, 0, 0, 1, 1, 0, {}, 2, {{4, 3}, {3, 3}, {5, 3}});
  file.push_back(0x3B);
  Put("plain.gif", file);
  Show("plain.gif");
  // The wait after Show is where the changed frame is due at the latest, so the count is compared
  // only after it.
  console_->DelayCount(1);
  EXPECT_EQ(console_->PixelAt(0, 0), 3);
  EXPECT_GT(host_->Presents(), presents_before);
}

}  // namespace
}  // namespace vandrelmoor::picture_test
