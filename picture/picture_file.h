// SPDX-License-Identifier: GPL-2.0-or-later
// The viewer's side of the file system: finding a picture file by name and reading it
// byte by byte through a small buffer. Private to the picture viewer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"

namespace vandrelmoor::picture_detail {

// The name the viewer opens: `name` with ".GIF" appended when it holds no '.'.
std::string PictureFileName(std::string_view name);

// A picture file opened for reading through the console, read through a small buffer.
// Nothing is ever created or removed.
class PictureFile {
 public:
  // Opens `name` as the console finds it (see Console::OpenFile).
  PictureFile(Console& console, std::string_view name);

  bool IsOpen() const { return file_ != nullptr; }

  // Fills `out` with the bytes at the start of the file, zeros past its end, without
  // moving the read position.
  void Peek(std::span<std::uint8_t> out);

  // True when no byte is left to read.
  bool AtEnd();
  // The next byte; 0 past the end of the file.
  std::uint8_t ReadByte() {
    if (pos_ < end_) return buffer_[pos_++];
    return Refill() ? buffer_[pos_++] : 0;
  }
  // Fills `out` with the next bytes, zeros past the end of the file.
  void Read(std::span<std::uint8_t> out);
  // Passes over `count` bytes (fewer when the file ends first).
  void Skip(std::size_t count);
  // A 16-bit little-endian field, read as signed.
  std::int16_t ReadWord() {
    const unsigned low = ReadByte();
    const unsigned high = ReadByte();
    return static_cast<std::int16_t>(low | (high << 8));
  }

 private:
  bool Refill();

  Console& console_;
  std::unique_ptr<HostFile> file_;
  bool at_eof_ = false;
  std::uint64_t bytes_read_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::array<std::uint8_t, 16384> buffer_{};
};

}  // namespace vandrelmoor::picture_detail
