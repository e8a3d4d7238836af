/*
 * Builds a complete mono 16-bit WAV image in memory, then writes it to a file in one go. EncodeWav
 * lays out the header and samples through the little-endian Put helpers, and WriteWav reports the
 * first failure as text.
 */
#include "console/sdl/wav_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vandrelmoor {
namespace {

constexpr std::uint16_t kPcmFormat = 1;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint32_t kHeaderBytes = 44;
// The RIFF sizes are 32-bit: the data chunk holds at most this many sample bytes.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFULL - kHeaderBytes;

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
  }
}

// The array of five is four letters and the closing NUL, which is left out.
void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  out.insert(out.end(), tag, tag + 4);
}

}  // namespace

std::vector<std::uint8_t> EncodeWav(std::span<const std::int16_t> samples, int sample_rate) {
  std::uint64_t data_bytes = std::uint64_t{samples.size()} * 2;
  // The cap is odd, 4294967251, so clearing the lowest bit keeps whole samples; later ones are
  // dropped.
  if (data_bytes > kMaxDataBytes) data_bytes = kMaxDataBytes & ~std::uint64_t{1};
  const auto rate = static_cast<std::uint32_t>(sample_rate > 0 ? sample_rate : 0);
  const std::uint16_t block_align = kChannels * kBitsPerSample / 8;

  std::vector<std::uint8_t> out;
  out.reserve(kHeaderBytes + data_bytes);
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own tag and size field: three samples make 6 data bytes, a size
  // of 42 and a file of 50 bytes.
  Put32(out, static_cast<std::uint32_t>(kHeaderBytes - 8 + data_bytes));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, kPcmFormat);
  Put16(out, kChannels);
  Put32(out, rate);
  Put32(out, rate * block_align);
  Put16(out, block_align);
  Put16(out, kBitsPerSample);
  PutTag(out, "data");
  Put32(out, static_cast<std::uint32_t>(data_bytes));
  for (std::uint64_t i = 0; i < data_bytes / 2; ++i) {
    Put16(out, static_cast<std::uint16_t>(samples[i]));
  }
  return out;
}

std::string WriteWav(const std::string& path, std::span<const std::int16_t> samples,
                     int sample_rate) {
  const std::vector<std::uint8_t> bytes = EncodeWav(samples, sample_rate);
  const auto close = [](std::FILE* f) { std::fclose(f); };
  std::unique_ptr<std::FILE, decltype(close)> file(std::fopen(path.c_str(), "wb"), close);
  if (!file) return path + ": " + std::strerror(errno);
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return path + ": write failed";
  }
  // Closing flushes what stdio still buffers, so a full disk may show only here. Releasing the
  // pointer first keeps the deleter from closing the file twice.
  if (std::fclose(file.release()) != 0) return path + ": " + std::strerror(errno);
  return {};
}

}  // namespace vandrelmoor
