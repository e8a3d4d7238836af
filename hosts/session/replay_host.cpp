// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/session/replay_host.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "console/pc_clock.h"
#include "console/printable.h"

namespace vandrelmoor {
namespace {

// The call the program made, in the recording's words, for a message.
std::string DescribeWait(std::int64_t until_us, std::int64_t start_us, WaitKind kind) {
  return "a wait \"w " + std::string(WaitKindWord(kind)) + " " +
         (until_us >= 0 ? std::to_string(until_us - start_us) : std::string("-")) + "\"";
}

// Keys pressed in the window during a demo are not the game's.
class IgnoreKeys final : public KeySink {
 public:
  void OnKeyPress(const KeyPress&) override {}
};

}  // namespace

std::optional<ReplayPosition> TakeReplayPosition() {
  const char* value = std::getenv(kReplayPositionVariable);
  if (value == nullptr) return std::nullopt;
  const std::string text = value;
  ::unsetenv(kReplayPositionVariable);
  // "PID ENTRY NOW"
  long long numbers[3] = {};
  const char* at = text.data();
  const char* const last = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at == last || *at != ' ') return std::nullopt;
      ++at;
    }
    auto [end, error] = std::from_chars(at, last, numbers[i]);
    if (error != std::errc{} || numbers[i] < 0) return std::nullopt;
    at = end;
  }
  if (at != last || numbers[0] != static_cast<long long>(::getpid())) return std::nullopt;
  return ReplayPosition{static_cast<std::size_t>(numbers[1]), numbers[2]};
}

ReplayHost::ReplayHost(Host& output, Recording recording, std::string path,
                       const std::string& program, std::optional<ReplayPosition> start, bool paced)
    : output_(output),
      recording_(std::move(recording)),
      path_(std::move(path)),
      program_(program),
      paced_(paced) {
  using Kind = SessionLine::Kind;
  if (start) {
    next_ = std::min(start->entry, recording_.Size());
    now_us_ = start->now_us;
  } else {
    for (; const Recording::Entry* entry = Peek(); ++next_) {
      if (entry->line.kind == Kind::MadeBy && entry->line.text != SessionProgramVersion()) {
        std::fprintf(stderr,
                     "%s: the recording %s was made by vandrelmoor %s, this is %s: it replays "
                     "only as long as the game has not changed\n",
                     program.c_str(), Printable(path_).c_str(), Printable(entry->line.text).c_str(),
                     std::string(SessionProgramVersion()).c_str());
      }
      if (entry->line.kind != Kind::Header && entry->line.kind != Kind::MadeBy) break;
    }
  }
  const Recording::Entry* entry = Peek();
  if (entry != nullptr) {
    if (entry->line.kind != Kind::Program || entry->line.text != program) {
      Diverged(DescribeSessionLine(entry->line), "the start of " + program);
    }
    now_us_ = entry->line.us;
    clock_us_ = entry->line.clock_us;
    ++next_;
    if (const Recording::Entry* inherit = Peek(); inherit && inherit->line.kind == Kind::Inherit) {
      inherited_ = inherit->line.keys;
      ++next_;
    }
  }
  if (paced_) offset_us_ = output_.Now() - now_us_;
}

const Recording::Entry* ReplayHost::Peek() const {
  if (next_ >= recording_.Size()) return nullptr;
  // Two lines apart never share a slot: a line and the one after it are looked at together.
  std::optional<Peeked>& slot = peeked_[next_ % peeked_.size()];
  if (!slot || slot->index != next_) slot = Peeked{next_, recording_.At(next_)};
  return &slot->entry;
}

int ReplayHost::LineNumber() const {
  if (const Recording::Entry* entry = Peek()) return entry->line_number;
  return recording_.LastLineNumber() + 1;
}

void ReplayHost::Diverged(const std::string& expected, const std::string& asked, int line) {
  over_ = true;
  throw ReplayDiverged{"the replay of " + path_ + " no longer fits at line " +
                       std::to_string(line > 0 ? line : LineNumber()) + ": the recording has " +
                       expected + ", the program asked for " + asked};
}

void ReplayHost::Ended() {
  over_ = true;
  throw RecordingEnded{"the recording " + path_ + " ends at line " + std::to_string(LineNumber())};
}

bool ReplayHost::PaceTo(std::int64_t us) {
  if (!paced_) return true;
  IgnoreKeys ignore;
  return output_.Wait(us + offset_us_, WaitKind::Count, ignore) != WaitOutcome::Closed;
}

std::int64_t ReplayHost::Now() {
  if (over_ || in_wait_) return now_us_;
  ++readings_;
  const Recording::Entry* entry = Peek();
  // The readings count one by one, so the recorded one is met exactly; before it comes
  // the program asks for nothing else (a wait would not fit the line).
  if (entry != nullptr && entry->line.kind == SessionLine::Kind::Drift &&
      readings_ == entry->line.number) {
    ++next_;
    readings_ = 0;
    if (!PaceTo(now_us_ + entry->line.us)) over_ = true;
    now_us_ += entry->line.us;
  }
  return now_us_;
}

std::uint32_t ReplayHost::ClockTicks() {
  return TicksAt(clock_us_ + now_us_);
}

WaitOutcome ReplayHost::Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) {
  using Kind = SessionLine::Kind;
  if (over_) return WaitOutcome::Closed;
  if (until_us < 0) until_us = -1;
  const std::int64_t start_us = now_us_;
  // The replay's own readings of the time in here are none of the program's.
  in_wait_ = true;
  struct Out {
    ReplayHost& host;
    ~Out() {
      host.in_wait_ = false;
      host.readings_ = 0;
    }
  } out{*this};
  std::vector<KeyPress> keys;
  std::vector<std::int64_t> key_us;
  const SessionLine* wait = nullptr;
  int wait_line = 0;  // where it stands in the file: its own line or its repeat's
  if (repeats_left_ > 0) {
    --repeats_left_;
    wait = &last_wait_->line;
    wait_line = repeat_line_;
  }
  while (wait == nullptr) {
    const Recording::Entry* entry = Peek();
    if (entry == nullptr) {
      // Cut inside this wait: its keys still come, as they did before the cut.
      for (std::size_t i = 0; i < keys.size(); ++i) {
        now_us_ += key_us[i];
        sink.OnKeyPress(keys[i]);
      }
      Ended();
    }
    if (entry->line.kind == Kind::Key) {
      keys.push_back(entry->line.key);
      key_us.push_back(entry->line.us);
      ++next_;
    } else if (entry->line.kind == Kind::Repeat && keys.empty() && last_wait_) {
      repeats_left_ = entry->line.number - 1;
      repeat_line_ = wait_line = entry->line_number;
      ++next_;
      wait = &last_wait_->line;
    } else if (entry->line.kind == Kind::Wait) {
      last_wait_ = *entry;
      wait_line = entry->line_number;
      ++next_;
      wait = &last_wait_->line;
    } else {
      Diverged(DescribeSessionLine(entry->line), DescribeWait(until_us, start_us, kind));
    }
  }
  const std::int64_t recorded_until = wait->until ? start_us + *wait->until : -1;
  if (wait->wait_kind != kind || recorded_until != until_us) {
    Diverged(DescribeSessionLine(*wait), DescribeWait(until_us, start_us, kind), wait_line);
  }
  // The demo's window was closed: the program ends there, as a closed window ends it.
  const auto closed = [this] {
    over_ = true;
    return WaitOutcome::Closed;
  };
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!PaceTo(now_us_ + key_us[i])) return closed();
    now_us_ += key_us[i];
    sink.OnKeyPress(keys[i]);
  }
  // As the recording host reckoned it: the last key of a WaitForKey that a key ended, else
  // the deadline (or the time already reached), and without one the last time point.
  const bool ended_by_key = kind == WaitKind::KeyWait && !keys.empty();
  const std::int64_t natural_us =
      ended_by_key || until_us < 0 ? now_us_ : std::max(until_us, now_us_);
  const std::int64_t end_us = natural_us + wait->end;
  if (!PaceTo(end_us)) return closed();
  now_us_ = std::max(end_us, now_us_);
  look_for_stop_ = true;
  return wait->outcome;
}

int ReplayHost::StopRequested() {
  // A stop signal to the replay itself ends it, as it would end any run.
  if (const int signal_number = output_.StopRequested(); signal_number != 0) return signal_number;
  if (over_ || stop_ != 0 || !look_for_stop_ || repeats_left_ > 0) return stop_;
  look_for_stop_ = false;
  if (const Recording::Entry* entry = Peek();
      entry && entry->line.kind == SessionLine::Kind::Stop) {
    stop_ = entry->line.number;
    ++next_;
  }
  return stop_;
}

std::string ReplayHost::Exec(std::string_view program, const Handover& handover) {
  using Kind = SessionLine::Kind;
  if (over_) return "the replay is over";
  const Recording::Entry* entry = Peek();
  if (entry == nullptr) Ended();
  if (entry->line.kind != Kind::Exec || entry->line.text != program) {
    Diverged(DescribeSessionLine(entry->line), "a hand-over to " + std::string(program));
  }
  ++next_;
  if (const Recording::Entry* failed = Peek(); failed && failed->line.kind == Kind::ExecFailed) {
    ++next_;
    return failed->line.text;
  }
  std::string reason;
  if (hand_position_) {
    hand_position_(ReplayPosition{next_, now_us_});
    reason = output_.Exec(program, handover);
    if (reason.empty()) return {};  // under way: the host starts the next program itself
  } else {
    const std::string position =
        std::to_string(::getpid()) + " " + std::to_string(next_) + " " + std::to_string(now_us_);
    ::setenv(kReplayPositionVariable, position.c_str(), 1);
    reason = output_.Exec(program, handover);
    ::unsetenv(kReplayPositionVariable);
  }
  Diverged(DescribeSessionLine(entry->line) + " that went through",
           "it, which failed here: " + reason, entry->line_number);
}

void ReplayHost::Ending(const FrameView& frame) {
  if (!over_) {
    const Recording::Entry* entry = Peek();
    // The program's Finish after the divergence comes back here to show the last screen.
    if (entry != nullptr && entry->line.kind != SessionLine::Kind::End) {
      Diverged(DescribeSessionLine(entry->line), "the program's end");
    }
    if (entry != nullptr) ++next_;
  }
  output_.Ending(frame);
}

}  // namespace vandrelmoor
