// SPDX-License-Identifier: GPL-2.0-or-later
// The host variables and options as the hosts take them: one rule for every value.
#include "hosts/posix/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hosts/headless/headless_settings.h"
#include "hosts/posix/setting_reader.h"
#include "hosts/sdl/sdl_settings.h"

namespace vandrelmoor {
namespace {

// The returned function keeps a reference to the map and hands out pointers into its strings, so
// the map must outlive every use of the reader built on it. A name that is not in the map gives
// null, which is how an unset variable differs from one that is set to nothing.
VariableLookup Lookup(const std::map<std::string, std::string>& variables) {
  return [&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

// Every host's settings from one set of variables, with the lines about them.
struct AllSettings {
  HostSettings common;
  HeadlessSettings headless;
  SdlSettings window;
  std::vector<std::string> warnings;
};

// All three groups of settings are read through one reader, so its warnings cover them together.
// The map may be a temporary in the caller's expression: it lives until this function has
// returned.
AllSettings Read(const std::map<std::string, std::string>& variables) {
  SettingReader reader(Lookup(variables));
  // Members in a braced list are initialised from left to right, so the common settings are read
  // first, then the headless ones, then the window's. The warnings start out empty here.
  AllSettings all{
      ReadHostSettings(reader), ReadHeadlessSettings(reader), ReadSdlSettings(reader), {}};
  // Taken only after the three reads, because the reader gathers its lines as it meets each value.
  all.warnings = reader.Warnings();
  return all;
}

TEST(SettingRule, OnOffWordsInAnyCaseAndNothingElse) {
  struct Case {
    const char* value;
    std::optional<bool> taken;  // nothing: refused, said once
  };
  // Here {} is an empty optional, a refusal, and not the same as false. Case is ignored but
  // nothing is trimmed or guessed: " 1" with its leading space is refused, and so are "2" and
  // "-1", although C++ would turn both numbers into true.
  const std::vector<Case> cases = {
      {"1", true},   {"yes", true},      {"TRUE", true},  {"On", true}, {"0", false},
      {"no", false}, {"False", false},   {"OFF", false},  {"2", {}},    {"maybe", {}},
      {" 1", {}},    {"yes please", {}}, {"enabled", {}}, {"-1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A named map and not a temporary, since the lookup refers to it for as long as the reader is
    // used below.
    const std::map<std::string, std::string> variables = {{"VANDRELMOOR_MUTE", c.value}};
    SettingReader reader(Lookup(variables));
    // The second argument only supplies the words after "taking" in the warning. The caller gets
    // an empty optional for a refused value and has to apply that fallback itself.
    EXPECT_EQ(reader.Switch("VANDRELMOOR_MUTE", "sound as last time"), c.taken);
    // Asks whether a value was taken, not whether it is true: "no" gives an optional holding
    // false, which still goes down this branch and must not warn.
    if (c.taken) {
      EXPECT_TRUE(reader.Warnings().empty());
    } else {
      // An assertion that ends the test, because the next line indexes the first warning and would
      // read past an empty vector.
      ASSERT_EQ(reader.Warnings().size(), 1U);
      EXPECT_EQ(reader.Warnings()[0], std::string("VANDRELMOOR_MUTE \"") + c.value +
                                          "\" is not on or off (1, yes, true, on or 0, no, "
                                          "false, off); taking sound as last time");
    }
  }
}

TEST(SettingRule, WholeNumbersWithinTheirRangeAndNothingElse) {
  struct Case {
    const char* value;
    std::optional<int> taken;
  };
  // Both ends of the range 1 to 8 are accepted, and 0 and 9 are the nearest values outside it. The
  // whole text has to be digits of one number: "3x" is not cut down to 3, and "+3" and " 3" are
  // refused although strtol would read both. "99999999999" does not fit a 32-bit int and must be
  // refused, not wrapped into some smaller number.
  const std::vector<Case> cases = {
      {"1", 1},    {"8", 8},    {"3", 3},   {"0", {}},  {"9", {}},  {"-1", {}},
      {"abc", {}}, {"2.5", {}}, {"3x", {}}, {"+3", {}}, {" 3", {}}, {"99999999999", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::map<std::string, std::string> variables = {{"VANDRELMOOR_SCALE", c.value}};
    SettingReader reader(Lookup(variables));
    // The limits passed here reappear in the warning as "from 1 to 8", so changing them means
    // changing the expected text below.
    EXPECT_EQ(reader.Number("VANDRELMOOR_SCALE", 1, 8, "the largest size that fits"), c.taken);
    if (c.taken) {
      EXPECT_TRUE(reader.Warnings().empty());
    } else {
      ASSERT_EQ(reader.Warnings().size(), 1U);
      EXPECT_EQ(reader.Warnings()[0], std::string("VANDRELMOOR_SCALE \"") + c.value +
                                          "\" is not a whole number from 1 to 8; taking the "
                                          "largest size that fits");
    }
  }
}

TEST(SettingRule, TheLineNamesTheOptionThatGaveTheValue) {
  const std::map<std::string, std::string> variables = {{"VANDRELMOOR_VOLUME", "loud"}};
  // The second argument maps a variable to the option that set it, in the same form as the labels
  // of the parsed options. With it the warning begins with --volume; without it, it begins with
  // the variable's name.
  SettingReader reader(Lookup(variables), {{"VANDRELMOOR_VOLUME", "--volume"}});
  // Unlike Number, NumberOr returns a plain number: "loud" is refused, so the last argument, 100,
  // comes back and is also what the warning says is taken.
  EXPECT_EQ(reader.NumberOr("VANDRELMOOR_VOLUME", 0, 100, 100), 100);
  ASSERT_EQ(reader.Warnings().size(), 1U);
  EXPECT_EQ(reader.Warnings()[0],
            "--volume \"loud\" is not a whole number from 0 to 100; taking 100");
}

TEST(HostSettings, NothingSetIsTheDefaults) {
  const AllSettings s = Read({});
  EXPECT_FALSE(s.common.headless);
  EXPECT_EQ(s.common.trace, "");
  // An empty optional means that nobody chose, which must stay distinct from a chosen value such
  // as volume 0 or mute off.
  EXPECT_EQ(s.window.scale, std::nullopt);
  EXPECT_EQ(s.window.fullscreen, std::nullopt);
  EXPECT_EQ(s.window.volume, std::nullopt);
  EXPECT_EQ(s.window.mute, std::nullopt);
  EXPECT_FALSE(s.window.accelerated);
  EXPECT_TRUE(s.warnings.empty());
}

// One variable with one value, a check on the settings read from it, and whether exactly one
// warning is due. Quiet rows leave the last member out and get false.
struct SettingCase {
  const char* variable;
  const char* value;
  std::function<void(const AllSettings&)> expect;
  bool warns = false;
};

TEST(HostSettings, EachVariableWithItsValues) {
  // A refused value normally leaves its setting as if unset, with a warning: volume "101" gives no
  // volume. VANDRELMOOR_HEADLESS differs, as "x" warns and still turns headless on. Renderer names
  // ignore case, and the unknown name "foo" sets neither flag, which is the same result as
  // "software".
  const std::vector<SettingCase> cases = {
      {"VANDRELMOOR_HEADLESS", "1", [](const AllSettings& s) { EXPECT_TRUE(s.common.headless); }},
      {"VANDRELMOOR_HEADLESS", "yes", [](const AllSettings& s) { EXPECT_TRUE(s.common.headless); }},
      {"VANDRELMOOR_HEADLESS", "0", [](const AllSettings& s) { EXPECT_FALSE(s.common.headless); }},
      {"VANDRELMOOR_HEADLESS", "false",
       [](const AllSettings& s) { EXPECT_FALSE(s.common.headless); }},
      {"VANDRELMOOR_HEADLESS", "", [](const AllSettings& s) { EXPECT_TRUE(s.common.headless); }},
      // Set and not off is headless, as it always was; said, though.
      {"VANDRELMOOR_HEADLESS", "x", [](const AllSettings& s) { EXPECT_TRUE(s.common.headless); },
       true},
      {"VANDRELMOOR_MUTE", "",
       [](const AllSettings& s) { EXPECT_EQ(s.window.mute, std::nullopt); }},
      {"VANDRELMOOR_MUTE", "no", [](const AllSettings& s) { EXPECT_EQ(s.window.mute, false); }},
      {"VANDRELMOOR_MUTE", "1", [](const AllSettings& s) { EXPECT_EQ(s.window.mute, true); }},
      {"VANDRELMOOR_INTEGER_SCALE", "no",
       [](const AllSettings& s) { EXPECT_FALSE(s.window.integer_scale); }},
      {"VANDRELMOOR_INTEGER_SCALE", "On",
       [](const AllSettings& s) { EXPECT_TRUE(s.window.integer_scale); }},
      {"VANDRELMOOR_FULLSCREEN", "1",
       [](const AllSettings& s) { EXPECT_EQ(s.window.fullscreen, std::optional<bool>(true)); }},
      {"VANDRELMOOR_FULLSCREEN", "false",
       [](const AllSettings& s) { EXPECT_EQ(s.window.fullscreen, std::optional<bool>(false)); }},
      {"VANDRELMOOR_FULLSCREEN", "",
       [](const AllSettings& s) { EXPECT_EQ(s.window.fullscreen, std::nullopt); }},
      {"VANDRELMOOR_FULLSCREEN", "maybe",
       [](const AllSettings& s) { EXPECT_EQ(s.window.fullscreen, std::nullopt); }, true},
      {"VANDRELMOOR_SCALE", "3", [](const AllSettings& s) { EXPECT_EQ(s.window.scale, 3); }},
      {"VANDRELMOOR_SCALE", "9",
       [](const AllSettings& s) { EXPECT_EQ(s.window.scale, std::nullopt); }, true},
      {"VANDRELMOOR_SCALE", "abc",
       [](const AllSettings& s) { EXPECT_EQ(s.window.scale, std::nullopt); }, true},
      {"VANDRELMOOR_SCALE", "",
       [](const AllSettings& s) { EXPECT_EQ(s.window.scale, std::nullopt); }},
      {"VANDRELMOOR_VOLUME", "0", [](const AllSettings& s) { EXPECT_EQ(s.window.volume, 0); }},
      {"VANDRELMOOR_VOLUME", "55", [](const AllSettings& s) { EXPECT_EQ(s.window.volume, 55); }},
      {"VANDRELMOOR_VOLUME", "",
       [](const AllSettings& s) { EXPECT_EQ(s.window.volume, std::nullopt); }},
      {"VANDRELMOOR_VOLUME", "101",
       [](const AllSettings& s) { EXPECT_EQ(s.window.volume, std::nullopt); }, true},
      {"VANDRELMOOR_VOLUME", "50%",
       [](const AllSettings& s) { EXPECT_EQ(s.window.volume, std::nullopt); }, true},
      {"VANDRELMOOR_RENDERER", "accelerated",
       [](const AllSettings& s) { EXPECT_TRUE(s.window.accelerated); }},
      {"VANDRELMOOR_RENDERER", "Surface",
       [](const AllSettings& s) { EXPECT_TRUE(s.window.window_surface && !s.window.accelerated); }},
      {"VANDRELMOOR_RENDERER", "software",
       [](const AllSettings& s) { EXPECT_FALSE(s.window.accelerated || s.window.window_surface); }},
      {"VANDRELMOOR_RENDERER", "foo",
       [](const AllSettings& s) { EXPECT_FALSE(s.window.accelerated || s.window.window_surface); },
       true},
      {"VANDRELMOOR_PAUSE_UNFOCUSED", "yes",
       [](const AllSettings& s) { EXPECT_TRUE(s.window.pause_unfocused); }},
      {"VANDRELMOOR_TRACE", "t.jsonl",
       [](const AllSettings& s) { EXPECT_EQ(s.common.trace, "t.jsonl"); }},
      {"VANDRELMOOR_CLOCK", "43200",
       [](const AllSettings& s) { EXPECT_EQ(s.headless.clock, "43200"); }},
      {"VANDRELMOOR_INPUT", "keys",
       [](const AllSettings& s) { EXPECT_EQ(s.headless.input, "keys"); }},
      {"VANDRELMOOR_RECORD", "run.rec",
       [](const AllSettings& s) { EXPECT_EQ(s.common.record, "run.rec"); }},
      {"VANDRELMOOR_REPLAY", "", [](const AllSettings& s) { EXPECT_EQ(s.common.replay, ""); }},
  };
  for (const SettingCase& c : cases) {
    // Names the row in a failure, for instance VANDRELMOOR_SCALE="9", since the checks themselves
    // sit in lambdas far from this loop.
    SCOPED_TRACE(std::string(c.variable) + "=\"" + c.value + "\"");
    // Only this one variable is set, so any warning that turns up must come from it.
    const AllSettings settings = Read({{c.variable, c.value}});
    c.expect(settings);
    // The count is exact: a refused value may be reported only once, even though three groups of
    // settings are read through the same reader. It also guards the index below.
    ASSERT_EQ(settings.warnings.size(), c.warns ? 1U : 0U);
    if (c.warns) {
      // Read gives its reader no option labels, so the line has to start with the variable's own
      // name.
      EXPECT_TRUE(settings.warnings[0].starts_with(c.variable));
    }
  }
}

}  // namespace
}  // namespace vandrelmoor
