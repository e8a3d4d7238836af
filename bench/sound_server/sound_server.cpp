// SPDX-License-Identifier: GPL-2.0-or-later
// The game with a sound server, as a player's desktop plays it (Debian's PulseAudio with a
// null sink on a private socket, tests/sdl/pulse_server.h), beside the same without sound:
//  - the hand-over after a won stage: FRAYON2 played to its win in a window and on into
//    FRAYON3's first frame (bench/support/won_stage.h), from its trace's `run` line to
//    that frame; with the sound server and muted (VANDRELMOOR_MUTE=1: no audio at all),
//    played at the same time on two Xvfbs;
//  - the title tune's first note on a stopped device: after 1.5 s of silence (the host has
//    closed its device), from the note's start until its samples reach the null sink,
//    read from the sink's monitor by parec (whose 5 ms fragments are part of the figure);
//  - idle CPU: FRAYON2 waiting for its first round's key, with the sound server and
//    muted, one after the other: the CPU time of all the game's threads, and of the sound
//    server's, over 20 s after 10 s of settling.
//
//   bench_sound_server [HANDOVERS [ROUNDS]]
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/won_stage.h"
#include "console/console.h"
#include "console/music.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_readback.h"
#include "tests/music/tunes.h"
#include "tests/sdl/pulse_server.h"
#include "tests/sdl/xvfb.h"

namespace {

using namespace vandrelmoor;
using namespace vandrelmoor::bench;

constexpr int kDefaultHandovers = 5;
constexpr int kDefaultRounds = 3;
constexpr int kNoteRounds = 7;
constexpr double kBufferMs = 1024.0 * 1000.0 / 48'000.0;  // the host's device buffer
// A sound server's session manager suspends its idle sink a few seconds after the last
// stream went (PipeWire's), which is no cost of the waiting game.
constexpr std::int64_t kSettleUs = 10'000'000;
constexpr std::int64_t kIdleUs = 20'000'000;

// What reaches the null sink, read from its monitor: when sound (not silence) arrived.
class MonitorTap {
 public:
  explicit MonitorTap(const char* monitor) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      execlp("parec", "parec", "-d", monitor, "--raw", "--format=s16le", "--rate=48000",
             "--channels=1", "--latency-msec=5", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    reader_ = std::thread([this] { Read(); });
  }
  MonitorTap(const MonitorTap&) = delete;
  MonitorTap& operator=(const MonitorTap&) = delete;
  ~MonitorTap() {
    if (pid_ > 0) Stop(pid_);
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
  }
  // The first moment at or after `from_us` (CLOCK_MONOTONIC) that sound arrived, or -1.
  std::int64_t FirstSoundAfter(std::int64_t from_us) {
    const std::lock_guard lock(mutex_);
    for (const std::int64_t us : sounds_) {
      if (us >= from_us) return us;
    }
    return -1;
  }

 private:
  void Read() {
    std::vector<std::int16_t> samples(4096);
    bool sounding = false;
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 50) != 1) continue;
      const ssize_t got = read(fd_, samples.data(), samples.size() * 2);
      if (got <= 0) return;
      const std::int64_t now = MonotonicUs();
      bool loud = false;
      for (ssize_t i = 0; i < got / 2; ++i) loud = loud || std::abs(samples[i]) > 1000;
      if (loud && !sounding) {
        const std::lock_guard lock(mutex_);
        sounds_.push_back(now);
      }
      sounding = loud;
    }
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::vector<std::int64_t> sounds_;
};

// The first note of the title tune after the device has stopped, `rounds` times.
std::vector<double> FirstNotes(const testing::PulseServer& server, int rounds, std::string& why) {
  MonitorTap tap(server.Monitor());
  std::string error;
  auto host = CreateSdlHost({"BENCH", "Vandrelmoor", {}}, error);
  if (!host) {
    why = error;
    return {};
  }
  if (dynamic_cast<SdlReadback&>(*host).AudioRate() == 0) {
    why = "the sound server gave no device";
    return {};
  }
  Console console(*host, nullptr);
  console.SetScreenMode(ScreenMode::PictureMode);
  std::vector<double> late_ms;
  try {
    for (int round = 1; round <= rounds; ++round) {
      console.Music() = MusicState{};
      console.DelayCount(1'500'000);
      console.ReadKey();
      const std::int64_t start_us = MonotonicUs();
      PlayMusic(console, testing::kTitleTune[0]);
      console.DelayCount(200'000);  // what the monitor has not passed on yet
      const std::int64_t heard_us = tap.FirstSoundAfter(start_us);
      Note("round %d: first note at the sink after %.2f ms", round,
           heard_us >= 0 ? static_cast<double>(heard_us - start_us) / 1000.0 : -1.0);
      if (heard_us >= 0) late_ms.push_back(static_cast<double>(heard_us - start_us) / 1000.0);
    }
  } catch (const ProgramEnded&) {
    why = "the window was closed";
  }
  if (late_ms.empty() && why.empty()) why = "no sound reached the sink";
  return late_ms;
}

struct Idle {
  double game = 0;    // % of a core
  double server = 0;  // % of a core
};

Idle IdleOnce(const testing::PulseServer& server, const std::vector<std::string>& env) {
  const pid_t pid =
      Start({{std::string(VANDRELMOOR_GAME_DIR) + "/FRAYON2"}, env, VANDRELMOOR_GAME_DIR});
  std::this_thread::sleep_for(std::chrono::microseconds(kSettleUs));
  const auto server_ns = [&server] {
    std::int64_t ns = 0;
    for (const pid_t part : server.Pids()) ns += CpuNs(part);
    return ns;
  };
  const std::int64_t game0 = CpuNs(pid);
  const std::int64_t server0 = server_ns();
  const std::int64_t wall0 = MonotonicUs();
  std::this_thread::sleep_for(std::chrono::microseconds(kIdleUs));
  const double wall_ns = static_cast<double>(MonotonicUs() - wall0) * 1000.0;
  Idle idle{100.0 * static_cast<double>(CpuNs(pid) - game0) / wall_ns,
            100.0 * static_cast<double>(server_ns() - server0) / wall_ns};
  Stop(pid);
  return idle;
}

void Measure(const testing::PulseServer& server, const std::string& prefix,
             const testing::Xvfb& xvfb, const testing::Xvfb& xvfb_muted, int handovers, int rounds,
             int& missing) {
  const std::vector<std::string> muted = {"VANDRELMOOR_MUTE=1"};

  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  std::vector<double> game;
  std::vector<double> game_muted;
  std::vector<double> server_cpu;
  std::vector<double> server_muted;
  for (int round = 1; round <= rounds; ++round) {
    const Idle sounding = IdleOnce(server, {});
    const Idle quiet = IdleOnce(server, muted);
    Note("round %d: idle, the game %.4f %% (muted %.4f %%), the server %.4f %% (%.4f %%)", round,
         sounding.game, quiet.game, sounding.server, quiet.server);
    game.push_back(sounding.game);
    game_muted.push_back(quiet.game);
    server_cpu.push_back(sounding.server);
    server_muted.push_back(quiet.server);
  }
  Figure(prefix + "idle CPU over 20 s, FRAYON2 waiting in its fight, the game", Median(game),
         "% of a core", "the same muted", Median(game_muted));
  Figure(prefix + "idle CPU over 20 s, FRAYON2 waiting in its fight, the server",
         Median(server_cpu), "% of a core", "while the game waits muted", Median(server_muted));

  std::string why;
  const std::vector<double> notes = FirstNotes(server, kNoteRounds, why);
  if (notes.empty()) {
    Unmeasured(prefix + "title tune's first note", why);
    ++missing;
  } else {
    // The spread: the earliest and the latest of the rounds, each of which must be in time.
    const auto [earliest, latest] = std::minmax_element(notes.begin(), notes.end());
    std::printf(
        "%stitle tune's first note on a stopped device, from its start to the sink: "
        "%.3f ms (one device buffer: %.2f ms, ratio %.4f, rounds %.3f–%.3f ms of %zu)\n",
        prefix.c_str(), Median(notes), kBufferMs, Median(notes) / kBufferMs, *earliest, *latest,
        notes.size());
    std::fflush(stdout);
  }

  std::vector<double> sounding_ms;
  std::vector<double> muted_ms;
  const std::string scratch_stem = "vm-bench-sound-server";
  ScratchDir scratch(scratch_stem.c_str());
  for (int run = 1; run <= handovers; ++run) {
    WonStage sounding(server.Name(), {}, xvfb.Display(), scratch.Path(), VANDRELMOOR_GAME_DIR);
    WonStage quiet("muted", muted, xvfb_muted.Display(), scratch.Path(), VANDRELMOOR_GAME_DIR);
    while (!sounding.Done() || !quiet.Done()) {
      sounding.Step();
      quiet.Step();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (const WonStage* stage : {&sounding, &quiet}) {
      if (stage->Result()) {
        (stage == &sounding ? sounding_ms : muted_ms).push_back(*stage->Result());
        Note("run %d: hand-over, %s: %.1f ms", run, stage->Label().c_str(), *stage->Result());
      } else {
        Note("run %d: hand-over, %s: %s", run, stage->Label().c_str(), stage->Why().c_str());
      }
    }
  }
  if (handovers > 0 && (sounding_ms.empty() || muted_ms.empty())) {
    Unmeasured(prefix + "hand-over after a won stage", "no won stage seen to its end");
    ++missing;
  } else if (handovers > 0) {
    Figure(prefix +
               "hand-over after a won stage, FRAYON2's run line to FRAYON3's first "
               "frame",
           Median(sounding_ms), "ms", "the same muted", Median(muted_ms));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int handovers = argc > 1 ? std::max(0, std::atoi(argv[1])) : kDefaultHandovers;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRounds;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  for (const char* name :
       {"SDL_AUDIODRIVER", "VANDRELMOOR_HANDOVER", "VANDRELMOOR_MUTE", "VANDRELMOOR_WAV"}) {
    unsetenv(name);
  }
  testing::Xvfb xvfb;
  testing::Xvfb xvfb_muted;
  if (!xvfb.Ready() || !xvfb_muted.Ready()) {
    Unmeasured("sound server", !xvfb.Ready() ? xvfb.Reason() : xvfb_muted.Reason());
    return 1;
  }
  int missing = 0;
  for (const testing::SoundServerKind kind :
       {testing::SoundServerKind::PulseAudio, testing::SoundServerKind::PipeWire}) {
    testing::PulseServer server(kind);
    const std::string prefix = std::string("sound server (") + server.Name() + "), ";
    if (!server.Ready()) {
      Unmeasured(prefix + "all figures", server.Reason());
      ++missing;
      continue;
    }
    Measure(server, prefix, xvfb, xvfb_muted, handovers, rounds, missing);
  }
  return missing == 0 ? 0 : 1;
}
