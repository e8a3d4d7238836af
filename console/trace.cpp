#include "console/trace.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

char16_t CodePoint(unsigned char byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte == 0x7F) return kHouse;
  if (byte >= 0x80) return kHigh[byte - 0x80];
  return byte;
}

void AppendUtf8(std::string& out, char16_t code_point) {
  const unsigned cp = code_point;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A JSON string of cp437 bytes.
std::string Quoted(std::string_view cp437_text) {
  std::string out = "\"";
  for (char c : cp437_text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte == 0) {
      out += "\\u0000";
    } else {
      AppendUtf8(out, CodePoint(byte));
    }
  }
  out.push_back('"');
  return out;
}

// The shortest decimal that reads back as the same double; JSON has no NaN or infinity.
std::string Number(double value) {
  if (!std::isfinite(value)) return "null";
  std::array<char, 32> buffer{};
#if defined(__cpp_lib_to_chars)
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return ec == std::errc{} ? std::string(buffer.data(), end) : "null";
#else
  // The browser build's standard library has no floating-point to_chars: the fewest
  // significant digits that read back as the same double.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer.data(), buffer.size(), "%.*g", digits, value);
    if (std::strtod(buffer.data(), nullptr) == value) break;
  }
  return buffer.data();
#endif
}

std::string Field(std::string_view name, std::string_view json_value) {
  std::string out = ",\"";
  out += name;
  out += "\":";
  out += json_value;
  return out;
}

std::string Field(std::string_view name, int value) {
  return Field(name, std::to_string(value));
}

}  // namespace

std::string Cp437ToUtf8(std::string_view cp437_text) {
  std::string out;
  out.reserve(cp437_text.size());
  for (char c : cp437_text) AppendUtf8(out, CodePoint(static_cast<unsigned char>(c)));
  return out;
}

Trace::Trace(const std::string& path, std::string program, bool lost_before)
    : path_(path), program_(std::move(program)), lost_(lost_before) {
  // A pipe whose reader went away would keep this open waiting for a new one.
  if (lost_) return;
  // "e": the descriptor closes on exec; the next program of the run opens the file anew.
  file_ = std::fopen(path.c_str(), "ae");
  if (file_ == nullptr) {
    throw std::runtime_error("cannot open the trace file " + path + ": " +
                             std::generic_category().message(errno));
  }
}

Trace::~Trace() {
  if (file_ != nullptr) std::fclose(file_);
}

void Trace::Line(std::int64_t t_us, std::string_view ev, const std::string& fields) {
  if (lost_) return;
  // Virtual milliseconds, rounded down; the timeline never runs backwards from 0.
  const std::int64_t t_ms = t_us >= 0 ? t_us / 1000 : 0;
  std::string line = "{\"t\":" + std::to_string(t_ms) + Field("program", Quoted(program_)) +
                     Field("ev", Quoted(ev)) + fields + "}\n";
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), file_) == line.size() && std::fflush(file_) == 0) {
    return;
  }
  // Lines after a lost one would leave a hole that a reader cannot see: none follow.
  lost_ = true;
  const int error = errno;
  std::fprintf(stderr, "%s: the trace file %s is lost from the \"%s\" line on: %s\n",
               Printable(program_).c_str(), Printable(path_).c_str(), Printable(ev).c_str(),
               error != 0 ? std::strerror(error) : "write failed");
}

void Trace::Start(std::int64_t t_us) {
  Line(t_us, "start", {});
}

void Trace::Mode(std::int64_t t_us, std::string_view mode) {
  Line(t_us, "mode", Field("mode", Quoted(mode)));
}

void Trace::Text(std::int64_t t_us, int row, int column, int colour, std::string_view cp437_text) {
  Line(t_us, "text",
       Field("row", row) + Field("col", column) + Field("color", colour) +
           Field("text", Quoted(cp437_text)));
}

void Trace::Wait(std::int64_t t_us, int seconds) {
  Line(t_us, "wait", Field("seconds", seconds));
}

void Trace::Key(std::int64_t t_us, std::string_view key_name) {
  Line(t_us, "key", Field("key", Quoted(key_name)));
}

void Trace::Tone(std::int64_t t_us, int hz, double ms) {
  Line(t_us, "tone", Field("hz", hz) + Field("ms", Number(ms)));
}

void Trace::Rest(std::int64_t t_us, double ms) {
  Line(t_us, "rest", Field("ms", Number(ms)));
}

void Trace::Picture(std::int64_t t_us, std::string_view file, std::string_view result) {
  Line(t_us, "picture", Field("file", Quoted(file)) + Field("result", Quoted(result)));
}

void Trace::Run(std::int64_t t_us, std::string_view target) {
  Line(t_us, "run", Field("target", Quoted(target)));
}

void Trace::End(std::int64_t t_us, int code) {
  Line(t_us, "end", Field("code", code));
}

void Trace::InputExhausted(std::int64_t t_us) {
  Line(t_us, "input-exhausted", {});
}

}  // namespace vandrelmoor
