// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/posix/exec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "hosts/posix/signals.h"

namespace vandrelmoor {

namespace {

// The build's identity, in a section of its own that the next program's check finds.
constexpr char kBuildSection[] = ".vandrelmoor_build";
// The section name is written out here and again in kBuildSection; the two must stay equal, or
// CheckProgramImage finds the mark in no program. The check compares the other file's copy on disk
// with this array.
[[gnu::used, gnu::section(".vandrelmoor_build")]] constexpr char kBuildMark[] =
    "vandrelmoor build " VANDRELMOOR_BUILD_ID;

// Little-endian fields of the 64-bit ELF file this build makes.
template <typename T>
T Field(const std::vector<unsigned char>& bytes, std::size_t at) {
  T value = 0;
  // Goes from the highest byte down: the bytes 34 12 give 0x12 first and then 0x1234. A byte past
  // the end of the buffer counts as 0 instead of being read.
  for (std::size_t i = sizeof(T); i-- > 0;) {
    value = static_cast<T>((value << 8) | (at + i < bytes.size() ? bytes[at + i] : 0));
  }
  return value;
}

// Fills `out` with exactly `count` bytes from offset `at`; an error or an early end of the file
// gives false. pread may deliver less than asked, so the loop goes on from `done`. The buffer is
// allocated up front, so callers must bound `count` first.
bool ReadAt(int fd, std::vector<unsigned char>& out, std::uint64_t at, std::uint64_t count) {
  out.assign(count, 0);
  std::uint64_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, out.data() + done, count - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::uint64_t>(got);
  }
  return true;
}

// "" when the ELF file open on `fd`, of `size` bytes, is whole and carries this build's
// identity, else the reason.
std::string CheckProgramImage(int fd, std::uint64_t size) {
  constexpr std::uint64_t kHeaderBytes = 64;
  constexpr std::uint64_t kSectionBytes = 64;
  constexpr std::uint64_t kSegmentBytes = 56;
  std::vector<unsigned char> header;
  if (size < kHeaderBytes || !ReadAt(fd, header, 0, kHeaderBytes)) return "not a program";
  if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') {
    return "not a program";
  }
  // Byte 4 is ELF's class (2: 64-bit) and byte 5 its byte order (1: little-endian). Field and the
  // fixed offsets below hold for that form only.
  if (header[4] != 2 || header[5] != 1) return "not a program of this build (not 64-bit)";
  const auto segments_at = Field<std::uint64_t>(header, 32);
  const auto sections_at = Field<std::uint64_t>(header, 40);
  const auto segment_count = Field<std::uint16_t>(header, 56);
  const auto section_count = Field<std::uint16_t>(header, 60);
  const auto names_index = Field<std::uint16_t>(header, 62);
  const std::string cut = "cut short (" + std::to_string(size) + " bytes)";
  // The offset is compared with the size before it is subtracted, since adding offset and length
  // could wrap around. In a file of 1000 bytes, two segments at 64 need 112 of the 936 left and
  // pass. A file with no sections fails on names_index.
  if (segments_at > size || segment_count * kSegmentBytes > size - segments_at ||
      sections_at > size || section_count * kSectionBytes > size - sections_at ||
      names_index >= section_count) {
    return cut;
  }
  std::vector<unsigned char> segments;
  if (!ReadAt(fd, segments, segments_at, segment_count * kSegmentBytes)) return cut;
  for (std::uint64_t i = 0; i < segment_count; ++i) {
    // Offsets 8 and 32 hold the segment's place and length in the file. Its length in memory is
    // not compared, since that may rightly be larger.
    const auto offset = Field<std::uint64_t>(segments, i * kSegmentBytes + 8);
    const auto bytes = Field<std::uint64_t>(segments, i * kSegmentBytes + 32);
    if (offset > size || bytes > size - offset) return cut;
  }
  std::vector<unsigned char> sections;
  if (!ReadAt(fd, sections, sections_at, section_count * kSectionBytes)) return cut;
  const auto section = [&sections](std::uint64_t i, std::size_t field) {
    return Field<std::uint64_t>(sections, i * kSectionBytes + field);
  };
  const auto names_at = section(names_index, 24);
  const auto names_bytes = section(names_index, 32);
  std::vector<unsigned char> names;
  // The table's size is the file's own claim, so it is capped at 1 MiB before ReadAt allocates it.
  if (names_at > size || names_bytes > size - names_at || names_bytes > (1U << 20) ||
      !ReadAt(fd, names, names_at, names_bytes)) {
    return cut;
  }
  for (std::uint64_t i = 0; i < section_count; ++i) {
    const auto name = static_cast<std::size_t>(Field<std::uint32_t>(sections, i * kSectionBytes));
    const auto kind = Field<std::uint32_t>(sections, i * kSectionBytes + 4);
    const auto at = section(i, 24);
    const auto bytes = section(i, 32);
    constexpr std::uint32_t kNoBits = 8;  // .bss: no bytes in the file
    if (kind != kNoBits && (at > size || bytes > size - at)) return cut;
    // `name` is an offset into the name table. strnlen stops at the table's end, so a last name
    // without its zero byte is not read past it.
    if (name >= names.size() ||
        std::string_view(reinterpret_cast<const char*>(names.data() + name),
                         ::strnlen(reinterpret_cast<const char*>(names.data() + name),
                                   names.size() - name)) != kBuildSection) {
      continue;
    }
    std::vector<unsigned char> mark;
    // The length goes first, so a mark of another size is refused without being read. sizeof
    // counts the closing zero byte, which is in the section too.
    if (bytes != sizeof kBuildMark || !ReadAt(fd, mark, at, bytes) ||
        !std::equal(mark.begin(), mark.end(), kBuildMark)) {
      return "a program of another build";
    }
    return {};
  }
  return "not a program of this build";
}

}  // namespace

// The folder comes from the link's target, so neither the current folder nor the way the program
// was called matters. Whether the file exists is not tested here; CheckExecutable finds that out.
ProgramFile FindBesideProgram(std::string_view name, const std::filesystem::path& self) {
  std::error_code error;
  const std::filesystem::path running = std::filesystem::read_symlink(self, error);
  if (error || !running.has_parent_path()) {
    return {{}, "the running program's folder is not known (" + error.message() + ")"};
  }
  return {(running.parent_path() / name).string(), {}};
}

ProgramFile FindStageProgram(std::string_view program) {
  return FindBesideProgram(program);
}

// The image is read through a descriptor, so a program that may be run but not read is refused as
// well.
std::string CheckExecutable(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "not a file";
  if (access(path.c_str(), X_OK) != 0) return "not executable";
  // O_NONBLOCK keeps the open from waiting should the path have become a FIFO since stat.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  const std::string reason = CheckProgramImage(fd, static_cast<std::uint64_t>(info.st_size));
  ::close(fd);
  return reason;
}

std::string ExecWithHandover(const std::string& path, const HandoverRecord& record) {
  const char* before = std::getenv(kHandoverVariable);
  // A copy, because the setenv below may invalidate the pointer that getenv returned.
  const std::optional<std::string> previous =
      before != nullptr ? std::optional<std::string>(before) : std::nullopt;
  // The record is for this process, which exec keeps, and for no other.
  HandoverRecord stamped = record;
  stamped.pid = ::getpid();
  if (setenv(kHandoverVariable, EncodeHandover(stamped).c_str(), 1) != 0) {
    return std::strerror(errno);
  }
  // exec discards the stdio buffers along with the old program, so output still in them would be
  // lost.
  std::fflush(nullptr);
  std::string argv0 = path;
  std::array<char*, 2> argv{argv0.data(), nullptr};
  ::execv(path.c_str(), argv.data());
  // Reached only when execv failed. errno is saved before setenv or unsetenv can change it.
  const int error = errno;
  if (previous) {
    setenv(kHandoverVariable, previous->c_str(), 1);
  } else {
    unsetenv(kHandoverVariable);
  }
  return std::strerror(error);
}

std::string StageExec::Exec(std::string_view program, const Handover& handover,
                            const std::function<void(HandoverRecord&)>& let_go) const {
  // Declared first, so that it spans the checks, `let_go` and the exec, and ends on every return.
  const StopSignalsHeld held;
  const ProgramFile file = folder_.empty() ? FindStageProgram(program)
                                           : ProgramFile{folder_ + "/" + std::string(program), {}};
  if (file.path.empty()) return file.error;
  if (std::string reason = CheckExecutable(file.path); !reason.empty()) return reason;
  // The timeline, the run's start and the host fields keep their defaults unless `let_go` fills
  // them in; ExecWithHandover stamps the process id.
  HandoverRecord record;
  record.queued_keys = handover.queued_keys;
  record.trace_lost = handover.trace_lost;
  record.trace_bytes = handover.trace_bytes;
  record.output_lost = handover.output_lost;
  let_go(record);
  return ExecWithHandover(file.path, record);
}

}  // namespace vandrelmoor
