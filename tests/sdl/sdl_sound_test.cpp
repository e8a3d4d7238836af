// SPDX-License-Identifier: GPL-2.0-or-later
// The audio device between tunes: when it stops, and that the next tone, the pause and the
// mute key find it as they should. The device is SDL's disk driver writing into a file,
// which plays in real time as a sound card does.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "hosts/sdl/audio_idle.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_readback.h"
#include "tests/sdl/xvfb.h"

namespace vandrelmoor {
namespace {

TEST(AudioIdle, TheDeviceStopsOnlyOncePlayedOutAndIdle) {
  constexpr std::int64_t kAfter = kAudioStopAfterUs;
  struct Case {
    const char* what;
    AudioDeviceLook look;
    AudioDeviceVerdict verdict;
  };
  const Case cases[] = {
      {"closed: nothing to do", {false, false, 5'000'000, 0, 0}, {false, -1}},
      {"a tone still sounding",
       {true, false, 1'000'000, 1'200'000, 0},
       {false, 1'200'000 + kAfter}},
      {"played out, not yet idle long enough",
       {true, false, 1'300'000, 1'200'000, 0},
       {false, 1'200'000 + kAfter}},
      {"played out and idle", {true, false, 1'200'000 + kAfter, 1'200'000, 0}, {true, -1}},
      // The device lags the timeline: its queue still holds 300 ms when the tones' time is
      // long past, and it plays them out first.
      {"the queue behind the timeline",
       {true, false, 2'000'000, 1'000'000, 300'000},
       {false, 2'300'000 + kAfter}},
      {"queued sound ahead of the timeline",
       {true, false, 1'000'000, 1'400'000, 400'000},
       {false, 1'400'000 + kAfter}},
      {"paused with sound queued: kept for the resume",
       {true, true, 9'000'000, 1'000'000, 200'000},
       {false, -1}},
      {"paused with nothing queued", {true, true, 1'000'000, 1'000'000, 0}, {true, -1}},
  };
  for (const Case& c : cases) {
    const AudioDeviceVerdict verdict = LookAtAudioDevice(c.look);
    EXPECT_EQ(verdict.stop, c.verdict.stop) << c.what;
    EXPECT_EQ(verdict.look_again_us, c.verdict.look_again_us) << c.what;
  }
}

class KeyLog final : public KeySink {
 public:
  void OnKeyPress(const KeyPress&) override {}
};

void PushKey(SDL_Keycode sym, std::uint16_t mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = sym;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  event.key.keysym.mod = mod;
  SDL_PushEvent(&event);
}

// SDL's audio threads of this process ("SDLAudioP1" ...): one while the device is open.
// A new thread names itself a moment after it starts: look for it with
// WaitForAudioThreads.
int AudioThreads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::ifstream(task.path() / "comm") >> name;
    if (name.starts_with("SDLAudio")) ++count;
  }
  return count;
}

// The samples the disk driver wrote since it last opened the file.
std::vector<std::int16_t> Written(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The pitch of the last sounding stretch, from its sign changes; 0 when all is silence.
double LastPitch(const std::vector<std::int16_t>& samples, int rate) {
  std::size_t end = samples.size();
  while (end > 0 && std::abs(samples[end - 1]) < 1000) --end;
  std::size_t begin = end;
  int quiet = 0;
  int changes = 0;
  // A square wave crosses zero briefly at each edge: a stretch ends at 10 ms of quiet.
  while (begin > 0 && quiet < rate / 100) {
    --begin;
    quiet = std::abs(samples[begin]) < 1000 ? quiet + 1 : 0;
    if (begin + 1 < end && (samples[begin] < 0) != (samples[begin + 1] < 0)) ++changes;
  }
  const double seconds = static_cast<double>(end - begin - quiet) / rate;
  return seconds > 0 ? changes / 2.0 / seconds : 0.0;
}

class SdlSoundDevice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    for (const char* name : {"VANDRELMOOR_HANDOVER", "VANDRELMOOR_WAV", "VANDRELMOOR_MUTE"}) {
      unsetenv(name);
    }
    xvfb_ = std::make_unique<testing::Xvfb>();
  }
  static void TearDownTestSuite() { xvfb_.reset(); }

  void SetUp() override {
    if (!xvfb_->Ready()) GTEST_SKIP() << xvfb_->Reason();
    // One file a test: ctest runs them side by side.
    path_ = ::testing::TempDir() + "/sdl_sound_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    std::string error;
    host_ = CreateSdlHost({"TEST", "Vandrelmoor", {}}, SdlSettings{}, std::nullopt, error);
    ASSERT_NE(host_, nullptr) << error;
    rate_ = dynamic_cast<SdlReadback&>(*host_).AudioRate();
    ASSERT_GT(rate_, 0) << "the disk driver gave no device";
  }
  void TearDown() override {
    host_.reset();
    unsetenv("SDL_DISKAUDIOFILE");
    std::remove(path_.c_str());
  }

  void WaitUs(std::int64_t us) {
    KeyLog keys;
    host_->Wait(host_->Now() + us, WaitKind::Count, keys);
  }
  // Waits, as the game does, until SDL's audio threads number `threads`; false when they
  // do not within `limit_us`.
  bool WaitForAudioThreads(int threads, std::int64_t limit_us) {
    for (std::int64_t waited = 0; waited < limit_us; waited += 50'000) {
      if (AudioThreads() == threads) return true;
      WaitUs(50'000);
    }
    return AudioThreads() == threads;
  }

  static inline std::unique_ptr<testing::Xvfb> xvfb_;
  std::string path_;
  std::unique_ptr<Host> host_;
  int rate_ = 0;
};

TEST_F(SdlSoundDevice, StopsOncePlayedOutAndOpensAgainForTheNextTone) {
  EXPECT_TRUE(WaitForAudioThreads(1, 1'000'000)) << "open from the start, for a first tune";
  host_->Sound(440, host_->Now(), 100'000);
  WaitUs(100'000);
  EXPECT_EQ(AudioThreads(), 1) << "still open right after its tone";
  EXPECT_TRUE(WaitForAudioThreads(0, 3'000'000)) << "the device stays open while idle";

  const std::int64_t start_us = host_->Now();
  host_->Sound(880, start_us, 200'000);
  EXPECT_TRUE(WaitForAudioThreads(1, 150'000));
  WaitUs(start_us + 300'000 - host_->Now());
  EXPECT_NEAR(LastPitch(Written(path_), rate_), 880.0, 20.0) << "the new tone reached the device";
}

// The pause holds what is queued on the device, however long it lasts; a pause with
// nothing left to play stops the device at once.
TEST_F(SdlSoundDevice, PauseKeepsAQueuedToneAndStopsAnIdleDevice) {
  ASSERT_TRUE(WaitForAudioThreads(1, 1'000'000));
  host_->Sound(660, host_->Now(), 400'000);
  int threads_in_pause = -1;
  std::thread resume([&threads_in_pause] {
    std::this_thread::sleep_for(std::chrono::microseconds(kAudioStopAfterUs + 500'000));
    threads_in_pause = AudioThreads();
    PushKey(SDLK_PAUSE);
  });
  PushKey(SDLK_PAUSE);
  WaitUs(100'000);
  resume.join();
  EXPECT_EQ(threads_in_pause, 1) << "the queued tone was dropped in the pause";
  WaitUs(200'000);
  EXPECT_EQ(AudioThreads(), 1) << "the rest of the tone plays after the pause";

  WaitUs(400'000);  // the tone has played out, not yet idle for long
  std::thread resume_idle([&threads_in_pause] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    threads_in_pause = AudioThreads();
    PushKey(SDLK_PAUSE);
  });
  PushKey(SDLK_PAUSE);
  WaitUs(10'000);
  resume_idle.join();
  EXPECT_EQ(threads_in_pause, 0) << "an idle device kept running through the pause";
}

// Muted, the tones are not heard and the device does not open for them; unmuted, the
// next tone opens it again.
TEST_F(SdlSoundDevice, MutedTonesLeaveTheDeviceStopped) {
  ASSERT_TRUE(WaitForAudioThreads(1, 1'000'000));
  PushKey(SDLK_F8, KMOD_LCTRL);
  WaitUs(10'000);
  ASSERT_TRUE(WaitForAudioThreads(0, 3'000'000));
  host_->Sound(440, host_->Now(), 100'000);
  WaitUs(150'000);
  EXPECT_EQ(AudioThreads(), 0);

  PushKey(SDLK_F8, KMOD_LCTRL);
  WaitUs(10'000);
  const std::int64_t start_us = host_->Now();
  host_->Sound(880, start_us, 200'000);
  EXPECT_TRUE(WaitForAudioThreads(1, 150'000));
  WaitUs(start_us + 300'000 - host_->Now());
  EXPECT_NEAR(LastPitch(Written(path_), rate_), 880.0, 20.0);
}

// A defeat's tune plays out under the last screen, which waits for a key without end:
// the device stops there too.
TEST_F(SdlSoundDevice, TheLastScreenLetsTheDeviceStop) {
  ASSERT_TRUE(WaitForAudioThreads(1, 1'000'000));
  host_->Sound(440, host_->Now(), 200'000);
  int threads_held = -1;
  std::thread press([&threads_held] {
    for (int i = 0; i < 60 && AudioThreads() != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    threads_held = AudioThreads();
    PushKey(SDLK_SPACE);
  });
  host_->HoldLastScreen();
  press.join();
  EXPECT_EQ(threads_held, 0) << "the device kept running under the last screen";
}

}  // namespace
}  // namespace vandrelmoor
