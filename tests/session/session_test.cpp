// SPDX-License-Identifier: GPL-2.0-or-later
// Session recordings: the file's lines, the committed whole games replayed against their
// traces, recordings cut short and recordings edited until they no longer fit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_names.h"
#include "console/pc_clock.h"
#include "hosts/session/recording_host.h"
#include "hosts/session/replay_host.h"
#include "hosts/session/session_file.h"
#include "tests/hardening/child.h"

namespace vandrelmoor {
namespace {

namespace fs = std::filesystem;
using hardening::Ended;
using hardening::ReadText;
using hardening::RunToEnd;
using hardening::WorkFolder;

// --- The file's lines ------------------------------------------------------------------

TEST(SessionFile, EveryKindOfLineReadsBackAsWritten) {
  for (const char* text : {
           "vandrelmoor-recording 1",
           "made-by vandrelmoor 0.1",
           "program FRAYON2 73051058 43200000000",
           "inherit 49:2 0:75",
           "inherit",
           "k 163000 Shift",
           "k 0 1",
           "k 12 # 35:0:1",   // a key whose name alone would give another press
           "k 0 -",           // the minus key
           "k 0 \"\" 0:0:0",  // no name at all
           "k 0 Super",       // keys that only wake a wait, one word each
           "k 0 Ctrl+c",
           "k 0 Key261",
           "k 30 Left GUI 0:0:0",  // an older window's name with a blank, still read
           "w s 54945 0 d",
           "w c -1200 350 d",
           "w k - 0 k",
           "w p 20000 0 x",
           "w k 3000000 -5 c",
           "r 12",
           "stop 15",
           "t 3 25000",
           "exec FRAYON5",
           "exec-failed No such file or directory",
           "end",
       }) {
    SCOPED_TRACE(text);
    const std::optional<SessionLine> line = ParseSessionLine(text);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(FormatSessionLine(*line), text);
  }
  EXPECT_FALSE(ParseSessionLine("").has_value());
  EXPECT_FALSE(ParseSessionLine("   ").has_value());
  EXPECT_FALSE(ParseSessionLine("# a note").has_value());
}

TEST(SessionFile, AMalformedLineIsRefusedSayingWhatIsWrong) {
  struct Case {
    const char* text;
    const char* says;
  };
  for (const Case& c : {
           Case{"wait s 100 0 d", "unknown line \"wait\""},
           Case{"w x 100 0 d", "unknown wait kind \"x\""},
           Case{"w s 100 0 q", "unknown wait outcome \"q\""},
           Case{"w s 100 0", "takes 4 fields, not 3"},
           Case{"w s 1e3 0 d", "deadline \"1e3\" is not a number"},
           Case{"w s 99999999999999999999 0 d", "is not a number"},
           Case{"k -5 Enter", "key time \"-5\" is not a number"},
           Case{"k 0 enter", "unknown key \"enter\""},
           Case{"k 0 x 300:1:1", "character \"300\" is not a number"},
           Case{"k 0 x 3:1", "is not C:S:Q"},
           Case{"program VANDREL 0", "takes 3 fields"},
           Case{"program VANDREL 0 86400000000", "time of day"},
           Case{"inherit 49", "is not C:S"},
           Case{"r 0", "repeat \"0\" is not a number from 1"},
           Case{"stop 99", "signal"},
           Case{"made-by dosbox 0.74", "made-by names \"dosbox\""},
           Case{"exec", "takes 1 fields, not 0"},
           Case{"t 0 25000", "reading \"0\" is not a number from 1"},
       }) {
    SCOPED_TRACE(c.text);
    try {
      ParseSessionLine(c.text);
      ADD_FAILURE() << "taken";
    } catch (const SessionFormatError& error) {
      EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
    }
  }
}

TEST(SessionFile, AWholeRecordingNeedsItsHeaderAndDropsALastLineCutShort) {
  const Recording whole = ParseRecording(
      "vandrelmoor-recording 1\n# made by hand\n\nprogram VANDREL 0 0\nw c 10 0 d\nw s 5");
  ASSERT_EQ(whole.Size(), 3u);
  EXPECT_EQ(whole.At(2).line_number, 5);
  EXPECT_TRUE(whole.CutMidLine());
  // A byte-order mark, and CR, CRLF or LF at the ends of lines, as an editor leaves them.
  const Recording edited = ParseRecording(
      "\xEF\xBB\xBFvandrelmoor-recording 1\r\nprogram VANDREL 0 0\rw c 10 0 d\nend\r");
  ASSERT_EQ(edited.Size(), 4u);
  EXPECT_EQ(edited.At(3).line_number, 4);
  EXPECT_FALSE(edited.CutMidLine());

  struct Case {
    const char* text;
    const char* says;
  };
  for (const Case& c : {
           Case{"", "it is empty"},
           Case{"program VANDREL 0 0\n", "line 1: not a recording"},
           Case{"vandrelmoor-recording 2\n",
                "line 1: format 2 is newer than this build reads: it reads format 1"},
           Case{"vandrelmoor-recording 0\n",
                "line 1: format 0 is not one this build reads: it reads format 1"},
           Case{"vandrelmoor-recording 1\nw c 1 0 d\nvandrelmoor-recording 1\n",
                "line 3: a second header"},
           Case{"vandrelmoor-recording 1\r\nw c 1 0 z\r\n", "line 2: unknown wait outcome"},
           Case{"\xEF\xBB\xBFvandrelmoor-recording 1\rw c 1 0 d\rw c 1 0 z\r",
                "line 3: unknown wait outcome"},
       }) {
    SCOPED_TRACE(c.text);
    try {
      ParseRecording(c.text);
      ADD_FAILURE() << "taken";
    } catch (const SessionFormatError& error) {
      EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
    }
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// --- Recording and replaying hosts, in-process ---------------------------------------------

// A host on its own clock, as a window's is: time runs on between the calls (drawing takes
// time, now and then a long while), waits overshoot their deadlines a little or a lot, and
// keys come during waits of every kind.
class RunningClockHost final : public Host {
 public:
  std::int64_t Now() override { return now_ += Step(); }
  std::uint32_t ClockTicks() override { return 0; }
  void Present(const FrameView&) override {}
  void FrameDrawn(const FrameView&) override {}
  WaitOutcome Wait(std::int64_t until, WaitKind kind, KeySink& sink) override {
    ++waits_;
    bool pressed = false;
    if (waits_ % 5 == 0 || kind == WaitKind::KeyWait) {
      now_ += 700 + Step();
      sink.OnKeyPress(*KeyFromName(waits_ % 2 == 0 ? "Left" : "a"));
      pressed = true;
      if (kind == WaitKind::KeyWait) return WaitOutcome::Key;
    }
    if (until >= 0) now_ = std::max(now_, until) + (waits_ % 3 == 0 ? 5'000 : 300);
    if (waits_ == 40) return WaitOutcome::Closed;
    return pressed ? WaitOutcome::Key : WaitOutcome::Deadline;
  }
  void Sound(int, std::int64_t, std::int64_t) override {}
  std::string Exec(std::string_view, const Handover&) override { return "not here"; }
  std::unique_ptr<HostFile> OpenFile(std::string_view) override { return nullptr; }
  void Ending(const FrameView&) override {}
  int StopRequested() override { return waits_ >= 38 ? 15 : 0; }
  std::vector<KeyPress> InheritedKeys() override { return {KeyPress{49, 2, true, {}}}; }

 private:
  std::int64_t Step() {
    seed_ = seed_ * 1103515245 + 12345;
    // Mostly tens of microseconds; every so often a long draw (a slow picture).
    return (seed_ >> 16) % 17 == 0 ? 30'000 : static_cast<std::int64_t>((seed_ >> 16) % 90);
  }

  std::int64_t now_ = 1'000;
  std::uint32_t seed_ = 7;
  int waits_ = 0;
};

// A program of the console's shape, which writes down every answer it gets and lets the
// answers steer it: the key it reads decides the next wait.
std::vector<std::string> ProgramOn(Host& host) {
  std::vector<std::string> seen;
  struct Keys final : KeySink {
    Host& host;
    std::vector<std::string>& seen;
    Keys(Host& h, std::vector<std::string>& s) : host(h), seen(s) {}
    void OnKeyPress(const KeyPress& key) override {
      seen.push_back("key " + key.name + " at " + std::to_string(host.Now()));
    }
  } keys(host, seen);
  seen.push_back("start " + std::to_string(host.Now()) + " inherit " +
                 std::to_string(host.InheritedKeys().size()));
  std::int64_t timeline = host.Now();
  static constexpr WaitKind kKinds[] = {WaitKind::Count, WaitKind::Sound, WaitKind::Poll,
                                        WaitKind::KeyWait};
  for (int step = 0; step < 60; ++step) {
    if (const int stop = host.StopRequested()) {
      seen.push_back("stop " + std::to_string(stop));
      break;
    }
    for (int reading = 0; reading < step % 4; ++reading) {
      seen.push_back("now " + std::to_string(host.Now()));
    }
    seen.push_back("clock " + std::to_string(host.ClockTicks()));
    const WaitKind kind = kKinds[(step + seen.size()) % 4];
    timeline = std::max(timeline + 20'000, host.Now() - 5'000);
    const std::int64_t until = kind == WaitKind::KeyWait && step % 2 == 0 ? -1 : timeline;
    const WaitOutcome outcome = host.Wait(until, kind, keys);
    seen.push_back("wait " + std::to_string(static_cast<int>(outcome)) + " until " +
                   std::to_string(host.Now()));
    if (outcome == WaitOutcome::Closed) break;
    host.StopRequested();
  }
  return seen;
}

TEST(SessionHosts, AReplayAnswersEveryCallAsTheRecordedHostDid) {
  WorkFolder work;
  const fs::path path = work / "session.rec";
  RunningClockHost window;
  std::vector<std::string> recorded;
  {
    SessionWriter writer(path.string(), true, true);
    RecordingHost recording(window, writer, "VANDREL", 43'200'000'000, true);
    recorded = ProgramOn(recording);
  }
  const std::string text = ReadText(path);
  EXPECT_NE(text.find("\nt "), std::string::npos) << "a long draw moved the time";
  EXPECT_NE(text.find("\nstop 15\n"), std::string::npos);
  EXPECT_NE(text.find("\ninherit 49:2\n"), std::string::npos);
  // The writer's own fast lines are the format's canonical ones.
  for (const std::string& line : Lines(text)) {
    const std::optional<SessionLine> parsed = ParseSessionLine(line);
    ASSERT_TRUE(parsed.has_value()) << line;
    EXPECT_EQ(FormatSessionLine(*parsed), line);
  }

  RunningClockHost output;  // shows nothing; its own clock is not asked
  ReplayHost replay(output, ParseRecording(text), path.string(), "VANDREL", std::nullopt, false);
  EXPECT_EQ(ProgramOn(replay), recorded);
  EXPECT_EQ(replay.ClockTicks(), TicksAt(43'200'000'000 + replay.Now()));
}

// --- Replays of whole games --------------------------------------------------------------

fs::path Games() {
  return fs::path(VANDRELMOOR_SOURCE_DIR) / "tests" / "session" / "games";
}

// Empty when `actual` is `expected`, else where they part.
std::string FirstDifference(const std::vector<std::string>& expected,
                            const std::vector<std::string>& actual) {
  const std::size_t common = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (expected[i] != actual[i]) {
      return "line " + std::to_string(i + 1) + ": expected " + expected[i] + "\n      got " +
             actual[i];
    }
  }
  if (expected.size() == actual.size()) return {};
  return "expected " + std::to_string(expected.size()) + " lines, got " +
         std::to_string(actual.size()) +
         "; the first extra one: " + (expected.size() > actual.size() ? expected : actual)[common];
}

bool IsPrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& of) {
  return prefix.size() <= of.size() && std::equal(prefix.begin(), prefix.end(), of.begin());
}

// The number, counted from 1, of the first of `lines` that starts with `text`; 0 if none.
std::size_t LineStartingWith(const std::vector<std::string>& lines, std::string_view text) {
  const auto at =
      std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.starts_with(text); });
  return at == lines.end() ? 0 : static_cast<std::size_t>(at - lines.begin()) + 1;
}

// The line a replay of the first `keep` of `lines` runs out at: the one after the last
// entry among them, as comments and blank lines are none.
std::size_t EndLineOf(const std::vector<std::string>& lines, std::size_t keep) {
  while (keep > 0 && !ParseSessionLine(lines[keep - 1])) --keep;
  return keep + 1;
}

class Replays : public ::testing::Test {
 protected:
  // Plays `recording` back on the headless host; its trace in Trace().
  Ended Replay(const fs::path& recording, std::vector<std::string> env = {}) {
    fs::remove(Trace());
    env.push_back("VANDRELMOOR_HEADLESS=1");
    env.push_back("VANDRELMOOR_REPLAY=" + recording.string());
    env.push_back("VANDRELMOOR_TRACE=" + Trace().string());
    return RunToEnd(fs::path(VANDRELMOOR_GAME_DIR) / "VANDREL", env, VANDRELMOOR_GAME_DIR);
  }
  // A headless run of `script`, recorded into `recording` when one is named.
  Ended Play(const std::string& script, const fs::path& trace, const fs::path& recording = {}) {
    const fs::path keys = work_ / "keys.txt";
    std::ofstream(keys) << script;
    std::vector<std::string> env = {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=70000.5",
                                    "VANDRELMOOR_INPUT=" + keys.string(),
                                    "VANDRELMOOR_TRACE=" + trace.string()};
    if (!recording.empty()) env.push_back("VANDRELMOOR_RECORD=" + recording.string());
    return RunToEnd(fs::path(VANDRELMOOR_GAME_DIR) / "VANDREL", env, VANDRELMOOR_GAME_DIR);
  }
  fs::path Trace() const { return work_ / "replay.jsonl"; }
  std::vector<std::string> TraceLines() const { return Lines(ReadText(Trace())); }
  // `recording` with its lines changed by `edit`, in the work folder.
  fs::path Edited(const fs::path& recording, const std::string& name,
                  const std::function<void(std::vector<std::string>&)>& edit) {
    std::vector<std::string> lines = Lines(ReadText(recording));
    edit(lines);
    const fs::path path = work_ / name;
    std::ofstream out(path);
    for (const std::string& line : lines) out << line << '\n';
    return path;
  }

  WorkFolder work_;
};

class CommittedGame : public Replays, public ::testing::WithParamInterface<const char*> {};

// The regression tests: a change in what the game does, seen by the player or not, shows
// as the first trace line that differs (tools/make-session-games makes them again when
// the game changes on purpose).
TEST_P(CommittedGame, ReplaysToItsCommittedTraceLineForLine) {
  const std::string name = GetParam();
  const Ended ended = Replay(Games() / (name + ".rec"));
  EXPECT_EQ(ended.exit_status, 0) << ended.stderr_text;
  EXPECT_EQ(ended.stderr_text, "");
  const std::string difference =
      FirstDifference(Lines(ReadText(Games() / (name + ".trace"))), TraceLines());
  EXPECT_EQ(difference, "") << "the replay of " << name << ".rec";
}

INSTANTIATE_TEST_SUITE_P(Games, CommittedGame, ::testing::Values("win", "defeat", "info-exit"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST_F(Replays, RecordingLeavesAHeadlessGameAsItIsAndItsReplayMatchesIt) {
  // Keys at idle points and during the tune and the menu's passes, and a refused move.
  std::string script =
      "after 700 key a\nkey 1\nkey 2\nkey 2\nafter 30 key Shift\nkey 2\nafter 25 key 7\n"
      "key 2\nkey 2\nkey 2\nafter 50 key Left\n";
  for (int i = 0; i < 7; ++i) script += "key 2\n";  // until the magic points run short
  script += "key 4\n";
  const fs::path plain = work_ / "plain.jsonl";
  const fs::path recorded = work_ / "recorded.jsonl";
  const fs::path recording = work_ / "run.rec";
  EXPECT_EQ(Play(script, plain).exit_status, 3);
  EXPECT_EQ(Play(script, recorded, recording).exit_status, 3);
  const std::vector<std::string> trace = Lines(ReadText(plain));
  EXPECT_EQ(FirstDifference(trace, Lines(ReadText(recorded))), "");
  ASSERT_GE(std::count_if(trace.begin(), trace.end(),
                          [](const auto& l) { return l.find("\"seconds\":3") != l.npos; }),
            1)
      << "the script no longer meets a refusal";

  const Ended replayed = Replay(recording);
  EXPECT_EQ(replayed.exit_status, 3);
  EXPECT_EQ(FirstDifference(trace, TraceLines()), "");
}

TEST_F(Replays, AStopSignalIsRecordedWhereItCameAndReplaysToTheSameEnd) {
  // A pipe no one writes: the program waits at the title for its next step.
  const fs::path pipe = work_ / "keys.fifo";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int writer = open(pipe.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const fs::path played = work_ / "played.jsonl";
  const fs::path recording = work_ / "stopped.rec";
  hardening::Child child(
      fs::path(VANDRELMOOR_GAME_DIR) / "VANDREL",
      {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=100", "VANDRELMOOR_INPUT=" + pipe.string(),
       "VANDRELMOOR_TRACE=" + played.string(), "VANDRELMOOR_RECORD=" + recording.string()},
      VANDRELMOOR_GAME_DIR);
  ASSERT_TRUE(hardening::AwaitTraceLine(played, "\"ev\":\"wait\""));
  child.Signal(SIGTERM);
  const Ended stopped = child.Wait();
  close(writer);
  EXPECT_EQ(stopped.signal, SIGTERM);
  EXPECT_NE(ReadText(recording).find("\nstop 15\n"), std::string::npos);

  const Ended replayed = Replay(recording);
  EXPECT_EQ(replayed.exit_status, 128 + SIGTERM) << "the status, without the signal itself";
  EXPECT_EQ(FirstDifference(Lines(ReadText(played)), TraceLines()), "");
}

// A session cut short (a crash, a power cut) leaves the lines up to that moment: each
// such recording replays exactly as far as it goes and ends there as a key script run out
// ends, with `input-exhausted`, status 3 and a note naming the line.
TEST_F(Replays, ARecordingCutAtAnyLineReplaysUpToTheCutAndEndsThere) {
  struct Source {
    const char* game;
    bool every_line;  // else only the lines around the hand-overs
  };
  for (const Source& source : {Source{"info-exit", true}, Source{"win", false}}) {
    const fs::path recording = Games() / (std::string(source.game) + ".rec");
    const std::vector<std::string> lines = Lines(ReadText(recording));
    const std::vector<std::string> whole =
        Lines(ReadText(Games() / (std::string(source.game) + ".trace")));
    std::vector<std::size_t> cuts;
    for (std::size_t keep = 1; keep <= lines.size(); ++keep) {
      const std::string& last = lines[keep - 1];
      const bool near_hand_over = last.starts_with("exec") || last.starts_with("program") ||
                                  (keep < lines.size() && (lines[keep].starts_with("exec") ||
                                                           lines[keep].starts_with("program")));
      if (source.every_line || near_hand_over) cuts.push_back(keep);
    }
    std::size_t reached = 0;
    for (const std::size_t keep : cuts) {
      SCOPED_TRACE(std::string(source.game) + " cut after line " + std::to_string(keep));
      const fs::path cut = Edited(recording, "cut.rec", [keep](auto& l) { l.resize(keep); });
      const Ended ended = Replay(cut);
      std::vector<std::string> trace = TraceLines();
      // Without its last line, "end", the recording still holds everything the game met.
      if (keep >= lines.size() - 1) {
        EXPECT_EQ(ended.exit_status, 0);
        EXPECT_EQ(FirstDifference(whole, trace), "");
        continue;
      }
      ASSERT_EQ(ended.exit_status, 3) << ended.stderr_text;
      EXPECT_NE(ended.stderr_text.find("ends at line " + std::to_string(EndLineOf(lines, keep))),
                std::string::npos)
          << ended.stderr_text;
      ASSERT_GE(trace.size(), 2u);
      EXPECT_NE(trace.end()[-2].find("\"ev\":\"input-exhausted\""), std::string::npos);
      EXPECT_NE(trace.end()[-1].find("\"ev\":\"end\",\"code\":3"), std::string::npos);
      trace.resize(trace.size() - 2);
      EXPECT_TRUE(IsPrefix(trace, whole)) << FirstDifference(whole, trace);
      // Each line more replays at least as far.
      EXPECT_GE(trace.size(), reached);
      reached = trace.size();
    }
  }
}

TEST_F(Replays, ALastLineCutInTheMiddleIsDroppedAndTheReplayEndsBeforeIt) {
  const fs::path recording = Games() / "info-exit.rec";
  const std::string text = ReadText(recording);
  // Into the middle of the title's wait: "w k - 0 k" loses its outcome.
  const std::size_t wait = text.find("\nw k - 0 k\n");
  ASSERT_NE(wait, std::string::npos);
  const fs::path cut = work_ / "cut.rec";
  std::ofstream(cut) << text.substr(0, wait + 8);
  const Ended ended = Replay(cut);
  EXPECT_EQ(ended.exit_status, 3);
  const std::vector<std::string> trace = TraceLines();
  ASSERT_GE(trace.size(), 3u);
  // The title's key still came: it was written before the wait's line.
  EXPECT_NE(trace.end()[-3].find("\"ev\":\"key\",\"key\":\"2\""), std::string::npos)
      << trace.end()[-3];
}

// An edited recording, or one of another version of the game, is refused where the
// program first asks for something the recording does not have there: status 2, the line
// named, the trace the same up to there.
TEST_F(Replays, ARecordingThatNoLongerFitsIsRefusedAtTheFirstLineThatDoesNot) {
  struct Case {
    const char* name;
    const char* game;
    const char* line;         // the first line of the recording with this text is edited
    const char* replacement;  // null: the line is deleted
    int refused_after;        // the refusal names the edited line plus this
    const char* says;
  };
  const Case cases[] = {
      {"another deadline", "info-exit", "w k - 0 k", "w k 5000000 0 k", 0,
       "the recording has a wait \"w k 5000000 0 k\", the program asked for a wait \"w k -\""},
      {"another kind of wait", "defeat", "w s 175000 0 d", "w c 175000 0 d", 0,
       "the program asked for a wait \"w s 175000\""},
      {"a wait taken out", "info-exit", "w s 175000 0 d", nullptr, 0,
       "the recording has a wait \"w s 25000 0 d\""},
      {"another hand-over", "win", "exec FRAYON2", "exec FRAYON3", 0,
       "the recording has a hand-over to FRAYON3, the program asked for a hand-over to "
       "FRAYON2"},
      {"another next program", "win", "program FRAYON2", "program FRAYON4 73051058 43200000000", 0,
       "the recording has the start of FRAYON4, the program asked for the start of FRAYON2"},
      {"an end that comes later", "defeat", "end", "w k - 0 k", 0,
       "the program asked for the program's end"},
      {"a repeat with no wait before it", "info-exit", "w c 1000 0 d", "r 4", 0,
       "the recording has a wait \"r 4\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path recording = Games() / (std::string(c.game) + ".rec");
    int edited_line = 0;
    const fs::path edited = Edited(recording, "edited.rec", [&](std::vector<std::string>& lines) {
      const auto at = std::find_if(lines.begin(), lines.end(),
                                   [&](const auto& l) { return l.starts_with(c.line); });
      ASSERT_NE(at, lines.end());
      edited_line = static_cast<int>(at - lines.begin()) + 1;
      if (c.replacement != nullptr) {
        *at = c.replacement;
      } else {
        lines.erase(at);
      }
    });
    const Ended ended = Replay(edited);
    EXPECT_EQ(ended.exit_status, 2);
    const std::string at_line =
        "no longer fits at line " + std::to_string(edited_line + c.refused_after) + ": ";
    EXPECT_NE(ended.stderr_text.find(at_line), std::string::npos) << ended.stderr_text;
    EXPECT_NE(ended.stderr_text.find(c.says), std::string::npos) << ended.stderr_text;
    std::vector<std::string> trace = TraceLines();
    const std::vector<std::string> whole =
        Lines(ReadText(Games() / (std::string(c.game) + ".trace")));
    // A later program refused at its start leaves no line of its own.
    if (!trace.empty() && trace.back().find("\"ev\":\"run\"") != std::string::npos) {
      EXPECT_TRUE(IsPrefix(trace, whole)) << FirstDifference(whole, trace);
      continue;
    }
    ASSERT_FALSE(trace.empty());
    EXPECT_NE(trace.back().find("\"ev\":\"end\",\"code\":2"), std::string::npos) << trace.back();
    trace.pop_back();
    EXPECT_TRUE(IsPrefix(trace, whole)) << FirstDifference(whole, trace);
  }
}

TEST_F(Replays, AChangedKeyPlaysAnotherGameThatIsRefusedWhereItFirstDiffers) {
  // The title's "2" (Info) becomes "1" (Start): the menu starts a fight where the
  // recording has the info screen's wait.
  const fs::path edited =
      Edited(Games() / "info-exit.rec", "edited.rec", [](std::vector<std::string>& lines) {
        const auto at = std::find(lines.begin(), lines.end(), "k 0 2");
        ASSERT_NE(at, lines.end());
        *at = "k 0 1";
      });
  const Ended ended = Replay(edited);
  EXPECT_EQ(ended.exit_status, 2);
  EXPECT_NE(ended.stderr_text.find("no longer fits at line "), std::string::npos)
      << ended.stderr_text;
}

// An older window wrote some key names with a blank ("Left GUI"): such a file is still
// read, and the key, which the game ignores, leaves the game as it was.
TEST_F(Replays, AnOlderWindowsKeyNameWithABlankStillReplays) {
  const fs::path edited =
      Edited(Games() / "win.rec", "blank.rec", [](std::vector<std::string>& lines) {
        const auto count = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.starts_with("w c "); });
        ASSERT_NE(count, lines.end());
        lines.insert(count, "k 0 Left GUI 0:0:0");
      });
  const Ended ended = Replay(edited);
  EXPECT_EQ(ended.exit_status, 0) << ended.stderr_text;
  std::vector<std::string> trace = TraceLines();
  const auto key = std::find_if(trace.begin(), trace.end(), [](const std::string& l) {
    return l.find("\"key\":\"Left GUI\"") != std::string::npos;
  });
  ASSERT_NE(key, trace.end());
  trace.erase(key);
  EXPECT_EQ(FirstDifference(Lines(ReadText(Games() / "win.trace")), trace), "");
}

TEST_F(Replays, AnotherVersionsRecordingIsNamedAndStillReplaysWhileItFits) {
  const fs::path edited =
      Edited(Games() / "info-exit.rec", "old.rec",
             [](std::vector<std::string>& lines) { lines[1] = "made-by vandrelmoor 0.0.1"; });
  const Ended ended = Replay(edited);
  EXPECT_EQ(ended.exit_status, 0);
  EXPECT_NE(ended.stderr_text.find("made by vandrelmoor 0.0.1"), std::string::npos)
      << ended.stderr_text;
  EXPECT_EQ(FirstDifference(Lines(ReadText(Games() / "info-exit.trace")), TraceLines()), "");
}

// Started with standard input, output and error closed, the program puts /dev/null in
// their place before it opens anything: its message (another version's recording) does
// not land in the trace, which stays the committed one.
TEST_F(Replays, StandardFilesClosedAtTheStartTakeNothingOfTheProgramsOwn) {
  const fs::path edited =
      Edited(Games() / "info-exit.rec", "old.rec",
             [](std::vector<std::string>& lines) { lines[1] = "made-by vandrelmoor 0.0.1"; });
  const Ended ended = Replay(edited, {hardening::kStandardFilesClosed});
  EXPECT_EQ(ended.exit_status, 0);
  EXPECT_EQ(FirstDifference(Lines(ReadText(Games() / "info-exit.trace")), TraceLines()), "");
}

TEST_F(Replays, WhatCannotBeReplayedStopsBeforeTheGameWithStatusTwo) {
  const fs::path keys = work_ / "keys.txt";
  std::ofstream(keys) << "key 1\n";
  const fs::path bad = work_ / "bad.rec";
  std::ofstream(bad) << "vandrelmoor-recording 1\nprogram VANDREL 0 0\nw q 1 0 d\n";
  struct Case {
    const char* name;
    fs::path recording;
    std::vector<std::string> env;
    const char* says;
  };
  const Case cases[] = {
      {"a key script too",
       Games() / "info-exit.rec",
       {"VANDRELMOOR_INPUT=" + keys.string()},
       "VANDRELMOOR_INPUT and VANDRELMOOR_REPLAY are both set"},
      {"a recording too",
       Games() / "info-exit.rec",
       {"VANDRELMOOR_RECORD=" + (work_ / "again.rec").string()},
       "VANDRELMOOR_RECORD and VANDRELMOOR_REPLAY are both set"},
      {"no such file", work_ / "missing.rec", {}, "cannot open the recording"},
      {"a malformed line", bad, {}, "bad.rec, line 3: unknown wait kind \"q\""},
      {"another program's", Games() / "info-exit.rec", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.says == nullptr) continue;
    const Ended ended = Replay(c.recording, c.env);
    EXPECT_EQ(ended.exit_status, 2);
    EXPECT_NE(ended.stderr_text.find(c.says), std::string::npos) << ended.stderr_text;
    EXPECT_EQ(ReadText(Trace()), "") << "the game did not start";
  }
  // A recording of VANDREL given to FRAYON3 started by hand: refused at its first program.
  const fs::path win = Games() / "win.rec";
  const std::size_t start = LineStartingWith(Lines(ReadText(win)), "program VANDREL");
  ASSERT_NE(start, 0u);
  fs::remove(Trace());
  const Ended ended = RunToEnd(fs::path(VANDRELMOOR_GAME_DIR) / "FRAYON3",
                               {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_REPLAY=" + win.string(),
                                "VANDRELMOOR_TRACE=" + Trace().string()},
                               VANDRELMOOR_GAME_DIR);
  EXPECT_EQ(ended.exit_status, 2);
  EXPECT_NE(ended.stderr_text.find("line " + std::to_string(start) +
                                   ": the recording has the start of VANDREL, the program "
                                   "asked for the start of FRAYON3"),
            std::string::npos)
      << ended.stderr_text;
}

}  // namespace
}  // namespace vandrelmoor
