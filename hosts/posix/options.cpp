// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/posix/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vandrelmoor {
namespace {

// One row drives both sides of an option. ParseOptions looks the row up by name and turns it into
// a variable with its value, which ApplyOptions later puts into the environment; Usage prints the
// same rows as the help. A null `variable` marks a row that exists for the help alone.
struct OptionRow {
  const char* name;
  const char* variable;
  const char* value;     // the value it sets; null: it takes one ("--scale N")
  const char* argument;  // for the help: the value's name, "" for none
  const char* what;      // for the help
};

// Usage prints the rows in this order. --fullscreen and --windowed set the same variable to 1 and
// 0, so whichever comes later on the command line decides.
constexpr OptionRow kOptions[] = {
    {"--fullscreen", "VANDRELMOOR_FULLSCREEN", "1", "", "start in fullscreen"},
    {"--windowed", "VANDRELMOOR_FULLSCREEN", "0", "", "start in a window"},
    {"--scale", "VANDRELMOOR_SCALE", nullptr, "N",
     "the window's starting size: N times 640 x 480, 1 to 8"},
    {"--integer-scale", "VANDRELMOOR_INTEGER_SCALE", "1", "",
     "scale by whole multiples of the pixels only"},
    {"--mute", "VANDRELMOOR_MUTE", "1", "", "no sound device at all"},
    {"--volume", "VANDRELMOOR_VOLUME", nullptr, "N", "loudness, 0 to 100"},
    {"--record", "VANDRELMOOR_RECORD", nullptr, "FILE", "record the session into FILE"},
    {"--replay", "VANDRELMOOR_REPLAY", nullptr, "FILE", "play a recorded session back"},
    {"--clip", "VANDRELMOOR_CLIP", nullptr, "OUT.gif",
     "with --replay: the replay as an animated GIF instead, made without a window"},
    {"--from", "VANDRELMOOR_CLIP_FROM", nullptr, "S", "the clip from S seconds of the game's time"},
    {"--to", "VANDRELMOOR_CLIP_TO", nullptr, "S", "the clip up to S seconds of the game's time"},
    {"--shape", "VANDRELMOOR_CLIP_SHAPE", nullptr, "pixels|4:3",
     "the clip's frames: whole pixels (the default), or filling 4:3"},
    {"--help", nullptr, nullptr, "", "this help"},
    {"--version", nullptr, nullptr, "", "the version"},
};

// Skips the rows without a variable: ParseOptions handles --help and --version before it looks
// here, and a form such as "--help=1" ends as an unknown option.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (name == row.name && row.variable != nullptr) return &row;
  }
  return nullptr;
}

Options Only(Options::Action action) {
  Options only;
  only.action = action;
  return only;
}

// Starts from fresh Options, so nothing collected before the faulty argument is applied.
Options Refuse(std::string line) {
  Options refused;
  refused.action = Options::Action::Refuse;
  refused.refusal = std::move(line);
  return refused;
}

}  // namespace

// Walks the arguments once, then tests the combinations. "--scale 3" finds its row, takes "3" from
// the next argument and yields the variable VANDRELMOOR_SCALE=3, the label "--scale" and the
// argument "--scale=3". Only the presence of a value is tested, not its range. The first help,
// version or refusal met ends the walk.
Options ParseOptions(std::span<const char* const> arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h") return Only(Options::Action::Help);
    if (argument == "--version") return Only(Options::Action::Version);
    // "--scale=3" as well as "--scale 3".
    const std::size_t equals = argument.find('=');
    // Without a '=' the position is npos, and substr then gives the whole argument.
    const std::string_view name = argument.substr(0, equals);
    const OptionRow* row = argument.starts_with("--") ? FindOption(name) : nullptr;
    if (row == nullptr) {
      return Refuse(argument.starts_with("-") ? "unknown option " + std::string(argument)
                                              : "unexpected argument " + std::string(argument));
    }
    std::string value;
    if (row->value != nullptr) {
      if (equals != std::string_view::npos) {
        return Refuse("the option " + std::string(name) + " takes no value");
      }
      value = row->value;
    } else if (equals != std::string_view::npos) {
      value = std::string(argument.substr(equals + 1));
    } else if (i + 1 < arguments.size()) {
      // Moving `i` on consumes the value, whatever it looks like: in "--record --help" the file is
      // named "--help".
      value = arguments[++i];
    } else {
      return Refuse("the option " + std::string(name) + " needs a value");
    }
    // An empty value would count as the variable not set: the option is then for nothing.
    if (value.empty()) return Refuse("the option " + std::string(name) + " needs a value");
    options.variables.emplace_back(row->variable, value);
    // Overwrites an earlier label, so the label names the option whose value wins.
    options.labels[row->variable] = name;
    // Joined with '=', so that each entry stands by itself when passed on.
    options.arguments.push_back(row->value != nullptr ? std::string(name)
                                                      : std::string(name) + "=" + value);
  }
  // Asked only after the loop, so --clip may come before or after the --replay it needs.
  const auto given = [&options](const char* variable) { return options.labels.contains(variable); };
  if (given("VANDRELMOOR_CLIP") && !given("VANDRELMOOR_REPLAY")) {
    return Refuse("--clip makes a clip of a recording: --replay FILE names it");
  }
  if ((given("VANDRELMOOR_CLIP_FROM") || given("VANDRELMOOR_CLIP_TO") ||
       given("VANDRELMOOR_CLIP_SHAPE")) &&
      !given("VANDRELMOOR_CLIP")) {
    return Refuse("--from, --to and --shape are a clip's: --clip OUT.gif names it");
  }
  // A clip is made on virtual time, at once, without a window.
  if (given("VANDRELMOOR_CLIP")) options.variables.emplace_back("VANDRELMOOR_HEADLESS", "1");
  // VANDRELMOOR_HEADLESS has neither a label nor an entry in `arguments`; a program that is passed
  // --clip derives it again.
  return options;
}

// Sets the variables in the order given and overwrites old values, which is how an option wins
// over its variable and a later option over an earlier one. After a failure, those already set
// stay set.
std::string ApplyOptions(const Options& options) {
  for (const auto& [variable, value] : options.variables) {
    if (::setenv(variable.c_str(), value.c_str(), 1) != 0) {
      return "cannot set " + variable + ": " + std::strerror(errno);
    }
  }
  return {};
}

std::string Usage(std::string_view command) {
  std::string text =
      "usage: " + std::string(command) +
      " [options]\nStarts the game (from its first stage when this is vandrelmoor).\n";
  for (const OptionRow& row : kOptions) {
    std::string left(2, ' ');
    left += row.name;
    if (*row.argument != '\0') (left += ' ') += row.argument;
    // Pads the left column to 24 characters but leaves at least two blanks. "  --scale N" has 11
    // and gets 13 more; a text longer than 22 would push its description to the right instead of
    // touching it.
    left.resize(std::max<std::size_t>(left.size() + 2, 24), ' ');
    text += left + row.what + "\n";
  }
  text +=
      "Each option is the same as its VANDRELMOOR_* variable (--scale: VANDRELMOOR_SCALE),\n"
      "wins over it and holds for the whole run; see vandrelmoor(6) for the keys and the\n"
      "other variables.\n";
  return text;
}

std::string VersionLine() {
  return std::string("vandrelmoor ") + VANDRELMOOR_VERSION;
}

}  // namespace vandrelmoor
