// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/posix/standard_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vandrelmoor {

void OpenMissingStandardFiles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one: those below it are open by now.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) {
      // Not expected; the descriptor is of no use elsewhere.
      close(opened);
    }
  }
}

}  // namespace vandrelmoor
