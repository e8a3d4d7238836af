// SPDX-License-Identifier: GPL-2.0-or-later
// The smallest host that runs a stage program: the template for a new host. Time is
// virtual and jumps to the end of every wait, keys come from a list, the screen is only
// kept, nothing sounds and nothing is handed over. Each Host call below says what a real
// host does in its place.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"

namespace vandrelmoor {

class MinimalHost final : public Host {
 public:
  // `keys`: key names as a key script writes them ("1", "Enter", "F1"), pressed one at
  // each idle point (a wait for a key, the menu's polling).
  explicit MinimalHost(const std::vector<std::string>& keys);

  // A real host reads its clock; the run's timeline starts at 0.
  std::int64_t Now() override { return now_us_; }
  // The PC clock as at noon plus the timeline.
  std::uint32_t ClockTicks() override;
  // A host with a screen shows the frame (Present at once, FrameDrawn at most once per
  // refresh); this one keeps it.
  void Present(const FrameView& frame) override { frame_ = frame; }
  void FrameDrawn(const FrameView& frame) override { frame_ = frame; }
  // Delivers the next key at an idle point; every wait lasts exactly to its deadline.
  WaitOutcome Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) override;
  // A host with sound starts the tone here and returns at once.
  void Sound(int, std::int64_t, std::int64_t) override {}
  // A host that can start programs finds `program` and replaces this one by it.
  std::string Exec(std::string_view program, const Handover& handover) override;
  // The pictures: found in the current folder, as the desktop hosts find them.
  std::unique_ptr<HostFile> OpenFile(std::string_view name) override;
  void Ending(const FrameView& frame) override { frame_ = frame; }
  // No stop signals reach this host.
  int StopRequested() override { return 0; }
  std::vector<KeyPress> InheritedKeys() override { return {}; }

  // The frame the program left on the screen.
  const FrameView& Frame() const { return frame_; }

 private:
  std::deque<KeyPress> keys_;
  std::int64_t now_us_ = 0;
  FrameView frame_;
};

}  // namespace vandrelmoor
