// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a small file of the user's (a state file, a settings file) without trusting it:
// opened without blocking (a FIFO there would wait for a writer forever), only a regular
// file, and only up to a bound (a link to /dev/zero or a huge file would fill memory).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vandrelmoor {

struct SmallFile {
  std::optional<std::string> text;  // the file's bytes; none when missing or refused
  std::string refused;              // why a file that is there was not read; "" otherwise
};

// The file at `path` when it is a regular file of at most `max_bytes`.
SmallFile ReadSmallFile(const std::string& path, std::size_t max_bytes);

}  // namespace vandrelmoor
