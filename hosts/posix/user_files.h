// SPDX-License-Identifier: GPL-2.0-or-later
// The user's files that a run reads and writes (key script, trace, recording, replay, WAV,
// the shots in the shots folder), checked before anything is written: no two variables may
// name one file, since the writer of one would destroy or interleave the other.
#pragma once

#include <span>
#include <string>

namespace vandrelmoor {

// One file of the run: what names it in a message ("VANDRELMOOR_TRACE", "the shot \"a\"
// in VANDRELMOOR_SHOTS"), and its path, or the descriptor it is already open on (the key
// script a previous program of the run handed over).
struct RunFile {
  std::string what;
  std::string path;
  int fd = -1;
  // A shot: shots replace one another (a name used twice, "final"), never another file.
  bool shot = false;
};

// "" when no two of `files` are one file, else one line naming both. Files that exist are
// one when they have the same device and inode (a hard link, a symbolic link, another
// spelling of the path); paths that do not exist yet, when they lead to the same place (the
// folder resolved, links followed). Character devices (a terminal, /dev/null, /dev/full)
// keep nothing that a second writer could spoil and are never a clash.
std::string SameFileError(std::span<const RunFile> files);

}  // namespace vandrelmoor
