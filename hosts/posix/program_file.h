// SPDX-License-Identifier: GPL-2.0-or-later
// The program's files on a POSIX system: found as DOS found them, read with pread.
#pragma once

#include <memory>
#include <string_view>

#include "console/host.h"

namespace vandrelmoor {

// Opens `name` as given (relative to the current folder when it names none), or else a
// name in the same folder that matches it regardless of letter case: the DOS file system
// knows no case, and files copied to Linux keep whichever case they were given. Only a
// regular file of at most kMaxDosFileBytes is opened; a folder, a FIFO or a device of the
// name counts as missing, and opening one never blocks. Null when there is none.
std::unique_ptr<HostFile> OpenProgramFile(std::string_view name);

// OpenProgramFile for the program `program` ("VANDREL"); when there is no such file, says
// so on standard error in one line that names the file and the folder it was looked for
// in, as a program started outside its game folder finds none of its pictures there.
std::unique_ptr<HostFile> OpenProgramFileOrSay(std::string_view program, std::string_view name);

}  // namespace vandrelmoor
