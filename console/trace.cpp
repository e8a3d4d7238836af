// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/trace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "console/printable.h"

namespace vandrelmoor {
namespace {

// Code page 437 as the VGA's character generator draws it: 0x01-0x1F and 0x7F are
// pictures, not control characters.
constexpr std::array<char16_t, 32> kLow{
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t kHouse = 0x2302;
constexpr std::array<char16_t, 128> kHigh{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr char16_t CodePoint(unsigned char byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte == 0x7F) return kHouse;
  if (byte >= 0x80) return kHigh[byte - 0x80];
  return byte;
}

// One byte's text inside a JSON string: its character as UTF-8, or its escape.
struct JsonChar {
  std::uint8_t size = 0;
  std::array<char, 6> bytes{};
};

constexpr JsonChar Utf8Of(char16_t code_point) {
  const unsigned cp = code_point;
  JsonChar out;
  if (cp < 0x80) {
    out.bytes[out.size++] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    out.bytes[out.size++] = static_cast<char>(0xC0 | (cp >> 6));
    out.bytes[out.size++] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out.bytes[out.size++] = static_cast<char>(0xE0 | (cp >> 12));
    out.bytes[out.size++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out.bytes[out.size++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

constexpr JsonChar JsonOf(unsigned char byte) {
  if (byte == '"' || byte == '\\') return {2, {'\\', static_cast<char>(byte)}};
  if (byte == 0) return {6, {'\\', 'u', '0', '0', '0', '0'}};
  return Utf8Of(CodePoint(byte));
}

constexpr std::array<JsonChar, 256> kJsonChars = [] {
  std::array<JsonChar, 256> table{};
  for (unsigned byte = 0; byte < table.size(); ++byte) {
    table[byte] = JsonOf(static_cast<unsigned char>(byte));
  }
  return table;
}();
constexpr std::size_t kLongestJsonChar = 6;
static_assert(std::tuple_size_v<decltype(JsonChar::bytes)> == kLongestJsonChar);

// The buffer is written out when it holds this much: a few writes for a fight's worth of
// status panels, and a bounded buffer however long the game goes without an idle point.
constexpr std::size_t kFlushBytes = std::size_t{64} << 10;
// Lines kept this long in real time are written out at the next wait or look from a busy
// game: a reader following the trace sees them soon even far from an idle point.
constexpr std::chrono::milliseconds kLongestKept{50};
// The same on real time, where every wait pauses the game anyway (AtIdlePointsAndQuarterSeconds).
constexpr std::chrono::milliseconds kLongestKeptOnRealTime{250};
// Room enough for an ordinary line beyond the flush mark, so that the buffer does not grow.
constexpr std::size_t kLineRoom = std::size_t{4} << 10;

// The writers of a line's parts, each into room made for the whole line: they return
// where the next part goes.

char* Put(char* out, std::string_view bytes) {
  return std::copy(bytes.begin(), bytes.end(), out);
}

// Room for a JSON string of `cp437_text`, quotes included.
constexpr std::size_t QuotedRoom(std::string_view cp437_text) {
  return cp437_text.size() * kLongestJsonChar + 2;
}

char* PutQuoted(char* out, std::string_view cp437_text) {
  *out++ = '"';
  for (char c : cp437_text) {
    // All six bytes at once, in the room made for the longest, and on by the character's
    // own: tens of thousands of texts a game, one small copy of unknown size each else.
    const JsonChar& code = kJsonChars[static_cast<unsigned char>(c)];
    std::memcpy(out, code.bytes.data(), kLongestJsonChar);
    out += code.size;
  }
  *out++ = '"';
  return out;
}

constexpr std::size_t kIntegerRoom = 20;  // -9223372036854775808

char* PutInteger(char* out, std::int64_t value) {
  // Rows, columns and colours, in every text line: their one or two digits at once.
  if (value >= 0 && value < 100) {
    if (value >= 10) *out++ = static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
  }
  return std::to_chars(out, out + kIntegerRoom, value).ptr;
}

constexpr std::size_t kDecimalRoom = 32;

// The shortest decimal that reads back as the same double; JSON has no NaN or infinity.
char* PutDecimal(char* out, double value) {
  if (!std::isfinite(value)) return Put(out, "null");
#if defined(__cpp_lib_to_chars)
  auto [end, ec] = std::to_chars(out, out + kDecimalRoom, value);
  return ec == std::errc{} ? end : Put(out, "null");
#else
  // The browser build's standard library has no floating-point to_chars: the fewest
  // significant digits that read back as the same double.
  int length = 0;
  for (int digits = 1; digits <= 17; ++digits) {
    length = std::snprintf(out, kDecimalRoom, "%.*g", digits, value);
    if (std::strtod(out, nullptr) == value) break;
  }
  return out + std::clamp(length, 0, static_cast<int>(kDecimalRoom) - 1);
#endif
}

// The room of a line beyond its texts and numbers: `{"t":`, the names, the quotes, `}\n`.
constexpr std::size_t kLineFrame = 64;

}  // namespace

std::string Cp437ToUtf8(std::string_view cp437_text) {
  std::string out;
  out.reserve(cp437_text.size());
  for (char c : cp437_text) {
    const JsonChar utf8 = Utf8Of(CodePoint(static_cast<unsigned char>(c)));
    out.append(utf8.bytes.data(), utf8.size);
  }
  return out;
}

Trace::Trace(const std::string& path, std::string program, bool lost_before, TraceFlush flush,
             std::uint64_t limit_bytes, std::uint64_t written_before)
    : path_(path),
      program_(std::move(program)),
      flush_(flush),
      lost_(lost_before),
      limit_(limit_bytes),
      written_(written_before) {
  // `,"program":"VANDREL","ev":` once, for every line.
  std::string quoted(QuotedRoom(program_), '\0');
  quoted.resize(static_cast<std::size_t>(PutQuoted(quoted.data(), program_) - quoted.data()));
  after_t_ = ",\"program\":" + quoted + ",\"ev\":";
  text_after_t_ = after_t_ + "\"text\",\"row\":";
  // A pipe whose reader went away would keep this open waiting for a new one.
  if (lost_) return;
  // "e": the descriptor closes on exec; the next program of the run opens the file anew.
  // A regular file is opened for reading too, to see how it ends; anything else only for
  // writing (a named pipe's open then waits for its reader, as a reader expects).
  std::error_code status_error;
  const std::filesystem::file_type type = std::filesystem::status(path, status_error).type();
  const bool regular =
      type == std::filesystem::file_type::regular || type == std::filesystem::file_type::not_found;
  file_ = std::fopen(path.c_str(), regular ? "a+e" : "ae");
  if (file_ == nullptr) {
    throw std::runtime_error("cannot open the trace file " + path + ": " +
                             std::generic_category().message(errno));
  }
  // The lines are kept here, so stdio keeps none of its own: what a write takes is on its
  // way to the file, and its count says where a failure began.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  buffer_.resize(kFlushBytes + kLineRoom);
  if (regular && std::fseek(file_, 0, SEEK_END) == 0) {
    const std::int64_t size = std::ftell(file_);
    // The earlier programs of the run wrote the last `written_before` bytes.
    file_start_ = std::max<std::int64_t>(size - static_cast<std::int64_t>(written_), 0);
    // A run killed mid-line left a fragment: this run's lines begin on a line of their own.
    if (size > 0 && std::fseek(file_, -1, SEEK_END) == 0) {
      const bool ends_a_line = std::fgetc(file_) == '\n';
      std::fseek(file_, 0, SEEK_END);
      if (!ends_a_line) file_start_ += static_cast<std::int64_t>(WriteOut("\n", 1));
    }
  }
}

Trace::~Trace() {
  Flush();
  if (file_ != nullptr) std::fclose(file_);
}

char* Trace::Begin(std::int64_t t_us, std::string_view ev, std::size_t room) {
  return PutQuoted(BeginWith(t_us, after_t_, QuotedRoom(ev) + room), ev);
}

char* Trace::BeginWith(std::int64_t t_us, const std::string& after_t, std::size_t room) {
  const std::size_t bytes = kLineFrame + after_t.size() + room;
  if (buffer_.size() - used_ < bytes) buffer_.resize(std::max(buffer_.size() * 2, used_ + bytes));
  char* out = Put(buffer_.data() + used_, "{\"t\":");
  // Virtual milliseconds, rounded down; the timeline never runs backwards from 0.
  out = PutInteger(out, t_us >= 0 ? t_us / 1000 : 0);
  return Put(out, after_t);
}

void Trace::EndLine(char* out) {
  out = Put(out, "}\n");
  used_ = static_cast<std::size_t>(out - buffer_.data());
  if (lost_) {
    used_ = 0;  // nothing follows a lost line
  } else if (flush_ == TraceFlush::EveryLine || used_ >= kFlushBytes) {
    Flush();
  } else if (!keeping_) {
    keeping_ = true;
    kept_since_ = std::chrono::steady_clock::now();
  }
}

void Trace::Waiting(bool idle) {
  if (idle || flush_ == TraceFlush::AtEveryWait) {
    Flush();
  } else {
    Busy();
  }
}

void Trace::Busy() {
  const auto longest =
      flush_ == TraceFlush::AtIdlePointsAndQuarterSeconds ? kLongestKeptOnRealTime : kLongestKept;
  if (keeping_ && std::chrono::steady_clock::now() - kept_since_ >= longest) Flush();
}

std::size_t Trace::WriteOut(const char* bytes, std::size_t count) {
  errno = 0;
  const std::size_t written = std::fwrite(bytes, 1, count, file_);
  if (written == count && std::fflush(file_) != 0) return 0;
  return written;
}

void Trace::Flush() {
  keeping_ = false;
  if (lost_ || used_ == 0) {
    used_ = 0;
    return;
  }
  // Past the limit only the whole lines that fit go out.
  std::size_t whole = used_;
  const bool past_limit = limit_ != 0 && written_ + used_ > limit_;
  if (past_limit) {
    const std::size_t room = limit_ > written_ ? static_cast<std::size_t>(limit_ - written_) : 0;
    const std::size_t end =
        room == 0 ? std::string_view::npos : std::string_view(buffer_.data(), room).rfind('\n');
    whole = end == std::string_view::npos ? 0 : end + 1;
  }
  const std::size_t written = whole == 0 ? 0 : WriteOut(buffer_.data(), whole);
  const int error = errno;
  if (written == whole && !past_limit) {
    written_ += written;
    used_ = 0;
    return;
  }
  // Lines after a lost one would leave a hole that a reader cannot see: none follow. A
  // line cut short is taken back, where the file allows it, so the trace holds whole lines.
  lost_ = true;
  std::size_t kept = written;
  if (written < whole) {
    const std::size_t end = written == 0 ? std::string_view::npos
                                         : std::string_view(buffer_.data(), written).rfind('\n');
    kept = end == std::string_view::npos ? 0 : end + 1;
    if (kept < written && file_start_ >= 0) {
      std::error_code ignored;
      std::filesystem::resize_file(
          path_, static_cast<std::uintmax_t>(file_start_) + written_ + kept, ignored);
    }
  }
  written_ += kept;
  if (written < whole) {
    ReportLost(kept, error != 0 ? std::strerror(error) : "write failed");
  } else {
    ReportLost(kept, "it reached its limit of " + std::to_string(limit_) +
                         " bytes (VANDRELMOOR_TRACE_LIMIT); the run goes on without it");
  }
  std::fclose(file_);
  file_ = nullptr;
  used_ = 0;
}

bool Trace::Lost() {
  Flush();
  return lost_;
}

std::string_view Trace::EventAt(std::size_t at) const {
  const std::string_view kept(buffer_.data(), used_);
  at = std::min(at, used_ - 1);
  const std::size_t before = at == 0 ? std::string_view::npos : kept.rfind('\n', at - 1);
  const std::size_t line_start = before == std::string_view::npos ? 0 : before + 1;
  std::string_view ev = kept.substr(line_start);
  ev = ev.substr(0, ev.find('\n'));
  constexpr std::string_view kEv = "\"ev\":\"";
  const std::size_t field = ev.find(kEv);
  ev = field == std::string_view::npos ? std::string_view{} : ev.substr(field + kEv.size());
  return ev.substr(0, ev.find('"'));
}

void Trace::ReportLost(std::size_t first_unwritten, const std::string& why) {
  // The line that `first_unwritten` falls in, or that begins there, is the first lost.
  std::fprintf(stderr, "%s: the trace file %s is lost from the \"%s\" line on: %s\n",
               Printable(program_).c_str(), Printable(path_).c_str(),
               Printable(EventAt(first_unwritten)).c_str(), why.c_str());
}

void Trace::Start(std::int64_t t_us) {
  EndLine(Begin(t_us, "start", 0));
}

void Trace::Mode(std::int64_t t_us, std::string_view mode) {
  char* out = Begin(t_us, "mode", QuotedRoom(mode));
  out = Put(out, ",\"mode\":");
  EndLine(PutQuoted(out, mode));
}

void Trace::Text(std::int64_t t_us, int row, int column, int colour, std::string_view cp437_text) {
  // Most of a game's lines: the part from the program's name to the row's name is written
  // in one piece.
  char* out = BeginWith(t_us, text_after_t_, 3 * kIntegerRoom + QuotedRoom(cp437_text));
  out = PutInteger(out, row);
  out = PutInteger(Put(out, ",\"col\":"), column);
  out = PutInteger(Put(out, ",\"color\":"), colour);
  EndLine(PutQuoted(Put(out, ",\"text\":"), cp437_text));
}

void Trace::Wait(std::int64_t t_us, int seconds) {
  char* out = Begin(t_us, "wait", kIntegerRoom);
  EndLine(PutInteger(Put(out, ",\"seconds\":"), seconds));
}

void Trace::Key(std::int64_t t_us, std::string_view key_name) {
  char* out = Begin(t_us, "key", QuotedRoom(key_name));
  EndLine(PutQuoted(Put(out, ",\"key\":"), key_name));
}

void Trace::Tone(std::int64_t t_us, int hz, double ms) {
  char* out = Begin(t_us, "tone", kIntegerRoom + kDecimalRoom);
  out = PutInteger(Put(out, ",\"hz\":"), hz);
  EndLine(PutDecimal(Put(out, ",\"ms\":"), ms));
}

void Trace::Rest(std::int64_t t_us, double ms) {
  char* out = Begin(t_us, "rest", kDecimalRoom);
  EndLine(PutDecimal(Put(out, ",\"ms\":"), ms));
}

void Trace::Picture(std::int64_t t_us, std::string_view file, std::string_view result) {
  char* out = Begin(t_us, "picture", QuotedRoom(file) + QuotedRoom(result));
  out = PutQuoted(Put(out, ",\"file\":"), file);
  EndLine(PutQuoted(Put(out, ",\"result\":"), result));
}

void Trace::Run(std::int64_t t_us, std::string_view target) {
  char* out = Begin(t_us, "run", QuotedRoom(target));
  EndLine(PutQuoted(Put(out, ",\"target\":"), target));
  Flush();
}

void Trace::End(std::int64_t t_us, int code) {
  char* out = Begin(t_us, "end", kIntegerRoom);
  EndLine(PutInteger(Put(out, ",\"code\":"), code));
  Flush();
}

void Trace::InputExhausted(std::int64_t t_us) {
  EndLine(Begin(t_us, "input-exhausted", 0));
}

}  // namespace vandrelmoor
