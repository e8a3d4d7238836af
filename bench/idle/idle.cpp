// SPDX-License-Identifier: GPL-2.0-or-later
// Starts a program in a window on a private Xvfb, lets it settle, then measures over 10 s
// how much of a core it uses while it waits for a key, and how much memory it holds.
//
//   bench_idle            the built-in waiters (WaitForKey, and a menu polling ReadKey)
//                         on both renderers, and the game's VANDREL when it is built
//   bench_idle PROGRAM    only PROGRAM
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "hosts/sdl/sdl_host.h"
#include "tests/sdl/xvfb.h"

namespace {

using vandrelmoor::Console;
using vandrelmoor::ScreenMode;

constexpr int kSettleSeconds = 3;
constexpr int kMeasureSeconds = 10;

// A screen like the arena's: boxes, a frame of text and a status line.
void DrawArena(Console& console) {
  console.SetScreenMode(ScreenMode::ArenaMode);
  for (int i = 0; i < 16; ++i) console.FillBox(i * 40 + 1, 60, i * 40 + 40, 400, i);
  console.SetTextColor(14);
  for (int row = 1; row <= 27; ++row) {
    console.LocateText(row, 1);
    console.PrintText(row == 1 || row == 27 ? std::string(80, '\xDB') : "\xDB", false);
  }
  console.LocateText(29, 2);
  console.PrintText("Waiting for a key", false);
}

int Child(const std::string& how) {
  std::string error;
  auto host = vandrelmoor::CreateSdlHost({"BENCH", "Vandrelmoor", {}}, error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  Console console(*host, nullptr);
  try {
    DrawArena(console);
    if (how == "menu") {
      // Like the game's menu: a few cells drawn at random places and the menu's lines
      // printed again between polls of the keyboard.
      for (;;) {
        for (int i = 0; i < 5; ++i) {
          console.LocateText(static_cast<int>(console.RandomUnit() * 27) + 1,
                             static_cast<int>(console.RandomUnit() * 80) + 1);
          console.PrintText("\xB1", true);
        }
        for (int row = 10; row <= 19; row += 3) {
          console.LocateText(row, 30);
          console.PrintText("\xB0\xB1\xB2\xDB 1 = Start \xDB\xB2\xB1\xB0", true);
        }
        console.ReadKey();
      }
    }
    for (;;) console.WaitForKey(0);
  } catch (const vandrelmoor::ProgramEnded& ended) {
    return ended.status;
  }
}

struct Usage {
  long cpu_ticks = 0;
  long rss_kb = 0;
  long threads = 0;
};

Usage Read(pid_t pid) {
  Usage usage;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::vector<std::string> values;
  for (std::string value; fields >> value;) values.push_back(value);
  if (values.size() > 18) {
    usage.cpu_ticks = std::stol(values[11]) + std::stol(values[12]);  // utime + stime
    usage.threads = std::stol(values[17]);
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) usage.rss_kb = std::stol(line.substr(6));
  }
  return usage;
}

void Measure(const std::string& label, const std::vector<std::string>& command,
             const std::string& renderer) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("VANDRELMOOR_RENDERER", renderer.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
  const Usage before = Read(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
  const Usage after = Read(pid);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  const double percent = 100.0 * static_cast<double>(after.cpu_ticks - before.cpu_ticks) /
                         static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
  std::printf("%-28s %-12s cpu %6.2f %% of a core   rss %6.1f MB   threads %ld   exit %d\n",
              label.c_str(), renderer.c_str(), percent, static_cast<double>(after.rss_kb) / 1024.0,
              after.threads, WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return Child(argv[2]);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("VANDRELMOOR_HANDOVER");
  unsetenv("VANDRELMOOR_HEADLESS");
  vandrelmoor::testing::Xvfb xvfb;
  if (!xvfb.Ready()) {
    std::fprintf(stderr, "%s\n", xvfb.Reason().c_str());
    return 1;
  }
  std::printf("Over %d s after %d s of settling, on Xvfb %s:\n", kMeasureSeconds, kSettleSeconds,
              xvfb.Display().c_str());
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  for (const char* renderer : {"software", "accelerated"}) {
    if (argc == 2) {
      Measure(argv[1], {argv[1]}, renderer);
      continue;
    }
    Measure("WaitForKey", {self, "--child", "wait"}, renderer);
    Measure("menu redrawing, ReadKey", {self, "--child", "menu"}, renderer);
    const std::string game = std::string(VANDRELMOOR_GAME_DIR) + "/VANDREL";
    if (access(game.c_str(), X_OK) == 0) Measure("VANDREL", {game}, renderer);
  }
  return 0;
}
