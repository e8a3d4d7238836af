// SPDX-License-Identifier: GPL-2.0-or-later
#include "picture/picture_file.h"

#include <algorithm>
#include <cstring>

namespace vandrelmoor::picture_detail {

// Reads a picture file in order through one buffer, which Refill reloads once pos_ reaches end_.
// AtEnd, Read and Skip share that test, so bytes_read_ is the offset of the next refill, not of
// the next byte handed out. Peek bypasses the buffer and its counters. A file that did not open
// reads as empty.
std::string PictureFileName(std::string_view name) {
  std::string file(name);
  if (file.find('.') == std::string::npos) file += ".GIF";
  return file;
}

PictureFile::PictureFile(Console& console, std::string_view name)
    : console_(console), file_(console.OpenFile(name)) {}

void PictureFile::Peek(std::span<std::uint8_t> out) {
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  if (!file_) return;
  std::size_t done = 0;
  while (done < out.size()) {
    // Continues after a short read; a read of 0 bytes leaves the remaining zeros in place.
    const std::size_t got = file_->Read(done, out.subspan(done));
    if (got == 0) break;
    done += got;
  }
}

bool PictureFile::Refill() {
  pos_ = 0;
  end_ = 0;
  if (!file_ || at_eof_) return false;
  // However long the file, a stop signal or a closed window ends the program promptly.
  console_.StayResponsive();
  // Does not wrap, as wanted is capped by it; at the limit wanted is 0, which ends the file.
  const std::uint64_t left = kMaxDosFileBytes - bytes_read_;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), left));
  const std::size_t got =
      wanted == 0 ? 0 : file_->Read(bytes_read_, std::span(buffer_).first(wanted));
  if (got == 0) {
    // The end, or a read error, which ends the file as its end would: what follows reads
    // as zeros.
    at_eof_ = true;
    return false;
  }
  end_ = got;
  bytes_read_ += end_;
  return true;
}

bool PictureFile::AtEnd() {
  return pos_ >= end_ && !Refill();
}

void PictureFile::Read(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    if (pos_ >= end_ && !Refill()) {
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::uint8_t{0});
      return;
    }
    // With 10 bytes wanted and 4 buffered, this pass copies 4 and the next, after a refill, up to
    // 6.
    const std::size_t n = std::min(out.size() - done, end_ - pos_);
    std::memcpy(out.data() + done, buffer_.data() + pos_, n);
    pos_ += n;
    done += n;
  }
}

void PictureFile::Skip(std::size_t count) {
  while (count > 0) {
    if (pos_ >= end_ && !Refill()) return;
    const std::size_t n = std::min(count, end_ - pos_);
    pos_ += n;
    count -= n;
  }
}

}  // namespace vandrelmoor::picture_detail
