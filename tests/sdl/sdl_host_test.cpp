// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL host in a real window on a private Xvfb: what the window shows, the keys it
// delivers, closing, and handing over to the next program.
#include "hosts/sdl/sdl_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "hosts/sdl/sdl_readback.h"
#include "tests/sdl/pulse_server.h"
#include "tests/sdl/x_server_pixels.h"
#include "tests/sdl/xvfb.h"

namespace vandrelmoor {
namespace {

std::uint32_t Argb(const Rgb6& c) {
  auto expand = [](std::uint8_t v) { return static_cast<std::uint32_t>((v << 2) | (v >> 4)); };
  return 0xFF000000U | (expand(c.r) << 16) | (expand(c.g) << 8) | expand(c.b);
}

struct Shown {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

class KeyLog final : public KeySink {
 public:
  void OnKeyPress(const KeyPress& key) override { keys.push_back(key); }
  std::vector<KeyPress> keys;
};

class SdlHostTest : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const char* name : {"VANDRELMOOR_HANDOVER", "VANDRELMOOR_SCALE", "VANDRELMOOR_FULLSCREEN",
                             "VANDRELMOOR_WAV", "VANDRELMOOR_RENDERER"}) {
      unsetenv(name);
    }
    xvfb_ = std::make_unique<testing::Xvfb>();
  }
  static void TearDownTestSuite() { xvfb_.reset(); }

  void SetUp() override {
    if (!xvfb_->Ready()) GTEST_SKIP() << xvfb_->Reason();
    SdlSettings settings;
    settings.accelerated = std::string(GetParam()) == "accelerated";
    settings.window_surface = std::string(GetParam()) == "surface";
    std::string error;
    host_ = CreateSdlHost({"TEST", "Vandrelmoor", {}}, settings, std::nullopt, error);
    ASSERT_NE(host_, nullptr) << error;
    readback_ = dynamic_cast<SdlReadback*>(host_.get());
    ASSERT_NE(readback_, nullptr);
  }

  Shown Read() const {
    Shown shown;
    shown.pixels = readback_->ReadWindow(shown.width, shown.height);
    return shown;
  }

  // What the X server holds of the window, 0xFFRRGGBB: the host sends it only the parts
  // that changed, so this is the picture on the screen, where Read() is the host's own.
  Shown ReadServer() const {
    Shown shown;
    shown.pixels = testing::XServerPixels(readback_->Window(), shown.width, shown.height);
    return shown;
  }

  // The host's picture, and the same on the X server.
  Shown ReadBoth() const {
    Shown shown = Read();
    const Shown server = ReadServer();
    EXPECT_EQ(server.width, shown.width);
    EXPECT_EQ(server.height, shown.height);
    EXPECT_TRUE(server.pixels == shown.pixels) << "the X server shows another picture";
    return shown;
  }

  // Lets the window take a new size: the X server answers asynchronously.
  void Resize(int width, int height) {
    SDL_SetWindowSize(readback_->Window(), width, height);
    KeyLog ignored;
    for (int i = 0; i < 200; ++i) {
      int w = 0;
      int h = 0;
      SDL_GetWindowSize(readback_->Window(), &w, &h);
      if (w == width && h == height) return;
      host_->Wait(host_->Now() + 10'000, WaitKind::Count, ignored);
    }
    FAIL() << "the window kept its size";
  }

  static void PushKey(SDL_Keycode sym, std::uint16_t mod = KMOD_NONE, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
  }

  static inline std::unique_ptr<testing::Xvfb> xvfb_;
  std::unique_ptr<Host> host_;
  SdlReadback* readback_ = nullptr;
};

TEST_P(SdlHostTest, BlackBeforeAnyMode) {
  const Shown shown = Read();
  ASSERT_EQ(shown.width, 1280);
  ASSERT_EQ(shown.height, 960);
  for (std::uint32_t pixel : shown.pixels) ASSERT_EQ(pixel, 0xFF000000U);
}

TEST_P(SdlHostTest, ArenaFrameAtTwiceItsSize) {
  Console console(*host_, nullptr);
  console.SetScreenMode(ScreenMode::ArenaMode);
  // Every one of the 16 colours, single pixels at the edges, and text.
  for (int colour = 0; colour < 16; ++colour) {
    console.FillBox(colour * 40 + 1, 100, colour * 40 + 40, 300, colour);
  }
  console.PlotPixel(0, 0, 12);
  console.PlotPixel(639, 479, 14);
  console.PlotPixel(321, 17, 9);
  console.LocateText(2, 3);
  console.SetTextColor(11);
  console.PrintText("Vandrelmoor", false);
  console.DelayCount(1);

  auto expect_frame_shown = [&](const char* when) {
    const Shown shown = ReadBoth();
    ASSERT_EQ(shown.width, 1280);
    ASSERT_EQ(shown.height, 960);
    const Palette& palette = console.CurrentPalette();
    for (int y = 0; y < shown.height; ++y) {
      for (int x = 0; x < shown.width; ++x) {
        ASSERT_EQ(shown.At(x, y), Argb(palette[console.PixelAt(x / 2, y / 2)]))
            << when << ": window pixel " << x << "," << y;
      }
    }
  };
  expect_frame_shown("first frame");

  // A few changed rows far apart: only they are drawn again.
  console.PlotPixel(5, 7, 10);
  console.FillBox(100, 250, 300, 252, 13);
  console.LocateText(30, 80);
  console.PrintText("\xDB", false);
  console.DelayCount(1);
  expect_frame_shown("after small changes");
}

TEST_P(SdlHostTest, PictureStretchedToFourThirdsAndLetterboxed) {
  Console console(*host_, nullptr);
  console.SetScreenMode(ScreenMode::PictureMode);
  // Four quadrants in colours with a distinct value in each channel.
  const int colours[4] = {200, 201, 202, 203};
  console.SetDacColor(200, 63, 0, 0);
  console.SetDacColor(201, 0, 42, 0);
  console.SetDacColor(202, 0, 0, 21);
  console.SetDacColor(203, 10, 20, 30);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      console.WritePictureByte(
          y * 320 + x, static_cast<std::uint8_t>(colours[(y >= 100 ? 2 : 0) + (x >= 160 ? 1 : 0)]));
    }
  }
  console.DelayCount(1);
  Resize(1000, 480);

  const Shown shown = Read();
  ASSERT_EQ(shown.width, 1000);
  ASSERT_EQ(shown.height, 480);
  const Palette& palette = console.CurrentPalette();
  // 320 x 200 fills a 640 x 480 screen, centred between black bars 180 wide.
  struct Probe {
    int x;
    int y;
    std::uint32_t expected;
  };
  const Probe probes[] = {
      {0, 240, 0xFF000000U},          {179, 240, 0xFF000000U},
      {820, 240, 0xFF000000U},        {999, 0, 0xFF000000U},
      {181, 1, Argb(palette[200])},   {498, 1, Argb(palette[200])},
      {499, 236, Argb(palette[200])}, {501, 236, Argb(palette[201])},
      {818, 1, Argb(palette[201])},   {181, 244, Argb(palette[202])},
      {499, 478, Argb(palette[202])}, {818, 478, Argb(palette[203])},
  };
  for (const Probe& probe : probes) {
    EXPECT_EQ(shown.At(probe.x, probe.y), probe.expected) << probe.x << "," << probe.y;
  }
  // A band of rows changed alone, through the smoothing step.
  for (int y = 40; y < 48; ++y) {
    for (int x = 0; x < 160; ++x) console.WritePictureByte(y * 320 + x, 203);
  }
  host_->Present(console.Frame());
  const Shown banded = ReadBoth();
  EXPECT_EQ(banded.At(300, 105), Argb(palette[203]));  // picture row 44
  EXPECT_EQ(banded.At(300, 90), Argb(palette[200]));   // picture row 37
  EXPECT_EQ(banded.At(600, 105), Argb(palette[201]));
  // Recolouring an entry recolours what is already drawn.
  console.SetDacColor(203, 63, 63, 0);
  console.DelayCount(1);
  EXPECT_EQ(ReadBoth().At(818, 478), 0xFFFFFF00U);
}

TEST_P(SdlHostTest, KeysAsThePcGivesThem) {
  PushKey(SDLK_a, KMOD_LSHIFT);
  PushKey(SDLK_a, KMOD_CAPS | KMOD_LSHIFT);
  PushKey(SDLK_x, KMOD_NONE, true);  // a held key's repeat
  PushKey(SDLK_KP_7, KMOD_NONE);
  PushKey(SDLK_RETURN, KMOD_LALT);  // the window's fullscreen toggle
  PushKey(SDLK_RETURN, KMOD_LALT);
  PushKey(SDLK_LEFT);
  PushKey(SDLK_F12);
  PushKey(SDLK_LSHIFT, KMOD_LSHIFT);
  PushKey(SDLK_RETURN);
  PushKey(SDLK_CAPSLOCK);       // no character: it wakes a wait and queues nothing
  PushKey(SDLK_c, KMOD_LCTRL);  // likewise
  PushKey(SDLK_LGUI);           // likewise, by a name of one word
  KeyLog log;
  EXPECT_EQ(host_->Wait(host_->Now(), WaitKind::Poll, log), WaitOutcome::Key);

  struct Expected {
    const char* name;
    int character;
    int scan_code;
    bool queues;
  };
  const Expected expected[] = {
      {"A", 'A', 30, true},    {"a", 'a', 30, true},       {"7", '7', 8, true},
      {"Left", 0, 75, true},   {"F12", 0, 134, true},      {"Shift", 0, 42, false},
      {"Enter", 13, 28, true}, {"CapsLock", 0, 58, false}, {"Ctrl+c", 0, 46, false},
      {"Super", 0, 91, false},
  };
  ASSERT_EQ(log.keys.size(), std::size(expected));
  for (std::size_t i = 0; i < log.keys.size(); ++i) {
    EXPECT_EQ(log.keys[i].name, expected[i].name) << i;
    EXPECT_EQ(log.keys[i].character, expected[i].character) << i;
    EXPECT_EQ(log.keys[i].scan_code, expected[i].scan_code) << i;
    EXPECT_EQ(log.keys[i].queues, expected[i].queues) << i;
  }
  EXPECT_EQ(SDL_GetWindowFlags(readback_->Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0U);
}

TEST_P(SdlHostTest, KeyWaitEndsAtTheFirstPress) {
  PushKey(SDLK_1);
  PushKey(SDLK_2);
  KeyLog log;
  EXPECT_EQ(host_->Wait(-1, WaitKind::KeyWait, log), WaitOutcome::Key);
  ASSERT_EQ(log.keys.size(), 1U);
  EXPECT_EQ(log.keys[0].name, "1");
  EXPECT_EQ(host_->Wait(-1, WaitKind::KeyWait, log), WaitOutcome::Key);
  ASSERT_EQ(log.keys.size(), 2U);
  EXPECT_EQ(log.keys[1].name, "2");
  EXPECT_EQ(host_->Wait(host_->Now(), WaitKind::KeyWait, log), WaitOutcome::Deadline);
}

TEST_P(SdlHostTest, ClosingTheWindowEndsEveryWait) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  KeyLog log;
  // A count far in the future: the close must not wait for it.
  EXPECT_EQ(host_->Wait(host_->Now() + 600'000'000, WaitKind::Count, log), WaitOutcome::Closed);
  EXPECT_EQ(host_->Wait(-1, WaitKind::KeyWait, log), WaitOutcome::Closed);

  // The console ends the program with status 0.
  Console console(*host_, nullptr);
  try {
    console.DelayCount(30000);
    ADD_FAILURE() << "the count went on after the close";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 0);
  }
}

TEST_P(SdlHostTest, FailedHandOverKeepsTheWindow) {
  // Missing, not executable, a folder.
  dynamic_cast<SdlReadback&>(*host_).SetProgramsFolder(VANDRELMOOR_SOURCE_DIR);
  for (const char* program : {"FRAYON2", "CMakeLists.txt", "console"}) {
    EXPECT_FALSE(host_->Exec(program, Handover{}).empty()) << program;
  }
  const Shown shown = Read();
  EXPECT_EQ(shown.width, 1280);
}

TEST_P(SdlHostTest, ClockIsTheTimeOfDayInPcTicks) {
  // The PC clock: 1193182 Hz divided by 65536, counted from local midnight.
  auto ticks_now = [] {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    const std::int64_t us =
        ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1'000'000LL +
        ts.tv_nsec / 1'000;
    return us * 1193182 / 65536 / 1'000'000;
  };
  std::int64_t before = 0;
  std::int64_t ticks = 0;
  std::int64_t after = 0;
  do {  // again when midnight passed in between
    before = ticks_now();
    ticks = host_->ClockTicks();
    after = ticks_now();
  } while (after < before);
  EXPECT_GE(ticks, before);
  EXPECT_LE(ticks, after);
  EXPECT_LT(ticks, 0x1800B0);
}

// The software way draws into memory shared with the X server, or (surface) into SDL's
// window surface where there is none.
INSTANTIATE_TEST_SUITE_P(Renderers, SdlHostTest,
                         ::testing::Values("software", "surface", "accelerated"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

TEST(SdlNoDisplay, NoHostAndAOneLineReason) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  std::string error;
  EXPECT_EQ(CreateSdlHost({"TEST", "Vandrelmoor", {}}, error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
}

// With VANDRELMOOR_WAV the tones go to a file, in timeline order; a pause between tunes
// is not kept as silence.
TEST(SdlSound, TonesWrittenToTheWavFile) {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("VANDRELMOOR_HANDOVER");
  testing::Xvfb xvfb;
  if (!xvfb.Ready()) GTEST_SKIP() << xvfb.Reason();
  const std::string path = ::testing::TempDir() + "/sdl_host_test.wav";
  std::remove(path.c_str());
  {
    SdlSettings settings;
    settings.wav = path;
    std::string error;
    auto host = CreateSdlHost({"TEST", "Vandrelmoor", {}}, settings, std::nullopt, error);
    ASSERT_NE(host, nullptr) << error;
    host->Sound(440, 0, 100'000);
    host->Sound(0, 100'000, 50'000);
    host->Sound(880, 1'000'000, 100'000);
  }

  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<unsigned char> bytes(1 << 20);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  ASSERT_GE(bytes.size(), 44U);
  const auto word = [&bytes](std::size_t at) {
    return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
  };
  const std::uint32_t rate = bytes[24] | (bytes[25] << 8) | (bytes[26] << 16) | (bytes[27] << 24);
  ASSERT_GT(rate, 0U);
  const std::size_t samples = (bytes.size() - 44) / 2;
  // 100 ms of tone, 50 ms of rest, 100 ms of tone.
  EXPECT_EQ(samples, static_cast<std::size_t>(rate) / 4);
  struct Span {
    double from_s;
    double to_s;
    bool sounding;
  };
  for (const Span span :
       {Span{0.01, 0.09, true}, Span{0.101, 0.149, false}, Span{0.16, 0.24, true}}) {
    int peak = 0;
    for (auto i = static_cast<std::size_t>(span.from_s * rate);
         i < static_cast<std::size_t>(span.to_s * rate); ++i) {
      peak = std::max(peak, std::abs(static_cast<int>(word(44 + 2 * i))));
    }
    EXPECT_EQ(peak > 1000, span.sounding) << span.from_s << " s: peak " << peak;
  }
}

// The next program's window takes the place of the last one, black, with the keys and
// the timeline passed on: with no sound device, and with a sound server (PulseAudio, and
// PipeWire's) that stops answering just as the last tone ends, which the hand-over must
// not wait for.
TEST(SdlHandOver, NextProgramTakesOverWindowKeysAndTime) {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  for (const char* name : {"VANDRELMOOR_HANDOVER", "VANDRELMOOR_MUTE", "PROBE_FREEZE_SERVER"}) {
    unsetenv(name);
  }
  testing::Xvfb xvfb;
  if (!xvfb.Ready()) GTEST_SKIP() << xvfb.Reason();
  struct SetUp {
    const char* what;
    std::optional<testing::SoundServerKind> server;
  };
  const SetUp set_ups[] = {
      {"no sound device", std::nullopt},
      {"PulseAudio stopping as the last tone ends", testing::SoundServerKind::PulseAudio},
      {"PipeWire stopping as the last tone ends", testing::SoundServerKind::PipeWire}};
  for (const SetUp& set_up : set_ups) {
    SCOPED_TRACE(set_up.what);
    std::optional<testing::PulseServer> pulse;
    if (set_up.server) {
      unsetenv("SDL_AUDIODRIVER");
      pulse.emplace(*set_up.server);
      ASSERT_TRUE(pulse->Ready()) << pulse->Reason();
      setenv("PROBE_FREEZE_SERVER", std::to_string(pulse->Pid()).c_str(), 1);
    } else {
      setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    const std::string probe = std::string(VANDRELMOOR_BINARY_DIR) + "/tests/sdl/sdl_handover_probe";
    std::FILE* pipe = popen(probe.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << output;
    unsetenv("PROBE_FREEZE_SERVER");

    long first_now = -1;
    long second_now = -1;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int black = 0;
    char keys[64] = {};
    ASSERT_EQ(std::sscanf(output.c_str(), "first %ld\nsecond %ld %d %d %d %d black %d keys %63s",
                          &first_now, &second_now, &x, &y, &w, &h, &black, keys),
              8)
        << output;
    EXPECT_GE(second_now, first_now);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 60);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 700);
    EXPECT_EQ(black, 1);
    EXPECT_STREQ(keys, "113:16,0:75");
  }
}

}  // namespace
}  // namespace vandrelmoor
