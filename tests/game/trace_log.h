// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the trace back: one flat JSON object a line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrelmoor::game_test {

struct TraceEvent {
  std::map<std::string, std::string, std::less<>> fields;  // strings unescaped, numbers as written

  std::string Str(std::string_view name) const;
  long long Int(std::string_view name) const;
  double Num(std::string_view name) const;
  bool Has(std::string_view name) const { return fields.find(name) != fields.end(); }
  std::string Ev() const { return Str("ev"); }
  std::string Program() const { return Str("program"); }
};

// Nothing when the line is no flat JSON object.
std::optional<TraceEvent> ParseTraceLine(std::string_view line);
// Every line of the file; a line that does not parse fails the calling test.
std::vector<TraceEvent> ReadTrace(const std::string& path);

// The events of one kind, in order.
std::vector<TraceEvent> EventsOf(const std::vector<TraceEvent>& trace, std::string_view ev);

// Code page 437 bytes of the game's texts as the trace writes them (UTF-8).
std::string Utf8(std::string_view cp437);

}  // namespace vandrelmoor::game_test
