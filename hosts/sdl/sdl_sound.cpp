// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/sdl_sound.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "console/printable.h"
#include "hosts/sdl/audio_idle.h"

namespace vandrelmoor {
namespace {

constexpr int kAudioRate = 48'000;
constexpr std::uint16_t kAudioBufferSamples = 1'024;
// More queued sound than this means the device has fallen behind the timeline: new
// samples are dropped rather than heard late.
constexpr std::int64_t kMaxQueuedUs = 500'000;

// Whether SDL can find anything to sound on: ALSA's device nodes or a sound server's
// socket, or a driver named by the user. With none, SDL's audio would open no device and
// only keep a thread that looks for sound cards ten times a second, which also holds up
// the hand-over while it is stopped.
bool SoundOutputMayExist() {
  if (std::getenv("SDL_AUDIODRIVER") != nullptr || std::getenv("PULSE_SERVER") != nullptr) {
    return true;
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
    if (entry.path().filename().string().starts_with("pcm")) return true;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr) {
    for (const char* socket : {"pulse/native", "pipewire-0"}) {
      if (std::filesystem::exists(std::filesystem::path(runtime) / socket, error)) return true;
    }
  }
  return false;
}

}  // namespace

std::string SdlSound::Open(const SdlSettings& settings, bool handed_over, bool muted, int volume,
                           std::string program) {
  program_ = std::move(program);
  volume_ = volume;
  muted_ = muted;
  bool dummy = false;
  const bool no_device = settings.mute.value_or(false);
  if (!no_device && SoundOutputMayExist() && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    subsystem_ = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    // The dummy driver plays nothing; the console keeps the timing without it.
    dummy = driver == nullptr || std::strcmp(driver, "dummy") == 0;
    if (!dummy) {
      SDL_AudioSpec want{};
      want.freq = kAudioRate;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = kAudioBufferSamples;
      SDL_AudioSpec have{};
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
      if (device_ != 0) {
        available_ = true;
        spec_ = want;
        spec_.freq = have.freq;
        synth_.emplace(have.freq);
        SDL_PauseAudioDevice(device_, 0);
        // Muted, it opens again when the sound is turned on and a tone comes.
        if (muted_) StopDevice();
      }
    }
    if (device_ == 0) {
      // Without a device the audio subsystem would only keep a thread that looks for
      // sound cards ten times a second, and make the hand-over wait for it.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      subsystem_ = false;
    }
  }
  // Said once a run, by its first program: the later ones find the same machine.
  if (!available_ && !no_device && !dummy && !handed_over) {
    std::fprintf(stderr, "vandrelmoor: no sound device found; the game plays without sound\n");
  }
  if (!synth_ && !settings.wav.empty()) synth_.emplace(kAudioRate);
  if (synth_ && !settings.wav.empty()) {
    std::string error;
    wav_ = std::make_unique<WavStream>(settings.wav, synth_->SampleRate(), handed_over, error);
    if (!wav_->IsOpen()) {
      wav_.reset();
      return "cannot write the sound into " + error;
    }
  }
  return {};
}

void SdlSound::Sound(int hz, std::int64_t start_us, std::int64_t duration_us) {
  if (!synth_ || duration_us <= 0) return;
  // A device stopped between tunes opens again here (SDL's disk driver: 0.1-0.3 ms).
  bool reopened = false;
  if (available_ && device_ == 0 && !muted_) {
    reopened = Reopen();
    if (!reopened) {
      std::fprintf(stderr,
                   "vandrelmoor: the sound device cannot be opened again (%s); the game plays "
                   "on without sound\n",
                   Printable(SDL_GetError()).c_str());
      available_ = false;
    }
  }
  const std::int64_t end_us = start_us + duration_us;
  const bool starved = device_ == 0 || SDL_GetQueuedAudioSize(device_) == 0;
  if (start_us > sounded_until_us_ && starved) {
    // The previous sound has played out: start afresh rather than queue the pause.
    synth_->Restart(start_us);
  } else if (start_us > sounded_until_us_) {
    synth_->Render(0, start_us, chunk_);
  }
  synth_->Render(hz, end_us, chunk_);
  sounded_until_us_ = std::max(sounded_until_us_, end_us);
  if (hz != 0) audible_until_us_ = std::max(audible_until_us_, end_us);
  if (!chunk_.empty() && device_ != 0 && !muted_) {
    const auto bytes = static_cast<std::int64_t>(chunk_.size() * sizeof(std::int16_t));
    const std::int64_t limit = kMaxQueuedUs * synth_->SampleRate() / 1'000'000 * 2;
    const std::int16_t* samples = chunk_.data();
    if (volume_ < 100) {
      scaled_.resize(chunk_.size());
      for (std::size_t i = 0; i < chunk_.size(); ++i) {
        scaled_[i] = static_cast<std::int16_t>(chunk_[i] * volume_ / 100);
      }
      samples = scaled_.data();
    }
    if (SDL_GetQueuedAudioSize(device_) + bytes <= limit) {
      SDL_QueueAudio(device_, samples, static_cast<Uint32>(bytes));
    }
  }
  // A device opened again plays from now, its first tone already queued.
  if (reopened) SDL_PauseAudioDevice(device_, held_ ? 1 : 0);
  if (!chunk_.empty() && wav_) {
    if (const std::string error = wav_->Append(chunk_); !error.empty()) {
      std::fprintf(stderr, "%s: the sound file %s\n", Printable(program_).c_str(),
                   Printable(error).c_str());
      wav_.reset();
      wav_lost_ = true;
    }
  }
  chunk_.clear();
}

void SdlSound::ToggleMute() {
  muted_ = !muted_;
  // Muted, nothing is queued and the device stops once it has played out (Tend).
  if (muted_ && device_ != 0) SDL_ClearQueuedAudio(device_);
}

void SdlSound::Hold(bool held) {
  held_ = held;
  if (device_ == 0) return;
  if (held && LookAtAudioDevice({true, true, 0, sounded_until_us_, QueuedUs()}).stop) {
    StopDevice();
    return;
  }
  SDL_PauseAudioDevice(device_, held ? 1 : 0);
}

std::int64_t SdlSound::Tend(std::int64_t now_us) {
  if (device_ == 0) return -1;
  const AudioDeviceVerdict verdict =
      LookAtAudioDevice({true, held_, now_us, sounded_until_us_, QueuedUs()});
  if (verdict.stop) StopDevice();
  return verdict.look_again_us;
}

std::int64_t SdlSound::QueuedUs() const {
  if (device_ == 0) return 0;
  const auto bytes = static_cast<std::int64_t>(SDL_GetQueuedAudioSize(device_));
  return bytes / static_cast<std::int64_t>(sizeof(std::int16_t)) * 1'000'000 / synth_->SampleRate();
}

bool SdlSound::Reopen() {
  FinishStopping();
  SDL_AudioSpec have{};
  // The first open's rate, so that the samples made so far (and the WAV file) stay right;
  // SDL converts should the driver now want another.
  // Opened paused, as SDL opens every device: Sound lets it play once its tone is queued.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &spec_, &have, 0);
  return device_ != 0;
}

void SdlSound::StopDevice() {
  FinishStopping();
  const SDL_AudioDeviceID device = device_;
  device_ = 0;
  // Only this thread touches SDL's audio until FinishStopping has joined it.
  stopping_ = std::jthread([device] { SDL_CloseAudioDevice(device); });
}

void SdlSound::FinishStopping() {
  if (stopping_.joinable()) stopping_.join();
}

void SdlSound::LeaveToExec(std::int64_t now_us) {
  if (device_ != 0 && !muted_ && !held_) {
    // A device that keeps up plays a tone at most one buffer behind the timeline; one
    // that has fallen further behind loses the rest rather than hold the hand-over.
    const std::int64_t buffer_us =
        std::int64_t{spec_.samples} * 1'000'000 / std::max(synth_->SampleRate(), 1);
    // A rest after the last tone (every note ends in one) is silence already.
    const std::int64_t left_us = std::min(audible_until_us_ + buffer_us - now_us, buffer_us);
    if (left_us > 0) {
      const timespec rest{0, static_cast<long>(left_us) * 1'000};
      nanosleep(&rest, nullptr);
    }
  }
  wav_.reset();
  // A close still under way goes on until the exec ends it.
  if (stopping_.joinable()) stopping_.detach();
  device_ = 0;
  available_ = false;
  subsystem_ = false;
}

void SdlSound::Close() {
  wav_.reset();
  FinishStopping();
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  available_ = false;
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
}

}  // namespace vandrelmoor
