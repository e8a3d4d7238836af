// SPDX-License-Identifier: GPL-2.0-or-later
// The command line as every program of the game takes it: each option one variable.
#include "hosts/posix/options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vandrelmoor {
namespace {

// The list starts with the first option, without the program's name before it; the empty list
// stands for a command given no arguments.
Options Parse(const std::vector<const char*>& arguments) {
  return ParseOptions(arguments);
}

using Variables = std::vector<std::pair<std::string, std::string>>;

TEST(Options, EachSetsItsVariable) {
  struct Case {
    std::vector<const char*> arguments;
    Variables variables;
  };
  // Pairs are expected in the order the options came, and a repeated variable is kept, not merged:
  // --fullscreen --windowed gives 1 and then 0. An option that needs a value takes the next
  // argument whatever it looks like, so --replay accepts "--odd name" instead of refusing it as an
  // option.
  const std::vector<Case> cases = {
      {{}, {}},
      {{"--fullscreen"}, {{"VANDRELMOOR_FULLSCREEN", "1"}}},
      {{"--windowed"}, {{"VANDRELMOOR_FULLSCREEN", "0"}}},
      {{"--scale", "3"}, {{"VANDRELMOOR_SCALE", "3"}}},
      {{"--scale=3"}, {{"VANDRELMOOR_SCALE", "3"}}},
      // Checked by the one rule for values, which names the option: not here.
      {{"--scale", "abc"}, {{"VANDRELMOOR_SCALE", "abc"}}},
      {{"--integer-scale"}, {{"VANDRELMOOR_INTEGER_SCALE", "1"}}},
      {{"--mute"}, {{"VANDRELMOOR_MUTE", "1"}}},
      {{"--volume", "40"}, {{"VANDRELMOOR_VOLUME", "40"}}},
      {{"--record", "run.rec"}, {{"VANDRELMOOR_RECORD", "run.rec"}}},
      {{"--replay", "--odd name"}, {{"VANDRELMOOR_REPLAY", "--odd name"}}},
      {{"--fullscreen", "--windowed"},
       {{"VANDRELMOOR_FULLSCREEN", "1"}, {"VANDRELMOOR_FULLSCREEN", "0"}}},
  };
  for (const Case& c : cases) {
    // front() on an empty vector is undefined behaviour, so the case without arguments gets a
    // label of its own.
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
    const Options options = Parse(c.arguments);
    EXPECT_EQ(options.action, Options::Action::Run) << options.refusal;
    EXPECT_EQ(options.variables, c.variables);
  }
  // Labels are keyed by variable and hold the option as typed, so that a later complaint about the
  // value can name what the player wrote.
  EXPECT_EQ(Parse({"--volume", "40"}).labels.at("VANDRELMOOR_VOLUME"), "--volume");
  // As the vandrelmoor command passes them on to VANDREL.
  EXPECT_EQ(Parse({"--scale", "3", "--mute", "--record=a b"}).arguments,
            (std::vector<std::string>{"--scale=3", "--mute", "--record=a b"}));
}

TEST(Options, HelpVersionAndRefusals) {
  struct Case {
    std::vector<const char*> arguments;
    Options::Action action;
    std::string refusal;
  };
  // A valid option before --help does not hide it. --help=1 is refused as unknown, while --mute=no
  // is a known option with a value too many; --record= counts as having no value, just like a bare
  // --scale.
  const std::vector<Case> cases = {
      {{"--help"}, Options::Action::Help, ""},
      {{"-h"}, Options::Action::Help, ""},
      {{"--version"}, Options::Action::Version, ""},
      {{"--mute", "--help"}, Options::Action::Help, ""},
      {{"--bogus"}, Options::Action::Refuse, "unknown option --bogus"},
      {{"-f"}, Options::Action::Refuse, "unknown option -f"},
      {{"--help=1"}, Options::Action::Refuse, "unknown option --help=1"},
      {{"stage2"}, Options::Action::Refuse, "unexpected argument stage2"},
      {{"--scale"}, Options::Action::Refuse, "the option --scale needs a value"},
      {{"--record="}, Options::Action::Refuse, "the option --record needs a value"},
      {{"--mute=no"}, Options::Action::Refuse, "the option --mute takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const Options options = Parse(c.arguments);
    EXPECT_EQ(options.action, c.action);
    // Compared for the accepted cases too, so Help and Version must not leave a refusal behind.
    EXPECT_EQ(options.refusal, c.refusal);
  }
}

}  // namespace
}  // namespace vandrelmoor
