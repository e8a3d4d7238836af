// The window host's sound: the tone generator's square waves queued on SDL's audio device
// along the timeline, at the player's volume, muted at a key, and copied into a WAV file
// when asked (VANDRELMOOR_WAV).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/process/settings.h"
#include "console/sdl/wav_writer.h"
#include "console/tone_synth.h"

namespace vandrelmoor {

class SdlSound {
 public:
  // Opens the audio device unless muted by the settings or there is nothing to sound on.
  // `handed_over`: a previous program of the run wrote the WAV file, which goes on.
  // Returns "" or a one-line reason why the WAV file cannot be written.
  std::string Open(const HostSettings& settings, bool handed_over, bool muted);
  SdlSound() = default;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;
  ~SdlSound() { Close(); }

  // Sounds `hz` (0: silence) from timeline time `start_us` for `duration_us`.
  void Sound(int hz, std::int64_t start_us, std::int64_t duration_us);
  // The timeline goes on as before: only what reaches the device is silenced.
  void ToggleMute();
  bool Muted() const { return muted_; }
  // Whether an audio device plays (not the dummy driver, not muted at start).
  bool HasDevice() const { return device_ != 0; }
  int DeviceRate() const { return device_ != 0 ? synth_->SampleRate() : 0; }
  // Holds the device's playing (a pause of the game) and lets it go on.
  void Hold(bool held) {
    if (device_ != 0) SDL_PauseAudioDevice(device_, held ? 1 : 0);
  }
  // Stops the sound and releases the device and the WAV file.
  void Close();

 private:
  int volume_ = 100;
  bool muted_ = false;
  bool subsystem_ = false;
  SDL_AudioDeviceID device_ = 0;
  std::optional<ToneSynth> synth_;
  std::int64_t sounded_until_us_ = 0;
  std::vector<std::int16_t> chunk_;
  std::vector<std::int16_t> scaled_;  // the samples at volume_
  std::unique_ptr<WavStream> wav_;
};

}  // namespace vandrelmoor
