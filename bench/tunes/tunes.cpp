// SPDX-License-Identifier: GPL-2.0-or-later
// The title tune's seven strings played by PlayMusic on the SDL host in a real window
// (a private Xvfb), from the first note to the return of the seventh call, against the
// sum of their notes' nominal lengths. Three set-ups: the machine's own audio device when
// it has one; SDL's disk driver, a device that plays in real time, writing into a pipe
// read here; and SDL's dummy driver, where the host keeps the time by waiting.
//
// With the disk driver each round starts after more than a second of silence, so the
// device has stopped (as between the game's tunes) and the first note opens it again; the
// pipe tells when the first note's samples reach the device, against the moment the note
// starts on the timeline.
//
//   bench_tunes [ROUNDS]
#include "tests/music/tunes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_support.h"
#include "console/console.h"
#include "console/music.h"
#include "console/music_parse.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_readback.h"
#include "tests/sdl/xvfb.h"

namespace {

using namespace vandrelmoor;
using namespace vandrelmoor::bench;

constexpr int kDefaultRounds = 3;
// Longer than any wait of the host's device before it stops between tunes.
constexpr int kSilenceBeforeCounts = 1'500'000;
// The host's device: 1024-sample buffers at 48 kHz. One buffer's time is the most by
// which a device that is running anyway takes up a tone queued on it.
constexpr std::int64_t kBufferSamples = 1'024;
constexpr std::int64_t kDeviceRate = 48'000;
constexpr double kBufferMs = static_cast<double>(kBufferSamples) * 1000.0 / kDeviceRate;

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

// Reads what the disk driver writes into a named pipe and notes when sound (not silence)
// arrives. Opened for reading and writing, so the pipe never ends between the device's
// closes and opens, and the driver's open never waits for a reader.
class SoundTap {
 public:
  explicit SoundTap(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0) return;
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return;
    reader_ = std::thread([this] { Read(); });
  }
  SoundTap(const SoundTap&) = delete;
  SoundTap& operator=(const SoundTap&) = delete;
  ~SoundTap() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool Ready() const { return fd_ >= 0; }
  // The first moment at or after `from_us` (CLOCK_MONOTONIC) that sound arrived, or -1.
  std::int64_t FirstSoundAfter(std::int64_t from_us) {
    const std::lock_guard lock(mutex_);
    for (const std::int64_t at : loud_us_) {
      if (at >= from_us) return at;
    }
    return -1;
  }

 private:
  void Read() {
    std::vector<std::int16_t> samples(4'096);
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      const ssize_t got = read(fd_, samples.data(), samples.size() * sizeof(std::int16_t));
      if (got <= 0) continue;
      const std::int64_t at = MonotonicUs();
      const auto count = static_cast<std::size_t>(got) / sizeof(std::int16_t);
      std::size_t first = 0;
      while (first < count && std::abs(samples[first]) <= 1'000) ++first;
      if (first == count) continue;
      // The driver writes one buffer at a time, a buffer's time apart, through stdio, which
      // hands the pipe a full stdio buffer (several of the driver's) only as the next
      // write comes: the buffer holding the first loud sample was written one buffer's
      // time before this read for itself and for each buffer after it.
      const auto later = static_cast<std::int64_t>((count - 1 - first) / kBufferSamples) + 1;
      const std::lock_guard lock(mutex_);
      loud_us_.push_back(at - later * kBufferSamples * 1'000'000 / kDeviceRate);
    }
  }

  int fd_ = -1;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::vector<std::int64_t> loud_us_;
  std::thread reader_;
};

struct Played {
  std::vector<double> seconds;  // the tune's wall time, each round
  std::vector<double> late_ms;  // its first note's samples on the device after its start
};

// Plays the tune `rounds` times on a fresh host. Empty, with `why` set, when the host has
// no audio device and `need_device` is set.
Played Play(int rounds, bool need_device, SoundTap* tap, std::string& why) {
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
  Played played;
  try {
    for (int round = 0; round < rounds; ++round) {
      console.Music() = MusicState{};
      if (tap != nullptr) console.DelayCount(kSilenceBeforeCounts);
      console.ReadKey();  // the counts and notes start from now, as after a wait
      const std::int64_t start_us = host->Now();
      const std::int64_t wall_start_us = MonotonicUs();
      for (std::string_view music : testing::kTitleTune) PlayMusic(console, music);
      played.seconds.push_back(static_cast<double>(host->Now() - start_us) / 1e6);
      if (tap != nullptr) {
        const std::int64_t heard_us = tap->FirstSoundAfter(wall_start_us);
        if (heard_us >= 0) {
          played.late_ms.push_back(static_cast<double>(heard_us - wall_start_us) / 1000.0);
        }
        Note("round %d: title tune %.4f s, first note on the device after %.2f ms", round + 1,
             played.seconds.back(),
             heard_us >= 0 ? static_cast<double>(heard_us - wall_start_us) / 1000.0 : -1.0);
      } else {
        Note("round %d: title tune %.4f s", round + 1, played.seconds.back());
      }
    }
  } catch (const ProgramEnded&) {
    why = "the window was closed";
    return {};
  }
  return played;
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
  int missing = 0;

  unsetenv("SDL_AUDIODRIVER");
  std::string why;
  const Played device = Play(rounds, true, nullptr, why);
  if (device.seconds.empty()) {
    Unmeasured("title tune, audio device", why);
  } else {
    Figure("title tune, audio device", Median(device.seconds), "s", "its notes", nominal);
  }

  ScratchDir scratch("vm-bench-tunes");
  const std::string pipe = scratch.Path() + "/device.raw";
  {
    SoundTap tap(pipe);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", pipe.c_str(), 1);
    const Played disk = tap.Ready() ? Play(rounds, true, &tap, why) : Played{};
    if (!tap.Ready()) why = "cannot make a named pipe";
    unsetenv("SDL_DISKAUDIOFILE");
    if (disk.seconds.empty()) {
      Unmeasured("title tune, sound device (SDL disk driver)", why);
      ++missing;
    } else {
      Figure("title tune, sound device (SDL disk driver)", Median(disk.seconds), "s", "its notes",
             nominal);
    }
    if (disk.late_ms.empty()) {
      Unmeasured("title tune's first note on a stopped sound device", "no sound reached it");
      ++missing;
    } else {
      Figure("title tune's first note on a stopped sound device, from its start to the device",
             Median(disk.late_ms), "ms", "one device buffer", kBufferMs);
    }
  }

  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const Played dummy = Play(rounds, false, nullptr, why);
  if (dummy.seconds.empty()) {
    Unmeasured("title tune, dummy audio driver", why);
    return 1;
  }
  Figure("title tune, dummy audio driver", Median(dummy.seconds), "s", "its notes", nominal);
  return missing == 0 ? 0 : 1;
}
