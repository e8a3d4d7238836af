// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes as a session recording: no crash; every line that is taken writes back
// as a line that reads the same; and a replaying host answering a small program from it
// only ever goes forward in time, and stops, when it stops, with its own two ways of
// saying so (the recording ends, or no longer fits).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "hosts/session/replay_host.h"
#include "hosts/session/session_file.h"

namespace {

using vandrelmoor::FrameView;
using vandrelmoor::Handover;
using vandrelmoor::Host;
using vandrelmoor::HostFile;
using vandrelmoor::KeyPress;
using vandrelmoor::KeySink;
using vandrelmoor::WaitKind;
using vandrelmoor::WaitOutcome;

void Check(bool ok) {
  if (!ok) std::abort();
}

// Shows and sounds nothing; the replay never asks it for an answer that matters.
class Nowhere final : public Host {
 public:
  std::int64_t Now() override { return 0; }
  std::uint32_t ClockTicks() override { return 0; }
  void Present(const FrameView&) override {}
  void FrameDrawn(const FrameView&) override {}
  WaitOutcome Wait(std::int64_t, WaitKind, KeySink&) override { return WaitOutcome::Deadline; }
  void Sound(int, std::int64_t, std::int64_t) override {}
  std::string Exec(std::string_view, const Handover&) override { return "no programs here"; }
  std::unique_ptr<HostFile> OpenFile(std::string_view) override { return nullptr; }
  void Ending(const FrameView&) override {}
  int StopRequested() override { return 0; }
  std::vector<KeyPress> InheritedKeys() override { return {}; }
};

class Keys final : public KeySink {
 public:
  void OnKeyPress(const KeyPress&) override { ++presses; }
  int presses = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vandrelmoor::Recording recording;
  try {
    recording = vandrelmoor::ParseRecording(text);
  } catch (const vandrelmoor::SessionFormatError& error) {
    Check(!error.message.empty());
    return 0;
  }
  int last_number = 0;
  for (std::size_t i = 0; i < recording.Size(); ++i) {
    const vandrelmoor::Recording::Entry entry = recording.At(i);
    Check(entry.line_number > last_number);
    last_number = entry.line_number;
    const std::string again = vandrelmoor::FormatSessionLine(entry.line);
    const auto reread = vandrelmoor::ParseSessionLine(again);
    Check(reread.has_value() && *reread == entry.line);
  }

  Nowhere output;
  try {
    vandrelmoor::ReplayHost replay(output, std::move(recording), "fuzz", "VANDREL", std::nullopt,
                                   false);
    Keys keys;
    std::int64_t now = replay.Now();
    // A program of the usual shape: counts, tunes, waits for a key, polls, a hand-over.
    static constexpr WaitKind kKinds[] = {WaitKind::Count, WaitKind::Sound, WaitKind::KeyWait,
                                          WaitKind::Poll};
    for (int step = 0; step < 4096; ++step) {
      replay.StopRequested();
      const WaitKind kind = kKinds[step % 4];
      const std::int64_t until = kind == WaitKind::KeyWait ? -1 : now + 1000 * (step % 7);
      replay.ClockTicks();
      const WaitOutcome outcome = replay.Wait(until, kind, keys);
      Check(replay.Now() >= now);
      now = replay.Now();
      if (outcome == WaitOutcome::Closed || outcome == WaitOutcome::InputExhausted) break;
      if (step % 97 == 96) replay.Exec("FRAYON2", Handover{});
    }
  } catch (const vandrelmoor::ReplayDiverged& diverged) {
    Check(diverged.message.find("no longer fits at line ") != std::string::npos);
  } catch (const vandrelmoor::RecordingEnded& ended) {
    Check(ended.message.find("ends at line ") != std::string::npos);
  }
  return 0;
}
