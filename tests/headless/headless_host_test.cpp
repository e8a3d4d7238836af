// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/headless/headless_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/palette.h"
#include "console/trace.h"
#include "hosts/headless/headless_handover.h"
#include "tests/headless/png_read.h"
#include "tests/headless/scratch.h"

namespace vandrelmoor {
namespace {

using testing::ReadLines;
using testing::ReadPng;
using testing::ScratchDir;
using testing::WriteFile;

constexpr std::int64_t kMs = 1000;
constexpr std::int64_t kSecond = 1'000'000;

// The shots folder is made before the host, which opens it at its start. create_directories
// accepts a folder that is already there, so a test may put files into it first.
std::unique_ptr<HeadlessHost> MakeHost(const ScratchDir& dir, const std::string& script,
                                       std::int64_t clock_start_us = 0) {
  WriteFile(dir / "keys", script);
  std::filesystem::create_directories(dir / "shots");
  const int fd = ::open((dir / "keys").c_str(), O_RDONLY | O_CLOEXEC);
  return std::make_unique<HeadlessHost>(KeyScript(fd, "keys"), clock_start_us, dir / "shots");
}

// A key with the virtual time it was pressed at. Equality and the stream operator let a whole list
// of presses be compared in one check and printed readably when it differs.
struct Press {
  std::int64_t at_us;
  std::string key;
  friend bool operator==(const Press&, const Press&) = default;
};

std::ostream& operator<<(std::ostream& out, const Press& press) {
  return out << press.key << "@" << press.at_us;
}

class Recorder final : public KeySink {
 public:
  explicit Recorder(Host& host) : host_(host) {}
  // The time is read inside the callback, so the host's clock must already stand at the moment of
  // the press, not at the end of the wait. A key due at 500 ms in a wait until 600 ms is recorded
  // at 500 ms.
  void OnKeyPress(const KeyPress& key) override { presses.push_back({host_.Now(), key.name}); }
  std::vector<Press> presses;

 private:
  Host& host_;
};

// One call of Wait with what it must return. until_us is a point on the host's timeline, not a
// length, and -1 means no limit: 300 ms followed by 600 ms waits 300 ms twice.
struct WaitStep {
  std::int64_t until_us;
  WaitKind kind;
  WaitOutcome outcome;
  std::int64_t now_after_us;
};

// The waits of a case run in order on one host, so each starts at the time and script position the
// one before left. An empty presses list means that no key may be pressed at all.
struct HostCase {
  const char* name;
  const char* script;
  std::vector<WaitStep> waits;
  std::vector<Press> presses;
};

using enum WaitKind;
using enum WaitOutcome;

// A plain key step needs an idle point, a KeyWait or a Poll; an after step is pressed in any wait
// once its time has come, counted from the step before it. With "key 1" and "after 100 key 2", a
// count to 50 ms presses nothing, the key wait then presses 1 at 50 ms, and 2 follows at 150 ms
// inside the next count. A KeyWait returns at its first press, while the other waits run to their
// end and report Key. When the script is empty, only a Poll or an unlimited KeyWait reports
// InputExhausted, and the clock stays where it was.
const std::vector<HostCase> kHostCases = {
    {"KeyStepAnswersAKeyWaitAtOnce", "key 1", {{-1, KeyWait, Key, 0}}, {{0, "1"}}},
    {"KeyStepWaitsForAnIdlePoint",
     "key 1",
     {{1 * kSecond, Count, Deadline, 1 * kSecond},
      {2 * kSecond, Sound, Deadline, 2 * kSecond},
      {5 * kSecond, KeyWait, Key, 2 * kSecond}},
     {{2 * kSecond, "1"}}},
    {"AfterStepPressedInsideACount",
     "after 500 key 2",
     {{300 * kMs, Count, Deadline, 300 * kMs}, {600 * kMs, Count, Key, 600 * kMs}},
     {{500 * kMs, "2"}}},
    {"AfterStepPressedInsideASound",
     "after 500 key 2",
     {{600 * kMs, Sound, Key, 600 * kMs}},
     {{500 * kMs, "2"}}},
    {"AfterStepCountsFromThePreviousStep",
     "key 1\nafter 100 key 2",
     {{50 * kMs, Count, Deadline, 50 * kMs},
      {-1, KeyWait, Key, 50 * kMs},
      {1 * kSecond, Count, Key, 1 * kSecond}},
     {{50 * kMs, "1"}, {150 * kMs, "2"}}},
    {"AfterStepWaitsBehindAShot",
     "shot a\nafter 100 key 1",
     {{50 * kMs, Count, Deadline, 50 * kMs}, {-1, KeyWait, Key, 150 * kMs}},
     {{150 * kMs, "1"}}},
    {"AWaitOfNoTimeLeavesADueStepToTheNextWait",
     "key 1\nafter 0 key 2",
     {{-1, KeyWait, Key, 0}, {0, Count, Deadline, 0}, {-1, KeyWait, Key, 0}},
     {{0, "1"}, {0, "2"}}},
    {"AfterZeroIsPressedAtOnce", "after 0 key 1", {{1 * kMs, Count, Key, 1 * kMs}}, {{0, "1"}}},
    {"KeyWaitReturnsAtTheFirstPress",
     "after 100 key 1\nafter 100 key 2",
     {{-1, KeyWait, Key, 100 * kMs}, {-1, KeyWait, Key, 200 * kMs}},
     {{100 * kMs, "1"}, {200 * kMs, "2"}}},
    {"KeyWaitWithALimitEndsBeforeALaterAfterStep",
     "after 5000 key x",
     {{3 * kSecond, KeyWait, Deadline, 3 * kSecond}, {-1, KeyWait, Key, 5 * kSecond}},
     {{5 * kSecond, "x"}}},
    {"PollLastsItsSliceAfterAPress",
     "key 1\nafter 5 key 2",
     {{20 * kMs, Poll, Key, 20 * kMs}},
     {{0, "1"}, {5 * kMs, "2"}}},
    {"AnAfterPressEndsThePollsIdlePoint",
     "after 5 key 2\nkey 3",
     {{20 * kMs, Poll, Key, 20 * kMs}, {-1, KeyWait, Key, 20 * kMs}},
     {{5 * kMs, "2"}, {20 * kMs, "3"}}},
    {"OneKeyStepPerIdlePoint",
     "key 1\nkey 2",
     {{20 * kMs, Poll, Key, 20 * kMs},
      {40 * kMs, Poll, Key, 40 * kMs},
      {60 * kMs, Poll, InputExhausted, 40 * kMs}},
     {{0, "1"}, {20 * kMs, "2"}}},
    {"ExhaustedInAKeyWaitWithoutLimit", "", {{-1, KeyWait, InputExhausted, 0}}, {}},
    {"ExhaustedInAPoll", "# nothing\n", {{20 * kMs, Poll, InputExhausted, 0}}, {}},
    {"AKeyWaitWithALimitJustPasses",
     "",
     {{3 * kSecond, KeyWait, Deadline, 3 * kSecond}, {-1, KeyWait, InputExhausted, 3 * kSecond}},
     {}},
    {"CountsAndSoundsNeverExhaust",
     "",
     {{1 * kMs, Count, Deadline, 1 * kMs}, {2 * kMs, Sound, Deadline, 2 * kMs}},
     {}},
    {"ALaterAfterStepKeepsAPollGoing",
     "after 1000 key 1",
     {{20 * kMs, Poll, Deadline, 20 * kMs}, {-1, KeyWait, Key, 1 * kSecond}},
     {{1 * kSecond, "1"}}},
    {"TimeNeverRunsBackwards",
     "",
     {{50 * kMs, Count, Deadline, 50 * kMs}, {10 * kMs, Count, Deadline, 50 * kMs}},
     {}},
};

// GoogleTest finds this by its name and prints the case with it; without it a failing case would
// be shown as raw bytes.
void PrintTo(const HostCase& c, std::ostream* out) {
  *out << c.name;
}

class IdlePoints : public ::testing::TestWithParam<HostCase> {};

TEST_P(IdlePoints, PressKeysAtTheRightVirtualTime) {
  const HostCase& c = GetParam();
  ScratchDir dir;
  auto host = MakeHost(dir, c.script);
  Recorder recorder(*host);
  for (std::size_t i = 0; i < c.waits.size(); ++i) {
    const WaitStep& w = c.waits[i];
    EXPECT_EQ(host->Wait(w.until_us, w.kind, recorder), w.outcome) << "wait " << i;
    // The clock is checked after each wait as well as the outcome, since a wait that runs dry must
    // not move it: the third poll of OneKeyStepPerIdlePoint asks for 60 ms and stays at 40 ms.
    EXPECT_EQ(host->Now(), w.now_after_us) << "wait " << i;
  }
  // Comparing the whole list also catches a press too many or in the wrong order.
  EXPECT_EQ(recorder.presses, c.presses);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Script, IdlePoints, ::testing::ValuesIn(kHostCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeadlessHost, ShotsAreTakenAtIdlePointsOfTheLastFrameShown) {
  ScratchDir dir;
  auto host = MakeHost(dir, "shot a\nshot b\nkey 1\nshot c\n");
  Recorder recorder(*host);
  Palette palette{};
  palette[3] = {1, 2, 3};
  std::vector<std::uint8_t> picture(320 * 200, 3);
  std::vector<std::uint8_t> arena(640 * 480, 0);
  host->Present(FrameView{ScreenMode::ArenaMode, 640, 480, arena, &palette});
  // Drawn after the arena was presented and with another size, so the width of the shot tells
  // which of the two frames was taken.
  host->FrameDrawn(FrameView{ScreenMode::PictureMode, 320, 200, picture, &palette});

  // One idle point takes both shots and then presses the key. The press ends it, so shot c has to
  // wait for another one.
  EXPECT_EQ(host->Wait(-1, KeyWait, recorder), Key);
  const testing::PngImage a = ReadPng(dir / "shots/a.png");
  EXPECT_EQ(a.width, 320);
  // Palette entry 3 is {1, 2, 3} and each component is written to the PNG times four, hence 4, 8,
  // 12.
  EXPECT_EQ(a.At(0, 0), (std::array<int, 3>{4, 8, 12}));
  EXPECT_TRUE(std::filesystem::exists(dir / "shots/b.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "shots/c.png")) << "the key ended the idle point";

  EXPECT_EQ(host->Wait(1 * kSecond, Count, recorder), Deadline);
  EXPECT_FALSE(std::filesystem::exists(dir / "shots/c.png")) << "a count is no idle point";
  // The shot left in the script is still taken before the wait reports that the input has run out.
  EXPECT_EQ(host->Wait(-1, KeyWait, recorder), InputExhausted);
  EXPECT_TRUE(std::filesystem::exists(dir / "shots/c.png"));
}

TEST(HeadlessHost, ShotsLandInTheFolderOpenedAtTheStartAndReplaceWhatHasTheirName) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  WriteFile(dir / "outside.txt", "keep");
  fs::create_directories(dir / "shots");
  fs::create_symlink(dir / "outside.txt", dir / "shots/a.png");  // planted at a shot's name
  auto host = MakeHost(dir, "shot a\nkey 1\nshot b\nkey 2\n");
  Recorder recorder(*host);
  std::vector<std::uint8_t> arena(640 * 480, 0);
  host->Present(FrameView{ScreenMode::ArenaMode, 640, 480, arena, &ArenaPalette()});

  EXPECT_EQ(host->Wait(-1, KeyWait, recorder), Key);
  EXPECT_EQ(testing::ReadFile(dir / "outside.txt"), "keep") << "the link is not written through";
  // symlink_status looks at the entry itself. A plain status would follow the link and find a
  // regular file even if the link had stayed in place.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "shots/a.png")));
  EXPECT_EQ(ReadPng(dir / "shots/a.png").width, 640);

  // The folder swapped for a link to another one while the program runs.
  fs::rename(dir / "shots", dir / "shots-then");
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "shots");
  // Takes shot b, then presses key 2. The path now leads to the other folder, so the shot reaches
  // the renamed one only if the host goes by the folder it opened and not by the path.
  EXPECT_EQ(host->Wait(-1, KeyWait, recorder), Key);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "shots-then")) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no set order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png"})) << "no temporary file is left";
}

// The chip ticks 1193182 / 65536 times a second, about 18.2065, and the count is rounded down. One
// tick takes about 54925.4 microseconds, so 54925 still gives 0 and 54926 gives 1. Noon is 43200
// s, or 786521 whole ticks.
TEST(HeadlessHost, ClockTicksFollowTheTimerChip) {
  struct Case {
    std::int64_t clock_start_us;
    std::int64_t elapsed_us;
    std::uint32_t ticks;
  };
  // The count starts again after 1573040 ticks, not at exactly 86400 s. The case past midnight
  // reaches 86400 s, which is 1573042 ticks, and so reads 2 and not 0. The last case passes the
  // limit 11 times: 18206512 - 11 * 1573040 = 903072.
  for (const Case& c :
       {Case{0, 0, 0}, Case{0, 54'925, 0}, Case{0, 54'926, 1}, Case{43'200 * kSecond, 0, 786'521},
        Case{43'200 * kSecond, 1000 * kSecond, 804'727}, Case{86'399 * kSecond, 0, 1'573'024},
        Case{86'399'900'000, 100 * kMs, 2},  // past midnight
        Case{0, 1'000'000 * kSecond, 903'072}}) {
    ScratchDir dir;
    auto host = MakeHost(dir, "", c.clock_start_us);
    Recorder recorder(*host);
    // The clock is virtual, so even the case of a million seconds passes without a real wait.
    host->Wait(c.elapsed_us, Count, recorder);
    EXPECT_EQ(host->ClockTicks(), c.ticks) << c.clock_start_us << " + " << c.elapsed_us;
  }
}

TEST(HeadlessHost, TakesOverWhatThePreviousProgramHandedOver) {
  ScratchDir dir;
  WriteFile(dir / "keys", "after 100 key 1\n");
  HandoverRecord previous;
  previous.timeline_us = 7 * kSecond;
  HeadlessHandover part;
  // The script's next step is due 100 ms after this, at 6.1 s, which is already past when the new
  // host starts at 7 s.
  part.last_step_us = 6 * kSecond;
  PutHeadlessHandover(part, previous);
  previous.queued_keys = {{'5', 6, true, {}}};
  // The record is passed to the constructor, so the clock and the inherited keys are in place
  // before the first wait.
  HeadlessHost host(KeyScript(::open((dir / "keys").c_str(), O_RDONLY | O_CLOEXEC), "keys"), 0, {},
                    &previous);
  EXPECT_EQ(host.Now(), 7 * kSecond);
  ASSERT_EQ(host.InheritedKeys().size(), 1U);
  EXPECT_EQ(host.InheritedKeys()[0].character, '5');
  Recorder recorder(host);
  host.Wait(8 * kSecond, Count, recorder);
  EXPECT_EQ(recorder.presses, (std::vector<Press>{{7 * kSecond, "1"}}))
      << "overdue after the previous step's time: pressed at once";
}

TEST(HeadlessHost, ExecReportsWhyAProgramCannotStart) {
  ScratchDir dir;
  WriteFile(dir / "text", "not a program\n");
  // Made executable below but with no format the system can start, so looking at the execute
  // permission alone would let it through. The file "text" is the opposite case and is stopped for
  // lacking that permission.
  WriteFile(dir / "script", "no shebang and no binary\n");
  ::chmod((dir / "script").c_str(), 0755);
  struct Case {
    std::string path;
    std::string reason;
  };
  // Checked before anything is handed over, as in the window.
  for (const Case& c : {Case{"missing", std::strerror(ENOENT)}, Case{"text", "not executable"},
                        Case{"script", "not a program"}}) {
    auto host = MakeHost(dir, "");
    host->SetProgramsFolder(dir.Path().string());
    EXPECT_EQ(host->Exec(c.path, Handover{}), c.reason) << c.path;
  }
}

// The same semantics through the console the game uses.
class ConsoleOnHeadless : public ::testing::Test {
 protected:
  void Start(const std::string& script) {
    // The old console goes first because it was built on the host and trace that the next lines
    // replace; kept longer, it would refer to destroyed objects.
    console_.reset();
    host_ = MakeHost(dir_, script);
    trace_ = std::make_unique<Trace>(dir_ / "trace", "VANDREL");
    console_ = std::make_unique<Console>(*host_, trace_.get());
  }
  // Turns the exception that ends a program into its status, so a test can check it as a value. -1
  // stands for a run that returned normally.
  int EndStatus(const std::function<void()>& run) {
    try {
      run();
    } catch (const ProgramEnded& ended) {
      return ended.status;
    }
    return -1;
  }

  // Members are destroyed in reverse order: the console before the trace and host it uses, and the
  // folder last, after whatever has files in it. Keep this order when adding a member.
  ScratchDir dir_;
  std::unique_ptr<HeadlessHost> host_;
  std::unique_ptr<Trace> trace_;
  std::unique_ptr<Console> console_;
};

TEST_F(ConsoleOnHeadless, KeyStepAnswersWaitForKey) {
  Start("key 1\n");
  console_->WaitForKey(0);
  EXPECT_EQ(console_->ReadKey(), "1");
  EXPECT_EQ(host_->Now(), 0);
}

// The second wait starts at time 0 with the step already due at time 0. It has to notice that
// press itself, since no later step is left to wake it.
TEST_F(ConsoleOnHeadless, AnAfterStepDueAsWaitForKeyBeginsWakesIt) {
  Start("key 1\nafter 0 key 2\n");
  console_->WaitForKey(0);
  EXPECT_EQ(console_->ReadKey(), "1");
  EXPECT_EQ(EndStatus([&] { console_->WaitForKey(0); }), -1) << "the wait must end, not run dry";
  EXPECT_EQ(console_->ReadKey(), "2");
}

TEST_F(ConsoleOnHeadless, AfterStepLandsDuringDelayCounts) {
  Start("after 500 key 2\n");
  // Twenty counts end at 600 ms, so each lasts 30 ms. The 17th runs from 480 to 510 ms and holds
  // the press due at 500 ms.
  for (int i = 0; i < 20; ++i) console_->DelayCount(30000);
  EXPECT_EQ(host_->Now(), 600 * kMs);
  EXPECT_EQ(console_->ReadKey(), "2");
  // The trace is read while it is still open, so the line of the key must have reached the file by
  // now. Its time is in milliseconds and is that of the press, not of the end of the count.
  const std::vector<std::string> lines = ReadLines(dir_ / "trace");
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0], R"({"t":500,"program":"VANDREL","ev":"key","key":"2"})");
}

TEST_F(ConsoleOnHeadless, ReadKeyOnAnEmptyQueueLetsTheIdleSlicePass) {
  Start("key Left\n");
  // The queue is looked at before the idle slice passes. The slice is the idle point that presses
  // Left, so the key is only returned by the next call.
  EXPECT_EQ(console_->ReadKey(), "");
  EXPECT_EQ(host_->Now(), Console::kIdleSliceUs);
  // A key without a character is returned as a zero byte and a second byte. The length must be
  // given, or the string would end at the zero.
  EXPECT_EQ(console_->ReadKey(), std::string("\0K", 2));
}

TEST_F(ConsoleOnHeadless, WaitForKeyWithALimitIsNotExhausted) {
  Start("");
  console_->WaitForKey(3);
  EXPECT_EQ(host_->Now(), 3 * kSecond);
}

TEST_F(ConsoleOnHeadless, InputExhaustedEndsTheProgram) {
  struct Case {
    const char* name;
    std::function<void(Console&)> idle;
  };
  for (const Case& c : {Case{"WaitForKey(0)", [](Console& con) { con.WaitForKey(0); }},
                        Case{"ReadKey", [](Console& con) { con.ReadKey(); }}}) {
    // What the round before left would let this one pass: an old final.png would satisfy the last
    // check, and old lines could stand in the trace. In the first round there is nothing to
    // remove, which is no error.
    std::filesystem::remove_all(dir_ / "shots");
    std::filesystem::remove(dir_ / "trace");
    Start("key 1\n");
    // Uses up the only step, so the idle call below finds an empty script.
    console_->WaitForKey(0);
    EXPECT_EQ(console_->ReadKey(), "1");
    EXPECT_EQ(EndStatus([&] { c.idle(*console_); }), 3) << c.name;
    const std::vector<std::string> lines = ReadLines(dir_ / "trace");
    // Must stop the test here, because the next check reads the last line but one. The order
    // matters too: the reason is traced first, and the end with its code closes the trace.
    ASSERT_GE(lines.size(), 2U) << c.name;
    EXPECT_NE(lines[lines.size() - 2].find(R"("ev":"input-exhausted")"), std::string::npos)
        << c.name;
    EXPECT_NE(lines.back().find(R"("ev":"end","code":3)"), std::string::npos) << c.name;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "shots/final.png")) << c.name;
  }
}

}  // namespace
}  // namespace vandrelmoor
