// SPDX-License-Identifier: GPL-2.0-or-later
// Run by the hand-over tests: the first run moves its window, shows a picture and hands
// over to itself with two keys queued; the second run reports what it took over.
// PROBE_FREEZE_SERVER=PID: the first run sounds a tone on its audio device and, as it
// ends, stops the sound server PID (SIGSTOP) before the hand-over, which must not wait
// for the server; the second run is muted, so that it does not reach for it.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/host.h"
#include "console/key_names.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_readback.h"

namespace {

class Ignore final : public vandrelmoor::KeySink {
 public:
  void OnKeyPress(const vandrelmoor::KeyPress&) override {}
};

int First(vandrelmoor::Host& host, vandrelmoor::SdlReadback& readback) {
  SDL_Window* window = readback.Window();
  SDL_SetWindowSize(window, 900, 700);
  SDL_SetWindowPosition(window, 50, 60);
  Ignore ignore;
  for (int i = 0; i < 200; ++i) {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    if (x == 50 && y == 60 && w == 900 && h == 700) break;
    host.Wait(host.Now() + 10'000, vandrelmoor::WaitKind::Count, ignore);
  }
  // A picture that must not show in the next program's window.
  static const std::vector<std::uint8_t> pixels(640 * 480, 4);
  vandrelmoor::Palette palette{};
  palette[4] = {42, 0, 0};
  host.Present({vandrelmoor::ScreenMode::ArenaMode, 640, 480, pixels, &palette});
  if (const char* server = std::getenv("PROBE_FREEZE_SERVER")) {
    const std::int64_t start_us = host.Now();
    host.Sound(440, start_us, 100'000);
    host.Wait(start_us + 100'000, vandrelmoor::WaitKind::Sound, ignore);
    kill(static_cast<pid_t>(std::atol(server)), SIGSTOP);
    setenv("VANDRELMOOR_MUTE", "1", 1);
    // A hand-over that hangs on the stopped server is ended here, and the test sees it.
    alarm(60);
  }
  std::printf("first %ld\n", static_cast<long>(host.Now()));
  std::fflush(stdout);
  vandrelmoor::Handover handover;
  handover.queued_keys = {*vandrelmoor::KeyFromName("q"), *vandrelmoor::KeyFromName("Left")};
  // The probe hands over to itself, beside itself.
  const std::string reason = host.Exec("sdl_handover_probe", handover);
  std::fprintf(stderr, "hand-over failed: %s\n", reason.c_str());
  return 1;
}

int Second(vandrelmoor::Host& host, vandrelmoor::SdlReadback& readback) {
  alarm(0);
  int w = 0, h = 0;
  const std::vector<std::uint32_t> shown = readback.ReadWindow(w, h);
  bool black = !shown.empty();
  for (std::uint32_t pixel : shown) black = black && pixel == 0xFF000000U;
  int x = 0, y = 0;
  SDL_GetWindowPosition(readback.Window(), &x, &y);
  std::string keys;
  for (const vandrelmoor::KeyPress& key : host.InheritedKeys()) {
    if (!keys.empty()) keys += ',';
    keys += std::to_string(key.character) + ":" + std::to_string(key.scan_code);
  }
  std::printf("second %ld %d %d %d %d black %d keys %s\n", static_cast<long>(host.Now()), x, y, w,
              h, black ? 1 : 0, keys.c_str());
  return 0;
}

}  // namespace

int main() {
  const bool second = std::getenv("VANDRELMOOR_HANDOVER") != nullptr;
  std::string error;
  auto host = vandrelmoor::CreateSdlHost({"PROBE", "Vandrelmoor", {}}, error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  auto* readback = dynamic_cast<vandrelmoor::SdlReadback*>(host.get());
  return second ? Second(*host, *readback) : First(*host, *readback);
}
