// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/posix/user_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace vandrelmoor {
namespace {

namespace fs = std::filesystem;

// What makes a file the same as another: its device and inode when it exists, else the
// place its path leads to.
struct Identity {
  bool exists = false;
  bool keeps_nothing = false;  // a character device
  dev_t device = 0;
  ino_t inode = 0;
  std::string place;
};

// The place a path that does not exist yet leads to: a dangling link is followed to what
// the write would create (as the kernel allows, at most 40 links), and the folder is
// resolved where it exists.
std::string PlaceOf(fs::path path) {
  std::error_code error;
  for (int links = 0; links < 40; ++links) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    const fs::path target = fs::read_symlink(path, error);
    if (error) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  path = fs::absolute(path, error).lexically_normal();
  const fs::path folder = fs::canonical(path.parent_path(), error);
  return error ? path.string() : (folder / path.filename()).string();
}

Identity IdentityOf(const RunFile& file) {
  Identity identity;
  struct stat info {};
  const int got = file.fd >= 0 ? ::fstat(file.fd, &info) : ::stat(file.path.c_str(), &info);
  if (got == 0) {
    identity.exists = true;
    identity.keeps_nothing = S_ISCHR(info.st_mode);
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
  } else {
    identity.place = PlaceOf(file.path);
  }
  return identity;
}

bool Same(const Identity& a, const Identity& b) {
  if (a.exists != b.exists || a.keeps_nothing || b.keeps_nothing) return false;
  if (a.exists) return a.device == b.device && a.inode == b.inode;
  return a.place == b.place;
}

}  // namespace

std::string SameFileError(std::span<const RunFile> files) {
  std::vector<Identity> identities;
  identities.reserve(files.size());
  for (const RunFile& file : files) identities.push_back(IdentityOf(file));
  for (std::size_t later = 1; later < files.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (files[earlier].shot && files[later].shot) continue;
      if (!Same(identities[earlier], identities[later])) continue;
      const RunFile& named = files[later].path.empty() ? files[earlier] : files[later];
      return files[earlier].what + " and " + files[later].what + " name the same file " +
             named.path + ": one would destroy the other";
    }
  }
  return {};
}

}  // namespace vandrelmoor
