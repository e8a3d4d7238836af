// SPDX-License-Identifier: GPL-2.0-or-later
// The one rule by which every host variable and command-line option is read. A variable
// set to the empty string counts as not set. On/off values are 1/0, yes/no, true/false
// and on/off in any case; numbers are whole and within their range. Any other value is
// not guessed at: it gives one line naming the variable (or the option that set it), the
// value and what is taken instead, and the reader goes on with that.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrelmoor {

// Returns the variable's value, or null when it is not set.
using VariableLookup = std::function<const char*(const char*)>;

class SettingReader {
 public:
  // `labels`: for a variable set by a command-line option, the option's name, which the
  // lines about its value name in place of the variable.
  explicit SettingReader(VariableLookup lookup, std::map<std::string, std::string> labels = {});

  // The value as given; "" when not set.
  std::string Text(const char* name) const;
  // Whether the variable is in the environment at all, the empty string included.
  bool Given(const char* name) const { return lookup_(name) != nullptr; }
  // On or off; `instead` when not set or not an on/off value.
  bool SwitchOr(const char* name, bool instead);
  // On or off; nothing when not set, and nothing, said as `instead` ("the window as last
  // time"), for a value that is not an on/off one.
  std::optional<bool> Switch(const char* name, std::string_view instead);
  // A whole number from `low` to `high`; `instead` when not set or not such a number.
  int NumberOr(const char* name, int low, int high, int instead);
  // The same with nothing when not set, and nothing, said as `instead`, for a bad value.
  std::optional<int> Number(const char* name, int low, int high, std::string_view instead);
  // One of `choices` (as written, in any case; returned as written in `choices`);
  // nothing when not set, and nothing, said as `instead`, for another value.
  std::optional<std::string> Choice(const char* name, std::initializer_list<const char*> choices,
                                    std::string_view instead);

  // One line for each value that was not taken as given, for standard error.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  // A line of the caller's own about a value (one that is well-formed but unusable).
  void Warn(const char* name, std::string_view value, std::string_view why,
            std::string_view instead);

 private:
  std::string Label(const char* name) const;

  VariableLookup lookup_;
  std::map<std::string, std::string> labels_;
  std::vector<std::string> warnings_;
};

// The on/off words: true for on, false for off, nothing for any other text.
std::optional<bool> ParseSwitch(std::string_view text);

}  // namespace vandrelmoor
