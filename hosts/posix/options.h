// SPDX-License-Identifier: GPL-2.0-or-later
// The command-line options of the `vandrelmoor` command and of every stage program. Each
// is the same as one host variable; given, it wins over the variable, and it is put into
// the environment as that variable so that the run's later programs (started by exec,
// with no arguments) keep it.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrelmoor {

struct Options {
  enum class Action { Run, Help, Version, Refuse };
  Action action = Action::Run;
  std::string refusal;  // Refuse: the one line that names the option
  // The variables the options set, in the order given (a later option wins).
  std::vector<std::pair<std::string, std::string>> variables;
  // For each variable set: the option that set it, for the lines about its value.
  std::map<std::string, std::string> labels;
  // The options as "--name" or "--name=value", in the order given, to pass them on.
  std::vector<std::string> arguments;
};

// `arguments` without the program's own name.
Options ParseOptions(std::span<const char* const> arguments);
// Sets the options' variables in the environment. "" or the reason it failed.
std::string ApplyOptions(const Options& options);
// The help: how `command` is started and what each option does.
std::string Usage(std::string_view command);
// "vandrelmoor 0.1"
std::string VersionLine();

}  // namespace vandrelmoor
