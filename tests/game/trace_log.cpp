// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/game/trace_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "console/trace.h"

namespace vandrelmoor::game_test {
namespace {

void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // Three bytes hold the 16 bits that four hex digits can give: 0x2592 becomes E2 96 92.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  // The position moves past c only on a match, so a caller can try one character and then another.
  bool Take(char c) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }
  // Gives nothing when the closing quote is missing or the line ends inside an escape.
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      const char e = text_[pos_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (pos_ + 4 > text_.size()) return std::nullopt;
          const std::string hex(text_.substr(pos_, 4));
          pos_ += 4;
          AppendUtf8(out, static_cast<unsigned>(std::strtoul(hex.c_str(), nullptr, 16)));
          break;
        }
        // Covers the quote, backslash and slash, which stand for themselves after a backslash.
        default:
          out += e;
          break;
      }
    }
    return std::nullopt;
  }
  // Takes the raw characters of a number or a word such as true without checking them; an empty
  // value gives nothing.
  std::optional<std::string> Bare() {
    SkipBlanks();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '}' && text_[pos_] != ' ') {
      ++pos_;
    }
    if (pos_ == start) return std::nullopt;
    return std::string(text_.substr(start, pos_ - start));
  }
  bool PeekQuote() {
    SkipBlanks();
    return pos_ < text_.size() && text_[pos_] == '"';
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string TraceEvent::Str(std::string_view name) const {
  const auto it = fields.find(name);
  return it == fields.end() ? std::string{} : it->second;
}

// A missing field or text with no leading number gives 0, and 2.75 gives 2.
long long TraceEvent::Int(std::string_view name) const {
  return std::strtoll(Str(name).c_str(), nullptr, 10);
}

double TraceEvent::Num(std::string_view name) const {
  return std::strtod(Str(name).c_str(), nullptr);
}

std::optional<TraceEvent> ParseTraceLine(std::string_view line) {
  Reader reader(line);
  if (!reader.Take('{')) return std::nullopt;
  TraceEvent event;
  // The empty object is settled here because the loop below demands a name on each turn, which
  // also rejects a comma before the closing brace.
  if (reader.Take('}')) return reader.AtEnd() ? std::optional(event) : std::nullopt;
  do {
    auto name = reader.String();
    if (!name || !reader.Take(':')) return std::nullopt;
    auto value = reader.PeekQuote() ? reader.String() : reader.Bare();
    if (!value) return std::nullopt;
    // A repeated name keeps its last value.
    event.fields[*name] = *value;
  } while (reader.Take(','));
  if (!reader.Take('}') || !reader.AtEnd()) return std::nullopt;
  return event;
}

std::vector<TraceEvent> ReadTrace(const std::string& path) {
  std::vector<TraceEvent> trace;
  // A file that cannot be opened yields no lines, hence an empty trace and no failure here.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto event = ParseTraceLine(line);
    EXPECT_TRUE(event.has_value()) << "trace line: " << line;
    if (event) trace.push_back(*std::move(event));
  }
  return trace;
}

std::vector<TraceEvent> EventsOf(const std::vector<TraceEvent>& trace, std::string_view ev) {
  std::vector<TraceEvent> out;
  for (const TraceEvent& event : trace) {
    if (event.Ev() == ev) out.push_back(event);
  }
  return out;
}

std::string Utf8(std::string_view cp437) {
  return Cp437ToUtf8(cp437);
}

}  // namespace vandrelmoor::game_test
