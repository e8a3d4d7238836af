// The viewer's side of the file system: finding a picture file by name and reading it
// byte by byte through a small buffer. Private to the picture viewer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vandrelmoor::picture_detail {

// The name the viewer opens: `name` with ".GIF" appended when it holds no '.'.
std::string PictureFileName(std::string_view name);

// The largest file a picture can come in: FAT's 32-bit size field holds no more, so no DOS
// machine ever gave the viewer a larger one. A larger file counts as missing, and a file
// that grows while it is read ends there: no file keeps the game reading for minutes.
inline constexpr std::uint64_t kMaxPictureFileBytes = 0xFFFF'FFFF;

// A picture file opened for reading. Only regular files are opened; a directory, a FIFO
// or a device of the name counts as missing, and opening one never blocks. Nothing is
// ever created or removed.
class PictureFile {
 public:
  // Tries `path` as given, then a name in the same directory that matches it regardless
  // of letter case (the DOS file system knows no case; files copied to Linux keep
  // whichever case they were given).
  explicit PictureFile(const std::string& path);
  ~PictureFile();
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // Called before each read from the file (one per 16 KiB buffer), so that a long read
  // can be broken off: the call may throw, and the reading ends there.
  void OnRead(std::function<void()> hook) { on_read_ = std::move(hook); }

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
  bool OpenRegular(const std::string& path);

  int fd_ = -1;
  bool at_eof_ = false;
  std::uint64_t bytes_read_ = 0;
  std::function<void()> on_read_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::array<std::uint8_t, 16384> buffer_{};
};

}  // namespace vandrelmoor::picture_detail
