// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/headless/key_script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "console/key_names.h"
#include "console/printable.h"
#include "hosts/headless/headless_handover.h"
#include "hosts/posix/signals.h"

namespace vandrelmoor {
namespace {

// Longer lines are refused rather than buffered without end.
constexpr std::size_t kMaxLineBytes = 4096;
// About eleven and a half days: far beyond any run, small enough for microseconds.
constexpr std::int64_t kMaxAfterMs = 1'000'000'000;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A file name is at most 255 bytes on Linux's file systems (NAME_MAX); the shot's file is
// NAME.png.
constexpr std::size_t kMaxShotNameBytes = 255 - 4;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Splits at runs of blanks and tabs. The words are views into `line` and must not outlive its
// text.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    // Blanks at the end of the line leave an empty word here, which is dropped.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A word of the script in a message: what() is a C string, which a NUL would cut short.
std::string Quote(std::string_view word) {
  std::string quoted = "\"";
  quoted += Printable(word);
  quoted += '"';
  return quoted;
}

// A shot's name becomes a file name inside the shots folder and must stay there.
bool SafeShotName(std::string_view name) {
  // Two dots are refused anywhere in the name, so a..b does not pass either.
  if (name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos) {
    return false;
  }
  return true;
}

ScriptLine Malformed(std::string reason) {
  return {std::nullopt, std::move(reason)};
}

// The common end of `key` and `after` lines: the caller has set the kind and any delay, and only
// the key's name is still to be looked up.
ScriptLine KeyStep(ScriptStep step, std::string_view name) {
  auto key = KeyFromName(name);
  if (!key) return Malformed("unknown key " + Quote(name));
  step.key = std::move(*key);
  return {std::move(step), {}};
}

}  // namespace

// Has three outcomes: a step, a reason why the line is malformed, or neither for a blank line or a
// comment. Callers look at the error first and then at whether there is a step.
ScriptLine ParseScriptLine(std::string_view line) {
  // The parser does not know the line's number, so the mark is dropped from the front of any line.
  // Left in place, it would become part of the first word.
  if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::vector<std::string_view> words = Words(line);
  if (words.empty() || words[0].starts_with('#')) return {};

  ScriptStep step;
  if (words[0] == "key") {
    if (words.size() != 2) return Malformed("\"key\" takes one key name: key K");
    step.kind = ScriptStep::Kind::Key;
    return KeyStep(std::move(step), words[1]);
  }
  if (words[0] == "after") {
    if (words.size() != 4 || words[2] != "key") {
      return Malformed("\"after\" takes a delay and a key: after MS key K");
    }
    const std::string_view ms = words[1];
    const char* end = ms.data() + ms.size();
    auto [ptr, ec] = std::from_chars(ms.data(), end, step.after_ms);
    // The whole word must be the number: for 250ms the parse stops at the m, so `ptr` is not `end`
    // and the word is refused. A value too large for the type shows in `ec`, and -5 parses but
    // fails the range.
    if (ec != std::errc{} || ptr != end || step.after_ms < 0 || step.after_ms > kMaxAfterMs) {
      return Malformed("bad delay " + Quote(ms) + ": whole milliseconds, 0 to " +
                       std::to_string(kMaxAfterMs));
    }
    step.kind = ScriptStep::Kind::AfterKey;
    return KeyStep(std::move(step), words[3]);
  }
  if (words[0] == "shot") {
    if (words.size() != 2) return Malformed("\"shot\" takes one name: shot NAME");
    if (!SafeShotName(words[1])) {
      return Malformed("shot name " + Quote(words[1]) +
                       " must stay in the shots folder: no '/', no '..'");
    }
    // A file name the user can read and type: no control characters, no byte that is not
    // UTF-8, no mark that shows nothing.
    if (!IsPrintable(words[1])) {
      return Malformed("shot name " + Quote(words[1]) + " is not printable UTF-8");
    }
    if (words[1].size() > kMaxShotNameBytes) {
      return Malformed("shot name of " + std::to_string(words[1].size()) + " bytes: at most " +
                       std::to_string(kMaxShotNameBytes) + ", so that NAME.png is a file name");
    }
    step.kind = ScriptStep::Kind::Shot;
    step.shot_name = std::string(words[1]);
    return {std::move(step), {}};
  }
  return Malformed("unknown step " + Quote(words[0]) + ": key, after or shot");
}

namespace {

// An empty path and a line of 0 are left out, the latter for errors that concern the file and not
// one of its lines.
std::string Message(const std::string& path, int line, const std::string& reason) {
  std::string message = "key script";
  if (!path.empty()) (message += ' ') += Printable(path);
  if (line > 0) (message += ", line ") += std::to_string(line);
  (message += ": ") += reason;
  return message;
}

}  // namespace

KeyScriptError::KeyScriptError(const std::string& path, int line, const std::string& reason)
    : std::runtime_error(Message(path, line, reason)), line_(line) {}

namespace {

// Feeds a script's bytes in and reports the first malformed line.
class Checker {
 public:
  Checker(const std::string& path, std::vector<std::string>* shot_names)
      : path_(path), shot_names_(shot_names) {}

  // The unfinished line, the line count and the CR state live in the members, so the bytes may
  // come in pieces cut anywhere, even between a CR and its LF.
  std::optional<KeyScriptError> Feed(std::string_view bytes) {
    for (char c : bytes) {
      // LF, CR and CRLF each end one line. The CR of a CRLF has already finished the line, so its
      // LF is skipped and not counted as an empty line, which keeps the numbers equal to those of
      // KeyScript::ReadLine.
      const bool crlf_end = c == '\n' && after_cr_;
      after_cr_ = c == '\r';
      if (crlf_end) continue;
      if (c == '\n' || c == '\r') {
        if (auto error = Finish()) return error;
        continue;
      }
      // A line of exactly 4096 bytes passes and the next byte is refused. The line is not counted
      // until it ends, hence the + 1.
      if (line_.size() == kMaxLineBytes) return KeyScriptError(path_, number_ + 1, "line too long");
      line_.push_back(c);
    }
    return std::nullopt;
  }
  // The end of the text: a last line without its newline.
  std::optional<KeyScriptError> End() {
    // Text that ends with a newline has no further line to check.
    if (line_.empty()) return std::nullopt;
    return Finish();
  }

 private:
  std::optional<KeyScriptError> Finish() {
    if (number_ >= HeadlessHandover::kMaxScriptLines) {
      return KeyScriptError(path_, number_ + 1, "more lines than a script may have");
    }
    ++number_;
    ScriptLine parsed = ParseScriptLine(line_);
    line_.clear();
    if (!parsed.error.empty()) return KeyScriptError(path_, number_, parsed.error);
    if (shot_names_ != nullptr && parsed.step && parsed.step->kind == ScriptStep::Kind::Shot) {
      shot_names_->push_back(parsed.step->shot_name);
    }
    return std::nullopt;
  }

  // Held by reference, so the path must outlive the checker.
  const std::string& path_;
  std::vector<std::string>* shot_names_;
  std::string line_;
  int number_ = 0;
  bool after_cr_ = false;
};

}  // namespace

std::optional<KeyScriptError> ValidateScriptText(std::string_view text, const std::string& path) {
  Checker checker(path, nullptr);
  if (auto error = checker.Feed(text)) return error;
  return checker.End();
}

std::optional<KeyScriptError> ValidateScriptFile(int fd, const std::string& path,
                                                 std::vector<std::string>* shot_names) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return KeyScriptError(path, 0, std::strerror(errno));
  // Reading a pipe ahead would use up lines the run still needs, so it is not checked here; Next
  // reports its malformed lines as they are read.
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  Checker checker(path, shot_names);
  std::array<char, 65536> buffer;
  off_t offset = 0;
  for (;;) {
    // pread leaves the descriptor's own offset where it was, so a later reader of the same
    // descriptor misses nothing.
    const ssize_t got = pread(fd, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return KeyScriptError(path, 0, std::strerror(errno));
    if (got == 0) return checker.End();
    if (auto error = checker.Feed({buffer.data(), static_cast<std::size_t>(got)})) return error;
    offset += got;
  }
}

// Takes over `fd` and closes it in the end; a negative one makes a script that has already ended.
KeyScript::KeyScript(int fd, std::string path, int lines_read, std::string_view pending_line,
                     bool after_cr)
    : fd_(fd),
      path_(std::move(path)),
      at_end_(fd < 0),
      lines_read_(lines_read),
      after_cr_(after_cr) {
  struct stat info {};
  // Whatever is not a regular file counts as a pipe, a terminal too.
  is_pipe_ = fd_ >= 0 && fstat(fd_, &info) == 0 && !S_ISREG(info.st_mode);
  if (!pending_line.empty()) {
    ScriptLine parsed = ParseScriptLine(pending_line);
    if (parsed.step) {
      held_ = std::move(parsed.step);
      // The line was counted when it was first read, so the count handed over is its number as
      // long as it is held.
      held_->line = lines_read_;
      held_line_ = std::string(pending_line);
    }
  }
}

KeyScript::~KeyScript() {
  Close();
}

// The source is left without a descriptor and at its end, so only one object closes the file, and
// Next on the source returns null without reading.
KeyScript::KeyScript(KeyScript&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      is_pipe_(other.is_pipe_),
      at_end_(std::exchange(other.at_end_, true)),
      lines_read_(other.lines_read_),
      after_cr_(other.after_cr_),
      held_(std::exchange(other.held_, std::nullopt)),
      held_line_(std::move(other.held_line_)) {}

KeyScript& KeyScript::operator=(KeyScript&& other) noexcept {
  if (this != &other) {
    // The old descriptor is closed before it is overwritten. On self-assignment this would close
    // the very one to keep, hence the test above.
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    is_pipe_ = other.is_pipe_;
    at_end_ = std::exchange(other.at_end_, true);
    lines_read_ = other.lines_read_;
    after_cr_ = other.after_cr_;
    held_ = std::exchange(other.held_, std::nullopt);
    held_line_ = std::move(other.held_line_);
  }
  return *this;
}

void KeyScript::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool KeyScript::ReadByte(char& c) {
  for (;;) {
    // One byte at a time, without a buffer: the descriptor's offset then never runs ahead of the
    // lines taken, and the next program can read on from the same place after an exec.
    const ssize_t got = ::read(fd_, &c, 1);
    // A stop signal ends the wait for a pipe's next line; the console then stops.
    if (got < 0 && errno == EINTR && PendingStopSignal() != 0) return false;
    // Other signals only interrupt the read, which is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw KeyScriptError(path_, lines_read_ + 1, std::strerror(errno));
    return got == 1;
  }
}

bool KeyScript::ReadLine(std::string& line) {
  line.clear();
  // Never past the line's end: the LF of a CRLF is taken as the next read's first byte.
  for (char c = 0;;) {
    // A last line without its newline still counts as a line; the call after it finds nothing and
    // returns false.
    if (!ReadByte(c)) return !line.empty();
    const bool crlf_end = c == '\n' && after_cr_ && line.empty();
    after_cr_ = c == '\r';
    if (crlf_end) continue;
    // A CR ends the line at once, since a LF may not have arrived in the pipe yet. after_cr_ makes
    // the next call drop that LF if it comes.
    if (c == '\n' || c == '\r') return true;
    if (line.size() == kMaxLineBytes) throw KeyScriptError(path_, lines_read_ + 1, "line too long");
    line.push_back(c);
  }
}

// Reads on past blank lines and comments until a step is held, then returns that same step on each
// call until Take. The pointer is into held_, so it must not be used after Take.
const ScriptStep* KeyScript::Next(bool wait) {
  while (!held_ && !at_end_) {
    if (is_pipe_ && !wait) {
      pollfd ready{fd_, POLLIN, 0};
      // With a timeout of 0 poll only looks. Null here does not mark the end, so a later call
      // looks again; a writer that has closed the pipe also wakes poll, and the read then finds
      // the end.
      if (::poll(&ready, 1, 0) <= 0) return nullptr;
    }
    std::string line;
    if (!ReadLine(line)) {
      at_end_ = true;
      break;
    }
    // A script's place travels in the hand-over record, which holds no more lines than this.
    if (lines_read_ >= HeadlessHandover::kMaxScriptLines) {
      throw KeyScriptError(path_, lines_read_ + 1,
                           "more lines than a script may have (" +
                               std::to_string(HeadlessHandover::kMaxScriptLines) + ")");
    }
    ++lines_read_;
    ScriptLine parsed = ParseScriptLine(line);
    if (!parsed.error.empty()) throw KeyScriptError(path_, lines_read_, parsed.error);
    if (parsed.step) {
      held_ = std::move(parsed.step);
      held_->line = lines_read_;
      // The raw text is kept beside the parsed step because the hand-over record carries the line,
      // which the next program parses again.
      held_line_ = std::move(line);
    }
  }
  return held_ ? &*held_ : nullptr;
}

// Both are cleared together, or a step already taken would be handed over and played twice. The
// caller copies what it needs from the step first.
void KeyScript::Take() {
  held_.reset();
  held_line_.clear();
}

void KeyScript::KeepAcrossExec() {
  if (fd_ < 0) return;
  const int flags = ::fcntl(fd_, F_GETFD);
  // Only the close-on-exec bit is cleared. The descriptor keeps its number in the next program,
  // which is why the record can name it by that number.
  if (flags >= 0) ::fcntl(fd_, F_SETFD, flags & ~FD_CLOEXEC);
}

}  // namespace vandrelmoor
