// SPDX-License-Identifier: GPL-2.0-or-later
// Installs the build into a fresh prefix and runs the installed game from elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/trace_log.h"

namespace vandrelmoor {
namespace {

namespace fs = std::filesystem;
using game_test::EventsOf;
using game_test::ReadTrace;
using game_test::TraceEvent;
using game_test::Utf8;

struct Environment {
  std::string name;
  std::string value;
};

// Starts `argv` in `folder` with the VANDRELMOOR_* variables replaced by `environment` (an
// empty value unsets the variable), its output into `log`.
pid_t StartIn(const std::vector<std::string>& argv, const fs::path& folder,
              const std::vector<Environment>& environment, const fs::path& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    for (const char* name :
         {"VANDRELMOOR_HANDOVER", "VANDRELMOOR_HEADLESS", "VANDRELMOOR_INPUT", "VANDRELMOOR_TRACE",
          "VANDRELMOOR_SHOTS", "VANDRELMOOR_CLOCK", "VANDRELMOOR_FRAMES", "VANDRELMOOR_WAV",
          "VANDRELMOOR_RECORD", "VANDRELMOOR_REPLAY", "DESTDIR"}) {
      unsetenv(name);
    }
    for (const Environment& variable : environment) {
      if (variable.value.empty()) {
        unsetenv(variable.name.c_str());
      } else {
        setenv(variable.name.c_str(), variable.value.c_str(), 1);
      }
    }
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// The exit status of `pid`, or -1 when it did not exit.
int ExitStatus(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs `argv` as StartIn does and returns its exit status, or -1 when it did not exit.
int RunIn(const std::vector<std::string>& argv, const fs::path& folder,
          const std::vector<Environment>& environment, const fs::path& log) {
  return ExitStatus(StartIn(argv, folder, environment, log));
}

// A file that cannot be opened gives "", so this can be streamed into a failure message without a
// check.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The text of a gzip-compressed file, "" when it cannot be read.
std::string ReadGzip(const fs::path& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::string text;
  char buffer[4096];
  // gzread returns 0 at the end and -1 on an error; either ends the loop, and the text read up to
  // then is kept.
  for (int got; (got = gzread(file, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  gzclose(file);
  return text;
}

// The paths a section of the manual page names (.I lines), in order: FILES by default.
std::vector<std::string> ManPageFiles(const std::string& page,
                                      const std::string& section = "FILES") {
  std::vector<std::string> paths;
  const std::size_t files = page.find("\n.SH " + section + "\n");
  if (files == std::string::npos) return paths;
  const std::size_t end = page.find("\n.SH ", files + 1);
  for (std::size_t at = page.find("\n.I ", files); at < end; at = page.find("\n.I ", at + 1)) {
    const std::size_t from = at + 4;
    paths.push_back(page.substr(from, page.find('\n', from) - from));
  }
  return paths;
}

// Width and height of a PNG file, 0 x 0 when it is none.
std::pair<png_uint_32, png_uint_32> PngSize(const fs::path& path) {
  // libpng's simplified interface wants the struct zeroed and its version set before the first
  // call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {0, 0};
  const std::pair<png_uint_32, png_uint_32> size{image.width, image.height};
  // The begin call has read just the header. As no finish call follows to release the reader, it
  // has to be freed here.
  png_image_free(&image);
  return size;
}

// The names of an ELF file's sections; empty when it is none.
std::vector<std::string> ElfSections(const fs::path& path) {
  const std::string elf = ReadFile(path);
  const auto at = [&elf](std::size_t offset, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes && offset + i < elf.size(); ++i) {
      value |= std::uint64_t{static_cast<unsigned char>(elf[offset + i])} << (8 * i);
    }
    return value;
  };
  if (elf.size() < 64 ||
      elf.compare(0, 4,
                  "\x7f"
                  "ELF") != 0 ||
      elf[4] != 2)
    return {};
  const std::uint64_t sections = at(0x28, 8);
  const std::uint64_t entry = at(0x3A, 2);
  const std::uint64_t count = at(0x3C, 2);
  const std::uint64_t names = at(sections + at(0x3E, 2) * entry + 0x18, 8);
  std::vector<std::string> found;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t name = names + at(sections + i * entry, 4);
    if (name >= elf.size()) return {};
    found.emplace_back(elf.c_str() + name);
  }
  return found;
}

// Installs twice for the whole suite, once into a plain prefix and once staged, and lets the tests
// run the results. The tests share the "elsewhere" folder, which is not emptied between them, so
// each one picks file names of its own there.
class InstalledGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time out of each other's folders;
    // remove_all then clears what an earlier process with the same id may have left.
    work_ = fs::temp_directory_path() / ("vm-install-" + std::to_string(getpid()));
    fs::remove_all(work_);
    // This also creates work_ itself, which both installs need as their working folder and for
    // their logs.
    fs::create_directories(work_ / "elsewhere");
    // The status is stored rather than checked here, so that SetUp can fail each test with the
    // install log as its message.
    install_status_ = RunIn({CMAKE_COMMAND, "--install", VANDRELMOOR_BINARY_DIR, "--prefix",
                             (work_ / "prefix").string()},
                            work_, {}, work_ / "install.log");
    // As a distribution's package is made: the prefix /usr, staged under DESTDIR.
    staged_status_ = RunIn({CMAKE_COMMAND, "--install", VANDRELMOOR_BINARY_DIR, "--prefix", "/usr"},
                           work_, {{"DESTDIR", (work_ / "staged").string()}}, work_ / "staged.log");
  }
  static void TearDownTestSuite() { fs::remove_all(work_); }

  // A fatal failure in SetUp keeps the test body from running on a broken tree. The staged status
  // is left to the one test that uses that tree.
  void SetUp() override { ASSERT_EQ(install_status_, 0) << ReadFile(work_ / "install.log"); }

  static fs::path Prefix() { return work_ / "prefix"; }
  static fs::path Elsewhere() { return work_ / "elsewhere"; }
  static fs::path Staged() { return work_ / "staged"; }

  static inline fs::path work_;
  // Both start at -1, the value RunIn gives for a run that did not exit, so an install that never
  // ran counts as failed.
  static inline int install_status_ = -1;
  static inline int staged_status_ = -1;
};

TEST_F(InstalledGame, LaysOutTheTree) {
  struct Entry {
    const char* path;
    bool executable;
  };
  const Entry entries[] = {
      {"bin/vandrelmoor", true},
      {"libexec/vandrelmoor/VANDREL", true},
      {"libexec/vandrelmoor/FRAYON2", true},
      {"libexec/vandrelmoor/FRAYON3", true},
      {"libexec/vandrelmoor/FRAYON4", true},
      {"libexec/vandrelmoor/FRAYON5", true},
      {"libexec/vandrelmoor/vandrelmoor-sdl.so", false},
      {"share/vandrelmoor/title.gif", false},
      {"share/vandrelmoor/info.gif", false},
      {"share/vandrelmoor/win1.gif", false},
      {"share/vandrelmoor/win2.gif", false},
      {"share/vandrelmoor/lose1.gif", false},
      {"share/vandrelmoor/end1.gif", false},
      {"share/vandrelmoor/end2.gif", false},
      {"share/applications/vandrelmoor.desktop", false},
      {"share/man/man6/vandrelmoor.6.gz", false},
      {"share/doc/vandrelmoor/automation.md", false},
      {"share/doc/vandrelmoor/copyright", false},
      {"share/doc/vandrelmoor/changelog.gz", false},
  };
  for (const Entry& entry : entries) {
    const fs::path path = Prefix() / entry.path;
    EXPECT_TRUE(fs::is_regular_file(path)) << entry.path;
    EXPECT_EQ(access(path.c_str(), X_OK) == 0, entry.executable) << entry.path;
  }
  for (png_uint_32 size : {32U, 48U, 64U, 128U, 256U}) {
    const std::string side = std::to_string(size);
    const fs::path icon =
        Prefix() / "share/icons/hicolor" / (side + "x" + side) / "apps/vandrelmoor.png";
    EXPECT_EQ(PngSize(icon), std::make_pair(size, size)) << icon;
  }
  // The README's table of the installed tree names the icons where they are.
  const std::string readme = ReadFile(fs::path(VANDRELMOOR_SOURCE_DIR) / "README.md");
  const std::string icons = "`share/icons/hicolor/{";
  const std::size_t open = readme.find(icons);
  ASSERT_NE(open, std::string::npos);
  const std::size_t close = readme.find("}/apps/vandrelmoor.png`", open);
  ASSERT_NE(close, std::string::npos);
  std::string sizes = readme.substr(open + icons.size(), close - open - icons.size()) + ",";
  for (std::size_t at = 0, comma; (comma = sizes.find(',', at)) != std::string::npos;
       at = comma + 1) {
    const std::string folder = sizes.substr(at, comma - at);
    EXPECT_TRUE(
        fs::is_regular_file(Prefix() / "share/icons/hicolor" / folder / "apps/vandrelmoor.png"))
        << "README: " << folder;
  }
  // The menu entry starts the installed command and names the installed icon.
  const std::string desktop = ReadFile(Prefix() / "share/applications/vandrelmoor.desktop");
  EXPECT_NE(desktop.find("\nExec=vandrelmoor\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\nIcon=vandrelmoor\n"), std::string::npos) << desktop;
  // The manual page names the paths of this prefix, and points to installed files only.
  const std::string prefix = Prefix().string();
  const std::vector<std::string> see_also =
      ManPageFiles(ReadGzip(Prefix() / "share/man/man6/vandrelmoor.6.gz"), "SEE ALSO");
  EXPECT_FALSE(see_also.empty());
  for (const std::string& path : see_also) EXPECT_TRUE(fs::is_regular_file(path)) << path;
  EXPECT_EQ(ManPageFiles(ReadGzip(Prefix() / "share/man/man6/vandrelmoor.6.gz")),
            (std::vector<std::string>{prefix + "/bin/vandrelmoor", prefix + "/libexec/vandrelmoor/",
                                      prefix + "/share/vandrelmoor/",
                                      prefix + "/share/doc/vandrelmoor/automation.md"}));
}

// `make install` installs from the build there is, stripped, under PREFIX and DESTDIR, and
// the staged game runs from there.
TEST_F(InstalledGame, MakeInstallStagesTheGameStripped) {
  const fs::path staged = work_ / "made";
  const int made = RunIn({"/usr/bin/make", "-C", VANDRELMOOR_SOURCE_DIR, "install",
                          std::string("INSTALL_BUILD=") + VANDRELMOOR_BINARY_DIR,
                          "PREFIX=/opt/vandrelmoor", "DESTDIR=" + staged.string()},
                         work_, {}, work_ / "make-install.log");
  ASSERT_EQ(made, 0) << ReadFile(work_ / "make-install.log");
  const fs::path prefix = staged / "opt/vandrelmoor";
  const fs::path programs = prefix / "libexec/vandrelmoor";
  for (const fs::path& path : {prefix / "bin/vandrelmoor", programs / "VANDREL",
                               programs / "FRAYON5", programs / "vandrelmoor-sdl.so"}) {
    const std::vector<std::string> sections = ElfSections(path);
    ASSERT_FALSE(sections.empty()) << path;
    for (const std::string& section : sections) {
      EXPECT_FALSE(section == ".symtab" || section.starts_with(".debug"))
          << path << ": " << section;
    }
  }
  EXPECT_TRUE(fs::is_regular_file(prefix / "share/vandrelmoor/title.gif"));
  EXPECT_TRUE(fs::is_regular_file(prefix / "share/icons/hicolor/32x32/apps/vandrelmoor.png"));
  const int status = RunIn({(prefix / "bin/vandrelmoor").string()}, Elsewhere(),
                           {{"VANDRELMOOR_HEADLESS", "1"}}, Elsewhere() / "made-run.log");
  EXPECT_EQ(status, 3) << ReadFile(Elsewhere() / "made-run.log");  // at the title's wait
  EXPECT_EQ(ReadFile(Elsewhere() / "made-run.log"), "");
}

// What is missing of an installed game is said: the first stage program, the pictures'
// folder, or a picture (by the stage program, which shows "File Not Found" on the screen
// and names the picture and the folder it looked in).
TEST_F(InstalledGame, WhatIsMissingIsSaid) {
  struct Case {
    const char* what;
    const char* removed;  // under the copied prefix
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"the first stage program", "libexec/vandrelmoor/VANDREL", 1,
       "vandrelmoor: the stage program VANDREL is not installed at "},
      {"the pictures' folder", "share/vandrelmoor", 1,
       "vandrelmoor: the game's pictures are not installed: there is no folder "},
      {"the title picture", "share/vandrelmoor/title.gif", 3, "VANDREL: no file title.gif in "},
  };
  for (const Case& c : cases) {
    const fs::path copy = work_ / "missing";
    fs::remove_all(copy);
    fs::copy(Prefix(), copy, fs::copy_options::recursive);
    fs::remove_all(copy / c.removed);
    const fs::path log = Elsewhere() / "missing.log";
    fs::remove(log);
    EXPECT_EQ(RunIn({(copy / "bin/vandrelmoor").string()}, Elsewhere(),
                    {{"VANDRELMOOR_HEADLESS", "1"}}, log),
              c.status)
        << c.what;
    const std::string said = ReadFile(log);
    EXPECT_EQ(said.rfind(c.says, 0), 0U) << c.what << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
  }
  // A stage program started in a folder without the pictures names the folder it looked in.
  const fs::path log = Elsewhere() / "outside.log";
  EXPECT_EQ(RunIn({(Prefix() / "libexec/vandrelmoor/VANDREL").string()}, Elsewhere(),
                  {{"VANDRELMOOR_HEADLESS", "1"}}, log),
            3);
  EXPECT_EQ(ReadFile(log), "VANDREL: no file title.gif in " + Elsewhere().string() +
                               " (the game reads its pictures from the folder it is started in)\n");
}

// Under the prefix /usr the command goes where Debian keeps games' commands, and the
// manual page says so; from there it still finds the stage programs and the pictures.
TEST_F(InstalledGame, UnderUsrTheCommandIsInGames) {
  ASSERT_EQ(staged_status_, 0) << ReadFile(work_ / "staged.log");
  const fs::path usr = Staged() / "usr";
  EXPECT_EQ(access((usr / "games/vandrelmoor").c_str(), X_OK), 0);
  // The command must have moved to games, not been installed in both places.
  EXPECT_FALSE(fs::exists(usr / "bin"));
  // The page names the final paths, without the staging folder in front.
  EXPECT_EQ(ManPageFiles(ReadGzip(usr / "share/man/man6/vandrelmoor.6.gz")),
            (std::vector<std::string>{"/usr/games/vandrelmoor", "/usr/libexec/vandrelmoor/",
                                      "/usr/share/vandrelmoor/",
                                      "/usr/share/doc/vandrelmoor/automation.md"}));
  // The tree sits under the staging folder although its prefix is /usr. With no key script given,
  // the run ends at the first wait for a key.
  const int status = RunIn({(usr / "games/vandrelmoor").string()}, Elsewhere(),
                           {{"VANDRELMOOR_HEADLESS", "1"}, {"VANDRELMOOR_TRACE", "staged.jsonl"}},
                           Elsewhere() / "staged-run.log");
  EXPECT_EQ(status, 3) << ReadFile(Elsewhere() / "staged-run.log");  // at the title's wait
  const std::vector<TraceEvent> pictures =
      EventsOf(ReadTrace((Elsewhere() / "staged.jsonl").string()), "picture");
  ASSERT_FALSE(pictures.empty());
  EXPECT_EQ(pictures[0].Str("file"), "title.gif");
  EXPECT_EQ(pictures[0].Str("result"), "shown");
}

TEST_F(InstalledGame, LauncherRunsTheTitleAndMenuFromAnotherFolder) {
  // The temporary stream is destroyed at the end of this statement, which writes and closes the
  // file before the launcher reads it.
  std::ofstream(Elsewhere() / "keys.txt") << "key Space\n";
  // Relative paths are meant from where the command is started.
  const int status = RunIn({(Prefix() / "bin/vandrelmoor").string()}, Elsewhere(),
                           {{"VANDRELMOOR_HEADLESS", "1"},
                            {"VANDRELMOOR_CLOCK", "43200"},
                            {"VANDRELMOOR_INPUT", "keys.txt"},
                            {"VANDRELMOOR_TRACE", "trace.jsonl"}},
                           Elsewhere() / "run.log");
  EXPECT_EQ(status, 3) << ReadFile(Elsewhere() / "run.log");  // the script ran out in the menu
  ASSERT_TRUE(fs::exists(Elsewhere() / "trace.jsonl")) << ReadFile(Elsewhere() / "run.log");
  const std::vector<TraceEvent> trace = ReadTrace((Elsewhere() / "trace.jsonl").string());

  const std::vector<TraceEvent> pictures = EventsOf(trace, "picture");
  ASSERT_FALSE(pictures.empty());
  EXPECT_EQ(pictures[0].Str("file"), "title.gif");
  EXPECT_EQ(pictures[0].Str("result"), "shown");

  struct Line {
    int row;
    const char* cp437;
  };
  // The bytes are code page 437 while the trace holds UTF-8, hence Utf8() in the comparison. A hex
  // escape takes in every hex digit that follows, so the blank after \xDB is what keeps the "1"
  // out of it.
  const Line menu[] = {
      {13, "\xB0\xB1\xB2\xDB 1 = Start \xDB\xB2\xB1\xB0"},
      {16, "\xB0\xB1\xB2\xDB 2 = Info \xDB\xB2\xB1\xB0"},
      {19, "\xB0\xB1\xB2\xDB 3 = Exit \xDB\xB2\xB1\xB0"},
  };
  const std::vector<TraceEvent> texts = EventsOf(trace, "text");
  for (const Line& line : menu) {
    bool printed = false;
    for (const TraceEvent& text : texts) {
      printed = printed || (text.Int("row") == line.row && text.Str("text") == Utf8(line.cp437));
    }
    EXPECT_TRUE(printed) << "menu row " << line.row;
  }
  // The check below reads the last event but one, so a shorter trace has to stop the test here.
  ASSERT_GE(trace.size(), 2U);
  EXPECT_EQ(trace.front().Program(), "VANDREL");
  EXPECT_EQ(trace[trace.size() - 2].Ev(), "input-exhausted");
  EXPECT_EQ(trace.back().Ev(), "end");
}

TEST_F(InstalledGame, LauncherRecordsAndReplaysFromTheFolderItWasStartedIn) {
  std::ofstream(Elsewhere() / "menu.txt") << "key 2\nkey Space\nkey 3\n";
  const int recorded = RunIn({(Prefix() / "bin/vandrelmoor").string()}, Elsewhere(),
                             {{"VANDRELMOOR_HEADLESS", "1"},
                              {"VANDRELMOOR_INPUT", "menu.txt"},
                              {"VANDRELMOOR_TRACE", "played.jsonl"},
                              {"VANDRELMOOR_RECORD", "menu.rec"}},
                             Elsewhere() / "record.log");
  EXPECT_EQ(recorded, 0) << ReadFile(Elsewhere() / "record.log");
  ASSERT_TRUE(fs::exists(Elsewhere() / "menu.rec")) << ReadFile(Elsewhere() / "record.log");
  // The option, as the variable, from the folder the command was started in.
  const int replayed =
      RunIn({(Prefix() / "bin/vandrelmoor").string(), "--replay", "menu.rec"}, Elsewhere(),
            {{"VANDRELMOOR_HEADLESS", "1"},
             {"VANDRELMOOR_TRACE", "replayed.jsonl"},
             {"VANDRELMOOR_REPLAY", "no-such.rec"}},
            Elsewhere() / "replay.log");
  EXPECT_EQ(replayed, 0) << ReadFile(Elsewhere() / "replay.log");
  EXPECT_EQ(ReadFile(Elsewhere() / "replayed.jsonl"), ReadFile(Elsewhere() / "played.jsonl"));
}

TEST_F(InstalledGame, AWonStageHandsOverToTheNextInstalledProgram) {
  // Ten Lightning bolts of 20 take the stage-1 enemy's 200 hit points.
  std::ofstream keys(Elsewhere() / "win.txt");
  keys << "key Space\nkey 1\n";
  for (int i = 0; i < 10; ++i) keys << "key 2\n";
  keys.close();
  // An option holds for the whole run: the recording it asks for goes on in FRAYON2.
  const int status =
      RunIn({(Prefix() / "bin/vandrelmoor").string(), "--record=win.rec"}, Elsewhere(),
            {{"VANDRELMOOR_HEADLESS", "1"},
             {"VANDRELMOOR_CLOCK", "43200"},
             {"VANDRELMOOR_INPUT", "win.txt"},
             {"VANDRELMOOR_TRACE", "win.jsonl"}},
            Elsewhere() / "win.log");
  EXPECT_EQ(status, 3) << ReadFile(Elsewhere() / "win.log");  // the script ran out in FRAYON2
  const std::vector<TraceEvent> trace = ReadTrace((Elsewhere() / "win.jsonl").string());
  std::vector<std::string> seen;
  for (const TraceEvent& event : trace) {
    if (event.Ev() == "picture") seen.push_back(event.Str("file") + " " + event.Str("result"));
    if (event.Ev() == "run") seen.push_back("run " + event.Str("target"));
    if (event.Ev() == "start") seen.push_back("start " + event.Program());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"start VANDREL", "title.gif shown", "win1.gif shown",
                                            "win2.gif shown", "run FRAYON2.EXE", "start FRAYON2"}));
  EXPECT_NE(ReadFile(Elsewhere() / "win.rec").find("\nprogram FRAYON2 "), std::string::npos);
}

// A headless run never loads the window host: neither the module nor SDL and the window
// system's libraries behind it are mapped while the game waits at its title.
TEST_F(InstalledGame, AHeadlessRunMapsNoWindowLibrary) {
  const fs::path keys = Elsewhere() / "keys.fifo";
  fs::remove(keys);
  ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
  const fs::path trace = Elsewhere() / "mapped.jsonl";
  fs::remove(trace);
  const pid_t pid =
      StartIn({(Prefix() / "libexec/vandrelmoor/VANDREL").string()}, Prefix() / "share/vandrelmoor",
              {{"VANDRELMOOR_HEADLESS", "1"},
               {"VANDRELMOOR_INPUT", keys.string()},
               {"VANDRELMOOR_TRACE", trace.string()}},
              Elsewhere() / "mapped.log");
  ASSERT_GT(pid, 0);
  // The script's writer stays open with nothing written: the title's key wait blocks.
  const int writer = ::open(keys.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  bool waiting = false;
  for (int i = 0; i < 2000 && !waiting; ++i) {
    waiting = ReadFile(trace).find(R"("ev":"wait")") != std::string::npos;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string maps = ReadFile("/proc/" + std::to_string(pid) + "/maps");
  ::close(writer);  // the script ends: the program ends at its wait
  EXPECT_EQ(ExitStatus(pid), 3) << ReadFile(Elsewhere() / "mapped.log");
  ASSERT_TRUE(waiting) << ReadFile(trace);
  EXPECT_NE(maps.find("/libexec/vandrelmoor/VANDREL"), std::string::npos) << maps;
  for (const char* library : {"vandrelmoor-sdl.so", "/libSDL2", "/libX11", "/libwayland",
                              "/libpulse", "/libasound", "/libdbus"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " mapped:\n" << maps;
  }
}

// A window wanted: the program opens the installed module, which cannot reach the display.
// In a folder where the module is missing, is no shared object or is of another build, it
// says so in one line before the game starts.
TEST_F(InstalledGame, AWindowRunOpensTheModuleBesideTheProgramOrSaysWhyNot) {
  const fs::path copy = Elsewhere() / "programs";
  fs::remove_all(copy);
  fs::create_directories(copy);
  fs::copy_file(Prefix() / "libexec/vandrelmoor/VANDREL", copy / "VANDREL");
  const fs::path not_elf = Elsewhere() / "not-a-module.so";
  std::ofstream(not_elf) << "not a shared object\n";
  struct Case {
    const char* what;
    fs::path program;
    fs::path module;  // laid beside the copied program; empty: none
    const char* says;
  };
  const Case cases[] = {
      {"installed", Prefix() / "libexec/vandrelmoor/VANDREL", {}, "\":65000\""},
      {"missing", copy / "VANDREL", {}, "vandrelmoor-sdl.so is missing"},
      {"no shared object", copy / "VANDREL", not_elf, "cannot load the window host"},
      {"another build", copy / "VANDREL", OTHER_BUILD_MODULE, "is of another build than VANDREL"},
  };
  for (const Case& c : cases) {
    fs::remove(copy / "vandrelmoor-sdl.so");
    if (!c.module.empty()) fs::copy_file(c.module, copy / "vandrelmoor-sdl.so");
    const fs::path log = Elsewhere() / "window.log";
    fs::remove(log);
    // No X server there, and no Wayland compositor either.
    EXPECT_EQ(RunIn({c.program.string()}, Prefix() / "share/vandrelmoor",
                    {{"DISPLAY", ":65000"}, {"WAYLAND_DISPLAY", "/nonexistent/wayland-0"}}, log),
              2)
        << c.what;
    const std::string said = ReadFile(log);
    EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
  }
}

// Without any display, and without the runtime folder a Wayland display is named relative
// to, standard error holds the game's own line alone: no library's complaint beside it.
TEST_F(InstalledGame, WithoutADisplayOnlyTheGameSpeaks) {
  const fs::path log = Elsewhere() / "no-display.log";
  EXPECT_EQ(RunIn({(Prefix() / "bin/vandrelmoor").string()}, Elsewhere(),
                  {{"DISPLAY", ""},
                   {"WAYLAND_DISPLAY", ""},
                   {"XDG_RUNTIME_DIR", ""},
                   {"SDL_VIDEODRIVER", ""}},
                  log),
            2);
  EXPECT_EQ(ReadFile(log),
            "VANDREL: no display: set DISPLAY (X11) or WAYLAND_DISPLAY, or use "
            "VANDRELMOOR_HEADLESS=1\n");
}

TEST_F(InstalledGame, TheLauncherAndEachStageTakeTheSameOptions) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* first_line;  // of what the program printed
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: "},
      {{"--version"}, 0, ""},
      {{"stage2"}, 2, ": unexpected argument stage2"},
      {{"--fullscreen", "--bogus"}, 2, ": unknown option --bogus"},
      {{"--scale"}, 2, ": the option --scale needs a value"},
      {{"--mute=1"}, 2, ": the option --mute takes no value"},
  };
  for (const char* program : {"bin/vandrelmoor", "libexec/vandrelmoor/FRAYON3"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + " " + c.arguments.front());
      std::vector<std::string> argv{(Prefix() / program).string()};
      argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
      const fs::path log = Elsewhere() / "args.log";
      fs::remove(log);
      EXPECT_EQ(RunIn(argv, Elsewhere(), {{"VANDRELMOOR_HEADLESS", "1"}}, log), c.status);
      const std::string output = ReadFile(log);
      const std::string first = output.substr(0, output.find('\n'));
      EXPECT_NE(first.find(c.first_line), std::string::npos) << output;
      // A refusal is one line, then the usage.
      if (c.status == 2) {
        EXPECT_NE(output.find("\nusage: "), std::string::npos) << output;
      }
    }
  }
}

}  // namespace
}  // namespace vandrelmoor
