// The title tune's seven strings played by PlayMusic on the SDL host in a real window
// (a private Xvfb), from the first note to the return of the seventh call, against the
// sum of their notes' nominal lengths. First on the machine's own audio device when there
// is one, then with SDL's dummy audio driver, where the host keeps the time by waiting.
//
//   bench_tunes [ROUNDS]
#include "tests/music/tunes.h"

#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "console/console.h"
#include "console/music.h"
#include "console/music_parse.h"
#include "console/sdl/sdl_host.h"
#include "console/sdl/sdl_readback.h"
#include "tests/sdl/xvfb.h"

namespace {

using namespace vandrelmoor;
using namespace vandrelmoor::bench;

constexpr int kDefaultRounds = 3;

// The tune's length by its notes, the octave carried from string to string as it is
// when the tune plays.
double NominalSeconds() {
  MusicState state;
  std::int64_t us = 0;
  for (std::string_view music : testing::kTitleTune) {
    for (const MusicNote& note : ParseMusic(state, music)) us += note.tone_us + note.rest_us;
  }
  return static_cast<double>(us) / 1e6;
}

// Plays the tune `rounds` times on a fresh host; the wall times in seconds. Empty, with
// `why` set, when the host has no audio device and `need_device` is set.
std::vector<double> Play(int rounds, bool need_device, std::string& why) {
  std::string error;
  auto host = CreateSdlHost({"BENCH", "Vandrelmoor", {}}, error);
  if (!host) {
    why = error;
    return {};
  }
  if (need_device && dynamic_cast<SdlReadback&>(*host).AudioRate() == 0) {
    why = "no audio device on this machine";
    return {};
  }
  Console console(*host, nullptr);
  console.SetScreenMode(ScreenMode::PictureMode);
  std::vector<double> seconds;
  try {
    for (int round = 0; round < rounds; ++round) {
      console.Music() = MusicState{};
      console.ReadKey();  // the counts and notes start from now, as after a wait
      const std::int64_t start_us = host->Now();
      for (std::string_view music : testing::kTitleTune) PlayMusic(console, music);
      seconds.push_back(static_cast<double>(host->Now() - start_us) / 1e6);
      Note("round %d: title tune %.4f s", round + 1, seconds.back());
    }
  } catch (const ProgramEnded&) {
    why = "the window was closed";
    return {};
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("VANDRELMOOR_HANDOVER");
  unsetenv("VANDRELMOOR_MUTE");
  unsetenv("VANDRELMOOR_WAV");
  testing::Xvfb xvfb;
  if (!xvfb.Ready()) {
    Unmeasured("title tune", xvfb.Reason());
    return 1;
  }
  const double nominal = NominalSeconds();

  unsetenv("SDL_AUDIODRIVER");
  std::string why;
  const std::vector<double> device = Play(rounds, true, why);
  if (device.empty()) {
    Unmeasured("title tune, audio device", why);
  } else {
    Figure("title tune, audio device", Median(device), "s", "its notes", nominal);
  }

  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::vector<double> dummy = Play(rounds, false, why);
  if (dummy.empty()) {
    Unmeasured("title tune, dummy audio driver", why);
    return 1;
  }
  Figure("title tune, dummy audio driver", Median(dummy), "s", "its notes", nominal);
  return 0;
}
