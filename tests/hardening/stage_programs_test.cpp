// SPDX-License-Identifier: GPL-2.0-or-later
// The stage programs run as the player starts them, on the headless host, against what a
// machine may throw at them: a next program that cannot start, folders that refuse the
// shots or the trace, a flood of keys, a stop signal; and what a whole game leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "engine/stage.h"
#include "hosts/headless/headless_host.h"
#include "hosts/posix/exec.h"
#include "tests/game/game_run.h"
#include "tests/game/player.h"
#include "tests/hardening/child.h"

namespace vandrelmoor::hardening {
namespace {

namespace fs = std::filesystem;
using game_test::EventsOf;

// Growth of the peak memory allowed for 40,000 presses over 10,000: well below what keeping
// the 30,000 more (a queued press and its name, some 50 bytes each: 1.5 MB) would take, and
// well above the noise of a busy machine's allocator.
constexpr long kFloodMemoryKb = 1024;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
using game_test::GameRun;
using game_test::Player;
using game_test::RunResult;

// Standard error of the processes started meanwhile, caught in a file.
class CaughtStderr {
 public:
  explicit CaughtStderr(const fs::path& file) : file_(file) {
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~CaughtStderr() { Restore(); }
  CaughtStderr(const CaughtStderr&) = delete;
  CaughtStderr& operator=(const CaughtStderr&) = delete;

  std::string Text() {
    Restore();
    return ReadText(file_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  fs::path file_;
  int saved_ = -1;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

struct NextProgramCase {
  const char* what;
  // Makes FRAYON5 in the game folder into what the case needs.
  void (*spoil)(const fs::path& program);
};

const NextProgramCase kNextProgramCases[] = {
    {"missing", [](const fs::path& program) { fs::remove(program); }},
    {"not executable",  // root too may run a file only when some execute bit is set
     [](const fs::path& program) {
       fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write,
                       fs::perm_options::replace);
     }},
    {"not a program",
     [](const fs::path& program) {
       fs::remove(program);
       std::ofstream(program) << "Vandrelmoor, stage five\n";
       fs::permissions(program, fs::perms::owner_all, fs::perm_options::replace);
     }},
    {"a folder",
     [](const fs::path& program) {
       fs::remove(program);
       fs::create_directory(program);
     }},
    // It would start, and crash at its first step past the cut.
    {"cut short on disk", [](const fs::path& program) { fs::resize_file(program, 1000); }},
    // It would take the hand-over record for something it is not.
    {"of another build",
     [](const fs::path& program) {
       std::string bytes = ReadText(program);
       const std::size_t mark = bytes.find("vandrelmoor build ");
       ASSERT_NE(mark, std::string::npos);
       bytes[mark + 18] = bytes[mark + 18] == '0' ? '1' : '0';
       std::ofstream(program, std::ios::binary | std::ios::trunc) << bytes;
     }},
};

TEST(NextProgram, OneThatCannotStartIsReportedOnScreenAndOnStderrWithStatusOne) {
  for (const NextProgramCase& c : kNextProgramCases) {
    SCOPED_TRACE(c.what);
    GameRun run;
    const fs::path folder = run.CopyOfGameFolder({});
    c.spoil(folder / "FRAYON5");
    run.SetFolder(folder);
    Player player;
    WorkFolder work;
    RunResult result;
    std::string err;
    {
      CaughtStderr caught(work / "stderr");
      result = run.Run("FRAYON4", player);
      err = caught.Text();
    }
    EXPECT_EQ(result.status, 1);
    const auto runs = EventsOf(result.trace, "run");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Str("target"), "FRAYON5.EXE");
    // The report: on the screen after the hand-over was asked for, broken at blanks into
    // rows of the picture screen's 40 columns; whole on one line of standard error; then
    // the end with code 1. FRAYON5 never starts.
    std::string report;
    bool after_run = false;
    for (const auto& event : result.trace) {
      if (event.Ev() == "run") after_run = true;
      if (after_run && event.Ev() == "text") {
        const std::string row = event.Str("text");
        EXPECT_LE(row.size(), 40u) << row;
        report += (report.empty() ? "" : " ") + row;
      }
      EXPECT_NE(event.Program(), "FRAYON5");
    }
    EXPECT_NE(report.find("FRAYON5"), std::string::npos) << report;
    EXPECT_NE(Lines(err).end(), std::find(Lines(err).begin(), Lines(err).end(), report)) << err;
    ASSERT_FALSE(result.trace.empty());
    EXPECT_EQ(result.trace.back().Ev(), "end");
    EXPECT_EQ(result.trace.back().Int("code"), 1);
  }
}

// Without /proc the running program's folder is not known. The current folder is no
// stand-in for it (anyone may have put a FRAYON5 there): the hand-over is refused.
TEST(NextProgram, IsRefusedWhereTheRunningProgramsFolderIsNotKnown) {
  WorkFolder work;
  const fs::path marker = work / "planted-ran";
  std::ofstream(work / "FRAYON5") << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  fs::permissions(work / "FRAYON5", fs::perms::owner_all, fs::perm_options::replace);
  const fs::path err = work / "stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    // A mount namespace of the child's own, with an empty /proc.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0 || chdir(work.Path().c_str()) != 0) {
      _exit(77);
    }
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    HeadlessHost host(KeyScript(), 0, {});
    Console console(host, nullptr);
    try {
      console.RunProgram("FRAYON5.EXE");
    } catch (const ProgramEnded& ended) {
      _exit(ended.status);
    }
    _exit(100);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) {
    // A container that gives no mount namespace (most CI containers): the rule is held
    // where it lives, the look-up of the running program's folder, without /proc's link.
    std::printf("no mount namespace here: the refusal is checked on the folder's look-up\n");
    const ProgramFile found = FindBesideProgram("FRAYON5", work / "no-such-link");
    EXPECT_EQ(found.path, "");
    EXPECT_TRUE(found.error.starts_with("the running program's folder is not known"))
        << found.error;
    return;
  }
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string text = ReadText(err);
  EXPECT_TRUE(
      text.starts_with("Cannot start FRAYON5.EXE: the running program's folder is not "
                       "known"))
      << text;
  EXPECT_FALSE(fs::exists(marker)) << "the program planted in the current folder ran";
}

struct SetUpCase {
  const char* what;
  bool as_nobody;  // root writes into any folder; some refusals need an ordinary user
  // Prepares the work folder and gives the variables that point into it, and the path
  // the error must name.
  void (*prepare)(const fs::path& work, std::vector<std::string>& env, std::string& named);
};

const SetUpCase kSetUpCases[] = {
    {"shots folder not writable", true,
     [](const fs::path& work, std::vector<std::string>& env, std::string& named) {
       fs::create_directory(work / "refused-shots");
       fs::permissions(work / "refused-shots",
                       fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                           fs::perms::others_exec,
                       fs::perm_options::replace);
       // Relative to the program's current folder, the work folder: the folders above it
       // may be closed to nobody.
       named = "refused-shots";
       env.push_back("VANDRELMOOR_SHOTS=" + named);
     }},
    {"shots folder in /proc, which root may \"access\" but not write into", false,
     [](const fs::path&, std::vector<std::string>& env, std::string& named) {
       named = "/proc";
       env.push_back("VANDRELMOOR_SHOTS=" + named);
     }},
    {"shots folder under a file", false,
     [](const fs::path& work, std::vector<std::string>& env, std::string& named) {
       std::ofstream(work / "plain") << "x";
       named = (work / "plain" / "shots").string();
       env.push_back("VANDRELMOOR_SHOTS=" + named);
     }},
    {"trace in a missing folder", false,
     [](const fs::path& work, std::vector<std::string>& env, std::string& named) {
       named = (work / "missing" / "trace.jsonl").string();
       env.push_back("VANDRELMOOR_TRACE=" + named);
     }},
    {"trace is a folder", false,
     [](const fs::path& work, std::vector<std::string>& env, std::string& named) {
       fs::create_directory(work / "trace.jsonl");
       named = (work / "trace.jsonl").string();
       env.push_back("VANDRELMOOR_TRACE=" + named);
     }},
};

TEST(SetUp, ARefusedShotsFolderOrTracePathStopsBeforeTheGameWithOneLineAndStatusTwo) {
  for (const SetUpCase& c : kSetUpCases) {
    SCOPED_TRACE(c.what);
    WorkFolder work;
    fs::permissions(work.Path(), fs::perms::all, fs::perm_options::replace);
    std::ofstream(work / "keys.txt") << "key 1\n";
    fs::permissions(work / "keys.txt", fs::perms::all, fs::perm_options::replace);
    // The program runs in the work folder; these paths are relative to it.
    std::vector<std::string> env = {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=43200",
                                    "VANDRELMOOR_INPUT=keys.txt"};
    std::string named;
    c.prepare(work.Path(), env, named);
    // The trace, when the case leaves it free, shows whether the game started.
    const bool own_trace = std::none_of(env.begin(), env.end(), [](const std::string& e) {
      return e.starts_with("VANDRELMOOR_TRACE=");
    });
    if (own_trace) env.push_back("VANDRELMOOR_TRACE=own-trace.jsonl");
    const fs::path program = fs::path(VANDRELMOOR_GAME_DIR) / "FRAYON2";
    if (c.as_nobody && geteuid() == 0) env.push_back(kRunAsNobody);
    const Ended ended = RunToEnd(program, env, work.Path());
    EXPECT_EQ(ended.exit_status, 2);
    const std::vector<std::string> lines = Lines(ended.stderr_text);
    ASSERT_EQ(lines.size(), 1u) << ended.stderr_text;
    EXPECT_NE(lines[0].find(named), std::string::npos) << lines[0];
    if (own_trace) {
      EXPECT_EQ(ReadText(work / "own-trace.jsonl"), "") << "the game did not start";
    }
  }
}

std::string FloodScript(int flood_keys) {
  // The first round's "1" starts an Arrow strike; during its flight the flood comes:
  // fourteen keys that are no move, then "1" over and over. The keyboard keeps 15 keys,
  // so the fifteenth round (woken by Shift, which queues nothing) plays the one "1" that
  // was kept, and the sixteenth finds the queue empty.
  std::string script = "key 1\n";
  for (int i = 0; i < flood_keys; ++i) {
    script += "after 0 key ";
    script += i < 14 ? static_cast<char>('a' + i) : '1';
    script += '\n';
  }
  for (int i = 0; i < 16; ++i) script += "key Shift\n";
  return script;
}

TEST(KeyFlood, TenThousandPressesDuringAnAnimationKeepTheFirstFifteenAndNoMemory) {
  std::map<int, Ended> runs;
  for (const int flood : {10'000, 40'000}) {
    SCOPED_TRACE(flood);
    WorkFolder work;
    std::ofstream(work / "keys.txt") << FloodScript(flood);
    const fs::path trace = work / "trace.jsonl";
    std::vector<std::string> env = {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=43200",
                                    "VANDRELMOOR_INPUT=" + (work / "keys.txt").string(),
                                    "VANDRELMOOR_TRACE=" + trace.string()};
    runs[flood] = RunToEnd(fs::path(VANDRELMOOR_GAME_DIR) / "FRAYON2", env, work.Path());
    EXPECT_EQ(runs[flood].exit_status, 3) << runs[flood].stderr_text;
    const std::vector<std::string> lines = TraceLinesWith(trace, "\"ev\":");
    std::size_t shifts = 0;
    std::vector<std::size_t> strikes_after_shifts;
    for (const std::string& line : lines) {
      if (line.find("\"key\":\"Shift\"") != std::string::npos) ++shifts;
      if (line.find("Warrior used : Arrow strike") != std::string::npos) {
        strikes_after_shifts.push_back(shifts);
      }
    }
    EXPECT_EQ(strikes_after_shifts, (std::vector<std::size_t>{0, 15}));
    EXPECT_EQ(TraceLinesWith(trace, "\"ev\":\"key\"").size(), 1u + flood + 16u)
        << "every press reaches the console, kept or not";
  }
  // Each press is taken, traced and dropped: nothing of it stays. (Under AddressSanitizer
  // the memory is the sanitizer's to keep: its allocator holds freed blocks back, and its
  // leak check at the end of the run speaks for the program.)
  if (kSanitized) return;
  EXPECT_LT(runs[40'000].max_rss_kb - runs[10'000].max_rss_kb, kFloodMemoryKb)
      << runs[10'000].max_rss_kb << " kB with 10,000 presses, " << runs[40'000].max_rss_kb
      << " kB with 40,000";
}

// Every entry under `folder` with its kind, size and time of last change.
std::map<std::string, std::string> Listing(const fs::path& folder) {
  std::map<std::string, std::string> listing;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    lstat(entry.path().c_str(), &info);
    listing[fs::relative(entry.path(), folder).string()] =
        std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
        std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
  }
  return listing;
}

TEST(Footprint, AWholeGameWritesNothingButItsTraceAndShots) {
  GameRun run;
  const fs::path folder = run.CopyOfGameFolder({});
  run.SetFolder(folder);  // also the programs' current folder
  const auto before = Listing(folder);
  const auto work_before = Listing(folder.parent_path());
  Player player;
  player.PressAfterPicture("VANDREL", "title.gif", {"2"});
  player.PressAfterPicture("VANDREL", "info.gif", {"1"});
  player.ShotAfterPicture("FRAYON3", "win1.gif", "win1");
  const RunResult result = run.Run("VANDREL", player);
  ASSERT_EQ(result.status, 0);
  ASSERT_EQ(EventsOf(result.trace, "start").size(), kStages.size()) << "through every stage";
  EXPECT_EQ(Listing(folder), before) << "the game folder, where it runs, is untouched";

  // Beside it, in the run's work folder, only what the variables named.
  std::vector<std::string> added;
  for (const auto& [name, what] : Listing(folder.parent_path())) {
    if (!work_before.contains(name)) added.push_back(name);
  }
  EXPECT_EQ(added, (std::vector<std::string>{"keys.fifo", "shots", "shots/final.png",
                                             "shots/win1.png", "trace.jsonl"}));
}

// The script is a pipe that nobody writes: the program waits at its first idle point
// until the signal comes.
struct StopCase {
  int signal_number;
  const char* program;
  const char* idle_after;  // the trace line that shows the program waiting
};

const StopCase kStopCases[] = {
    {SIGINT, "FRAYON2", "\"ev\":\"wait\""},
    {SIGTERM, "FRAYON3", "\"ev\":\"wait\""},
    {SIGHUP, "VANDREL", "\"ev\":\"wait\""},
};

TEST(StopSignal, EndsAWaitingProgramAsKilledByTheSignalWithAnEndLine) {
  for (const StopCase& c : kStopCases) {
    SCOPED_TRACE(c.program);
    WorkFolder work;
    const fs::path fifo = work / "keys.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing here, so that the program's reads wait instead of ending.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const fs::path trace = work / "trace.jsonl";
    const fs::path game = work.CopyOfGame();
    Child child(
        game / c.program,
        {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=43200", "VANDRELMOOR_INPUT=" + fifo.string(),
         "VANDRELMOOR_TRACE=" + trace.string(), "VANDRELMOOR_SHOTS=" + (work / "shots").string()},
        game);
    ASSERT_TRUE(AwaitTraceLine(trace, c.idle_after));
    child.Signal(c.signal_number);
    const Ended ended = child.Wait();
    close(writer);
    EXPECT_EQ(ended.signal, c.signal_number) << "exit status " << ended.exit_status;
    const std::vector<std::string> ends = TraceLinesWith(trace, "\"ev\":\"end\"");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NE(ends[0].find("\"code\":" + std::to_string(128 + c.signal_number)), std::string::npos)
        << ends[0];
    EXPECT_FALSE(fs::exists(work / "shots" / "final.png")) << "it ends at once";
  }
}

// A title picture of a GIF header and then nothing but zero bytes up to the largest size a
// picture file may have (a hole: nothing on the disk). The viewer reads it byte by byte,
// for half a minute; a stop signal meanwhile ends the program at once.
void PlantEndlessTitle(const fs::path& game) {
  const fs::path title = game / "title.gif";
  fs::remove(title);
  // "GIF89a", a 320 x 200 screen without colour table; then block after block of type 0.
  std::ofstream(title, std::ios::binary) << std::string("GIF89a\x40\x01\xC8\x00\x00\x00\x00", 13);
  fs::resize_file(title, 0xFFFF'FFFFull);
}

TEST(StopSignal, EndsAProgramReadingAnEndlessPictureAtOnce) {
  WorkFolder work;
  const fs::path game = work.CopyOfGame();
  PlantEndlessTitle(game);
  const fs::path trace = work / "trace.jsonl";
  Child child(
      game / "VANDREL",
      {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=43200", "VANDRELMOOR_TRACE=" + trace.string()},
      game);
  ASSERT_TRUE(AwaitTraceLine(trace, "\"ev\":\"start\""));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well into the zeros
  const auto sent = std::chrono::steady_clock::now();
  child.Signal(SIGTERM);
  const Ended ended = child.Wait();
  const auto took = std::chrono::steady_clock::now() - sent;
  EXPECT_EQ(ended.signal, SIGTERM) << "exit status " << ended.exit_status;
  EXPECT_LT(took, std::chrono::seconds(5)) << "the reading went on";
  EXPECT_TRUE(TraceLinesWith(trace, "\"ev\":\"picture\"").empty()) << "broken off, not ended";
  const std::vector<std::string> ends = TraceLinesWith(trace, "\"ev\":\"end\"");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_NE(ends[0].find("\"code\":143"), std::string::npos) << ends[0];
}

// Opening a named pipe waits for its other end: for reading (the script) a writer, for
// writing (the trace) a reader. The signal comes first.
struct PipeToOpen {
  const char* what;
  const char* variable;
};
const PipeToOpen kPipesToOpen[] = {
    {"script", "VANDRELMOOR_INPUT"},
    {"trace", "VANDRELMOOR_TRACE"},
};

TEST(StopSignal, EndsAProgramStillWaitingForAPipeToOpen) {
  for (const PipeToOpen& c : kPipesToOpen) {
    SCOPED_TRACE(c.what);
    WorkFolder work;
    const fs::path fifo = work / "named.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path game = work.CopyOfGame();
    std::vector<std::string> env = {"VANDRELMOOR_HEADLESS=1",
                                    std::string(c.variable) + "=" + fifo.string()};
    if (std::string(c.variable) != "VANDRELMOOR_TRACE") {
      env.push_back("VANDRELMOOR_TRACE=" + (work / "trace.jsonl").string());
    }
    Child child(game / "FRAYON2", env, game);
    // The kernel names where a process sleeps; opening a FIFO waits "for its partner".
    const fs::path wchan = "/proc/" + std::to_string(child.Pid()) + "/wchan";
    bool opened = false;
    for (int i = 0; i < 10'000 && !opened; ++i) {
      opened = ReadText(wchan) == "wait_for_partner";
      if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(opened) << "the program never waited in the pipe's open: " << ReadText(wchan);
    child.Signal(SIGTERM);
    const Ended ended = child.Wait();
    EXPECT_EQ(ended.signal, SIGTERM);
    EXPECT_EQ(ended.stderr_text, "") << "no set-up error for a signal";
  }
}

// Started as a shell starts a background job, with SIGINT and SIGQUIT ignored: both stay
// ignored, so a Ctrl+C at the terminal does not reach it; SIGTERM still ends it.
TEST(StopSignal, OnesIgnoredAtTheStartStayIgnored) {
  WorkFolder work;
  const fs::path fifo = work / "keys.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Child child(fs::path(VANDRELMOOR_GAME_DIR) / "FRAYON2",
              {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_INPUT=" + fifo.string(), kInterruptIgnored},
              work.Path());
  const fs::path proc = "/proc/" + std::to_string(child.Pid());
  bool opened = false;
  for (int i = 0; i < 10'000 && !opened; ++i) {
    opened = ReadText(proc / "wchan") == "wait_for_partner";
    if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(opened) << "the program never waited in the script's open";
  // "SigIgn:\t0000000000001006": a mask of the signals ignored, bit n - 1 for signal n.
  const auto mask = [&proc](const std::string& field) {
    const std::string status = ReadText(proc / "status");
    const std::size_t at = status.find(field + ":\t");
    return at == std::string::npos ? 0
                                   : std::stoull(status.substr(at + field.size() + 2), nullptr, 16);
  };
  const auto bit = [](int signal_number) { return 1ULL << (signal_number - 1); };
  EXPECT_EQ(mask("SigIgn") & (bit(SIGINT) | bit(SIGQUIT)), bit(SIGINT) | bit(SIGQUIT));
  EXPECT_EQ(mask("SigCgt") & bit(SIGTERM), bit(SIGTERM)) << "the stop signals still caught";
  child.Signal(SIGINT);
  child.Signal(SIGTERM);
  const Ended ended = child.Wait();
  EXPECT_EQ(ended.signal, SIGTERM) << "a caught SIGINT would have ended it first";
}

// The trace's reader goes away while the program waits at its first idle point for its
// piped script; then the script ends. The program plays on to its end without a trace:
// the final screenshot, one line on stderr, status 4.
TEST(LostTrace, APipeWhoseReaderWentAwayIsReportedOnceAndEndsWithStatusFour) {
  WorkFolder work;
  const fs::path script = work / "keys.fifo";
  const fs::path trace = work / "trace.fifo";
  ASSERT_EQ(mkfifo(script.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(trace.c_str(), 0600), 0);
  // Opened without waiting, so that the program's open for writing finds its reader.
  const int reader = open(trace.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const fs::path game = work.CopyOfGame();
  Child child(
      game / "FRAYON2",
      {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=43200", "VANDRELMOOR_INPUT=" + script.string(),
       "VANDRELMOOR_TRACE=" + trace.string(), "VANDRELMOOR_SHOTS=" + (work / "shots").string()},
      game);
  const int writer = open(script.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the program
  ASSERT_GE(writer, 0);
  // Read until the program waits for its first key.
  std::string seen;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (seen.find("\"ev\":\"wait\"") == std::string::npos &&
         std::chrono::steady_clock::now() < give_up) {
    char buffer[4096];
    const ssize_t got = read(reader, buffer, sizeof buffer);
    if (got > 0) seen.append(buffer, static_cast<std::size_t>(got));
    if (got <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_NE(seen.find("\"ev\":\"wait\""), std::string::npos) << seen;
  close(reader);
  const std::string keys = "key 1\n";
  ASSERT_EQ(write(writer, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  close(writer);
  const Ended ended = child.Wait();
  EXPECT_EQ(ended.signal, 0) << "not killed by SIGPIPE";
  EXPECT_EQ(ended.exit_status, 4) << ended.stderr_text;
  const std::vector<std::string> lines = Lines(ended.stderr_text);
  ASSERT_EQ(lines.size(), 1u) << ended.stderr_text;
  EXPECT_NE(lines[0].find(trace.string()), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("Broken pipe"), std::string::npos) << lines[0];
  EXPECT_TRUE(fs::exists(work / "shots" / "final.png")) << "the program went to its end";
}

}  // namespace
}  // namespace vandrelmoor::hardening
