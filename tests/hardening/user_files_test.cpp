// SPDX-License-Identifier: GPL-2.0-or-later
// What the stage programs do with the user's own files: two variables that name one file,
// a recording asked to replace what is no recording, and outputs that cannot be written in
// full (a full disk, a limit), each ending the run with status 4 and one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hosts/headless/headless_handover.h"
#include "hosts/posix/clock.h"
#include "hosts/posix/handover.h"
#include "tests/hardening/child.h"

namespace vandrelmoor::hardening {
namespace {

namespace fs = std::filesystem;

// A last piece without a newline counts as a line too, so "a" and "a\n" both give one line,
// "a\n\n" gives "a" and an empty one, and an empty text gives none. The tests lean on this when
// they ask for exactly one line of error output.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

fs::path Program(const char* name) {
  return fs::path(VANDRELMOOR_GAME_DIR) / name;
}

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// a program started afterwards opens it. An existing file is emptied first; binary mode keeps the
// bytes as given.
void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Serves as a valid recording to replay or replace, and also as the exact start expected of a
// newly written one. A change to the program's first two recording lines has to be made here too.
constexpr const char* kRecording = "vandrelmoor-recording 1\nmade-by vandrelmoor 0.1\n";

struct SameFileCase {
  const char* what;
  const char* first;  // the variables the line must name
  // Matched as plain text in the error line, so it need not be a variable: the last case looks for
  // the shot's name.
  const char* second;
  // Makes the files in `work` and gives the variables.
  std::function<std::vector<std::string>(const fs::path& work)> prepare;
};

// The files are read after the case is prepared and again after the run. Both maps must be equal,
// so a new, missing, emptied or altered file shows up, even when the exit status and the message
// are right.
TEST(UserFiles, TwoVariablesOnOneFileStopTheRunBeforeAnythingIsWritten) {
  const std::vector<SameFileCase> cases = {
      {"the recording over the key script", "VANDRELMOOR_INPUT", "VANDRELMOOR_RECORD",
       [](const fs::path& w) {
         return std::vector<std::string>{"VANDRELMOOR_INPUT=" + (w / "run.keys").string(),
                                         "VANDRELMOOR_RECORD=" + (w / "run.keys").string()};
       }},
      {"the trace into the replayed recording", "VANDRELMOOR_TRACE", "VANDRELMOOR_REPLAY",
       [](const fs::path& w) {
         // A readable recording, so that its contents give the program no other reason to stop.
         Write(w / "w.rec", kRecording);
         return std::vector<std::string>{"VANDRELMOOR_REPLAY=" + (w / "w.rec").string(),
                                         "VANDRELMOOR_TRACE=" + (w / "w.rec").string()};
       }},
      {"the trace into the key script, spelt another way", "VANDRELMOOR_INPUT", "VANDRELMOOR_TRACE",
       [](const fs::path& w) {
         // Joining paths does not normalise them, so the "/./" stays in the value and a comparison
         // of the two strings finds them different.
         return std::vector<std::string>{"VANDRELMOOR_INPUT=" + (w / "run.keys").string(),
                                         "VANDRELMOOR_TRACE=" + (w / "." / "run.keys").string()};
       }},
      {"the trace a hard link to the key script", "VANDRELMOOR_INPUT", "VANDRELMOOR_TRACE",
       [](const fs::path& w) {
         // Two names of equal standing for one file: resolving the paths still leaves them
         // different, and what they share is the device and inode.
         fs::create_hard_link(w / "run.keys", w / "linked");
         return std::vector<std::string>{"VANDRELMOOR_INPUT=" + (w / "run.keys").string(),
                                         "VANDRELMOOR_TRACE=" + (w / "linked").string()};
       }},
      {"the recording through a link to the key script", "VANDRELMOOR_INPUT", "VANDRELMOOR_RECORD",
       [](const fs::path& w) {
         fs::create_symlink(w / "run.keys", w / "link.rec");
         return std::vector<std::string>{"VANDRELMOOR_INPUT=" + (w / "run.keys").string(),
                                         "VANDRELMOOR_RECORD=" + (w / "link.rec").string()};
       }},
      {"the trace and the recording, neither there yet", "VANDRELMOOR_TRACE", "VANDRELMOOR_RECORD",
       [](const fs::path& w) {
         // With no file there yet, there is no inode to compare, so the clash has to be found
         // through the folder. "sub" must exist for "sub/.." to lead back to the work folder.
         fs::create_directory(w / "sub");
         return std::vector<std::string>{
             "VANDRELMOOR_TRACE=" + (w / "new.out").string(),
             "VANDRELMOOR_RECORD=" + (w / "sub" / ".." / "new.out").string()};
       }},
      {"the trace where the final shot goes", "VANDRELMOOR_TRACE", "VANDRELMOOR_SHOTS",
       [](const fs::path& w) {
         fs::create_directory(w / "shots");
         // The file exists beforehand with known text, so it is in the first map and a shot or
         // trace written over it would show.
         Write(w / "shots" / "final.png", "the user's trace\n");
         return std::vector<std::string>{"VANDRELMOOR_SHOTS=" + (w / "shots").string(),
                                         "VANDRELMOOR_TRACE=" + (w / "shots/final.png").string()};
       }},
      {"the trace where a shot of the script goes", "VANDRELMOOR_TRACE", "the shot \"a\"",
       [](const fs::path& w) {
         // Replaces the common key script. Shot "a" goes to a.png in the shots folder, here the
         // work folder itself, which is the path the trace is given.
         Write(w / "run.keys", "shot a\nkey 3\n");
         return std::vector<std::string>{"VANDRELMOOR_INPUT=" + (w / "run.keys").string(),
                                         "VANDRELMOOR_SHOTS=" + w.string(),
                                         "VANDRELMOOR_TRACE=" + (w / "a.png").string()};
       }},
  };
  for (const SameFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    WorkFolder work;
    // Must come before the preparation, since some cases link to this file and one rewrites it.
    Write(work / "run.keys", "key 3\n");
    std::vector<std::string> env = c.prepare(work.Path());
    env.insert(env.begin(), {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=43200"});
    std::map<fs::path, std::string> before;
    // Taken after the preparation, so the case's own links and files count as the starting state.
    // A symbolic link to a file counts as a regular file here and is stored with its target's
    // text.
    for (const auto& entry : fs::recursive_directory_iterator(work.Path())) {
      if (entry.is_regular_file()) before[entry.path()] = ReadText(entry.path());
    }
    const Ended ended = RunToEnd(Program("VANDREL"), env, work.Path());
    EXPECT_EQ(ended.exit_status, 2);
    const std::vector<std::string> lines = Lines(ended.stderr_text);
    // An assertion rather than an expectation, because lines[0] below needs the line to exist. A
    // failure leaves the whole test, so later cases do not run.
    ASSERT_EQ(lines.size(), 1u) << ended.stderr_text;
    EXPECT_TRUE(lines[0].starts_with("VANDREL: ")) << lines[0];
    EXPECT_NE(lines[0].find(c.first), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.second), std::string::npos) << lines[0];
    std::map<fs::path, std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(work.Path())) {
      if (entry.is_regular_file()) after[entry.path()] = ReadText(entry.path());
    }
    EXPECT_EQ(after, before) << "nothing made, emptied or changed";
  }
}

// A later program of the run knows its key script by the descriptor handed over, whatever
// VANDRELMOOR_INPUT names by then: the trace must not be that file.
TEST(UserFiles, AKeyScriptHandedOverIsTheFileItsDescriptorHolds) {
  WorkFolder work;
  Write(work / "run.keys", "key 3\n");
  // The trace path gets the same inode as the script that will be handed over, under a name that
  // does not give it away.
  fs::create_hard_link(work / "run.keys", work / "trace.jsonl");
  // A separate file with the same text. VANDRELMOOR_INPUT will name this one, so comparing the
  // files the two variables name finds no clash; just the descriptor reveals it.
  Write(work / "other.keys", "key 3\n");
  const fs::path err = work / "stderr";
  // Forked by hand because the record must carry the process id of the program that reads it, and
  // the open script must be passed on to that program.
  const pid_t pid = fork();
  if (pid == 0) {
    // Exec keeps the process id the record is made for.
    const int script = open((work / "run.keys").c_str(), O_RDONLY);
    struct stat info {};
    // Device and inode are taken from the descriptor itself, so the three script fields below
    // describe one file. The descriptor was opened without O_CLOEXEC, so it stays open under the
    // same number after the exec.
    fstat(script, &info);
    HandoverRecord record;
    record.pid = getpid();
    record.run_start_monotonic_us = MonotonicUs();
    HeadlessHandover headless;
    headless.clock_start_us = 0;
    headless.script_fd = script;
    headless.script_device = info.st_dev;
    headless.script_inode = info.st_ino;
    // Has to precede EncodeHandover below, which turns the record into the variable's text;
    // headless fields put in later would not be in it.
    PutHeadlessHandover(headless, record);
    setenv(kHandoverVariable, EncodeHandover(record).c_str(), 1);
    setenv("VANDRELMOOR_HEADLESS", "1", 1);
    setenv("VANDRELMOOR_INPUT", (work / "other.keys").c_str(), 1);
    setenv("VANDRELMOOR_TRACE", (work / "trace.jsonl").c_str(), 1);
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Error output now goes to a file that stays connected through the exec; the parent reads it
    // after the child has ended.
    dup2(fd, 2);
    const std::string path = Program("FRAYON2").string();
    // Uses the current environment, so the variables set above reach the program. It returns on
    // failure alone; _exit then leaves without running the test process's exit handlers, and 127
    // fails the check for status 2.
    execl(path.c_str(), path.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::vector<std::string> lines = Lines(ReadText(err));
  ASSERT_EQ(lines.size(), 1u) << ReadText(err);
  EXPECT_NE(lines[0].find("VANDRELMOOR_INPUT and VANDRELMOOR_TRACE"), std::string::npos)
      << lines[0];
  // Opening the trace for writing would have emptied this file through its other name.
  EXPECT_EQ(ReadText(work / "run.keys"), "key 3\n");
}

// A piped script's shot is known only when its line comes: the line is refused then, as
// a malformed one is, and the file it would replace stays.
TEST(UserFiles, AShotOfAPipedScriptOverTheTraceIsRefusedWithItsLine) {
  WorkFolder work;
  const fs::path fifo = work / "keys.fifo";
  // A pipe cannot be read ahead without consuming it, so the clash cannot be found before the
  // start as it is with a script in a regular file.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Started without waiting, because this process still has to open the pipe and write the script
  // line.
  Child child(Program("VANDREL"),
              {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=43200",
               "VANDRELMOOR_INPUT=" + fifo.string(), "VANDRELMOOR_SHOTS=" + work.Path().string(),
               "VANDRELMOOR_TRACE=" + (work / "a.png").string()},
              VANDRELMOOR_GAME_DIR);
  {
    // Waits for the program's open; the line comes once the game is under way.
    std::ofstream script(fifo);
    // The end of the block closes the pipe, so the program sees the end of the script after this
    // one line.
    script << "shot a\n" << std::flush;
  }
  const Ended ended = child.Wait();
  EXPECT_EQ(ended.exit_status, 2);
  const std::vector<std::string> lines = Lines(ended.stderr_text);
  ASSERT_EQ(lines.size(), 1u) << ended.stderr_text;
  EXPECT_NE(lines[0].find("line 1: VANDRELMOOR_TRACE and the shot \"a\" in VANDRELMOOR_SHOTS"),
            std::string::npos)
      << lines[0];
  // The trace was written to a.png. Finding its start line and its end line with code 2 there
  // shows that the shot did not replace it.
  const std::string trace = ReadText(work / "a.png");
  EXPECT_TRUE(trace.starts_with("{\"t\":0,\"program\":\"VANDREL\",\"ev\":\"start\"}"));
  EXPECT_TRUE(trace.ends_with("\"ev\":\"end\",\"code\":2}\n")) << "still the trace";
}

struct RecordTargetCase {
  const char* what;
  const char* text;  // what the file holds before; null: no file
  // True when the program may overwrite the file. The run then gets past the check and ends with
  // status 3; a refusal ends it with 2.
  bool taken;
};

TEST(UserFiles, ARecordingReplacesOnlyARecordingOrAnEmptyFile) {
  // A hex escape runs on as long as hex digits follow. The "v" after \xBF and the "P" after \x89
  // end it; a letter from a to f there would be taken into the escape.
  const RecordTargetCase cases[] = {
      {"no file yet", nullptr, true},
      {"an empty file", "", true},
      {"a former recording", kRecording, true},
      {"a former recording with a byte-order mark", "\xEF\xBB\xBFvandrelmoor-recording 1\n", true},
      {"a key script", "key 1\nkey 3\n", false},
      {"a trace", "{\"t\":0,\"program\":\"VANDREL\",\"ev\":\"start\"}\n", false},
      {"a picture", "\x89PNG\r\n\x1a\n", false},
  };
  for (const RecordTargetCase& c : cases) {
    SCOPED_TRACE(c.what);
    WorkFolder work;
    const fs::path target = work / "target";
    // Null and "" differ: null leaves the path free, while "" makes an empty file.
    if (c.text != nullptr) Write(target, c.text);
    const Ended ended = RunToEnd(Program("VANDREL"),
                                 {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=43200",
                                  "VANDRELMOOR_RECORD=" + target.string()},
                                 work.Path());
    if (c.taken) {
      EXPECT_EQ(ended.exit_status, 3) << ended.stderr_text;
      // For the file with the byte-order mark this also proves a rewrite, since its old text began
      // with the mark.
      EXPECT_TRUE(ReadText(target).starts_with(kRecording));
    } else {
      EXPECT_EQ(ended.exit_status, 2);
      const std::vector<std::string> lines = Lines(ended.stderr_text);
      ASSERT_EQ(lines.size(), 1u) << ended.stderr_text;
      EXPECT_NE(lines[0].find("VANDRELMOOR_RECORD"), std::string::npos) << lines[0];
      EXPECT_EQ(ReadText(target), c.text) << "the user's file stays";
    }
  }
}

// A trace line is whole: `{"t":` ... `}`.
bool WholeLines(const std::string& text) {
  if (text.empty()) return true;
  // Needed because Lines returns a cut-off tail like any other line. The empty text has been dealt
  // with above, so back() has a character to read.
  if (text.back() != '\n') return false;
  for (const std::string& line : Lines(text)) {
    if (!line.starts_with("{\"t\":") || !line.ends_with("}")) return false;
  }
  return true;
}

struct LostOutputCase {
  const char* what;
  std::vector<std::string> env;  // beyond the headless run's; "@" is the work folder
  const char* script;
  // May hold "@" as well; it is expanded before the comparison, so the message is checked with the
  // real path.
  const char* told;  // what the one line says after "VANDREL: "
  // Checks what the run left in the work folder.
  std::function<void(const fs::path& work, const std::string& trace)> check;
};

TEST(LostOutput, EachEndsTheRunWithStatusFourInItsEndLineWithOneLine) {
  // For the cases where the trace itself is intact: its last line must carry the same code as the
  // exit status. The tail of the trace is put in the message if the check fails.
  const auto end_code_is_four = [](const fs::path&, const std::string& trace) {
    EXPECT_TRUE(trace.ends_with("\"ev\":\"end\",\"code\":4}\n"))
        << trace.substr(trace.size() - 200);
  };
  // The size limit of 16384 has to leave room for the trace while stopping the picture, because
  // that case also checks the trace's end line. /dev/full is a Linux device that refuses writes
  // with "No space left on device".
  const std::vector<LostOutputCase> cases = {
      {"a final shot on a full disk",
       {std::string(kLargestFile) + "16384", "VANDRELMOOR_SHOTS=@/shots"},
       "",
       "cannot write the screenshot @/shots/final.png: File too large",
       end_code_is_four},
      {"a recording that loses lines",
       {"VANDRELMOOR_RECORD=/dev/full"},
       "",
       "the recording /dev/full lost lines: No space left on device",
       end_code_is_four},
      {"the trace cut short mid-line on a full disk",
       {std::string(kLargestFile) + "4000"},
       "",
       "the trace file @/trace.jsonl is lost from the",
       [](const fs::path&, const std::string& trace) {
         EXPECT_LE(trace.size(), 4000u);
         // The lower bound shows that the lines before the limit were kept. No end line is asked
         // for, since the trace is the output that was lost.
         EXPECT_GT(trace.size(), 3000u);
         EXPECT_TRUE(WholeLines(trace)) << trace.substr(trace.size() - 200);
       }},
      {"the trace at its limit, a minute of the menu later",
       {"VANDRELMOOR_TRACE_LIMIT=64K", "VANDRELMOOR_SHOTS=@/shots"},
       "key Space\nafter 60000 key 3\n",
       "reached its limit of 65536 bytes (VANDRELMOOR_TRACE_LIMIT)",
       [](const fs::path& work, const std::string& trace) {
         // 64K is 64 * 1024 = 65536 bytes, the figure the message gives. The limit is an upper
         // bound: the trace stops at a whole line, which may fall short of it.
         EXPECT_LE(trace.size(), 65536u);
         EXPECT_GT(trace.size(), 60000u);
         EXPECT_TRUE(WholeLines(trace)) << trace.substr(trace.size() - 200);
         EXPECT_TRUE(fs::exists(work / "shots/final.png")) << "the run went on to its end";
       }},
      {"the frame series at its limit",
       {"VANDRELMOOR_FRAMES=@/frames", "VANDRELMOOR_FRAMES_LIMIT=200K"},
       "key Space\nafter 60000 key 3\n",
       "the frame series in @/frames ends before",
       [](const fs::path& work, const std::string& trace) {
         // The wait of 60000 milliseconds at 30 frames a second would give 60 * 30 = 1800 files.
         // Fewer files, but more than zero bytes, mean that the series began and was then cut off.
         std::uintmax_t bytes = 0;
         std::size_t frames = 0;
         for (const auto& entry : fs::directory_iterator(work / "frames")) {
           bytes += entry.file_size();
           ++frames;
         }
         // Linked frames count their names; a link's file is counted again here.
         EXPECT_LT(frames, 1800u) << "a minute at 30 a second would be 1800";
         EXPECT_GT(bytes, 0u);
         EXPECT_TRUE(trace.ends_with("\"ev\":\"end\",\"code\":4}\n"));
       }},
  };
  for (const LostOutputCase& c : cases) {
    SCOPED_TRACE(c.what);
    WorkFolder work;
    const auto expand = [&work](std::string text) {
      // Searches from the start after each replacement, so it ends only if the work folder's path
      // holds no "@". The text is a copy, and the case keeps its own form.
      for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
        text.replace(at, 1, work.Path().string());
      }
      return text;
    };
    Write(work / "run.keys", c.script);
    std::vector<std::string> env = {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=43200",
                                    "VANDRELMOOR_INPUT=" + (work / "run.keys").string(),
                                    "VANDRELMOOR_TRACE=" + (work / "trace.jsonl").string()};
    for (const std::string& entry : c.env) env.push_back(expand(entry));
    // From the game folder, so that the title picture is there to be shot.
    const Ended ended = RunToEnd(Program("VANDREL"), env, VANDRELMOOR_GAME_DIR);
    EXPECT_EQ(ended.exit_status, 4);
    const std::vector<std::string> lines = Lines(ended.stderr_text);
    ASSERT_EQ(lines.size(), 1u) << ended.stderr_text;
    EXPECT_TRUE(lines[0].starts_with("VANDREL: ")) << lines[0];
    EXPECT_NE(lines[0].find(expand(c.told)), std::string::npos) << lines[0];
    // Read after the program has ended, so the check sees the final trace.
    c.check(work.Path(), ReadText(work / "trace.jsonl"));
  }
}

}  // namespace
}  // namespace vandrelmoor::hardening

namespace vandrelmoor::hardening {
namespace {

// A recording is outside input: a large one is held in a few times its size, and one with
// a malformed line is refused there, before the rest of it is read.
TEST(Replay, ARecordingTakesAFewTimesItsSizeAndABadLineStopsTheReadingThere) {
  constexpr std::size_t kLines = 3'000'000;  // "w c 1 0 d": 30 MB
  struct Case {
    const char* what;
    // Counted from 1 over the whole file, header included, so a bad line must be 4 or later to be
    // written.
    std::size_t bad_line;  // 0: none
    const char* told;
  };
  for (const Case& c :
       {Case{"well formed, of waits the program does not make", 0, "no longer fits at line 4"},
        Case{"malformed at line 41", 41, "line 41: unknown line \"oops\""}}) {
    SCOPED_TRACE(c.what);
    WorkFolder work;
    // Written as it is made: the child starts as a copy of this process, and what it
    // measures must not be a text held here.
    {
      std::ofstream out(work / "big.rec", std::ios::binary);
      out << "vandrelmoor-recording 1\nmade-by vandrelmoor 0.1\nprogram VANDREL 0 0\n";
      for (std::size_t line = 4; line <= kLines; ++line) {
        out << (line == c.bad_line ? "oops\n" : "w c 1 0 d\n");
      }
    }
    // Measured after the block above has closed the stream, so buffered text is counted. At 10
    // bytes a line this is about 29,296 kB.
    const long file_kb = static_cast<long>(fs::file_size(work / "big.rec") / 1024);
    const Ended ended =
        RunToEnd(Program("VANDREL"),
                 {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_REPLAY=" + (work / "big.rec").string()},
                 work.Path());
    EXPECT_EQ(ended.exit_status, 2);
    EXPECT_NE(ended.stderr_text.find(c.told), std::string::npos) << ended.stderr_text;
    // Under AddressSanitizer the memory is the sanitizer's (its shadow, the freed blocks it
    // holds back): the figures speak for the plain build only.
    if (kSanitized) continue;
    if (c.bad_line == 0) {
      EXPECT_LT(ended.max_rss_kb, 4 * file_kb) << "a " << file_kb << " kB recording";
    } else {
      EXPECT_LT(ended.max_rss_kb, file_kb / 2) << "read no further than its block";
    }
  }
}

}  // namespace
}  // namespace vandrelmoor::hardening
