// SPDX-License-Identifier: GPL-2.0-or-later
// The hand-over on a POSIX system: the next stage program is the file of that name beside
// the running executable, and the process is replaced by it (exec) with the hand-over
// record in its environment.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "hosts/posix/handover.h"

namespace vandrelmoor {

// The path of the stage program `program` beside the running executable, or, with an
// empty path, the reason why there is none to take. Where the running executable cannot
// be found the hand-over is refused: the current folder is no safe place to look.
struct ProgramFile {
  std::string path;
  std::string error;
};
ProgramFile FindStageProgram(std::string_view program);
// The same for any file beside the running executable (the window module). `self`: the
// link that names the running executable (Linux's /proc/self/exe).
ProgramFile FindBesideProgram(std::string_view name,
                              const std::filesystem::path& self = "/proc/self/exe");

// Whether exec has a chance: "" for a regular executable file that is a whole program
// of this build (its sections all in the file, and the build's identity among them, the
// same as the running program's), else the reason. A program cut short on disk would
// start and crash; one of another build would misread the hand-over record.
std::string CheckExecutable(const std::string& path);

// Replaces the process by `path` with `record` in VANDRELMOOR_HANDOVER, straight to the
// file (no shell, no search of PATH). Returns only when that failed, with the reason; the
// variable is then as it was before.
std::string ExecWithHandover(const std::string& path, const HandoverRecord& record);

// A desktop host's hand-over: the stage programs' folder and the steps of Host::Exec.
class StageExec {
 public:
  // Where the stage programs are; by default beside the running executable.
  void SetProgramsFolder(std::string folder) { folder_ = std::move(folder); }

  // Replaces the process by the stage program `program`, passing on `handover`. Once the
  // program is found and looks like one that can start, `let_go` adds the host's own part
  // to the record and lets go of what the next program takes over (the window, the key
  // script); nothing is let go for a program that cannot start. Returns only when the
  // hand-over failed, with a one-line reason. A stop signal arriving from the call on is
  // kept for the next program.
  std::string Exec(std::string_view program, const Handover& handover,
                   const std::function<void(HandoverRecord&)>& let_go) const;

 private:
  std::string folder_;
};

}  // namespace vandrelmoor
