// SPDX-License-Identifier: GPL-2.0-or-later
// The session recording's file: line-based text, one event a line, in the order the
// program met them. A recording holds what a program received from its host that the
// program does not determine itself: the clock's time of day, when each wait ended, the keys
// pressed and when, a stop request, how a hand-over went, the keys inherited. docs/
// automation.md describes the format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"

namespace vandrelmoor {

inline constexpr std::string_view kSessionMagic = "vandrelmoor-recording";
inline constexpr int kSessionFormat = 1;
// The version of the program that writes recordings, as its header names it.
std::string_view SessionProgramVersion();

// One line of a recording. Times are microseconds on the run's timeline; the file holds
// them as differences (see the field comments) so that a whole game stays small.
struct SessionLine {
  enum class Kind : std::uint8_t {
    Header,  // "vandrelmoor-recording 1"
    MadeBy,  // "made-by vandrelmoor 0.1"
    // "program VANDREL 0 43200000000": a section begins; its start time on the timeline,
    // and the PC clock's time of day at the timeline's 0, in microseconds since midnight
    // (the clock reads that plus the time the program has seen, in whole ticks)
    Program,
    Inherit,  // "inherit 49:2 0:75": keys the previous program left queued
    Key,      // "k 1200 Enter": a press, 1200 us after the previous time point
    Wait,     // "w s 54945 0 d": a wait (below)
    Repeat,   // "r 12": the previous wait, 12 more times
    Stop,     // "stop 15": a stop request, seen just after the previous wait
    // "t 3 25000": the 3rd reading of the time outside a wait, since the last wait (or the
    // last such line), found it 25000 us further on (the program drew that long)
    Drift,
    Exec,        // "exec FRAYON2": the hand-over to FRAYON2
    ExecFailed,  // "exec-failed No such file or directory": it failed, and why
    End,         // "end": the program ended by itself
  };
  Kind kind = Kind::Header;
  int number = 0;              // Header: format; Repeat: count; Stop: signal
  std::int64_t us = 0;         // Program: start; Key: time since the last point
  std::int64_t clock_us = 0;   // Program: the time of day at the timeline's 0
  std::string text;            // MadeBy: version; Program, Exec: name; ExecFailed: reason
  KeyPress key;                // Key
  std::vector<KeyPress> keys;  // Inherit
  // Wait: its kind, its deadline after the wait's start (none: no limit), how far its end
  // lay after its natural end, and its outcome. The natural end is the last key's time
  // for a KeyWait a key ended, else the deadline (or the time already reached, when
  // later), and for a wait without limit the last time point.
  WaitKind wait_kind = WaitKind::Count;
  std::optional<std::int64_t> until;
  std::int64_t end = 0;
  WaitOutcome outcome = WaitOutcome::Deadline;

  friend bool operator==(const SessionLine&, const SessionLine&);
};

// The line as the file holds it, without its line end.
std::string FormatSessionLine(const SessionLine& line);
// Parses one line (without its line end). Nothing for a blank line or a comment ("#...");
// throws SessionFormatError for a line that is neither.
std::optional<SessionLine> ParseSessionLine(std::string_view text);

struct SessionFormatError {
  std::string message;
};

// Whether `start`, the first bytes of a file, begin a recording's header (after a UTF-8
// byte-order mark, which a recording may have as a key script may).
bool LooksLikeRecording(std::string_view start);

// A whole recording, held compactly: its text and where each of its lines lies in it
// (a dozen bytes a line), each line parsed again when the replay reaches it. A whole game
// is a few kilobytes, but a recording is outside input, and its memory stays a few times
// its size whatever it holds.
class Recording {
 public:
  struct Entry {
    int line_number = 0;
    SessionLine line;
  };

  // The lines that are no blank line or comment, in order.
  std::size_t Size() const { return places_.size(); }
  Entry At(std::size_t index) const;
  // The file's line number of the last of them; 0 when there is none.
  int LastLineNumber() const { return places_.empty() ? 0 : places_.back().line_number; }
  // The last line had no line end and was dropped.
  bool CutMidLine() const { return cut_mid_line_; }

 private:
  friend class RecordingReader;
  struct Place {
    std::uint32_t offset = 0;
    std::int32_t line_number = 0;
    std::uint16_t bytes = 0;
  };
  std::string text_;
  std::vector<Place> places_;
  bool cut_mid_line_ = false;
};

// Reads a recording's text as it comes, in pieces of any size: every line is checked as
// soon as it is whole, so a malformed one is refused before the rest is read. Lines end in
// LF, CRLF or a lone CR; a byte-order mark at the start is passed over.
class RecordingReader {
 public:
  // `expected_bytes`: the file's size, when known, so that its text is held without slack.
  explicit RecordingReader(std::size_t expected_bytes = 0);
  // Throws SessionFormatError naming the line number for a malformed line.
  void Feed(std::string_view bytes);
  // The whole recording: a last line without its line end is what a session cut short
  // mid-write leaves, and is dropped. Throws SessionFormatError for a text with no header.
  Recording Finish();

 private:
  void TakeLine(std::size_t start, std::size_t end);

  Recording recording_;
  std::size_t line_start_ = 0;  // where the line not yet ended begins in the text
  bool after_cr_ = false;       // the last line ended in CR: a LF next is its end
  int line_number_ = 0;
  bool header_ = false;
};

// Parses a recording's whole text (see RecordingReader).
Recording ParseRecording(std::string_view text);

// How the recording names a wait's kind and outcome ("c", "s", "k", "p"; "k", "d", "x",
// "c"), and the words used when a replay tells what it expected.
std::string_view WaitKindWord(WaitKind kind);
std::string_view WaitOutcomeWord(WaitOutcome outcome);
std::string DescribeSessionLine(const SessionLine& line);

}  // namespace vandrelmoor
