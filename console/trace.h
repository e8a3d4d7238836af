// SPDX-License-Identifier: GPL-2.0-or-later
// The trace: one JSON object per line (the automation contract's `ev` lines). Texts
// arrive as code page 437 and are written as UTF-8.
//
// Lines are formatted into one buffer that lives as long as the trace, with no allocation
// of their own, and written out in whole lines as the trace's TraceFlush says; always at
// the run line of a hand-over, at the end line, when the buffer fills, when lines have
// been kept for a while of real time, and when the trace is closed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vandrelmoor {

// When lines are written out besides the points every trace has.
enum class TraceFlush : std::uint8_t {
  // Each line as it ends.
  EveryLine,
  // Before every wait: on real time (a window, a page) a reader following the file sees
  // each line while the game pauses, a moment after it happened.
  AtEveryWait,
  // Before the waits at idle points (a WaitForKey, a ReadKey on an empty queue): on
  // virtual time the program runs from one idle point to the next without pausing, and an
  // idle point is where the host waits for the key script's next step, which a driving
  // program writes once it has read what the game did up to there.
  AtIdlePoints,
  // Before the waits at idle points, and before any other wait once lines have been kept
  // a quarter of a second: on real time (a window) a reader following the file sees what
  // the game did by the time it waits for a key, and the rest a moment after it happened,
  // in a few writes a second rather than one at every step of an animation.
  AtIdlePointsAndQuarterSeconds,
};

class Trace {
 public:
  // How much a run may write into its trace unless told otherwise: a valid script can
  // keep a game running on virtual time for days, at tens of bytes a millisecond.
  static constexpr std::uint64_t kDefaultLimitBytes = std::uint64_t{1} << 30;

  // Appends to `path`, on a line of its own when the file does not end with one (a run
  // killed mid-line). `program` is the running stage program's name ("VANDREL").
  // Throws std::runtime_error naming the path when it cannot be opened. `lost_before`: an
  // earlier program of the run lost the trace (and said so); nothing is opened or written.
  // `limit_bytes`: what the run may write into it (0: no limit), of which `written_before`
  // went in from the earlier programs of the run; past it the trace ends after its last
  // whole line, as a lost one does.
  Trace(const std::string& path, std::string program, bool lost_before = false,
        TraceFlush flush = TraceFlush::EveryLine, std::uint64_t limit_bytes = kDefaultLimitBytes,
        std::uint64_t written_before = 0);
  // Writes out what is kept.
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Every line carries `t`: virtual milliseconds since the first program started.
  void Start(std::int64_t t_us);
  void Mode(std::int64_t t_us, std::string_view mode);  // "arena" or "picture"
  void Text(std::int64_t t_us, int row, int column, int colour, std::string_view cp437_text);
  void Wait(std::int64_t t_us, int seconds);
  void Key(std::int64_t t_us, std::string_view key_name);
  void Tone(std::int64_t t_us, int hz, double ms);
  void Rest(std::int64_t t_us, double ms);
  void Picture(std::int64_t t_us, std::string_view file, std::string_view result);
  // The hand-over follows (or the program ends): written out at once.
  void Run(std::int64_t t_us, std::string_view target);
  // The last line of the program: written out at once.
  void End(std::int64_t t_us, int code);
  void InputExhausted(std::int64_t t_us);

  // The console is about to wait; `idle`: at an idle point. Writes out the lines kept so
  // far where the trace's TraceFlush asks for it, or when they have been kept long.
  void Waiting(bool idle);
  // The game works on without waiting (the viewer reading a long file): lines kept long
  // are written out, so that a reader following the trace is not left behind.
  void Busy();
  // Writes out the lines kept so far.
  void Flush();

  // A line could not be written (a full disk, a pipe whose reader went away) or would
  // have passed the limit: the trace holds the whole lines that came before it and nothing
  // after. The first such line is reported on standard error, once for the whole run.
  // Writes out the lines kept so far first, so the answer covers every line given to the
  // trace.
  bool Lost();
  // What the run has written into the trace so far, for the next program of the run.
  std::uint64_t BytesWritten() const { return written_; }

 private:
  // Starts a line with room for `room` more bytes of fields; where they go.
  char* Begin(std::int64_t t_us, std::string_view ev, std::size_t room);
  // The same with the part after the time given whole (the event's name in it).
  char* BeginWith(std::int64_t t_us, const std::string& after_t, std::size_t room);
  // Ends the line at `out`; writes out the buffer when the trace's TraceFlush asks for it
  // or it is full.
  void EndLine(char* out);
  void ReportLost(std::size_t first_unwritten, const std::string& why);
  // The `ev` of the kept line that `at` falls in.
  std::string_view EventAt(std::size_t at) const;
  // Writes `bytes` whole; how many went out, with errno set when not all.
  std::size_t WriteOut(const char* bytes, std::size_t count);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string program_;
  std::string after_t_;       // `,"program":"VANDREL","ev":` as every line has it
  std::string text_after_t_;  // the same with `"text","row":` after it
  TraceFlush flush_;
  std::vector<char> buffer_;  // whole lines not yet written, from the start
  std::size_t used_ = 0;
  bool keeping_ = false;                              // lines are kept
  std::chrono::steady_clock::time_point kept_since_;  // when the oldest kept line ended
  bool lost_ = false;
  std::uint64_t limit_ = 0;
  std::uint64_t written_ = 0;
  // Where the run's lines begin in the file when it is a regular file (which a failed
  // write can be cut back in), else -1.
  std::int64_t file_start_ = -1;
};

// Code page 437 byte to its Unicode character, as UTF-8.
std::string Cp437ToUtf8(std::string_view cp437_text);

}  // namespace vandrelmoor
