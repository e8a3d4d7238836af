// The host variables and options as the hosts take them: one rule for every value.
#include "hosts/posix/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hosts/posix/setting_reader.h"

namespace vandrelmoor {
namespace {

VariableLookup Lookup(const std::map<std::string, std::string>& variables) {
  return [&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

HostSettings Read(const std::map<std::string, std::string>& variables) {
  return ReadHostSettings(Lookup(variables));
}

TEST(SettingRule, OnOffWordsInAnyCaseAndNothingElse) {
  struct Case {
    const char* value;
    std::optional<bool> taken;  // nothing: refused, said once
  };
  const std::vector<Case> cases = {
      {"1", true},   {"yes", true},      {"TRUE", true},  {"On", true}, {"0", false},
      {"no", false}, {"False", false},   {"OFF", false},  {"2", {}},    {"maybe", {}},
      {" 1", {}},    {"yes please", {}}, {"enabled", {}}, {"-1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::map<std::string, std::string> variables = {{"VANDRELMOOR_MUTE", c.value}};
    SettingReader reader(Lookup(variables));
    EXPECT_EQ(reader.Switch("VANDRELMOOR_MUTE", "sound as last time"), c.taken);
    if (c.taken) {
      EXPECT_TRUE(reader.Warnings().empty());
    } else {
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
  const std::vector<Case> cases = {
      {"1", 1},    {"8", 8},    {"3", 3},   {"0", {}},  {"9", {}},  {"-1", {}},
      {"abc", {}}, {"2.5", {}}, {"3x", {}}, {"+3", {}}, {" 3", {}}, {"99999999999", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::map<std::string, std::string> variables = {{"VANDRELMOOR_SCALE", c.value}};
    SettingReader reader(Lookup(variables));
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
  SettingReader reader(Lookup(variables), {{"VANDRELMOOR_VOLUME", "--volume"}});
  EXPECT_EQ(reader.NumberOr("VANDRELMOOR_VOLUME", 0, 100, 100), 100);
  ASSERT_EQ(reader.Warnings().size(), 1U);
  EXPECT_EQ(reader.Warnings()[0],
            "--volume \"loud\" is not a whole number from 0 to 100; taking 100");
}

TEST(HostSettings, NothingSetIsTheDefaults) {
  const HostSettings settings = Read({});
  EXPECT_FALSE(settings.headless);
  EXPECT_EQ(settings.trace, "");
  EXPECT_EQ(settings.scale, std::nullopt);
  EXPECT_EQ(settings.fullscreen, std::nullopt);
  EXPECT_EQ(settings.volume, 100);
  EXPECT_FALSE(settings.mute);
  EXPECT_FALSE(settings.accelerated);
  EXPECT_TRUE(settings.warnings.empty());
}

struct SettingCase {
  const char* variable;
  const char* value;
  std::function<void(const HostSettings&)> expect;
  bool warns = false;
};

TEST(HostSettings, EachVariableWithItsValues) {
  const std::vector<SettingCase> cases = {
      {"VANDRELMOOR_HEADLESS", "1", [](const HostSettings& s) { EXPECT_TRUE(s.headless); }},
      {"VANDRELMOOR_HEADLESS", "yes", [](const HostSettings& s) { EXPECT_TRUE(s.headless); }},
      {"VANDRELMOOR_HEADLESS", "0", [](const HostSettings& s) { EXPECT_FALSE(s.headless); }},
      {"VANDRELMOOR_HEADLESS", "false", [](const HostSettings& s) { EXPECT_FALSE(s.headless); }},
      {"VANDRELMOOR_HEADLESS", "", [](const HostSettings& s) { EXPECT_FALSE(s.headless); }},
      // Set and not off is headless, as it always was; said, though.
      {"VANDRELMOOR_HEADLESS", "x", [](const HostSettings& s) { EXPECT_TRUE(s.headless); }, true},
      {"VANDRELMOOR_MUTE", "", [](const HostSettings& s) { EXPECT_FALSE(s.mute); }},
      {"VANDRELMOOR_MUTE", "no", [](const HostSettings& s) { EXPECT_FALSE(s.mute); }},
      {"VANDRELMOOR_MUTE", "1", [](const HostSettings& s) { EXPECT_TRUE(s.mute); }},
      {"VANDRELMOOR_INTEGER_SCALE", "no",
       [](const HostSettings& s) { EXPECT_FALSE(s.integer_scale); }},
      {"VANDRELMOOR_INTEGER_SCALE", "On",
       [](const HostSettings& s) { EXPECT_TRUE(s.integer_scale); }},
      {"VANDRELMOOR_FULLSCREEN", "1",
       [](const HostSettings& s) { EXPECT_EQ(s.fullscreen, std::optional<bool>(true)); }},
      {"VANDRELMOOR_FULLSCREEN", "false",
       [](const HostSettings& s) { EXPECT_EQ(s.fullscreen, std::optional<bool>(false)); }},
      {"VANDRELMOOR_FULLSCREEN", "",
       [](const HostSettings& s) { EXPECT_EQ(s.fullscreen, std::nullopt); }},
      {"VANDRELMOOR_FULLSCREEN", "maybe",
       [](const HostSettings& s) { EXPECT_EQ(s.fullscreen, std::nullopt); }, true},
      {"VANDRELMOOR_SCALE", "3", [](const HostSettings& s) { EXPECT_EQ(s.scale, 3); }},
      {"VANDRELMOOR_SCALE", "9", [](const HostSettings& s) { EXPECT_EQ(s.scale, std::nullopt); },
       true},
      {"VANDRELMOOR_SCALE", "abc", [](const HostSettings& s) { EXPECT_EQ(s.scale, std::nullopt); },
       true},
      {"VANDRELMOOR_SCALE", "", [](const HostSettings& s) { EXPECT_EQ(s.scale, std::nullopt); }},
      {"VANDRELMOOR_VOLUME", "0", [](const HostSettings& s) { EXPECT_EQ(s.volume, 0); }},
      {"VANDRELMOOR_VOLUME", "55", [](const HostSettings& s) { EXPECT_EQ(s.volume, 55); }},
      {"VANDRELMOOR_VOLUME", "", [](const HostSettings& s) { EXPECT_EQ(s.volume, 100); }},
      {"VANDRELMOOR_VOLUME", "101", [](const HostSettings& s) { EXPECT_EQ(s.volume, 100); }, true},
      {"VANDRELMOOR_VOLUME", "50%", [](const HostSettings& s) { EXPECT_EQ(s.volume, 100); }, true},
      {"VANDRELMOOR_RENDERER", "accelerated",
       [](const HostSettings& s) { EXPECT_TRUE(s.accelerated); }},
      {"VANDRELMOOR_RENDERER", "Surface",
       [](const HostSettings& s) { EXPECT_TRUE(s.window_surface && !s.accelerated); }},
      {"VANDRELMOOR_RENDERER", "software",
       [](const HostSettings& s) { EXPECT_FALSE(s.accelerated || s.window_surface); }},
      {"VANDRELMOOR_RENDERER", "foo",
       [](const HostSettings& s) { EXPECT_FALSE(s.accelerated || s.window_surface); }, true},
      {"VANDRELMOOR_PAUSE_UNFOCUSED", "yes",
       [](const HostSettings& s) { EXPECT_TRUE(s.pause_unfocused); }},
      {"VANDRELMOOR_TRACE", "t.jsonl",
       [](const HostSettings& s) { EXPECT_EQ(s.trace, "t.jsonl"); }},
      {"VANDRELMOOR_CLOCK", "43200", [](const HostSettings& s) { EXPECT_EQ(s.clock, "43200"); }},
      {"VANDRELMOOR_INPUT", "keys", [](const HostSettings& s) { EXPECT_EQ(s.input, "keys"); }},
      {"VANDRELMOOR_RECORD", "run.rec",
       [](const HostSettings& s) { EXPECT_EQ(s.record, "run.rec"); }},
      {"VANDRELMOOR_REPLAY", "", [](const HostSettings& s) { EXPECT_EQ(s.replay, ""); }},
  };
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=\"" + c.value + "\"");
    const HostSettings settings = Read({{c.variable, c.value}});
    c.expect(settings);
    ASSERT_EQ(settings.warnings.size(), c.warns ? 1U : 0U);
    if (c.warns) {
      EXPECT_TRUE(settings.warnings[0].starts_with(c.variable));
    }
  }
}

}  // namespace
}  // namespace vandrelmoor
