// SPDX-License-Identifier: GPL-2.0-or-later
// A small WAV writer: mono 16-bit PCM, for listening to what the tone generator sounds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vandrelmoor {

// The bytes of a RIFF/WAVE file holding `samples` at `sample_rate`.
std::vector<std::uint8_t> EncodeWav(std::span<const std::int16_t> samples, int sample_rate);

// Writes EncodeWav's bytes to `path`. Returns "" on success, else a one-line reason.
std::string WriteWav(const std::string& path, std::span<const std::int16_t> samples,
                     int sample_rate);

// A WAV file written as the samples come: each Append adds them at the end and brings the
// header's sizes up to date, so the file is whole at every moment and a long session's
// samples need not stay in memory.
class WavStream {
 public:
  // Starts the regular file `path` afresh at `sample_rate`, or, with `continue_file`, goes
  // on with the one a previous program of the run wrote: it must be a regular file with
  // our header (mono, 16-bit, at `sample_rate`) whose data size agrees with the file's.
  // Anything else leaves the stream closed with a one-line reason in `error`.
  WavStream(const std::string& path, int sample_rate, bool continue_file, std::string& error);
  WavStream(const WavStream&) = delete;
  WavStream& operator=(const WavStream&) = delete;
  ~WavStream();

  bool IsOpen() const { return fd_ >= 0; }
  // "" on success, else a one-line reason (the stream is then closed).
  std::string Append(std::span<const std::int16_t> samples);

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t data_bytes_ = 0;
};

}  // namespace vandrelmoor
