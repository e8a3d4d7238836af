// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/posix/program_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "console/printable.h"

namespace vandrelmoor {
namespace {

// An open file that owns its descriptor and closes it when destroyed; copying is deleted because
// two owners would close the same descriptor twice. The size is the one OpenRegular saw after
// opening and does not follow later changes.
class PosixFile final : public HostFile {
 public:
  PosixFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::uint64_t Size() const override { return size_; }

  // pread takes the offset with each call, so reads do not depend on one another. The result may
  // be shorter than `out`; 0 stands for the end of the file and for an error alike.
  std::size_t Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    for (;;) {
      const ssize_t got = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      return got < 0 ? 0 : static_cast<std::size_t>(got);
    }
  }

 private:
  int fd_;
  std::uint64_t size_;
};

// Folds A to Z only, whatever the locale; other bytes must be identical.
bool SameLettersIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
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
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // The exact name is left out because OpenProgramFile has already tried it. The name is copied,
    // since the next readdir may reuse the entry.
    if (name != leaf && SameLettersIgnoringCase(name, leaf)) names.emplace_back(name);
  }
  ::closedir(dir);
  // readdir promises no order. Sorted by bytes, "DATA.BIN" comes before "Data.bin".
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<HostFile> OpenRegular(const std::string& path) {
  // A look first so that no device or FIFO is even opened; the open itself cannot block
  // (O_NONBLOCK), and the check is made again on what was opened, in case the name was
  // replaced in between.
  struct stat info {};
  const auto fits = [&info] {
    return S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= kMaxDosFileBytes;
  };
  if (::stat(path.c_str(), &info) != 0 || !fits()) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // This second look also supplies the size that PosixFile keeps, so it belongs to the file
  // actually opened.
  if (::fstat(fd, &info) != 0 || !fits()) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd, static_cast<std::uint64_t>(info.st_size));
}

}  // namespace

// Tries the name as given, then the other spellings of its last part. "pics/A.PIC" is searched for
// as "A.PIC" in "pics/"; the folder's own name must match exactly. The first match that
// OpenRegular accepts is taken.
std::unique_ptr<HostFile> OpenProgramFile(std::string_view name) {
  const std::string path(name);
  // A zero byte inside the name would end it early in the system calls and open a different file.
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  if (auto file = OpenRegular(path)) return file;
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (leaf.empty()) return nullptr;
  // A name without a folder is searched for in "." but opened without a prefix.
  const std::string prefix = slash == std::string::npos ? "" : directory;
  for (const std::string& match : CaseInsensitiveMatches(directory, leaf)) {
    if (auto file = OpenRegular(prefix + match)) return file;
  }
  return nullptr;
}

// The message gives the absolute folder, since a relative name alone would not show where the
// search took place.
std::unique_ptr<HostFile> OpenProgramFileOrSay(std::string_view program, std::string_view name) {
  std::unique_ptr<HostFile> file = OpenProgramFile(name);
  if (file) return file;
  namespace fs = std::filesystem;
  std::error_code failed;
  const fs::path asked{std::string(name)};
  fs::path folder = fs::absolute(asked, failed).parent_path();
  // If the absolute path cannot be formed, the folder is shown as it was asked for.
  if (failed) folder = asked.parent_path();
  std::fprintf(
      stderr,
      "%s: no file %s in %s (the game reads its pictures from the folder it is started in)\n",
      Printable(program).c_str(), Printable(asked.filename().string()).c_str(),
      Printable(folder.lexically_normal().string()).c_str());
  return nullptr;
}

}  // namespace vandrelmoor
