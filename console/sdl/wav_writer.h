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

}  // namespace vandrelmoor
