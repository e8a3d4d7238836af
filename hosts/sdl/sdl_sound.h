// SPDX-License-Identifier: GPL-2.0-or-later
// The window host's sound: the tone generator's square waves queued on SDL's audio device
// along the timeline, at the player's volume, muted at a key, and copied into a WAV file
// when asked (VANDRELMOOR_WAV). Between tunes the device is closed, so that SDL's audio
// thread does not wake a waiting program (hosts/sdl/audio_idle.h).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/tone_synth.h"
#include "hosts/sdl/sdl_settings.h"
#include "hosts/sdl/wav_writer.h"

namespace vandrelmoor {

class SdlSound {
 public:
  // Opens the audio device unless the settings mute the run (no device at all, then) or
  // there is nothing to sound on; `muted` starts muted as the player left it (the device
  // then waits, closed, for the sound to be turned on), at `volume` (0 to 100).
  // `handed_over`: a previous program of the run wrote the WAV file, which goes on.
  // Returns "" or a one-line reason why the WAV file cannot be written.
  // `program` names the running program in messages.
  std::string Open(const SdlSettings& settings, bool handed_over, bool muted, int volume,
                   std::string program = "vandrelmoor");
  SdlSound() = default;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;
  ~SdlSound() { Close(); }

  // Sounds `hz` (0: silence) from timeline time `start_us` for `duration_us`.
  void Sound(int hz, std::int64_t start_us, std::int64_t duration_us);
  // The timeline goes on as before: only what reaches the device is silenced.
  void ToggleMute();
  bool Muted() const { return muted_; }
  int Volume() const { return volume_; }
  // The WAV file lost samples (and that was said): it holds only those before.
  bool WavLost() const { return wav_lost_; }
  // Whether an audio device was found to play on (not the dummy driver, not muted by the
  // settings), open at the moment or stopped between tunes.
  bool HasDevice() const { return available_; }
  int DeviceRate() const { return available_ ? synth_->SampleRate() : 0; }
  // Holds the device's playing (a pause of the game) and lets it go on.
  void Hold(bool held);
  // Stops the device once the last tone has played out. Returns the timeline time at
  // which to call again, or -1 when nothing waits to be stopped.
  std::int64_t Tend(std::int64_t now_us);
  // Stops the sound and releases the device and the WAV file.
  void Close();
  // For a hand-over: the exec that follows ends the device, which is neither closed nor
  // waited for here (a sound server's stream can take seconds to let go). Only the last
  // tone's tail, when it ended less than one device buffer ago, is let play out first
  // (a rest after it counts as its playing out).
  // The WAV file is finished. Nothing of SDL's audio may be called after this.
  void LeaveToExec(std::int64_t now_us);

 private:
  // Opens the device again, paused, for a tone after a stop; false when it cannot be had.
  bool Reopen();
  // Closes the device on a thread of its own: SDL waits for the driver's next request for
  // samples and two buffers' time more before it lets go (with a sound server, up to the
  // length of the server's block: two seconds for PulseAudio's null sink), which the
  // game's thread should not sit through.
  void StopDevice();
  void FinishStopping();
  std::int64_t QueuedUs() const;

  int volume_ = 100;
  bool muted_ = false;
  bool held_ = false;
  bool subsystem_ = false;
  bool available_ = false;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};  // what the first open got, asked for again at every reopen
  std::jthread stopping_;
  std::optional<ToneSynth> synth_;
  std::int64_t sounded_until_us_ = 0;
  std::int64_t audible_until_us_ = 0;  // the end of the last tone that was no rest
  std::vector<std::int16_t> chunk_;
  std::vector<std::int16_t> scaled_;  // the samples at volume_
  std::unique_ptr<WavStream> wav_;
  bool wav_lost_ = false;
  std::string program_;
};

}  // namespace vandrelmoor
