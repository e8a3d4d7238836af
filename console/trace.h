// The trace: one JSON object per line, written and flushed as things happen
// (the automation contract's `ev` lines). Texts arrive as code page 437 and are
// written as UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vandrelmoor {

class Trace {
 public:
  // Appends to `path`. `program` is the running stage program's name ("VANDREL").
  // Throws std::runtime_error naming the path when it cannot be opened. `lost_before`: an
  // earlier program of the run lost the trace (and said so); nothing is opened or written.
  Trace(const std::string& path, std::string program, bool lost_before = false);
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
  void Run(std::int64_t t_us, std::string_view target);
  void End(std::int64_t t_us, int code);
  void InputExhausted(std::int64_t t_us);

  // A line could not be written (a full disk, a pipe whose reader went away): the trace
  // holds what came before it and nothing after. The first failure is reported on
  // standard error, once for the whole run.
  bool Lost() const { return lost_; }

 private:
  void Line(std::int64_t t_us, std::string_view ev, const std::string& fields);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string program_;
  bool lost_ = false;
};

// Code page 437 byte to its Unicode character, as UTF-8.
std::string Cp437ToUtf8(std::string_view cp437_text);

}  // namespace vandrelmoor
