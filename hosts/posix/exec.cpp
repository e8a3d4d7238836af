#include "hosts/posix/exec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "hosts/posix/signals.h"

namespace vandrelmoor {

ProgramFile FindBesideProgram(std::string_view name) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.has_parent_path()) {
    return {{}, "the running program's folder is not known (" + error.message() + ")"};
  }
  return {(self.parent_path() / name).string(), {}};
}

ProgramFile FindStageProgram(std::string_view program) {
  return FindBesideProgram(program);
}

std::string CheckExecutable(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "not a file";
  if (access(path.c_str(), X_OK) != 0) return "not executable";
  std::array<char, 4> magic{};
  std::ifstream file(path, std::ios::binary);
  file.read(magic.data(), magic.size());
  const bool elf = file.gcount() == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' &&
                   magic[3] == 'F';
  const bool script = file.gcount() >= 2 && magic[0] == '#' && magic[1] == '!';
  if (!elf && !script) return "not a program";
  return {};
}

std::string ExecWithHandover(const std::string& path, const HandoverRecord& record) {
  const char* before = std::getenv(kHandoverVariable);
  const std::optional<std::string> previous =
      before != nullptr ? std::optional<std::string>(before) : std::nullopt;
  // The record is for this process, which exec keeps, and for no other.
  HandoverRecord stamped = record;
  stamped.pid = ::getpid();
  if (setenv(kHandoverVariable, EncodeHandover(stamped).c_str(), 1) != 0) {
    return std::strerror(errno);
  }
  std::fflush(nullptr);
  std::string argv0 = path;
  std::array<char*, 2> argv{argv0.data(), nullptr};
  ::execv(path.c_str(), argv.data());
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
  const StopSignalsHeld held;
  const ProgramFile file = folder_.empty() ? FindStageProgram(program)
                                           : ProgramFile{folder_ + "/" + std::string(program), {}};
  if (file.path.empty()) return file.error;
  if (std::string reason = CheckExecutable(file.path); !reason.empty()) return reason;
  HandoverRecord record;
  record.queued_keys = handover.queued_keys;
  record.trace_lost = handover.trace_lost;
  record.trace_bytes = handover.trace_bytes;
  record.output_lost = handover.output_lost;
  let_go(record);
  return ExecWithHandover(file.path, record);
}

}  // namespace vandrelmoor
