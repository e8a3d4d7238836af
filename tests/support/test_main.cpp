// SPDX-License-Identifier: GPL-2.0-or-later
// The test programs' main: GoogleTest's own, except that in CI (CI set, and not "0" or
// "false") a skipped test fails. The CI machine has everything the suite needs (an X
// server, xdotool, root for the cases played by nobody), so a skip there is a check that
// silently did not run, and ctest would report it without failing the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace {

bool InCi() {
  const char* value = std::getenv("CI");
  if (value == nullptr) return false;
  const std::string_view ci(value);
  return !ci.empty() && ci != "0" && ci != "false";
}

// Turns a skip into a failure as the test ends. Listeners' end events run in reverse
// order, so this one, added after GoogleTest's printer, sees the test first: the printer
// then reports it failed (and prints no "[  SKIPPED ]" line for ctest to take).
class SkipsFail final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (test.result()->Skipped()) {
      ADD_FAILURE() << "skipped, and in CI (CI=true) a skipped test fails: the CI machine has "
                       "everything this test needs";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (InCi()) ::testing::UnitTest::GetInstance()->listeners().Append(new SkipsFail);
  return RUN_ALL_TESTS();
}
