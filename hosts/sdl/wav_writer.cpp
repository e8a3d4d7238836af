// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/wav_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vandrelmoor {
namespace {

// Builds mono 16-bit WAV data, either whole in memory or as a file that grows. EncodeWav lays down
// the 44-byte header and the samples; with no samples it also gives WavStream the header for a
// fresh file and the pattern a continued one must match. Append writes behind the bytes that
// data_bytes_ counts, then patches the sizes at offsets 4 and 40. An fd_ of -1 marks a closed
// stream, whether the constructor turned the path away or an Append failed.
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

// The array type admits only four-character literals, and their closing zero is not written.
void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  out.insert(out.end(), tag, tag + 4);
}

}  // namespace

std::vector<std::uint8_t> EncodeWav(std::span<const std::int16_t> samples, int sample_rate) {
  std::uint64_t data_bytes = std::uint64_t{samples.size()} * 2;
  // The limit is odd (4294967251), so it is rounded down to 4294967250 to end on a whole sample;
  // samples past it are left out.
  if (data_bytes > kMaxDataBytes) data_bytes = kMaxDataBytes & ~std::uint64_t{1};
  const auto rate = static_cast<std::uint32_t>(sample_rate > 0 ? sample_rate : 0);
  const std::uint16_t block_align = kChannels * kBitsPerSample / 8;

  std::vector<std::uint8_t> out;
  out.reserve(kHeaderBytes + data_bytes);
  PutTag(out, "RIFF");
  // RIFF's size leaves out its own tag and size field: 100 samples give 36 + 200 = 236.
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
  std::string error;
  WavStream stream(path, sample_rate, false, error);
  if (!stream.IsOpen()) return error;
  return stream.Append(samples);
}

namespace {

std::uint32_t Get32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
         (std::uint32_t{at[3]} << 24);
}

// Goes on after a short write or an interrupted call; a return of zero counts as failure instead
// of being tried again.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count, off_t at) {
  while (count > 0) {
    const ssize_t written = ::pwrite(fd, bytes, count, at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
    at += written;
  }
  return true;
}

}  // namespace

WavStream::WavStream(const std::string& path, int sample_rate, bool continue_file,
                     std::string& error)
    : path_(path) {
  // No O_TRUNC here: a file is emptied only after fstat has shown it to be regular. O_NONBLOCK
  // keeps the open from waiting on a FIFO or device, and without O_CREAT a missing file to
  // continue is an error.
  const int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (continue_file ? 0 : O_CREAT);
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = path + ": not a regular file";
    ::close(fd);
    return;
  }
  const std::vector<std::uint8_t> empty = EncodeWav({}, sample_rate);
  if (continue_file) {
    std::array<std::uint8_t, kHeaderBytes> header{};
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const bool read = size >= kHeaderBytes && ::pread(fd, header.data(), header.size(), 0) ==
                                                  static_cast<ssize_t>(header.size());
    // Ours: the same header as an empty file's but for the two sizes.
    bool ours = read;
    for (std::size_t i = 0; ours && i < kHeaderBytes; ++i) {
      // Bytes 4 to 7 and 40 to 43 change as samples are added; the rest, the sample rate included,
      // must match.
      const bool size_field = (i >= 4 && i < 8) || i >= 40;
      ours = size_field || header[i] == empty[i];
    }
    const std::uint64_t data = ours ? Get32(header.data() + 40) : 0;
    // Both sizes and the file's length have to agree: for 100 samples, data size 200, RIFF size
    // 236, length 244.
    if (!ours || Get32(header.data() + 4) != kHeaderBytes - 8 + data ||
        size != kHeaderBytes + data || data % 2 != 0) {
      error = path + ": not the WAV file this run has been writing";
      ::close(fd);
      return;
    }
    data_bytes_ = data;
  } else if (::ftruncate(fd, 0) != 0 || !WriteAll(fd, empty.data(), empty.size(), 0)) {
    error = path + ": " + std::strerror(errno);
    ::close(fd);
    return;
  }
  // Taken over only after the checks, so the early returns leave IsOpen false and the destructor
  // with nothing to close.
  fd_ = fd;
}

WavStream::~WavStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::string WavStream::Append(std::span<const std::int16_t> samples) {
  if (fd_ < 0) return {};
  const std::uint64_t room = (kMaxDataBytes - data_bytes_) / 2;
  const std::size_t count = std::min<std::uint64_t>(samples.size(), room);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) Put16(bytes, static_cast<std::uint16_t>(samples[i]));
  std::vector<std::uint8_t> sizes;
  const std::uint64_t data = data_bytes_ + bytes.size();
  Put32(sizes, static_cast<std::uint32_t>(kHeaderBytes - 8 + data));
  std::vector<std::uint8_t> data_size;
  Put32(data_size, static_cast<std::uint32_t>(data));
  // Samples go first, so the header does not count bytes that are not in the file yet. Ten samples
  // after a hundred land at offset 244, and the sizes become 256 and 220.
  if (!WriteAll(fd_, bytes.data(), bytes.size(), static_cast<off_t>(kHeaderBytes + data_bytes_)) ||
      !WriteAll(fd_, sizes.data(), sizes.size(), 4) ||
      !WriteAll(fd_, data_size.data(), data_size.size(), 40)) {
    // Read before the clean-up calls below, which can change errno.
    const std::string reason = path_ + ": " + std::strerror(errno);
    // The file goes back to the samples its header counts (a full disk took part of them):
    // a player reads it whole, and only the samples before the loss are in it.
    [[maybe_unused]] const int cut =
        ::ftruncate(fd_, static_cast<off_t>(kHeaderBytes + data_bytes_));
    std::vector<std::uint8_t> old_sizes;
    Put32(old_sizes, static_cast<std::uint32_t>(kHeaderBytes - 8 + data_bytes_));
    Put32(old_sizes, static_cast<std::uint32_t>(data_bytes_));
    WriteAll(fd_, old_sizes.data(), 4, 4);
    WriteAll(fd_, old_sizes.data() + 4, 4, 40);
    ::close(fd_);
    fd_ = -1;
    return reason;
  }
  // Moved on only after all three writes, because the failure path needs the old count.
  data_bytes_ = data;
  return {};
}

}  // namespace vandrelmoor
