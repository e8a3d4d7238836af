// SPDX-License-Identifier: GPL-2.0-or-later
// The key script of the headless host: one step a line, read one step at a time and never
// past the end of that step's line, so the script may be a named pipe that a driving
// program writes while it reads the trace.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"

namespace vandrelmoor {

struct ScriptStep {
  enum class Kind : std::uint8_t {
    Key,       // key K: pressed at the next idle point
    AfterKey,  // after MS key K: pressed MS ms of virtual time after the previous step
    Shot,      // shot NAME: NAME.png written at the next idle point
  };
  Kind kind = Kind::Key;
  std::int64_t after_ms = 0;
  KeyPress key;
  std::string shot_name;
  int line = 0;  // 1-based line of the script
};

// Lines end in LF, CRLF or a lone CR, as the editors of three systems write them.
// One line parsed on its own: a step, nothing for a blank or comment line, or the reason
// it is malformed.
struct ScriptLine {
  std::optional<ScriptStep> step;
  std::string error;  // empty: well formed
};
ScriptLine ParseScriptLine(std::string_view line);

// A malformed or unreadable script. `Line()` is 0 when no line is to blame.
class KeyScriptError : public std::runtime_error {
 public:
  KeyScriptError(const std::string& path, int line, const std::string& reason);
  int Line() const { return line_; }

 private:
  int line_;
};

// Checks every line of `text`; the first malformed one is reported.
std::optional<KeyScriptError> ValidateScriptText(std::string_view text,
                                                 const std::string& path = {});
// The same for the file open on `fd`, read with pread from its start so that the
// descriptor's position, which the reader and later programs of the run share, stays.
// Anything but a regular file is left to be checked line by line as it is read.
// `shot_names`, when given, receives the names of the file's `shot` steps.
std::optional<KeyScriptError> ValidateScriptFile(int fd, const std::string& path,
                                                 std::vector<std::string>* shot_names = nullptr);

class KeyScript {
 public:
  // No script: there is never a step.
  KeyScript() = default;
  // Takes over `fd`. `lines_read` lines were already taken from it (by earlier programs of
  // the run); `pending_line` is a step line they had read but not yet carried out;
  // `after_cr`: the last line they read ended in CR.
  KeyScript(int fd, std::string path, int lines_read = 0, std::string_view pending_line = {},
            bool after_cr = false);
  ~KeyScript();
  KeyScript(KeyScript&& other) noexcept;
  KeyScript& operator=(KeyScript&& other) noexcept;
  KeyScript(const KeyScript&) = delete;
  KeyScript& operator=(const KeyScript&) = delete;

  // The next step, reading its line when none is held yet. With `wait` false, a pipe on
  // which nothing has arrived yet gives nothing for now (a file never keeps us waiting).
  // Throws KeyScriptError for a malformed line or a read error.
  const ScriptStep* Next(bool wait);
  // The held step has been carried out.
  void Take();
  // No step is held and the script has no more lines.
  bool Ended() const { return !held_ && at_end_; }
  // Next(false) would look into a pipe for a line that may not have arrived: a system call.
  bool WouldLook() const { return is_pipe_ && !held_ && !at_end_; }

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  int LinesRead() const { return lines_read_; }
  // The text of the held step's line, for the hand-over; empty when none is held.
  const std::string& HeldLine() const { return held_line_; }
  // The last line read ended in CR, for the hand-over.
  bool AfterCr() const { return after_cr_; }
  // The descriptor stays open across exec, for the next program of the run.
  void KeepAcrossExec();

 private:
  // Reads one line up to its line end; false at the end of the script.
  bool ReadLine(std::string& line);
  // Reads one byte; false at the end of the script.
  bool ReadByte(char& c);
  void Close();

  int fd_ = -1;
  std::string path_;
  bool is_pipe_ = false;
  bool at_end_ = true;
  int lines_read_ = 0;
  // The last line ended in CR: a LF that comes next is that line's end, not a line.
  bool after_cr_ = false;
  std::optional<ScriptStep> held_;
  std::string held_line_;
};

}  // namespace vandrelmoor
