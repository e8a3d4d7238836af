/*
 * Opens a picture under its exact path, or else under a name in the same directory that differs
 * only in case, and serves its bytes in order. The constructor settles fd_ for the object's life;
 * when nothing opens it stays -1 and reads give zeros. The sequential readers consume the bytes
 * between pos_ and end_ and call Refill once these are used up. Peek reads by offset instead and
 * leaves that state alone.
 */
#include "picture/picture_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vandrelmoor::picture_detail {

namespace {

bool SameLettersIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds only the ASCII letters; other bytes, such as those of UTF-8 names, must match exactly.
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Every entry of `directory` whose name matches `leaf` regardless of case, in a fixed
// order so that the same directory always gives the same file.
std::vector<std::string> CaseInsensitiveMatches(const std::string& directory,
                                                std::string_view leaf) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    // The exact name is left out because the constructor has already tried it.
    if (name != leaf && SameLettersIgnoringCase(name, leaf)) names.emplace_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string PictureFileName(std::string_view name) {
  std::string file(name);
  if (file.find('.') == std::string::npos) file += ".GIF";
  return file;
}

PictureFile::PictureFile(const std::string& path) {
  // An embedded NUL would cut c_str() short and open a file of another name.
  if (path.empty() || path.find('\0') != std::string::npos) return;
  if (OpenRegular(path)) return;
  const std::size_t slash = path.rfind('/');
  // The slash stays on the directory, so "/A.GIF" is looked up in "/" and not in an empty path.
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (leaf.empty()) return;
  const std::string prefix = slash == std::string::npos ? "" : directory;
  for (const std::string& match : CaseInsensitiveMatches(directory, leaf)) {
    if (OpenRegular(prefix + match)) return;
  }
}

PictureFile::~PictureFile() {
  if (fd_ >= 0) close(fd_);
}

bool PictureFile::OpenRegular(const std::string& path) {
  // A look first so that no device or FIFO is even opened; the open itself cannot block
  // (O_NONBLOCK), and the check is made again on what was opened, in case the name was
  // replaced in between.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > kMaxPictureFileBytes) {
    return false;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > kMaxPictureFileBytes) {
    close(fd);
    return false;
  }
  // Set only after both checks pass, so an open object always holds a regular file within the size
  // limit.
  fd_ = fd;
  return true;
}

void PictureFile::Peek(std::span<std::uint8_t> out) {
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  if (fd_ < 0) return;
  std::size_t done = 0;
  while (done < out.size()) {
    // `done` is also the file offset, so a short read continues where it stopped.
    const ssize_t got = pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
}

// Replaces the whole buffer, so callers must have used up its bytes first. False means the end,
// and at_eof_ makes that final even if the file grows later.
bool PictureFile::Refill() {
  pos_ = 0;
  end_ = 0;
  if (fd_ < 0 || at_eof_) return false;
  // The buffer is already marked empty here, so a hook that throws leaves no stale bytes to be
  // read.
  if (on_read_) on_read_();
  const std::uint64_t left = kMaxPictureFileBytes - bytes_read_;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), left));
  for (;;) {
    // With the size limit used up, `wanted` is 0 and counts as the end of the file.
    const ssize_t got = wanted == 0 ? 0 : read(fd_, buffer_.data(), wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A read error ends the file as its end would: what follows reads as zeros.
      at_eof_ = true;
      return false;
    }
    end_ = static_cast<std::size_t>(got);
    bytes_read_ += end_;
    return true;
  }
}

bool PictureFile::AtEnd() {
  // May itself read from the file, and so call the hook, when the buffer is empty.
  return pos_ >= end_ && !Refill();
}

void PictureFile::Read(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    if (pos_ >= end_ && !Refill()) {
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::uint8_t{0});
      return;
    }
    const std::size_t n = std::min(out.size() - done, end_ - pos_);
    std::memcpy(out.data() + done, buffer_.data() + pos_, n);
    pos_ += n;
    done += n;
  }
}

void PictureFile::Skip(std::size_t count) {
  while (count > 0) {
    // Skipped bytes are read too, so they count towards the limit and the hook still runs.
    if (pos_ >= end_ && !Refill()) return;
    const std::size_t n = std::min(count, end_ - pos_);
    pos_ += n;
    count -= n;
  }
}

}  // namespace vandrelmoor::picture_detail
