// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/pc_clock.h"
#include "console/printable.h"
#include "console/trace.h"
#include "hosts/clip/clip_recorder.h"
#include "hosts/desktop/window_host.h"
#include "hosts/headless/headless_handover.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/headless_settings.h"
#include "hosts/headless/key_script.h"
#include "hosts/png/shots_folder.h"
#include "hosts/posix/clock.h"
#include "hosts/posix/handover.h"
#include "hosts/posix/options.h"
#include "hosts/posix/settings.h"
#include "hosts/posix/signals.h"
#include "hosts/posix/standard_files.h"
#include "hosts/posix/user_files.h"
#include "hosts/sdl/sdl_handover.h"
#include "hosts/sdl/sdl_settings.h"
#include "hosts/session/recording_host.h"
#include "hosts/session/replay_host.h"
#include "hosts/session/session_file.h"

namespace vandrelmoor {
namespace {

constexpr int kSetUpFailed = 2;
// The key script, or a replay's recording, ran out where the game waits for more.
constexpr int kInputExhausted = 3;

std::string Reason() {
  return std::strerror(errno);
}

// A set-up problem, reported as one line before the game starts.
struct SetUpError {
  std::string message;
};

// "43200", "86399.9": seconds, to the microsecond (digits past it count for nothing), at
// most `whole_digits` before the point.
std::optional<std::int64_t> ParseSeconds(std::string_view text, std::size_t whole_digits) {
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (whole.empty() || whole.size() > whole_digits ||
      (dot != std::string_view::npos && fraction.empty())) {
    return std::nullopt;
  }
  std::int64_t seconds = 0;
  auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
  if (ec != std::errc{} || end != whole.data() + whole.size() || seconds < 0) return std::nullopt;
  std::int64_t us = seconds * kUsPerSecond;
  std::int64_t scale = kUsPerSecond;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    scale /= 10;  // digits past the microsecond are dropped
    us += (c - '0') * scale;
  }
  return us;
}

// Seconds since midnight.
std::optional<std::int64_t> ParseClock(std::string_view text) {
  const std::optional<std::int64_t> us = ParseSeconds(text, 5);
  if (!us || *us >= kUsPerDay) return std::nullopt;
  return us;
}

// A clip of a headless run (VANDRELMOOR_CLIP): the stretch of the game's time it covers
// (VANDRELMOOR_CLIP_FROM, VANDRELMOOR_CLIP_TO, in seconds; unset: from the start, to the
// end) and its shape (VANDRELMOOR_CLIP_SHAPE: pixels, the default, or 4:3). None when
// VANDRELMOOR_CLIP is not set.
std::optional<ClipSettings> ClipOf(const HeadlessSettings& settings) {
  ClipSettings clip;
  clip.path = settings.clip;
  if (clip.path.empty()) return std::nullopt;
  const std::string& from = settings.clip_from;
  const std::string& to = settings.clip_to;
  const std::string& shape = settings.clip_shape;
  if (shape == "4:3") {
    clip.shape = ClipShape::FourByThree;
  } else if (!shape.empty() && shape != "pixels") {
    throw SetUpError{"VANDRELMOOR_CLIP_SHAPE \"" + shape + "\" is neither pixels nor 4:3"};
  }
  const auto seconds = [](const char* name, const std::string& text) {
    // Nine digits of seconds: three decades of game time.
    const std::optional<std::int64_t> us = ParseSeconds(text, 9);
    if (!us) {
      throw SetUpError{std::string(name) + " \"" + text +
                       "\" is not seconds of the game's time (e.g. 12 or 30.5)"};
    }
    return *us;
  };
  if (!from.empty()) clip.from_us = seconds("VANDRELMOOR_CLIP_FROM", from);
  if (!to.empty()) clip.to_us = seconds("VANDRELMOOR_CLIP_TO", to);
  if (clip.to_us && *clip.to_us <= clip.from_us) {
    throw SetUpError{"the clip's end (VANDRELMOOR_CLIP_TO " + to +
                     " s) does not lie after its start (" + (from.empty() ? "0" : from) + " s)"};
  }
  return clip;
}

std::int64_t ClockStartUs(const std::optional<HeadlessHandover>& previous,
                          const std::string& text) {
  if (previous && previous->clock_start_us >= 0 && previous->clock_start_us < kUsPerDay) {
    return previous->clock_start_us;
  }
  if (text.empty()) return LocalTimeOfDayUs();
  const std::optional<std::int64_t> us = ParseClock(text);
  if (!us) {
    throw SetUpError{"VANDRELMOOR_CLOCK \"" + text +
                     "\" is not seconds since midnight (0 to below 86400, e.g. 43200 or 86399.9)"};
  }
  return *us;
}

// mkdir -p, then a check that shots can be written there.
void PrepareShotsDir(const std::string& dir, const std::string& what = "shots folder") {
  for (std::size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    const std::string part = dir.substr(0, at);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      throw SetUpError{"cannot create the " + what + " " + dir + ": " + Reason()};
    }
    if (at == std::string::npos) break;
  }
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw SetUpError{"the " + what + " " + dir + " is not a folder"};
  }
  // A file made and removed again: access() says yes to /proc and /sys for root.
  if (const std::string reason = ShotsFolder(dir).Probe(); !reason.empty()) {
    throw SetUpError{"cannot write into the " + what + " " + dir + ": " + reason};
  }
}

KeyScript OpenScript(const std::optional<HeadlessHandover>& previous, const std::string& path,
                     std::vector<std::string>& shot_names) {
  if (previous) {
    // Later programs of the run go on with the descriptor the first one opened.
    if (previous->script_fd < 0) return KeyScript();
    struct stat info {};
    if (::fstat(previous->script_fd, &info) != 0 ||
        static_cast<std::uint64_t>(info.st_dev) != previous->script_device ||
        static_cast<std::uint64_t>(info.st_ino) != previous->script_inode) {
      throw SetUpError{"the key script handed over by the previous program is not open"};
    }
    if (auto error = ValidateScriptFile(previous->script_fd, path, &shot_names)) {
      throw SetUpError{error->what()};
    }
    return KeyScript(previous->script_fd, path, previous->script_lines_read,
                     previous->script_pending, previous->script_after_cr);
  }
  if (path.empty()) return KeyScript();
  // Blocks until a writer opens it when the script is a named pipe.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SetUpError{"cannot open the key script " + path + ": " + Reason()};
  KeyScript script(fd, path);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    throw SetUpError{"the key script " + path + " is not a file"};
  }
  if (auto error = ValidateScriptFile(fd, path, &shot_names)) throw SetUpError{error->what()};
  return script;
}

// A recording is read whole before the game starts: a whole game is a few kilobytes.
// A malformed line stops the reading where it is.
Recording ReadRecording(const std::string& path) {
  constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SetUpError{"cannot open the recording " + path + ": " + Reason()};
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular && static_cast<std::uint64_t>(info.st_size) > kMaxBytes) {
    throw SetUpError{"the recording " + path + " is larger than 64 MiB"};
  }
  // Each line is checked as its block comes in: a malformed one stops the reading there.
  try {
    RecordingReader reader(regular ? static_cast<std::size_t>(info.st_size) : 0);
    std::size_t total = 0;
    std::array<char, 65536> block{};
    for (;;) {
      const ssize_t got = ::read(fd, block.data(), block.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw SetUpError{"cannot read the recording " + path + ": " + Reason()};
      if (got == 0) break;
      total += static_cast<std::size_t>(got);
      if (total > kMaxBytes) throw SetUpError{"the recording " + path + " is larger than 64 MiB"};
      reader.Feed({block.data(), static_cast<std::size_t>(got)});
    }
    return reader.Finish();
  } catch (const SessionFormatError& error) {
    throw SetUpError{"the recording " + path + ", " + error.message};
  }
}

// The files the run reads and writes for the user, as this program meets them: the key
// script as the previous program handed it over, when it did.
std::vector<RunFile> UserFiles(const HostSettings& settings,
                               const std::optional<HeadlessSettings>& headless,
                               const std::optional<SdlSettings>& window,
                               const std::optional<HeadlessHandover>& previous) {
  std::vector<RunFile> files;
  if (headless && previous && previous->script_fd >= 0) {
    files.push_back({"VANDRELMOOR_INPUT", headless->input, previous->script_fd});
  } else if (headless && !previous && !headless->input.empty()) {
    files.push_back({"VANDRELMOOR_INPUT", headless->input});
  }
  for (const auto& [name, path] : {std::pair{"VANDRELMOOR_TRACE", &settings.trace},
                                   std::pair{"VANDRELMOOR_RECORD", &settings.record},
                                   std::pair{"VANDRELMOOR_REPLAY", &settings.replay}}) {
    if (!path->empty()) files.push_back({name, *path});
  }
  if (headless && !headless->clip.empty()) files.push_back({"VANDRELMOOR_CLIP", headless->clip});
  // Only the window sounds, into its WAV file.
  if (window && !window->wav.empty()) files.push_back({"VANDRELMOOR_WAV", window->wav});
  return files;
}

// The shots the program writes into the shots folder.
void AddShots(std::vector<RunFile>& files, const std::string& shots_dir,
              const std::vector<std::string>& shot_names) {
  if (shots_dir.empty()) return;
  for (const std::string& name : shot_names) {
    files.push_back({name == "final" ? std::string("the final shot in VANDRELMOOR_SHOTS")
                                     : "the shot \"" + name + "\" in VANDRELMOOR_SHOTS",
                     shots_dir + "/" + name + ".png", -1, true});
  }
}

void RefuseSameFiles(const std::vector<RunFile>& files) {
  if (std::string error = SameFileError(files); !error.empty()) throw SetUpError{error};
}

int RunWithHost(const ProgramIdentity& program, const std::map<std::string, std::string>& labels,
                const std::function<void(Console&)>& body) {
  const std::string& name = program.name;
  std::optional<HandoverRecord> previous = TakeHandoverFromEnvironment(name);
  const std::optional<ReplayPosition> replay_at = TakeReplayPosition();
  SettingReader reader([](const char* variable) { return std::getenv(variable); }, labels);
  const HostSettings settings = ReadHostSettings(reader);
  // Each host reads its own variables and its own part of the hand-over record.
  std::optional<HeadlessSettings> headless_settings;
  std::optional<SdlSettings> sdl_settings;
  std::optional<HeadlessHandover> headless_part;
  std::string why;
  if (settings.headless) {
    headless_settings = ReadHeadlessSettings(reader);
    if (previous) {
      headless_part = ReadHeadlessHandover(*previous, &why);
      if (!headless_part) previous.reset();
    }
  } else {
    sdl_settings = ReadSdlSettings(reader);
    if (previous && !ReadSdlHandover(*previous, &why)) previous.reset();
  }
  if (!why.empty() && !previous) ReportIgnoredHandover(name, why);
  // Said by the run's first program; the later ones read the same values again.
  if (!previous) {
    for (const std::string& warning : reader.Warnings()) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), warning.c_str());
    }
  }
  const std::string& shots_dir = settings.shots;
  const std::string& trace_path = settings.trace;

  // Declared in this order so that the recording or replaying host over the host goes
  // first, and the recording's last lines are written when everything else is done.
  std::unique_ptr<SessionWriter> recording;
  std::unique_ptr<Host> host;
  std::unique_ptr<Host> session;
  std::unique_ptr<Trace> trace;
  try {
    // Nothing is written before it is known that no file of the user's is lost by it.
    std::vector<RunFile> files =
        UserFiles(settings, headless_settings, sdl_settings, headless_part);
    AddShots(files, shots_dir, {"final"});
    RefuseSameFiles(files);
    if (!settings.record.empty() && !previous) {
      if (std::string error = RecordingTargetError(settings.record); !error.empty()) {
        throw SetUpError{error};
      }
    }
    std::optional<Recording> replay;
    if (!settings.replay.empty()) {
      if (headless_settings && !headless_settings->input.empty()) {
        throw SetUpError{
            "VANDRELMOOR_INPUT and VANDRELMOOR_REPLAY are both set: a replay's keys come "
            "from the recording"};
      }
      if (!settings.record.empty()) {
        throw SetUpError{"VANDRELMOOR_RECORD and VANDRELMOOR_REPLAY are both set"};
      }
      replay = ReadRecording(settings.replay);
    }
    if (!shots_dir.empty()) PrepareShotsDir(shots_dir);
    std::optional<KeyScript> script;
    std::int64_t clock_start_us = 0;
    if (settings.headless) {
      // A replay's clock readings come from the recording: VANDRELMOOR_CLOCK counts for
      // nothing there.
      std::vector<std::string> shot_names;
      script =
          replay ? KeyScript() : OpenScript(headless_part, headless_settings->input, shot_names);
      clock_start_us = replay ? 0 : ClockStartUs(headless_part, headless_settings->clock);
      AddShots(files, shots_dir, shot_names);
      RefuseSameFiles(files);
    }
    if (!trace_path.empty()) {
      trace = std::make_unique<Trace>(
          trace_path, name, previous && previous->trace_lost,
          settings.headless ? TraceFlush::AtIdlePoints : TraceFlush::AtIdlePointsAndQuarterSeconds,
          settings.trace_limit, previous ? previous->trace_bytes : 0);
    }
    if (script) {
      auto headless = std::make_unique<HeadlessHost>(std::move(*script), clock_start_us, shots_dir,
                                                     previous ? &*previous : nullptr);
      headless->SetProgramName(name);
      // A piped script's shots are known only as their lines come.
      headless->GuardFiles(UserFiles(settings, headless_settings, sdl_settings, headless_part));
      if (const std::string& frames_dir = headless_settings->frames; !frames_dir.empty()) {
        PrepareShotsDir(frames_dir, "frames folder");
        headless->RecordFrames(frames_dir, headless_settings->frames_limit);
      }
      if (std::optional<ClipSettings> clip = ClipOf(*headless_settings)) {
        try {
          headless->RecordClip(std::move(*clip), !previous);
        } catch (const std::runtime_error& error) {
          throw SetUpError{error.what()};
        }
      }
      host = std::move(headless);
    } else {
      if (!reader.Text("VANDRELMOOR_CLIP").empty()) {
        throw SetUpError{"a clip (VANDRELMOOR_CLIP) is made by the headless host only"};
      }
      std::string error;
      host = OpenWindowHost(program, *sdl_settings, previous, error);
      if (!host) throw SetUpError{error};
    }
    if (replay) {
      // The replay keeps the recorded pace on the host's timeline: in the window a demo;
      // headless, where a wait takes no time, the virtual clock follows the recording, so
      // the frame series and the clip have the recorded moments.
      session = std::make_unique<ReplayHost>(*host, std::move(*replay), settings.replay, name,
                                             replay_at, true);
    } else if (!settings.record.empty()) {
      // The first program of a run starts the file; the later ones add their sections.
      // In the window each wait's lines are written as it ends: waits there take real
      // time, and a session cut short keeps all of it.
      recording = std::make_unique<SessionWriter>(settings.record, !previous, !settings.headless,
                                                  settings.headless ? "headless" : "window", name);
      // The clock as the headless host keeps it; in the window, the time of day now, less
      // the time the run has already taken.
      const std::int64_t clock_us =
          settings.headless ? clock_start_us : LocalTimeOfDayUs() - host->Now();
      session =
          std::make_unique<RecordingHost>(*host, *recording, name, clock_us, !settings.headless);
    }
  } catch (const SessionFormatError& error) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), Printable(error.message).c_str());
    return kSetUpFailed;
  } catch (const ReplayDiverged& error) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), Printable(error.message).c_str());
    return kSetUpFailed;
  } catch (const SetUpError& error) {
    // A stop signal that broke off the set-up (opening a named pipe no one writes yet)
    // is no set-up error: the signal ends the program.
    if (PendingStopSignal() == 0)
      std::fprintf(stderr, "%s: %s\n", name.c_str(), Printable(error.message).c_str());
    return kSetUpFailed;
  } catch (const std::runtime_error& error) {  // the trace file
    // The same for a trace that is a named pipe no one reads yet.
    if (PendingStopSignal() == 0)
      std::fprintf(stderr, "%s: %s\n", name.c_str(), Printable(error.what()).c_str());
    return kSetUpFailed;
  }

  Host& console_host = session ? *session : *host;
  Console console(console_host, trace.get());
  if (trace) trace->Start(console_host.Now());
  try {
    try {
      body(console);
      console.EndProgram();
    } catch (const KeyScriptError& error) {
      // A line of a piped script that turned out malformed only when it was read.
      std::fprintf(stderr, "%s: %s\n", name.c_str(), Printable(error.what()).c_str());
      console.Finish(kSetUpFailed);
    } catch (const ReplayDiverged& error) {
      // Never a wrong game played on: the replay stops where the recording stops fitting.
      std::fprintf(stderr, "%s: %s\n", name.c_str(), Printable(error.message).c_str());
      console.Finish(kSetUpFailed);
    } catch (const RecordingEnded& error) {
      // A session that was cut short: its replay ends there, as a key script run out does.
      std::fprintf(stderr, "%s: %s\n", name.c_str(), Printable(error.message).c_str());
      if (trace) trace->InputExhausted(console_host.Now());
      console.Finish(kInputExhausted);
    }
  } catch (const ProgramEnded& ended) {
    // The console held the last screen, when it stays, and gave the status of a run that
    // lost output: the end line says the same.
    return ended.status;
  }
  return 0;
}

}  // namespace

int RunConsoleProgram(const ProgramIdentity& program, std::span<const char* const> arguments,
                      const std::function<void(Console&)>& body) {
  OpenMissingStandardFiles();
  const Options options = ParseOptions(arguments);
  switch (options.action) {
    case Options::Action::Help:
      std::fputs(Usage(program.name).c_str(), stdout);
      return 0;
    case Options::Action::Version:
      std::printf("%s (%s)\n", program.name.c_str(), VersionLine().c_str());
      return 0;
    case Options::Action::Refuse:
      std::fprintf(stderr, "%s: %s\n%s", program.name.c_str(), Printable(options.refusal).c_str(),
                   Usage(program.name).c_str());
      return kSetUpFailed;
    case Options::Action::Run:
      break;
  }
  // In the environment they reach the hosts and, across the hand-over, the run's later
  // programs.
  if (const std::string error = ApplyOptions(options); !error.empty()) {
    std::fprintf(stderr, "%s: %s\n", program.name.c_str(), Printable(error).c_str());
    return kSetUpFailed;
  }
  const StopSignals stop_signals;
  const int status = RunWithHost(program, options.labels, body);
  // The host is gone (window closed, audio device released): now the signal may end us.
  if (const int signal_number = PendingStopSignal()) RaiseWithDefaultAction(signal_number);
  return status;
}

}  // namespace vandrelmoor
