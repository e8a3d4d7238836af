// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/png/shots_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "hosts/png/screenshot.h"

namespace vandrelmoor {

// Writes screenshots through a folder descriptor that is opened once here and owned by one object
// at a time. Write converts the frame, fills a new temporary file, closes it and renames it to its
// final name; a failure after the file is made removes it again. Probe takes the same first step
// to learn whether files can be made at all. If the opening fails, the reason is kept and both
// report it later.
ShotsFolder::ShotsFolder(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) open_error_ = std::strerror(errno);
}

ShotsFolder::~ShotsFolder() {
  Close();
}

// The source is left with -1, so its destructor does not close the descriptor taken over. The
// count comes along so that names already used are not given again.
ShotsFolder::ShotsFolder(ShotsFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      open_error_(std::move(other.open_error_)),
      temporaries_(other.temporaries_) {}

ShotsFolder& ShotsFolder::operator=(ShotsFolder&& other) noexcept {
  // Without this test, assigning an object to itself would close its own folder.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    open_error_ = std::move(other.open_error_);
    temporaries_ = other.temporaries_;
  }
  return *this;
}

void ShotsFolder::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// In process 4321 the second name is ".vandrelmoor-4321-2.tmp".
std::string ShotsFolder::TemporaryName() {
  // The process id keeps two programs writing into one folder apart; the count, the shots
  // of one program. A leading dot keeps it out of a plain listing meanwhile.
  return ".vandrelmoor-" + std::to_string(::getpid()) + "-" + std::to_string(++temporaries_) +
         ".tmp";
}

bool ShotsFolder::WriteFinal(const FrameView& frame, std::string& error) {
  // An empty path means that no folder was asked for, which counts as success.
  return path_.empty() || Write("final.png", frame, error);
}

bool ShotsFolder::Write(const std::string& file_name, const FrameView& frame, std::string& error) {
  const std::string shown = path_ + "/" + file_name;
  if (fd_ < 0) {
    error = "cannot write the screenshot " + shown + ": " + open_error_;
    return false;
  }
  int width = 0;
  int height = 0;
  const std::vector<std::uint8_t> rgb = FrameRgb(frame, width, height);
  if (rgb.empty()) {
    error = "screenshot " + shown + ": the frame holds fewer pixels than its size";
    return false;
  }
  const std::string temporary = TemporaryName();
  // O_EXCL makes the call fail if the name exists, even as a link, so no other file is opened or
  // truncated.
  const int fd =
      ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot write the screenshot " + shown + ": " + std::strerror(errno);
    return false;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    error = "cannot write the screenshot " + shown + ": " + std::strerror(errno);
    ::close(fd);
    ::unlinkat(fd_, temporary.c_str(), 0);
    return false;
  }
  bool written = WriteRgbPng(file, width, height, rgb, shown, error);
  // Closing comes before the rename because it flushes the last bytes: a file that could not be
  // completed must not take the final name. An earlier reason is kept.
  if (std::fclose(file) != 0 && written) {
    error = "cannot write the screenshot " + shown + ": " + std::strerror(errno);
    written = false;
  }
  // The rename replaces whatever has the name, a link too, and never follows it.
  if (written && ::renameat(fd_, temporary.c_str(), fd_, file_name.c_str()) != 0) {
    error = "cannot write the screenshot " + shown + ": " + std::strerror(errno);
    written = false;
  }
  if (!written) ::unlinkat(fd_, temporary.c_str(), 0);
  return written;
}

std::string ShotsFolder::Probe() {
  if (fd_ < 0) return open_error_;
  const std::string temporary = TemporaryName();
  const int fd =
      ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  if (::unlinkat(fd_, temporary.c_str(), 0) != 0) return std::strerror(errno);
  return {};
}

}  // namespace vandrelmoor
