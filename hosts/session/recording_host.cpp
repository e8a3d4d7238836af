// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/session/recording_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "console/pc_clock.h"
#include "console/printable.h"

namespace vandrelmoor {
namespace {

// Headless, the lines go out when this much has gathered (and at a hand-over, a stop
// and the end): a headless run is repeatable, and a write at every idle point would
// cost more than the recording itself.
constexpr std::size_t kBufferBytes = 4096;
// A run of identical polls is written out now and then as it grows, so that a session
// cut short in an idle menu loses at most these few.
constexpr int kRepeatsPerLine = 250;

}  // namespace

std::string RecordingTargetError(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  const std::string named = "VANDRELMOOR_RECORD names " + path;
  if (S_ISBLK(info.st_mode)) return named + ", a disk device: no recording replaces it";
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  std::array<char, 64> start{};
  const ssize_t got = fd >= 0 ? ::read(fd, start.data(), start.size()) : -1;
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (got < 0) {
    return named + ", which cannot be read to tell that it is a recording: " + std::strerror(error);
  }
  if (!LooksLikeRecording({start.data(), static_cast<std::size_t>(got)})) {
    return named +
           ", which is no recording: a recording replaces only a former recording or "
           "an empty file";
  }
  return {};
}

SessionWriter::SessionWriter(const std::string& path, bool first_program, bool write_every_wait,
                             std::string_view made_on, std::string program)
    : path_(path), program_(std::move(program)), write_every_wait_(write_every_wait) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (first_program ? O_TRUNC : O_APPEND);
  fd_ = ::open(path.c_str(), flags, 0666);
  if (fd_ < 0) {
    throw SessionFormatError{"cannot open the recording " + path + ": " + std::strerror(errno)};
  }
  if (first_program) {
    SessionLine header;
    header.kind = SessionLine::Kind::Header;
    header.number = kSessionFormat;
    Add(header);
    SessionLine made_by;
    made_by.kind = SessionLine::Kind::MadeBy;
    made_by.text = SessionProgramVersion();
    Add(made_by);
    // A comment: every reader of this format version skips it.
    if (!made_on.empty()) {
      buffer_ += "# made on the ";
      buffer_ += made_on;
      buffer_ += " host\n";
    }
  }
}

SessionWriter::~SessionWriter() {
  Flush();
  if (fd_ >= 0) ::close(fd_);
}

void SessionWriter::Put(const SessionLine& line) {
  buffer_ += FormatSessionLine(line);
  buffer_ += '\n';
}

void SessionWriter::PutWait(const Wait& wait) {
  // FormatSessionLine's "w KIND DEADLINE END OUTCOME", written straight into the buffer:
  // the game waits thousands of times a stage, and this is most of what a recording costs.
  const auto number = [this](std::int64_t value) {
    std::array<char, 24> digits{};  // an int64 has at most 20 characters
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc{}) buffer_.append(digits.data(), end);
  };
  buffer_ += "w ";
  buffer_ += WaitKindWord(wait.kind);
  buffer_ += ' ';
  if (wait.has_until) {
    number(wait.until);
  } else {
    buffer_ += '-';
  }
  buffer_ += ' ';
  number(wait.end);
  buffer_ += ' ';
  buffer_ += WaitOutcomeWord(wait.outcome);
  buffer_ += '\n';
}

void SessionWriter::PutRepeats() {
  if (repeats_ == 0) return;
  SessionLine repeat;
  repeat.kind = SessionLine::Kind::Repeat;
  repeat.number = repeats_;
  repeats_ = 0;
  Put(repeat);
}

void SessionWriter::Add(const SessionLine& line) {
  PutRepeats();
  last_wait_.reset();
  Put(line);
  if (buffer_.size() >= kBufferBytes) Flush();
}

void SessionWriter::AddWait(const Wait& wait) {
  if (last_wait_ && *last_wait_ == wait) {
    if (++repeats_ >= kRepeatsPerLine) PutRepeats();
  } else {
    PutRepeats();
    PutWait(wait);
    last_wait_ = wait;
  }
  if (write_every_wait_ || buffer_.size() >= kBufferBytes) Flush();
}

void SessionWriter::Flush() {
  if (buffer_.empty() || fd_ < 0) return;
  std::string_view left = buffer_;
  while (!left.empty() && !failed_) {
    const ssize_t written = ::write(fd_, left.data(), left.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failed_ = true;
      std::fprintf(stderr, "%s: the recording %s lost lines: %s\n", Printable(program_).c_str(),
                   Printable(path_).c_str(), written < 0 ? std::strerror(errno) : "write failed");
      break;
    }
    left.remove_prefix(static_cast<std::size_t>(written));
  }
  buffer_.clear();
}

// Passes the keys on, each at the moment it came (within the wait, never before the time
// the program has already seen), and notes them down.
class RecordingHost::Sink final : public KeySink {
 public:
  Sink(RecordingHost& host, KeySink& outer, std::int64_t until_us)
      : host_(host), outer_(outer), until_us_(until_us) {}

  void OnKeyPress(const KeyPress& key) override {
    std::int64_t at = std::max(host_.inner_.Now(), host_.now_us_);
    if (until_us_ >= 0 && at > until_us_) at = std::max(until_us_, host_.now_us_);
    SessionLine line;
    line.kind = SessionLine::Kind::Key;
    line.us = at - host_.now_us_;
    line.key = key;
    host_.writer_.Add(line);
    host_.now_us_ = at;
    last_key_us_ = at;
    ++keys_;
    outer_.OnKeyPress(key);
  }

  int Keys() const { return keys_; }
  std::int64_t LastKeyUs() const { return last_key_us_; }

 private:
  RecordingHost& host_;
  KeySink& outer_;
  std::int64_t until_us_;
  int keys_ = 0;
  std::int64_t last_key_us_ = 0;
};

RecordingHost::RecordingHost(Host& inner, SessionWriter& writer, const std::string& program,
                             std::int64_t clock_us, bool real_time)
    : inner_(inner),
      writer_(writer),
      now_us_(inner.Now()),
      clock_us_((clock_us % kUsPerDay + kUsPerDay) % kUsPerDay),
      inherited_(inner.InheritedKeys()),
      real_time_(real_time) {
  SessionLine start;
  start.kind = SessionLine::Kind::Program;
  start.text = program;
  start.us = now_us_;
  start.clock_us = clock_us_;
  writer_.Add(start);
  if (!inherited_.empty()) {
    SessionLine inherit;
    inherit.kind = SessionLine::Kind::Inherit;
    // Only what the keyboard queue keeps travels from one program to the next.
    for (const KeyPress& key : inherited_) {
      inherit.keys.push_back(KeyPress{key.character, key.scan_code, true, {}});
    }
    inherited_ = inherit.keys;
    writer_.Add(inherit);
  }
}

std::int64_t RecordingHost::Now() {
  // During a wait the keys set the time; the replay delivers them after reading its lines.
  if (in_wait_ || !real_time_) return now_us_;
  ++readings_;
  const std::int64_t host_us = inner_.Now();
  if (host_us - now_us_ > kDriftUs) NoteDrift(host_us);
  return now_us_;
}

void RecordingHost::NoteDrift(std::int64_t host_us) {
  SessionLine line;
  line.kind = SessionLine::Kind::Drift;
  line.number = readings_;
  line.us = host_us - now_us_;
  writer_.Add(line);
  now_us_ = host_us;
  readings_ = 0;
}

std::uint32_t RecordingHost::ClockTicks() {
  return TicksAt(clock_us_ + now_us_);
}

WaitOutcome RecordingHost::Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) {
  const std::int64_t start_us = now_us_;
  Sink keys(*this, sink, until_us);
  in_wait_ = true;
  const WaitOutcome outcome = inner_.Wait(until_us, kind, keys);
  in_wait_ = false;
  readings_ = 0;
  const std::int64_t last_point_us = now_us_;
  std::int64_t natural_us = last_point_us;
  if (kind == WaitKind::KeyWait && keys.Keys() > 0) {
    natural_us = keys.LastKeyUs();
  } else if (until_us >= 0) {
    natural_us = std::max(until_us, last_point_us);
  }
  std::int64_t end_us = std::max(inner_.Now(), last_point_us);
  if (end_us >= natural_us && end_us - natural_us <= kOnTimeUs) end_us = natural_us;
  SessionWriter::Wait wait;
  wait.kind = kind;
  wait.has_until = until_us >= 0;
  wait.until = wait.has_until ? until_us - start_us : 0;
  wait.end = end_us - natural_us;
  wait.outcome = outcome;
  now_us_ = end_us;
  writer_.AddWait(wait);
  look_for_stop_ = true;
  return outcome;
}

int RecordingHost::StopRequested() {
  if (stop_ != 0 || !look_for_stop_) return stop_;
  look_for_stop_ = false;
  stop_ = inner_.StopRequested();
  if (stop_ != 0) NoteStop();
  return stop_;
}

void RecordingHost::NoteStop() {
  SessionLine line;
  line.kind = SessionLine::Kind::Stop;
  line.number = stop_;
  writer_.Add(line);
  writer_.Flush();
}

std::string RecordingHost::Exec(std::string_view program, const Handover& handover) {
  SessionLine line;
  line.kind = SessionLine::Kind::Exec;
  line.text = program;
  writer_.Add(line);
  // The next program appends its own section; nothing of this one may be left behind.
  writer_.Flush();
  Handover passed = handover;
  passed.output_lost = passed.output_lost || writer_.Failed();
  std::string reason = inner_.Exec(program, passed);
  // A host that hands over without exec (the page) returns here with the hand-over under
  // way: the next program's section follows.
  if (reason.empty()) return reason;
  SessionLine failed;
  failed.kind = SessionLine::Kind::ExecFailed;
  failed.text = reason;
  // One line: a reason is a system's message, but no line end may break the file.
  std::replace_if(
      failed.text.begin(), failed.text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  writer_.Add(failed);
  writer_.Flush();
  return reason;
}

void RecordingHost::Ending(const FrameView& frame) {
  inner_.Ending(frame);
  SessionLine line;
  line.kind = SessionLine::Kind::End;
  writer_.Add(line);
  writer_.Flush();
}

}  // namespace vandrelmoor
