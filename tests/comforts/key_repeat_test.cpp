// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/key_repeat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_names.h"

namespace vandrelmoor {
namespace {

// Step times are in microseconds, so 499 * kMs is 499000.
constexpr std::int64_t kMs = 1000;

// One event on a timeline: a key going down or up, or a look at what is due.
struct Step {
  enum Kind { Down, Up, LostFocus, Look } kind;
  std::int64_t at_us;
  // Up needs only the key, and LostFocus and Look need neither key nor name, so their steps leave
  // the defaults.
  int key = 0;
  const char* name = "";
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> repeats;  // "name@ms" of every repeat seen at the looks
};

// Feeds the steps in order to one fresh KeyRepeat and lists what the looks drew out of it. Nothing
// is collected between looks, so a repeat that falls due shows up only at the next Look.
std::vector<std::string> Play(const std::vector<Step>& steps) {
  KeyRepeat repeat;
  std::vector<std::string> seen;
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Down:
        // The name must be one KeyFromName knows, because its result is dereferenced unchecked.
        repeat.Press(step.key, *KeyFromName(step.name), step.at_us);
        break;
      case Step::Up:
        repeat.Release(step.key);
        break;
      case Step::LostFocus:
        repeat.ReleaseAll();
        break;
      case Step::Look:
        // Due is asked until it has nothing more, so a burst after a stall would appear as several
        // entries with the same time. The look at 3000 ms expects just one.
        while (auto press = repeat.Due(step.at_us)) {
          // The label carries the time of the look, not the moment the repeat fell due.
          seen.push_back(press->name + "@" + std::to_string(step.at_us / kMs));
        }
        break;
    }
  }
  return seen;
}

TEST(KeyRepeat, RepeatsAsAnAtKeyboard) {
  // At 10.9 a second the gap is about 91.7 ms. Repeats after the first at 500 are therefore due at
  // about 591.7 and 683.5, which is why looks at 591 and 683 find nothing and those at 592 and 684
  // do. After the stall the gap counts from the look at 3000, giving 3092.
  const Case cases[] = {
      {"nothing before the delay", {{Step::Down, 0, 1, "1"}, {Step::Look, 499 * kMs}}, {}},
      {"the delay, then 10.9 a second",
       {{Step::Down, 0, 1, "1"},
        {Step::Look, 500 * kMs},
        {Step::Look, 591 * kMs},
        {Step::Look, 592 * kMs},
        {Step::Look, 683 * kMs},
        {Step::Look, 684 * kMs}},
       {"1@500", "1@592", "1@684"}},
      {"a release stops it",
       {{Step::Down, 0, 1, "1"}, {Step::Up, 400 * kMs, 1}, {Step::Look, 900 * kMs}},
       {}},
      {"only the key pressed last repeats",
       {{Step::Down, 0, 1, "1"},
        {Step::Down, 300 * kMs, 2, "2"},
        {Step::Look, 700 * kMs},
        {Step::Look, 800 * kMs}},
       {"2@800"}},
      {"releasing an earlier key leaves the last one repeating",
       {{Step::Down, 0, 1, "1"},
        {Step::Down, 100 * kMs, 2, "2"},
        {Step::Up, 200 * kMs, 1},
        {Step::Look, 600 * kMs}},
       {"2@600"}},
      {"modifiers do not repeat and stop a repeat",
       {{Step::Down, 0, 1, "1"}, {Step::Down, 100 * kMs, 3, "Shift"}, {Step::Look, 2000 * kMs}},
       {}},
      {"a stall is not made up in a burst",
       {{Step::Down, 0, 1, "1"},
        {Step::Look, 500 * kMs},
        {Step::Look, 3000 * kMs},
        {Step::Look, 3091 * kMs},
        {Step::Look, 3092 * kMs}},
       {"1@500", "1@3000", "1@3092"}},
      {"losing the keyboard stops it",
       {{Step::Down, 0, 1, "1"}, {Step::LostFocus, 10 * kMs}, {Step::Look, 900 * kMs}},
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Play(c.steps), c.repeats) << c.name;
  }
}

}  // namespace
}  // namespace vandrelmoor
