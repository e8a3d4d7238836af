// SPDX-License-Identifier: GPL-2.0-or-later
// The window's comforts on a private Xvfb: its title, its own keys, whole-pixel scaling.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/console.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_readback.h"
#include "tests/sdl/xvfb.h"

namespace vandrelmoor {
namespace {

// Drives a real SDL window on a private X server by pushing made-up key events into SDL's queue,
// letting the host handle them, and comparing what comes out: key names collected by a KeySink,
// window flags and titles, files on disk, or the window's pixels. Each test opens its own host
// through Open, while the X server is shared by the suite. Queued keys are handled when Wait or
// HoldLastScreen runs, so a check comes after that call. Where such a call keeps the main thread,
// a second thread reads the title and pushes the key that lets it go on.
class KeyLog final : public KeySink {
 public:
  void OnKeyPress(const KeyPress& key) override { names.push_back(key.name); }
  std::vector<std::string> names;
};

// Takes the pressed or released state from the event type, so the two cannot disagree. The
// modifiers travel inside the event itself: a Ctrl combination needs mod set here, even after a
// separate Ctrl press was pushed.
void PushKey(Uint32 type, SDL_Keycode sym, std::uint16_t mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = sym;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  event.key.keysym.mod = mod;
  SDL_PushEvent(&event);
}

class SdlComforts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Settings left in the caller's environment would otherwise reach the hosts opened here and
    // change window size, mode or output.
    for (const char* name :
         {"VANDRELMOOR_HANDOVER", "VANDRELMOOR_SCALE", "VANDRELMOOR_FULLSCREEN", "VANDRELMOOR_WAV",
          "VANDRELMOOR_RENDERER", "VANDRELMOOR_INTEGER_SCALE"}) {
      unsetenv(name);
    }
    xvfb_ = std::make_unique<testing::Xvfb>();
  }
  static void TearDownTestSuite() { xvfb_.reset(); }
  void SetUp() override {
    // A machine on which Xvfb cannot start skips the tests with the reason, rather than failing
    // them.
    if (!xvfb_->Ready()) GTEST_SKIP() << xvfb_->Reason();
  }

  // The returned pointer owns the host; readback is a second view of the same object and dangles
  // once the host is destroyed. On failure readback comes back null, since dynamic_cast of a null
  // pointer is null, so callers assert on it before going on. ASSERT_NE cannot be used in here
  // because it needs a function returning void.
  static std::unique_ptr<Host> Open(std::string_view title, SdlReadback*& readback,
                                    const SdlSettings& settings = {}) {
    std::string error;
    std::unique_ptr<Host> host =
        CreateSdlHost({"TEST", std::string(title), {}}, settings, std::nullopt, error);
    EXPECT_NE(host, nullptr) << error;
    readback = dynamic_cast<SdlReadback*>(host.get());
    return host;
  }

  static inline std::unique_ptr<testing::Xvfb> xvfb_;
};

TEST_F(SdlComforts, TheWindowHasTheTitleItIsGiven) {
  for (const char* title :
       {"Vandrelmoor \u2014 stage 1", "Vandrelmoor \u2014 stage 5", "Vandrelmoor"}) {
    SdlReadback* readback = nullptr;
    const std::unique_ptr<Host> host = Open(title, readback);
    ASSERT_NE(readback, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(readback->Window()), title);
  }
}

TEST_F(SdlComforts, TheWindowsKeysNeverReachTheGame) {
  const std::filesystem::path pictures =
      std::filesystem::temp_directory_path() / ("vm-sdl-comforts-" + std::to_string(getpid()));
  // A folder left by an earlier process with the same id could hold the very files checked below.
  std::filesystem::remove_all(pictures);
  setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
  SdlReadback* readback = nullptr;
  const std::unique_ptr<Host> host = Open("Vandrelmoor \u2014 stage 1", readback);
  ASSERT_NE(readback, nullptr);
  Console console(*host, nullptr);
  console.SetScreenMode(ScreenMode::PictureMode);
  console.DelayCount(1);

  // Six presses go in and two names come out. F5 appears both with Ctrl, which the window keeps,
  // and bare, which the game gets; Ctrl+F8 comes twice, so the mute ends where it began.
  PushKey(SDL_KEYDOWN, SDLK_F11);
  PushKey(SDL_KEYDOWN, SDLK_F5, KMOD_LCTRL);
  PushKey(SDL_KEYDOWN, SDLK_F8, KMOD_RCTRL);
  PushKey(SDL_KEYDOWN, SDLK_F8, KMOD_RCTRL);
  PushKey(SDL_KEYDOWN, SDLK_KP_3, KMOD_NUM);
  PushKey(SDL_KEYDOWN, SDLK_F5);
  KeyLog log;
  // The deadline is already reached, so this handles what is queued without waiting for more. Poll
  // does not stop at the first key: both names arrive from this one call.
  host->Wait(host->Now(), WaitKind::Poll, log);
  EXPECT_EQ(log.names, (std::vector<std::string>{"3", "F5"}));
  EXPECT_NE(SDL_GetWindowFlags(readback->Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0U);
  EXPECT_TRUE(std::filesystem::exists(pictures / "vandrelmoor-0001.png"));
  EXPECT_TRUE(std::filesystem::exists(pictures / "vandrelmoor-0001-4x3.png"));

  PushKey(SDL_KEYDOWN, SDLK_F11);
  host->Wait(host->Now(), WaitKind::Poll, log);
  EXPECT_EQ(SDL_GetWindowFlags(readback->Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0U);
  unsetenv("XDG_PICTURES_DIR");
  std::filesystem::remove_all(pictures);
}

// The state file's fields after the window's place: size, fullscreen, mute, volume.
std::string KeptAfterThePlace(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::string x;
  std::string y;
  std::string rest;
  // Extraction stops before the blank that follows y, so the rest begins with a space: "100 80 800
  // 600 0 1 40" gives " 800 600 0 1 40". A file that cannot be opened gives an empty string.
  file >> x >> y;
  std::getline(file, rest);
  return rest;
}

TEST_F(SdlComforts, TheSoundIsRememberedWithTheWindowButNotWhatARunAskedFor) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vm-sdl-state-" + std::to_string(getpid()));
  // The temporary stream closes at the end of this statement, so the line is on disk before a host
  // opens the file. It starts out muted (1) at volume 40.
  std::ofstream(path) << "100 80 800 600 0 1 40\n";
  SdlSettings settings;
  settings.window_state = path.string();
  struct Step {
    const char* what;
    SdlSettings settings;
    bool toggle_mute;
    const char* kept;
  };
  // Each value differs from the file's: mute off against 1, volume 90 against 40, fullscreen
  // against 0. One that leaked into the saved state would change the compared line.
  SdlSettings asked = settings;
  asked.scale = 1;
  asked.mute = false;
  asked.volume = 90;
  asked.fullscreen = true;
  // The steps share one state file, each host starting from what the last one left. The toggle
  // comes last because it turns the saved mute from 1 to 0, which the other two rows expect
  // unchanged.
  for (const Step& step : {
           Step{"as the last run left it", settings, false, " 800 600 0 1 40"},
           Step{"asked for this run only", asked, false, " 800 600 0 1 40"},
           Step{"the player's Ctrl+F8", settings, true, " 800 600 0 0 40"},
       }) {
    SCOPED_TRACE(step.what);
    SdlReadback* readback = nullptr;
    std::unique_ptr<Host> host = Open("Vandrelmoor", readback, step.settings);
    ASSERT_NE(readback, nullptr);
    if (step.toggle_mute) PushKey(SDL_KEYDOWN, SDLK_F8, KMOD_LCTRL);
    KeyLog log;
    host->Wait(host->Now(), WaitKind::Poll, log);
    // The host must be gone before the file is read, as the state is checked as it stands after
    // closing. readback is invalid from here on.
    host.reset();
    EXPECT_EQ(KeptAfterThePlace(path), step.kept);
  }
  std::filesystem::remove(path);
}

TEST_F(SdlComforts, AKeyReleasedBeforeTheDelayDoesNotRepeat) {
  SdlReadback* readback = nullptr;
  const std::unique_ptr<Host> host = Open("Vandrelmoor \u2014 stage 1", readback);
  ASSERT_NE(readback, nullptr);
  PushKey(SDL_KEYDOWN, SDLK_1);
  PushKey(SDL_KEYUP, SDLK_1);
  KeyLog log;
  // Times are in microseconds, so this listens for 0.7 s; a repeat in that time would add a second
  // "1" to the log.
  host->Wait(host->Now() + 700'000, WaitKind::Count, log);
  EXPECT_EQ(log.names, (std::vector<std::string>{"1"}));
}

TEST_F(SdlComforts, WholeMultiplesOnlyLeaveBlackAround) {
  SdlSettings settings;
  settings.integer_scale = true;
  SdlReadback* readback = nullptr;
  const std::unique_ptr<Host> host = Open("Vandrelmoor \u2014 stage 1", readback, settings);
  ASSERT_NE(readback, nullptr);
  SDL_SetWindowSize(readback->Window(), 1000, 700);
  KeyLog ignored;
  // The X server applies the new size asynchronously, and Wait lets the host take in the answer.
  // This tries 200 times at 10 ms, about 2 s; if the size never comes, the asserts on width and
  // height below fail.
  for (int i = 0; i < 200; ++i) {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(readback->Window(), &w, &h);
    if (w == 1000 && h == 700) break;
    host->Wait(host->Now() + 10'000, WaitKind::Count, ignored);
  }
  Console console(*host, nullptr);
  console.SetScreenMode(ScreenMode::ArenaMode);
  console.FillBox(0, 0, 639, 479, 14);
  console.DelayCount(1);

  int width = 0;
  int height = 0;
  const std::vector<std::uint32_t> shown = readback->ReadWindow(width, height);
  // The probes index the pixels by these sizes, so a wrong size must end the test before they are
  // used.
  ASSERT_EQ(width, 1000);
  ASSERT_EQ(height, 700);
  // 640 x 480 once, centred: 180 columns and 110 rows of black on each side.
  struct Probe {
    int x;
    int y;
    std::uint32_t argb;
  };
  // The probes sit in pairs on either side of each edge: columns 179 and 180, 819 and 820, rows
  // 109 and 110, 589 and 590. A fractional fit would scale by 700/480, about 1.46, making the
  // picture some 933 wide and colouring column 179.
  const Probe probes[] = {
      {179, 350, 0xFF000000U}, {180, 350, 0xFFFFFF55U}, {819, 350, 0xFFFFFF55U},
      {820, 350, 0xFF000000U}, {500, 109, 0xFF000000U}, {500, 110, 0xFFFFFF55U},
      {500, 589, 0xFFFFFF55U}, {500, 590, 0xFF000000U},
  };
  for (const Probe& probe : probes) {
    EXPECT_EQ(shown[static_cast<std::size_t>(probe.y * width + probe.x)], probe.argb)
        << probe.x << "," << probe.y;
  }
}

// Events are given as type, then key and modifiers, and are pushed in that order; reaches_the_game
// lists the names the sink must receive, empty when the window keeps them all.
struct ModifierCase {
  const char* what;
  std::vector<std::pair<Uint32, std::pair<SDL_Keycode, std::uint16_t>>> events;
  std::vector<std::string> reaches_the_game;
};

// The Ctrl or Alt that begins a window combination never reaches the game; a modifier on
// its own, or with a game key, still does (it wakes waits, as on the PC).
TEST_F(SdlComforts, ModifiersReachTheGameOnlyWhenTheyBeginNoWindowCombination) {
  // One host serves all the cases, so each releases the modifier it pressed before the next
  // begins. Alt+Enter comes twice so that fullscreen is off again, as the last check requires.
  const std::vector<ModifierCase> cases = {
      {"Ctrl+F5",
       {{SDL_KEYDOWN, {SDLK_LCTRL, KMOD_NONE}},
        {SDL_KEYDOWN, {SDLK_F5, KMOD_LCTRL}},
        {SDL_KEYUP, {SDLK_F5, KMOD_LCTRL}},
        {SDL_KEYUP, {SDLK_LCTRL, KMOD_NONE}}},
       {}},
      {"Ctrl+F8 twice",
       {{SDL_KEYDOWN, {SDLK_RCTRL, KMOD_NONE}},
        {SDL_KEYDOWN, {SDLK_F8, KMOD_RCTRL}},
        {SDL_KEYDOWN, {SDLK_F8, KMOD_RCTRL}},
        {SDL_KEYUP, {SDLK_RCTRL, KMOD_NONE}}},
       {}},
      {"Alt+Enter twice",
       {{SDL_KEYDOWN, {SDLK_LALT, KMOD_NONE}},
        {SDL_KEYDOWN, {SDLK_RETURN, KMOD_LALT}},
        {SDL_KEYDOWN, {SDLK_RETURN, KMOD_LALT}},
        {SDL_KEYUP, {SDLK_LALT, KMOD_NONE}}},
       {}},
      {"Shift alone",
       {{SDL_KEYDOWN, {SDLK_LSHIFT, KMOD_NONE}}, {SDL_KEYUP, {SDLK_LSHIFT, KMOD_NONE}}},
       {"Shift"}},
      {"Shift with 1",
       {{SDL_KEYDOWN, {SDLK_LSHIFT, KMOD_NONE}},
        {SDL_KEYDOWN, {SDLK_1, KMOD_LSHIFT}},
        {SDL_KEYUP, {SDLK_1, KMOD_LSHIFT}},
        {SDL_KEYUP, {SDLK_LSHIFT, KMOD_NONE}}},
       {"Shift", "!"}},
      {"Alt alone, then 7",
       {{SDL_KEYDOWN, {SDLK_LALT, KMOD_NONE}},
        {SDL_KEYUP, {SDLK_LALT, KMOD_NONE}},
        {SDL_KEYDOWN, {SDLK_7, KMOD_NONE}}},
       {"Alt", "7"}},
  };
  SdlReadback* readback = nullptr;
  const std::unique_ptr<Host> host = Open("Vandrelmoor \u2014 stage 1", readback);
  ASSERT_NE(readback, nullptr);
  for (const ModifierCase& c : cases) {
    // The whole case is queued before Wait runs, so the key that follows a modifier is already
    // there when the modifier is handled.
    for (const auto& [type, key] : c.events) PushKey(type, key.first, key.second);
    KeyLog log;
    host->Wait(host->Now(), WaitKind::Poll, log);
    EXPECT_EQ(log.names, c.reaches_the_game) << c.what;
  }
  EXPECT_EQ(SDL_GetWindowFlags(readback->Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0U);
}

// Pause stops the timeline where it is; the game sees neither the key nor the time.
TEST_F(SdlComforts, PauseFreezesTheTimelineAndTheGameNeverSeesTheKey) {
  SdlReadback* readback = nullptr;
  const std::unique_ptr<Host> host = Open("Vandrelmoor \u2014 stage 1", readback);
  ASSERT_NE(readback, nullptr);
  std::string title_while_paused;
  // The main thread is inside Wait during the pause, so the second press has to come from here.
  std::thread resume([&readback, &title_while_paused] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    title_while_paused = SDL_GetWindowTitle(readback->Window());
    PushKey(SDL_KEYDOWN, SDLK_PAUSE);
  });
  const auto real_start = std::chrono::steady_clock::now();
  // Two clocks are compared: steady_clock runs on through the pause, while the host's Now() must
  // stand still.
  const std::int64_t start_us = host->Now();
  PushKey(SDL_KEYDOWN, SDLK_PAUSE);
  KeyLog log;
  EXPECT_EQ(host->Wait(start_us + 100'000, WaitKind::Count, log), WaitOutcome::Deadline);
  const auto real_us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - real_start)
                           .count();
  // The join comes before title_while_paused is read, since the thread writes it without a lock,
  // and before the host that the thread uses is destroyed.
  resume.join();
  EXPECT_TRUE(log.names.empty());
  EXPECT_EQ(title_while_paused, "Vandrelmoor \u2014 stage 1 \u2014 Paused");
  EXPECT_EQ(std::string(SDL_GetWindowTitle(readback->Window())), "Vandrelmoor \u2014 stage 1");
  EXPECT_GE(real_us, 400'000) << "the pause lasted until the second press";
  // The 100 ms wait ran its 100 ms of game time, not more: the pause is not on the
  // timeline (generous: the machine may be slow, but not by the pause's 400 ms).
  EXPECT_LT(host->Now() - start_us, 100'000 + 250'000);
}

// After the defeat or the ending, the window keeps its last screen until a key.
TEST_F(SdlComforts, TheLastScreenStaysUntilAKeyAndTheTitleSaysSo) {
  SdlReadback* readback = nullptr;
  const std::unique_ptr<Host> host = Open("Vandrelmoor \u2014 stage 3", readback);
  ASSERT_NE(readback, nullptr);
  std::string title_while_held;
  // HoldLastScreen blocks the main thread, so the held title can only be read from another one,
  // and before the key is pushed, while the window is still being held.
  std::thread press([&readback, &title_while_held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    title_while_held = SDL_GetWindowTitle(readback->Window());
    PushKey(SDL_KEYDOWN, SDLK_LCTRL);  // a modifier alone does not close it
    PushKey(SDL_KEYDOWN, SDLK_SPACE);
  });
  host->HoldLastScreen();
  press.join();
  EXPECT_EQ(title_while_held, "Vandrelmoor \u2014 stage 3 \u2014 press a key to close");
}

}  // namespace
}  // namespace vandrelmoor
