// SPDX-License-Identifier: GPL-2.0-or-later
// The stage programs on the SDL host in a private X server: no display at all, no audio
// device, the window closed and stop signals during the menu, a tune or an animation.
// Keys come from xdotool; the window is closed as a window manager closes it, by a
// WM_DELETE_WINDOW message.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "hosts/sdl/sdl_host.h"
#include "tests/hardening/child.h"
#include "tests/headless/png_read.h"
#include "tests/sdl/pulse_server.h"
#include "tests/sdl/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/support/game_window.h"

namespace vandrelmoor::hardening {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::GameWindow;
using testing::PressKey;

// What "at once" must stay within in these tests: far above the 6 to 25 ms measured (about
// 130 ms under AddressSanitizer on a loaded machine), far below the child's 120 s limit, so
// that only a program that goes on instead of ending fails it.
constexpr auto kHangBound = std::chrono::seconds(5);

// Presses `key` until the trace holds `needle`. A press can miss: under load the X server
// may deliver it before the window has the keyboard focus, or it may reach the program
// before the wait begins, which it then does not end (it stays queued and the next press
// wakes the wait).
bool PressUntil(Window window, const std::string& key, const fs::path& trace,
                const std::string& needle) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (!PressKey(window, key)) return false;
    if (AwaitTraceLine(trace, needle, 3)) return true;
  }
  return false;
}

// The manager is in charge once it has taken in a window of the test's own: one that
// names itself on the root window may still be starting, and a window mapped then is
// never managed (SDL's wait for it to show would not end). The probe is mapped again
// until it is taken in.
bool AwaitWindowManager(GameWindow& x) {
  Display* display = x.Connection();
  const Window probe =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
  const Atom clients = XInternAtom(display, "_NET_CLIENT_LIST", False);
  bool managed = false;
  for (int i = 0; i < 500 && !managed; ++i) {
    if (i % 10 == 0) XMapWindow(display, probe);
    XSync(display, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), clients, 0, 64, False, XA_WINDOW, &type,
                       &format, &count, &after, &data);
    if (data != nullptr) {
      const auto* windows = reinterpret_cast<const unsigned long*>(data);
      managed = std::find(windows, windows + count, probe) != windows + count;
      XFree(data);
    }
    if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XDestroyWindow(display, probe);
  XSync(display, False);
  return managed;
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = std::make_unique<testing::Xvfb>();
    have_xdotool_ = std::system("command -v xdotool >/dev/null 2>&1") == 0;
  }
  static void TearDownTestSuite() { xvfb_.reset(); }

  void SetUp() override {
    if (!xvfb_->Ready()) GTEST_SKIP() << xvfb_->Reason();
    game_ = work_.CopyOfGame();
  }

  // The SDL host's variables for a run in the private server, with a trace.
  std::vector<std::string> Env(const std::string& audio_driver = "dummy") const {
    // The window's place is kept in the test's own state folder, not the user's.
    return {"DISPLAY=" + xvfb_->Display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=" + audio_driver,
            "VANDRELMOOR_TRACE=" + Trace().string(),
            "XDG_STATE_HOME=" + (work_ / "state").string()};
  }
  fs::path Trace() const { return work_ / "trace.jsonl"; }

  // Starts `program` and brings it to the moment named by `moment`: "tune" (the first
  // tone of the title tune), "menu" (the menu drawing after the title), "round" (the
  // first wait for a key: FRAYON2's first round) or "animation" (the flight of an Arrow
  // strike).
  bool BringTo(GameWindow& x, const std::string& moment, Window& window) {
    window = x.Await();
    if (window == 0) return false;
    if (moment == "tune") return AwaitTraceLine(Trace(), "\"ev\":\"tone\"");
    if (moment == "round") return AwaitTraceLine(Trace(), "\"ev\":\"wait\"");
    if (moment == "menu") {
      // The title tune plays out in real time before the wait for a key.
      if (!AwaitTraceLine(Trace(), "\"ev\":\"wait\"", 120)) return false;
      return PressUntil(window, "x", Trace(), "\"text\":\"▓\"");
    }
    if (!AwaitTraceLine(Trace(), "\"ev\":\"wait\"")) return false;
    return PressUntil(window, "1", Trace(), "Warrior used : Arrow strike");
  }

  static inline std::unique_ptr<testing::Xvfb> xvfb_;
  static inline bool have_xdotool_ = false;
  WorkFolder work_;
  fs::path game_;  // a copy of the game folder, where the programs run
};

struct Moment {
  const char* what;
  const char* program;
};
const Moment kMoments[] = {
    {"tune", "VANDREL"},
    {"menu", "VANDREL"},
    {"animation", "FRAYON2"},
};

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramAtOnce) {
  if (!have_xdotool_) GTEST_SKIP() << "xdotool is not installed";
  for (const Moment& m : kMoments) {
    SCOPED_TRACE(m.what);
    fs::remove(Trace());
    GameWindow x;
    Child child(game_ / m.program, Env(), game_);
    Window window = 0;
    ASSERT_TRUE(BringTo(x, m.what, window));
    const auto asked = Clock::now();
    x.AskToClose(window);
    const Ended ended = child.Wait();
    const auto took_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
    // Measured, not judged: the figure goes into the test's record (docs/reliability.md).
    RecordProperty(std::string("close_ms_") + m.what, static_cast<int>(took_ms));
    std::printf("window closed during the %s: ended after %lld ms\n", m.what,
                static_cast<long long>(took_ms));
    EXPECT_LT(std::chrono::milliseconds(took_ms), kHangBound);
    EXPECT_EQ(ended.exit_status, 0) << ended.stderr_text;
    const std::vector<std::string> ends = TraceLinesWith(Trace(), "\"ev\":\"end\"");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NE(ends[0].find("\"code\":0"), std::string::npos) << ends[0];
  }
}

struct StopMoment {
  const char* what;
  const char* program;
  int signal_number;
  const char* audio_driver;
};
// SDL's "disk" audio driver is a device that plays into a file: the tune is really being
// sent to an open device when the signal comes.
const StopMoment kStopMoments[] = {
    {"tune", "VANDREL", SIGINT, "disk"},
    {"tune", "VANDREL", SIGTERM, "dummy"},
    {"animation", "FRAYON2", SIGINT, "dummy"},
    {"animation", "FRAYON2", SIGTERM, "disk"},
};

TEST_F(WindowTest, AStopSignalEndsTheProgramAtOnceAsKilledByIt) {
  if (!have_xdotool_) GTEST_SKIP() << "xdotool is not installed";
  for (const StopMoment& m : kStopMoments) {
    SCOPED_TRACE(std::string(m.what) + " " + strsignal(m.signal_number));
    fs::remove(Trace());
    GameWindow x;
    const Terminal terminal;
    ASSERT_TRUE(terminal.Open());
    const std::string settings = terminal.Settings();
    const fs::path sound = work_ / "sound.raw";
    fs::remove(sound);
    std::vector<std::string> env = Env(m.audio_driver);
    env.push_back("SDL_DISKAUDIOFILE=" + sound.string());
    env.push_back("SDL_DISKAUDIODELAY=0");
    Child child(game_ / m.program, env, game_, terminal.Device());
    Window window = 0;
    ASSERT_TRUE(BringTo(x, m.what, window));
    const auto sent = Clock::now();
    child.Signal(m.signal_number);
    const Ended ended = child.Wait();
    const auto took_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    std::printf("%s during the %s: ended after %lld ms\n", strsignal(m.signal_number), m.what,
                static_cast<long long>(took_ms));
    EXPECT_LT(std::chrono::milliseconds(took_ms), kHangBound);
    EXPECT_EQ(ended.signal, m.signal_number) << "exit status " << ended.exit_status;
    // Nothing on stderr but the disk driver's own notice that it writes a file.
    std::string err = ended.stderr_text;
    for (std::size_t at; (at = err.find("CRITICAL: ")) != std::string::npos;) {
      err.erase(at, err.find('\n', at) - at + 1);
    }
    EXPECT_EQ(err, "") << ended.stderr_text;
    const std::vector<std::string> ends = TraceLinesWith(Trace(), "\"ev\":\"end\"");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NE(ends[0].find("\"code\":" + std::to_string(128 + m.signal_number)), std::string::npos);
    // The window went with the program, and the terminal it was started from is as it was.
    EXPECT_EQ(x.Await(0), 0u);
    EXPECT_EQ(terminal.Settings(), settings);
    if (std::string(m.audio_driver) == "disk" && std::string(m.what) == "tune") {
      EXPECT_TRUE(fs::exists(sound)) << "the audio device was open";
    }
  }
}

// The title picture a GIF header and then zero bytes up to the largest size a picture
// file may have (a hole), which the viewer reads byte by byte for half a minute: closing
// the window or a stop signal meanwhile ends the program as promptly as during a wait.
TEST_F(WindowTest, ClosingTheWindowOrAStopSignalEndsTheReadingOfAnEndlessPicture) {
  const fs::path title = game_ / "title.gif";
  fs::remove(title);
  std::ofstream(title, std::ios::binary) << std::string("GIF89a\x40\x01\xC8\x00\x00\x00\x00", 13);
  fs::resize_file(title, 0xFFFF'FFFFull);
  for (const int signal_number : {0, SIGTERM}) {
    SCOPED_TRACE(signal_number == 0 ? "closed" : "SIGTERM");
    fs::remove(Trace());
    GameWindow x;
    Child child(game_ / "VANDREL", Env(), game_);
    const Window window = x.Await();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(AwaitTraceLine(Trace(), "\"ev\":\"start\""));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the zeros
    const auto asked = Clock::now();
    if (signal_number == 0) {
      x.AskToClose(window);
    } else {
      child.Signal(signal_number);
    }
    const Ended ended = child.Wait();
    const auto took = Clock::now() - asked;
    std::printf("%s while reading a picture: ended after %lld ms\n",
                signal_number == 0 ? "window closed" : "SIGTERM",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(took, kHangBound) << "the reading went on";
    EXPECT_TRUE(TraceLinesWith(Trace(), "\"ev\":\"picture\"").empty()) << "broken off";
    if (signal_number == 0) {
      EXPECT_EQ(ended.exit_status, 0) << ended.stderr_text;
    } else {
      EXPECT_EQ(ended.signal, signal_number) << "exit status " << ended.exit_status;
    }
  }
}

// Milliseconds from the first tone to the wait after the tune, and what the tune's notes
// add up to.
struct TuneTiming {
  double tune_ms = 0;
  long long took_ms = 0;
};

TuneTiming TimingOf(const fs::path& trace) {
  TuneTiming timing;
  long long first_tone = -1;
  for (const std::string& line : TraceLinesWith(trace, "\"t\":")) {
    const long long t = std::atoll(line.c_str() + line.find("\"t\":") + 4);
    const bool tone = line.find("\"ev\":\"tone\"") != std::string::npos;
    if (tone && first_tone < 0) first_tone = t;
    if (tone || line.find("\"ev\":\"rest\"") != std::string::npos) {
      timing.tune_ms += std::atof(line.c_str() + line.find("\"ms\":") + 5);
    }
    if (line.find("\"ev\":\"wait\"") != std::string::npos) {
      timing.took_ms = t - first_tone;
      break;
    }
  }
  return timing;
}

TEST_F(WindowTest, WithoutAnAudioDeviceTheTuneIsSilentAndKeepsItsTime) {
  for (const char* driver : {"dummy", "no-such-driver"}) {
    SCOPED_TRACE(driver);
    fs::remove(Trace());
    GameWindow x;
    Child child(game_ / "VANDREL", Env(driver), game_);
    const Window window = x.Await();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(AwaitTraceLine(Trace(), "\"ev\":\"wait\"", 120));
    x.AskToClose(window);
    const Ended ended = child.Wait();
    EXPECT_EQ(ended.exit_status, 0);
    // The dummy driver was asked for: nothing to say. A driver that finds no device: the
    // player is told once why the game is silent.
    const std::string said = std::string(driver) == "dummy"
                                 ? ""
                                 : "vandrelmoor: no sound device found; the game plays without "
                                   "sound\n";
    EXPECT_EQ(ended.stderr_text, said) << "no device is no error";
    const TuneTiming timing = TimingOf(Trace());
    EXPECT_GT(timing.tune_ms, 5000.0) << "the whole title tune";
    // Real time can only run late: the tune is not cut short for want of a device. (The
    // console's timeline may trail the clock by up to 50 ms when the tune begins and makes
    // that up during it; the trace's times are whole milliseconds.)
    EXPECT_GE(static_cast<double>(timing.took_ms) + 51.0, timing.tune_ms);
  }
}

struct BrokenNextProgram {
  const char* what;
  void (*make)(const fs::path& path);
};
const BrokenNextProgram kBrokenNextPrograms[] = {
    {"missing", [](const fs::path&) {}},
    {"not executable",
     [](const fs::path& path) {
       fs::copy_file(fs::path(VANDRELMOOR_GAME_DIR) / "FRAYON5", path);
       fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write,
                       fs::perm_options::replace);
     }},
    {"not a program",
     [](const fs::path& path) {
       std::ofstream(path) << "stage five\n";
       fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
     }},
    {"a folder", [](const fs::path& path) { fs::create_directory(path); }},
};

// The window host's own checks before it replaces the program: the report on the screen
// and on stderr, and the end with status 1.
TEST_F(WindowTest, ANextProgramThatCannotStartIsReportedAndEndsWithStatusOne) {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("VANDRELMOOR_HANDOVER");
  // Programs are looked for beside the running one: here, beside this test.
  const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path();
  for (const BrokenNextProgram& c : kBrokenNextPrograms) {
    SCOPED_TRACE(c.what);
    const std::string name = "VMBROKEN" + std::to_string(getpid());
    const fs::path path = beside / name;
    c.make(path);
    std::string error;
    {
      const auto host = CreateSdlHost({"TEST", "Vandrelmoor", {}}, error);
      ASSERT_NE(host, nullptr) << error;
      Console console(*host, nullptr);
      console.SetScreenMode(ScreenMode::ArenaMode);
      ::testing::internal::CaptureStderr();
      int status = -1;
      try {
        console.RunProgram(name + ".EXE");
      } catch (const ProgramEnded& ended) {
        status = ended.status;
      }
      const std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, 1);
      EXPECT_TRUE(err.starts_with("Cannot start " + name + ".EXE: ")) << err;
      EXPECT_EQ(console.CursorRow(), 2) << "the report is printed on the first row";
    }
    std::error_code ignored;
    fs::remove(path, ignored);
  }
}

// The window host's X error filter: a message to a window that is already gone is passed
// over; any other error still reaches Xlib's own handler, which ends the program.
TEST_F(WindowTest, AMessageToAGoneWindowIsNoErrorOtherErrorsStillAre) {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("VANDRELMOOR_HANDOVER");
  std::string error;
  const auto host = CreateSdlHost({"TEST", "Vandrelmoor", {}}, error);
  ASSERT_NE(host, nullptr) << error;
  const auto gone_window = [](Display* display) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(display, window);
    return window;
  };
  // 0 when `body` returns in a child, 42 when something in it calls exit() (Xlib's
  // default handler does): the child leaves at once, before this test's objects would be
  // torn down a second time (the X server with them).
  const auto in_child = [](const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
      std::atexit([] { _exit(42); });
      body();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(in_child([&] {
              Display* display = XOpenDisplay(nullptr);
              XEvent event{};
              event.xclient.type = ClientMessage;
              event.xclient.format = 32;
              XSendEvent(display, gone_window(display), False, NoEventMask, &event);
              XSync(display, False);
            }),
            0);
  EXPECT_EQ(in_child([&] {
              Display* display = XOpenDisplay(nullptr);
              XMapWindow(display, gone_window(display));
              XSync(display, False);
            }),
            42);
}

// Another client ends the window: it destroys it (xdotool windowclose), or kills the
// program's connection (xkill), or the X server goes away. The program ends as when the
// window is closed: status 0, the end line last in the trace, final.png, and one line of
// its own on standard error in place of Xlib's fatal error. Each case on an X server of
// its own, under a window manager, with the sound server playing.
TEST_F(WindowTest, TheWindowsLossToAnotherClientEndsTheProgramAsACloseDoes) {
  if (!have_xdotool_) GTEST_SKIP() << "xdotool is not installed";
  if (std::system("command -v openbox >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "openbox is not installed";
  }
  testing::PulseServer sound;
  ASSERT_TRUE(sound.Ready()) << sound.Reason();
  const std::string suite_display = xvfb_->Display();
  struct Loss {
    const char* what;
    std::function<void(const testing::Xvfb&, Window)> end;
    const char* says;
  };
  const Loss losses[] = {
      {"xdotool windowclose",
       [](const testing::Xvfb& server, Window window) {
         const std::string command = "DISPLAY=" + server.Display() + " xdotool windowclose " +
                                     std::to_string(window) + " >/dev/null 2>&1";
         ASSERT_EQ(std::system(command.c_str()), 0);
       },
       "the window was destroyed by another program"},
      {"xkill",
       [](const testing::Xvfb& server, Window window) {
         const std::string command = "DISPLAY=" + server.Display() + " xkill -id " +
                                     std::to_string(window) + " >/dev/null 2>&1";
         ASSERT_EQ(std::system(command.c_str()), 0);
       },
       "the connection to the X server was lost"},
      {"the X server gone",
       [](const testing::Xvfb& server, Window) { kill(server.Pid(), SIGKILL); },
       "the connection to the X server was lost"},
  };
  for (const Loss& loss : losses) {
    SCOPED_TRACE(loss.what);
    fs::remove(Trace());
    const fs::path shots = work_ / "shots";
    fs::remove_all(shots);
    testing::Xvfb server;
    ASSERT_TRUE(server.Ready()) << server.Reason();
    Child manager("/usr/bin/openbox", {"DISPLAY=" + server.Display()}, work_.Path());
    // The test's own connection goes before the loss: Xlib would end the test at its loss.
    std::optional<GameWindow> x(std::in_place);
    ASSERT_TRUE(AwaitWindowManager(*x));
    std::vector<std::string> env = Env();
    env[0] = "DISPLAY=" + server.Display();
    env[2] = "SDL_AUDIODRIVER=pulseaudio";
    env.push_back("VANDRELMOOR_SHOTS=" + shots.string());
    Child child(game_ / "FRAYON2", env, game_);
    Window window = 0;
    ASSERT_TRUE(BringTo(*x, "round", window));
    x.reset();
    loss.end(server, window);
    const Ended ended = child.Wait();
    EXPECT_EQ(ended.exit_status, 0) << ended.stderr_text;
    EXPECT_EQ(ended.stderr_text, std::string("vandrelmoor: ") + loss.says +
                                     "; the game ends as when its window is closed\n");
    const std::vector<std::string> lines = TraceLinesWith(Trace(), "\"ev\":");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("\"ev\":\"end\",\"code\":0"), std::string::npos) << lines.back();
    EXPECT_TRUE(fs::exists(shots / "final.png"));
  }
  setenv("DISPLAY", suite_display.c_str(), 1);
}

// Every stage program's window has the same class, the one the menu entry names, so a
// dock keeps the game one entry across its hand-overs.
TEST_F(WindowTest, EveryStageProgramsWindowHasTheGamesOneClass) {
  const std::string desktop =
      ReadText(fs::path(VANDRELMOOR_SOURCE_DIR) / "docs/vandrelmoor.desktop");
  EXPECT_NE(desktop.find(std::string("\nStartupWMClass=") + kWindowClass + "\n"), std::string::npos)
      << desktop;
  for (const char* program : {"VANDREL", "FRAYON2", "FRAYON5"}) {
    SCOPED_TRACE(program);
    GameWindow x;
    Child child(game_ / program, Env(), game_);
    const Window window = x.Await();
    ASSERT_NE(window, 0u);
    XClassHint hint{};
    ASSERT_NE(XGetClassHint(x.Connection(), window, &hint), 0);
    EXPECT_STREQ(hint.res_name, kWindowClass);
    EXPECT_STREQ(hint.res_class, kWindowClass);
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
}

TEST(NoDisplay, TheWindowHostStopsWithOneLineAndStatusTwo) {
  // A display number no server listens on.
  int free_display = 600;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(free_display))) ++free_display;
  const std::string unreachable = ":" + std::to_string(free_display);
  struct Case {
    std::vector<std::string> env;
    std::string says;
  };
  const Case cases[] = {
      // No DISPLAY, no WAYLAND_DISPLAY and no SDL_VIDEODRIVER: nowhere to open a window.
      {{}, "VANDREL: no display"},
      {{"DISPLAY=" + unreachable},
       "VANDREL: cannot reach the display \"" + unreachable + "\" named by DISPLAY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    WorkFolder work;
    std::vector<std::string> env = c.env;
    env.push_back("VANDRELMOOR_TRACE=" + (work / "trace.jsonl").string());
    const Ended ended = RunToEnd(fs::path(VANDRELMOOR_GAME_DIR) / "VANDREL", env, work.Path());
    EXPECT_EQ(ended.exit_status, 2);
    // The display libraries SDL tries may complain first (libwayland does); the program's
    // own word is its last line.
    const std::string& err = ended.stderr_text;
    ASSERT_TRUE(err.ends_with("\n")) << err;
    const std::string last = err.substr(err.rfind('\n', err.size() - 2) + 1);
    EXPECT_TRUE(last.starts_with(c.says)) << err;
    EXPECT_EQ(ReadText(work / "trace.jsonl"), "") << "the game did not start";
  }
}

// _NET_WM_NAME, in UTF-8, as a string ("" when none).
std::string NetWmName(Display* display, Window window) {
  const Atom property = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && type == utf8 && format == 8) {
    name.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return name;
}

// A real window manager shows the title with its dash: both the UTF-8 form it prefers
// and the ICCCM form older ones read hold the whole title.
TEST_F(WindowTest, AWindowManagerGetsTheWholeTitle) {
  if (std::system("command -v openbox >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "openbox is not installed";
  }
  Child manager("/usr/bin/openbox", {"DISPLAY=" + xvfb_->Display()}, work_.Path());
  GameWindow x;
  ASSERT_TRUE(AwaitWindowManager(x)) << "the window manager took in no window";
  Child child(game_ / "FRAYON3", Env(), game_);
  const Window window = x.Await();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(NetWmName(x.Connection(), window), "Vandrelmoor \u2014 stage 3");
  // Read as a window manager in a UTF-8 locale reads it.
  const char* before = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = before != nullptr ? before : "C";
  std::setlocale(LC_CTYPE, "C.UTF-8");
  XTextProperty property{};
  std::string wm_name;
  if (XGetWMName(x.Connection(), window, &property) != 0 && property.value != nullptr) {
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(x.Connection(), &property, &list, &count) == Success &&
        count > 0) {
      wm_name = list[0];
    }
    if (list != nullptr) XFreeStringList(list);
    XFree(property.value);
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  EXPECT_EQ(wm_name, "Vandrelmoor \u2014 stage 3");
  x.AskToClose(window);
  EXPECT_EQ(child.Wait().exit_status, 0);
  kill(manager.Pid(), SIGTERM);
  manager.Wait();
}

// Ctrl+F5 on the title picture saves the title picture, and the title keeps waiting: the
// Ctrl that began it is no key press for the game.
TEST_F(WindowTest, CtrlF5OnTheTitleSavesItAndTheTitleKeepsWaiting) {
  if (!have_xdotool_) GTEST_SKIP() << "xdotool is not installed";
  const fs::path pictures = work_ / "pictures";
  fs::create_directories(pictures);
  std::vector<std::string> env = Env();
  env.push_back("XDG_PICTURES_DIR=" + pictures.string());
  GameWindow x;
  Child child(game_ / "VANDREL", env, game_);
  const Window window = x.Await();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(AwaitTraceLine(Trace(), "\"ev\":\"wait\"", 120));
  const fs::path shot = pictures / "vandrelmoor-0001.png";
  for (int attempt = 0; attempt < 10 && !fs::exists(shot); ++attempt) {
    ASSERT_TRUE(PressKey(window, "ctrl+F5"));
    for (int i = 0; i < 100 && !fs::exists(shot); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ASSERT_TRUE(fs::exists(shot));
  // A 320 x 200 picture is saved in its 4:3 shape too, just after.
  const fs::path four_thirds = pictures / "vandrelmoor-0001-4x3.png";
  for (int i = 0; i < 250 && !fs::exists(four_thirds); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(fs::exists(four_thirds)) << "a 320 x 200 picture";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(TraceLinesWith(Trace(), "\"ev\":\"key\"").empty()) << "the game saw a key";
  EXPECT_TRUE(TraceLinesWith(Trace(), "\"text\":\"\u2593\"").empty()) << "the menu came";
  x.AskToClose(window);
  EXPECT_EQ(child.Wait().exit_status, 0);
}

// The window's size is kept for the next run.
TEST_F(WindowTest, TheNextRunOpensTheWindowAsTheLastOneLeftIt) {
  for (const char* run : {"first", "second"}) {
    SCOPED_TRACE(run);
    GameWindow x;
    Child child(game_ / "FRAYON2", Env(), game_);
    const Window window = x.Await();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(AwaitTraceLine(Trace(), "\"ev\":\"wait\""));
    XWindowAttributes attributes{};
    if (std::string(run) == "first") {
      XResizeWindow(x.Connection(), window, 800, 600);
      XSync(x.Connection(), False);
      // The program takes the new size in at its next look at the events.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    } else {
      XGetWindowAttributes(x.Connection(), window, &attributes);
      EXPECT_EQ(attributes.width, 800);
      EXPECT_EQ(attributes.height, 600);
    }
    x.AskToClose(window);
    EXPECT_EQ(child.Wait().exit_status, 0);
    fs::remove(Trace());
  }
}

// What the X server shows of the window: its pixels, 0xRRGGBB.
struct Shown {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  // Counts of white and of blue (the probe's screen) pixels in rows [top, bottom).
  int Count(int top, int bottom, std::uint32_t colour) const {
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
      for (int x = 0; x < width; ++x) n += At(x, y) == colour ? 1 : 0;
    }
    return n;
  }
};

// Only the part on the screen can be read (the rest the X server refuses).
Shown ShownPixels(Display* display, Window window) {
  Shown shown;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 ||
      attributes.map_state != IsViewable) {
    return shown;
  }
  int root_x = 0;
  int root_y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &root_x, &root_y,
                        &child);
  const int width =
      std::min(attributes.width, DisplayWidth(display, DefaultScreen(display)) - root_x);
  const int height =
      std::min(attributes.height, DisplayHeight(display, DefaultScreen(display)) - root_y);
  if (root_x < 0 || root_y < 0 || width <= 0 || height <= 0) return shown;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return shown;
  shown.width = width;
  shown.height = height;
  EXPECT_EQ(height, attributes.height) << "the window's bottom is off the screen";
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      shown.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    }
  }
  XDestroyImage(image);
  return shown;
}

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlue = 0x0000AA;  // colour 1 of the arena's palette

// Polls the window until `seen` says yes (or 20 s pass, a bound for a hang only).
bool AwaitShown(Display* display, Window window, const std::function<bool(const Shown&)>& seen) {
  for (int i = 0; i < 1000; ++i) {
    if (seen(ShownPixels(display, window))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The host's messages lie over the window's picture, under a window manager, at the top
// (a notice for a moment) and at the bottom (what lasts): never in the frame, so final.png
// and the screenshot hold the blue screen only. After the last screen any key closes it,
// Shift, Ctrl or Alt alone included.
TEST_F(WindowTest, TheHostsMessagesLieOverThePictureAndAnyKeyClosesTheLastScreen) {
  if (!have_xdotool_) GTEST_SKIP() << "xdotool is not installed";
  if (std::system("command -v openbox >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "openbox is not installed";
  }
  Child manager("/usr/bin/openbox", {"DISPLAY=" + xvfb_->Display()}, work_.Path());
  GameWindow x;
  ASSERT_TRUE(AwaitWindowManager(x)) << "the window manager took in no window";
  const fs::path probe = game_ / "messages_probe";
  fs::copy_file(MESSAGES_PROBE, probe);
  const fs::path pictures = work_ / "pictures";
  const fs::path shots = work_ / "shots";
  fs::create_directories(pictures);
  // The smallest whole window; the text at other sizes: MessageOverlay's own test.
  for (const char* key : {"shift", "ctrl", "alt", "space"}) {
    SCOPED_TRACE(key);
    fs::remove_all(shots);
    std::vector<std::string> env = Env();
    env.push_back("PROBE_MODE=end");
    env.push_back("VANDRELMOOR_SHOTS=" + shots.string());
    env.push_back("XDG_PICTURES_DIR=" + pictures.string());
    env.push_back("VANDRELMOOR_SCALE=1");
    Child child(probe, env, game_);
    const Window window = x.Await();
    ASSERT_NE(window, 0u);
    Display* display = x.Connection();
    // "Press a key to close" in white on black at the bottom, the picture blue above.
    ASSERT_TRUE(AwaitShown(display, window, [](const Shown& s) {
      return s.height > 0 && s.Count(s.height * 3 / 4, s.height, kWhite) > 100;
    }));
    const Shown held = ShownPixels(display, window);
    EXPECT_EQ(held.Count(0, held.height / 4, kWhite), 0) << "no notice yet";
    EXPECT_GT(held.Count(0, held.height / 2, kBlue), held.width * held.height / 3);
    if (std::string(key) == "shift") {
      // The window's own keys still work on the last screen: the shot's name for a moment.
      ASSERT_TRUE(PressKey(window, "ctrl+F5"));
      EXPECT_TRUE(AwaitShown(display, window, [](const Shown& s) {
        return s.Count(0, s.height / 4, kWhite) > 100;
      })) << "the screenshot's name";
      EXPECT_TRUE(AwaitShown(display, window, [](const Shown& s) {
        return s.Count(0, s.height / 4, kWhite) == 0;
      })) << "the name goes after a moment";
    }
    ASSERT_TRUE(PressKey(window, key));
    const Ended ended = child.Wait();
    EXPECT_EQ(ended.exit_status, 0) << ended.stderr_text;
    const testing::PngImage final_png = testing::ReadPng((shots / "final.png").string());
    ASSERT_EQ(final_png.width, 640);
    for (const int y : {0, 240, 460, 479}) {
      EXPECT_EQ(final_png.At(320, y), (std::array<int, 3>{0, 0, 170})) << "row " << y;
    }
  }
  const testing::PngImage shot = testing::ReadPng((pictures / "vandrelmoor-0001.png").string());
  ASSERT_EQ(shot.width, 640);
  EXPECT_EQ(shot.At(320, 20), (std::array<int, 3>{0, 0, 170})) << "no message in the screenshot";
  EXPECT_EQ(shot.At(320, 470), (std::array<int, 3>{0, 0, 170})) << "no message in the screenshot";
  kill(manager.Pid(), SIGTERM);
  manager.Wait();
}

// While paused, the window says so and how to go on; the picture comes back whole.
TEST_F(WindowTest, PauseSaysSoOverThePicture) {
  if (!have_xdotool_) GTEST_SKIP() << "xdotool is not installed";
  const fs::path probe = game_ / "messages_probe";
  fs::copy_file(MESSAGES_PROBE, probe);
  std::vector<std::string> env = Env();
  env.push_back("PROBE_MODE=wait");
  GameWindow x;
  env.push_back("VANDRELMOOR_SCALE=1");
  Child child(probe, env, game_);
  const Window window = x.Await();
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(AwaitTraceLine(Trace(), "\"ev\":\"wait\""));
  Display* display = x.Connection();
  ASSERT_TRUE(AwaitShown(display, window, [](const Shown& s) {
    return s.height > 0 && s.Count(0, s.height, kBlue) == s.width * s.height;
  }));
  ASSERT_TRUE(PressKey(window, "Pause"));
  EXPECT_TRUE(AwaitShown(display, window, [](const Shown& s) {
    return s.Count(s.height * 3 / 4, s.height, kWhite) > 100 &&
           s.Count(0, s.height / 4, kWhite) == 0;
  })) << "Paused — press Pause to go on";
  ASSERT_TRUE(PressKey(window, "ctrl+F8"));
  EXPECT_TRUE(AwaitShown(display, window, [](const Shown& s) {
    return s.Count(0, s.height / 4, kWhite) > 50;
  })) << "Sound off, while paused";
  ASSERT_TRUE(PressKey(window, "Pause"));
  EXPECT_TRUE(AwaitShown(display, window, [](const Shown& s) {
    return s.Count(s.height / 2, s.height, kBlue) == s.width * (s.height - s.height / 2);
  })) << "the pause's line goes with it";
  EXPECT_TRUE(TraceLinesWith(Trace(), "\"ev\":\"key\"").empty()) << "the game saw a key";
  x.AskToClose(window);
  EXPECT_EQ(child.Wait().exit_status, 0);
}

// Whether the window manager shows `window` fullscreen (_NET_WM_STATE).
bool ShownFullscreen(Display* display, Window window) {
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, window, state, 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    found = std::find(atoms, atoms + count, fullscreen) != atoms + count;
  }
  if (data != nullptr) XFree(data);
  return found;
}

// The window's own keys pressed as a keyboard presses them (XTest, through xdotool),
// under a window manager and with the sound server playing: each does its part, and none
// reaches the game, which still takes the next game key.
TEST_F(WindowTest, TheWindowsOwnKeysThroughXTestNeverReachTheGame) {
  if (!have_xdotool_) GTEST_SKIP() << "xdotool is not installed";
  if (std::system("command -v openbox >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "openbox is not installed";
  }
  testing::PulseServer sound;
  ASSERT_TRUE(sound.Ready()) << sound.Reason();
  const std::string suite_display = xvfb_->Display();
  testing::Xvfb server;
  ASSERT_TRUE(server.Ready()) << server.Reason();
  Child manager("/usr/bin/openbox", {"DISPLAY=" + server.Display()}, work_.Path());
  GameWindow x;
  ASSERT_TRUE(AwaitWindowManager(x));
  std::vector<std::string> env = Env();
  env[0] = "DISPLAY=" + server.Display();
  env[2] = "SDL_AUDIODRIVER=pulseaudio";
  Child child(game_ / "FRAYON2", env, game_);
  Window window = 0;
  ASSERT_TRUE(BringTo(x, "round", window));
  Display* display = x.Connection();
  struct Step {
    const char* keys;
    std::function<bool()> done;  // the key's effect, seen from outside
  };
  const auto titled = [&](bool paused) {
    return
        [&, paused] { return testing::WindowName(display, window).ends_with("Paused") == paused; };
  };
  const auto fullscreen = [&](bool on) {
    return [&, on] { return ShownFullscreen(display, window) == on; };
  };
  const Step steps[] = {
      {"F11", fullscreen(true)},
      {"F11", fullscreen(false)},
      {"alt+Return", fullscreen(true)},
      {"alt+Return", fullscreen(false)},
      {"Pause", titled(true)},
      {"Pause", titled(false)},
      // Muting is only heard: here it is enough that the game never sees the key.
      {"ctrl+F8", [] { return true; }},
      {"ctrl+F8", [] { return true; }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    ASSERT_TRUE(PressKey(window, step.keys));
    bool done = false;
    for (int i = 0; i < 250 && !(done = step.done()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(done);
  }
  EXPECT_TRUE(TraceLinesWith(Trace(), "\"ev\":\"key\"").empty()) << "the game saw a key";
  EXPECT_TRUE(PressUntil(window, "1", Trace(), "\"key\":\"1\""));
  x.AskToClose(window);
  EXPECT_EQ(child.Wait().exit_status, 0);
  setenv("DISPLAY", suite_display.c_str(), 1);
}

}  // namespace
}  // namespace vandrelmoor::hardening
