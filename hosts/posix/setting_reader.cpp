// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/posix/setting_reader.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "console/printable.h"

namespace vandrelmoor {
namespace {

// Folds only A to Z, by hand, so no locale changes the outcome and any other byte must match
// exactly. The sizes are compared first because std::equal is given no end for `b`.
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// from_chars skips no leading space and takes no plus sign, so "-5" is read while "+5" and " 5"
// are not.
std::optional<int> ParseWhole(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // `at != end` turns away a number with something after it, such as "12x"; a value too large for
  // an int comes back as an error.
  if (text.empty() || error != std::errc{} || at != end) return std::nullopt;
  return value;
}

// Quoted in the warning of Switch, so it has to list the same words that ParseSwitch takes.
constexpr std::string_view kSwitchWords = "1, yes, true, on or 0, no, false, off";

}  // namespace

std::optional<bool> ParseSwitch(std::string_view text) {
  for (const char* on : {"1", "yes", "true", "on"}) {
    if (SameWord(text, on)) return true;
  }
  for (const char* off : {"0", "no", "false", "off"}) {
    if (SameWord(text, off)) return false;
  }
  return std::nullopt;
}

SettingReader::SettingReader(VariableLookup lookup, std::map<std::string, std::string> labels)
    : lookup_(std::move(lookup)), labels_(std::move(labels)) {}

// Unset and empty both come out as "", which is how the readers below treat them alike; Given
// still tells them apart.
std::string SettingReader::Text(const char* name) const {
  const char* value = lookup_(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string SettingReader::Label(const char* name) const {
  const auto found = labels_.find(name);
  return found != labels_.end() ? found->second : std::string(name);
}

// Only records the line. The caller does the falling back, so `instead` has to describe what it
// really goes on with.
void SettingReader::Warn(const char* name, std::string_view value, std::string_view why,
                         std::string_view instead) {
  warnings_.push_back(Label(name) + " \"" + Printable(value) + "\" " + std::string(why) +
                      "; taking " + std::string(instead));
}

bool SettingReader::SwitchOr(const char* name, bool instead) {
  // The word goes only into a warning; value_or supplies the result, both for an unset variable
  // and for a bad value.
  return Switch(name, std::string_view(instead ? "on" : "off")).value_or(instead);
}

std::optional<bool> SettingReader::Switch(const char* name, std::string_view instead) {
  const std::string value = Text(name);
  if (value.empty()) return std::nullopt;
  const std::optional<bool> on = ParseSwitch(value);
  if (!on) Warn(name, value, "is not on or off (" + std::string(kSwitchWords) + ")", instead);
  return on;
}

int SettingReader::NumberOr(const char* name, int low, int high, int instead) {
  // `instead` is not checked against the range, so a caller may pass a default outside `low` to
  // `high`.
  return Number(name, low, high, std::to_string(instead)).value_or(instead);
}

std::optional<int> SettingReader::Number(const char* name, int low, int high,
                                         std::string_view instead) {
  const std::string value = Text(name);
  if (value.empty()) return std::nullopt;
  const std::optional<int> number = ParseWhole(value);
  // Both bounds are allowed values. The test for a missing number comes first, as the others
  // dereference it.
  if (!number || *number < low || *number > high) {
    Warn(name, value,
         "is not a whole number from " + std::to_string(low) + " to " + std::to_string(high),
         instead);
    return std::nullopt;
  }
  return number;
}

std::optional<std::string> SettingReader::Choice(const char* name,
                                                 std::initializer_list<const char*> choices,
                                                 std::string_view instead) {
  const std::string value = Text(name);
  if (value.empty()) return std::nullopt;
  std::string listed;
  // The list grows during the search, so it names every choice once none has matched. A match
  // returns the spelling in `choices`, which callers can compare exactly.
  for (const char* choice : choices) {
    if (SameWord(value, choice)) return std::string(choice);
    listed += (listed.empty() ? "" : ", ") + std::string(choice);
  }
  Warn(name, value, "is not one of " + listed, instead);
  return std::nullopt;
}

}  // namespace vandrelmoor
