// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/posix/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vandrelmoor {

SmallFile ReadSmallFile(const std::string& path, std::size_t max_bytes) {
  SmallFile file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file, or a path that runs through something that is no folder, leaves both fields
    // empty; other failures give a reason.
    if (errno != ENOENT && errno != ENOTDIR) file.refused = std::strerror(errno);
    return file;
  }
  struct stat info {};
  // Asks the open descriptor, not the path, so the checks hold for the very file that is read.
  if (::fstat(fd, &info) != 0) {
    file.refused = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    file.refused = "not a regular file";
  } else if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    file.refused = "larger than " + std::to_string(max_bytes) + " bytes";
  } else {
    // One byte more than allowed tells a file that grew meanwhile.
    std::string text(max_bytes + 1, '\0');
    std::size_t got = 0;
    // A read may return less than asked, so this goes on until end of file, an error or a full
    // buffer.
    while (got < text.size()) {
      const ssize_t part = ::read(fd, text.data() + got, text.size() - got);
      if (part < 0 && errno == EINTR) continue;
      if (part <= 0) {
        if (part < 0) file.refused = std::strerror(errno);
        break;
      }
      got += static_cast<std::size_t>(part);
    }
    if (got > max_bytes) file.refused = "larger than " + std::to_string(max_bytes) + " bytes";
    // Bytes read before an error are dropped. An empty file gives a text that is set but empty,
    // unlike a missing one.
    if (file.refused.empty()) {
      text.resize(got);
      file.text = std::move(text);
    }
  }
  ::close(fd);
  return file;
}

}  // namespace vandrelmoor
