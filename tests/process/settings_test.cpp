// The host variables as the hosts take them: one rule for an empty variable.
#include "hosts/posix/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vandrelmoor {
namespace {

HostSettings Read(const std::map<std::string, std::string>& variables) {
  return ReadHostSettings([&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  });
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
      {"VANDRELMOOR_HEADLESS", "", [](const HostSettings& s) { EXPECT_FALSE(s.headless); }},
      {"VANDRELMOOR_MUTE", "", [](const HostSettings& s) { EXPECT_FALSE(s.mute); }},
      {"VANDRELMOOR_MUTE", "1", [](const HostSettings& s) { EXPECT_TRUE(s.mute); }},
      {"VANDRELMOOR_INTEGER_SCALE", "1",
       [](const HostSettings& s) { EXPECT_TRUE(s.integer_scale); }},
      {"VANDRELMOOR_FULLSCREEN", "1",
       [](const HostSettings& s) { EXPECT_EQ(s.fullscreen, std::optional<bool>(true)); }},
      {"VANDRELMOOR_FULLSCREEN", "0",
       [](const HostSettings& s) { EXPECT_EQ(s.fullscreen, std::optional<bool>(false)); }},
      {"VANDRELMOOR_FULLSCREEN", "",
       [](const HostSettings& s) { EXPECT_EQ(s.fullscreen, std::nullopt); }},
      {"VANDRELMOOR_SCALE", "3", [](const HostSettings& s) { EXPECT_EQ(s.scale, 3); }},
      {"VANDRELMOOR_SCALE", "20", [](const HostSettings& s) { EXPECT_EQ(s.scale, 8); }},
      {"VANDRELMOOR_SCALE", "0", [](const HostSettings& s) { EXPECT_EQ(s.scale, 1); }},
      {"VANDRELMOOR_SCALE", "", [](const HostSettings& s) { EXPECT_EQ(s.scale, std::nullopt); }},
      {"VANDRELMOOR_VOLUME", "0", [](const HostSettings& s) { EXPECT_EQ(s.volume, 0); }},
      {"VANDRELMOOR_VOLUME", "55", [](const HostSettings& s) { EXPECT_EQ(s.volume, 55); }},
      {"VANDRELMOOR_VOLUME", "", [](const HostSettings& s) { EXPECT_EQ(s.volume, 100); }},
      {"VANDRELMOOR_VOLUME", "101", [](const HostSettings& s) { EXPECT_EQ(s.volume, 100); }, true},
      {"VANDRELMOOR_VOLUME", "50%", [](const HostSettings& s) { EXPECT_EQ(s.volume, 100); }, true},
      {"VANDRELMOOR_RENDERER", "accelerated",
       [](const HostSettings& s) { EXPECT_TRUE(s.accelerated); }},
      {"VANDRELMOOR_RENDERER", "software",
       [](const HostSettings& s) { EXPECT_FALSE(s.accelerated || s.window_surface); }},
      {"VANDRELMOOR_RENDERER", "surface",
       [](const HostSettings& s) { EXPECT_TRUE(s.window_surface && !s.accelerated); }},
      {"VANDRELMOOR_TRACE", "t.jsonl",
       [](const HostSettings& s) { EXPECT_EQ(s.trace, "t.jsonl"); }},
      {"VANDRELMOOR_CLOCK", "43200", [](const HostSettings& s) { EXPECT_EQ(s.clock, "43200"); }},
      {"VANDRELMOOR_INPUT", "keys", [](const HostSettings& s) { EXPECT_EQ(s.input, "keys"); }},
      {"VANDRELMOOR_RECORD", "run.rec",
       [](const HostSettings& s) { EXPECT_EQ(s.record, "run.rec"); }},
      {"VANDRELMOOR_REPLAY", "run.rec",
       [](const HostSettings& s) { EXPECT_EQ(s.replay, "run.rec"); }},
      {"VANDRELMOOR_REPLAY", "", [](const HostSettings& s) { EXPECT_EQ(s.replay, ""); }},
  };
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=\"" + c.value + "\"");
    const HostSettings settings = Read({{c.variable, c.value}});
    c.expect(settings);
    EXPECT_EQ(settings.warnings.size(), c.warns ? 1U : 0U);
  }
}

}  // namespace
}  // namespace vandrelmoor
