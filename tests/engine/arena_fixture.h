// SPDX-License-Identifier: GPL-2.0-or-later
// A stage program's arena on the in-process test host: the console in ArenaMode, the
// stage's start values and both fighters' sprites built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/engine.h"
#include "tests/engine/screen_text.h"
#include "tests/support/test_host.h"

namespace vandrelmoor::testing {

// The test host, plus a copy of the screen at every WaitForKey: what the player saw when
// the game waited.
class RecordingHost final : public Host {
 public:
  struct KeyWait {
    std::int64_t limit_us = 0;  // 0: no limit
    std::vector<std::uint8_t> pixels;
    int cursor_row = 0;
    int cursor_column = 0;
    ArenaPixels Screen() const { return pixels; }
  };

  std::int64_t Now() override { return inner.Now(); }
  std::uint32_t ClockTicks() override { return inner.ClockTicks(); }
  void Present(const FrameView& frame) override { inner.Present(frame); }
  void FrameDrawn(const FrameView& frame) override { inner.FrameDrawn(frame); }
  WaitOutcome Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) override {
    if (kind == WaitKind::Count && until_us > inner.Now()) ++count_waits;
    if (kind == WaitKind::KeyWait && console != nullptr) {
      const FrameView frame = console->Frame();
      key_waits.push_back({until_us < 0 ? 0 : until_us - inner.Now(),
                           std::vector<std::uint8_t>(frame.pixels.begin(), frame.pixels.end()),
                           console->CursorRow(), console->CursorColumn()});
      if (on_key_wait) on_key_wait(key_waits.size() - 1);
    }
    return inner.Wait(until_us, kind, sink);
  }
  void Sound(int hz, std::int64_t start_us, std::int64_t duration_us) override {
    inner.Sound(hz, start_us, duration_us);
  }
  std::string Exec(std::string_view program, const Handover& handover) override {
    return inner.Exec(program, handover);
  }
  std::unique_ptr<HostFile> OpenFile(std::string_view name) override {
    return inner.OpenFile(name);
  }
  void Ending(const FrameView& frame) override { inner.Ending(frame); }
  int StopRequested() override { return inner.StopRequested(); }
  std::vector<KeyPress> InheritedKeys() override { return inner.InheritedKeys(); }

  TestHost inner;
  Console* console = nullptr;
  std::vector<KeyWait> key_waits;
  // Called at every WaitForKey after its screen is copied, with its index.
  std::function<void(std::size_t)> on_key_wait;
  int count_waits = 0;  // counts that let time pass: animations
};

struct ArenaFixture {
  explicit ArenaFixture(std::size_t stage_index) : program{console, kStages[stage_index]} {
    host.console = &console;
    const StageDefinition& stage = program.stage;
    program.fight = {stage.StartWarriorHP, stage.StartWarriorMP, stage.StartEnemyHP,
                     stage.StartEnemyMP, 30000};
    console.SetScreenMode(ScreenMode::ArenaMode);
    LoadFighterSprites(program);
  }

  ArenaPixels Screen() const { return console.Frame().pixels; }

  RecordingHost host;
  Console console{host, nullptr};
  StageProgram program;
};

}  // namespace vandrelmoor::testing
