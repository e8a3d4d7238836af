// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's program entry: the page has prepared the module (its pictures, its
// trace, the hand-over from the previous program, a recording to replay); this runs the
// game on the browser host, recorded or replayed as the page asks, and tells the page how
// it ended.
#include "console/program.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/console.h"
#include "console/trace.h"
#include "hosts/session/recording_host.h"
#include "hosts/session/replay_host.h"
#include "hosts/session/session_file.h"
#include "hosts/web/page.h"
#include "hosts/web/web_host.h"

namespace vandrelmoor {
namespace {

constexpr int kSetUpFailed = 2;
// The recording ran out where the game waits for more, as a key script that runs out.
constexpr int kInputExhausted = 3;

// A replay that stops is reported as on the desktop, and shown by the page.
void Report(const std::string& program, const std::string& message) {
  const std::string line = program + ": " + message;
  std::fprintf(stderr, "%s\n", line.c_str());
  vm_page_replay_report(line.c_str());
}

// The host over the page's for a recorded run or a replay (none when neither is asked):
// a recording is made of every run the page plays, in the desktop's format.
std::unique_ptr<Host> OpenSession(const std::string& program, WebHost& host,
                                  std::unique_ptr<SessionWriter>& writer) {
  std::array<char, 128> path{};
  std::array<char, 256> name{};
  double entry = -1;
  double now_us = 0;
  if (vm_page_replay(path.data(), static_cast<int>(path.size()), name.data(),
                     static_cast<int>(name.size()), &entry, &now_us) != 0) {
    std::ifstream file(path.data(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Recording recording;
    try {
      recording = ParseRecording(text);
    } catch (const SessionFormatError& error) {
      throw SessionFormatError{"the recording " + std::string(name.data()) + ", " + error.message};
    }
    std::optional<ReplayPosition> start;
    if (entry >= 0) {
      start = ReplayPosition{static_cast<std::size_t>(entry),
                             static_cast<std::int64_t>(std::floor(now_us))};
    }
    // Always paced on the page's timeline: in real time a demo, on a virtual one as fast
    // as the page can.
    auto replay =
        std::make_unique<ReplayHost>(host, std::move(recording), name.data(), program, start, true);
    replay->HandPositionWith([](const ReplayPosition& position) {
      vm_page_replay_position(static_cast<double>(position.entry),
                              static_cast<double>(position.now_us));
    });
    return replay;
  }
  int first = 0;
  if (vm_page_recording_device(path.data(), static_cast<int>(path.size()), &first) == 0) {
    return nullptr;
  }
  writer = std::make_unique<SessionWriter>(path.data(), first != 0, true, "page");
  // The time of day at the timeline's 0: on a virtual timeline the one the run started at.
  const auto day_us = static_cast<std::int64_t>(std::floor(vm_page_local_day_us()));
  return std::make_unique<RecordingHost>(host, *writer, program, day_us - host.Now(),
                                         vm_page_virtual() == 0);
}

int Run(const ProgramIdentity& program, const std::function<void(Console&)>& body) {
  const IconImage& icon = program.icon;
  const bool has_icon =
      icon.size > 0 && icon.rgba.size() >= static_cast<std::size_t>(icon.size) *
                                               static_cast<std::size_t>(icon.size) * 4;
  vm_page_started(program.name.c_str(), program.window_title.c_str(),
                  has_icon ? icon.rgba.data() : nullptr, has_icon ? icon.size : 0);

  std::unique_ptr<Trace> trace;
  std::array<char, 128> trace_path{};
  if (vm_page_trace_device(trace_path.data(), static_cast<int>(trace_path.size())) != 0) {
    try {
      trace =
          std::make_unique<Trace>(trace_path.data(), program.name, false, TraceFlush::AtEveryWait);
    } catch (const std::runtime_error& error) {
      std::fprintf(stderr, "%s: %s\n", program.name.c_str(), error.what());
      return 2;
    }
  }

  WebHost host;
  std::array<char, 128> clip_path{};
  double clip_from_us = 0;
  double clip_to_us = -1;
  int clip_first = 0;
  if (vm_page_clip(clip_path.data(), static_cast<int>(clip_path.size()), &clip_from_us, &clip_to_us,
                   &clip_first) != 0) {
    ClipSettings clip;
    clip.path = clip_path.data();
    clip.from_us = static_cast<std::int64_t>(std::floor(clip_from_us));
    if (clip_to_us >= 0) clip.to_us = static_cast<std::int64_t>(std::floor(clip_to_us));
    try {
      host.RecordClip(std::move(clip), clip_first != 0);
    } catch (const std::runtime_error& error) {
      vm_page_clip_report(error.what());
      return kSetUpFailed;
    }
  }
  // Declared before the host over the page's, so that the recording's last lines are
  // written when that host is gone.
  std::unique_ptr<SessionWriter> writer;
  std::unique_ptr<Host> session;
  try {
    session = OpenSession(program.name, host, writer);
  } catch (const SessionFormatError& error) {
    Report(program.name, error.message);
    return kSetUpFailed;
  } catch (const ReplayDiverged& error) {
    Report(program.name, error.message);
    return kSetUpFailed;
  }
  Host& console_host = session ? *session : host;
  Console console(console_host, trace.get());
  if (trace) trace->Start(console_host.Now());
  try {
    try {
      body(console);
      console.EndProgram();
    } catch (const ReplayDiverged& error) {
      // Never a wrong game played on: the replay stops where the recording stops fitting.
      Report(program.name, error.message);
      console.Finish(kSetUpFailed);
    } catch (const RecordingEnded& error) {
      Report(program.name, error.message);
      if (trace) trace->InputExhausted(console_host.Now());
      console.Finish(kInputExhausted);
    }
  } catch (const ProgramEnded& ended) {
    return ended.status;
  }
  return 0;
}

}  // namespace

// The page starts a program with no command line: its settings are the page's own.
int RunConsoleProgram(const ProgramIdentity& program, std::span<const char* const> /*arguments*/,
                      const std::function<void(Console&)>& body) {
  const int status = Run(program, body);
  vm_page_ended(status);
  return status;
}

}  // namespace vandrelmoor
