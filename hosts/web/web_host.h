// SPDX-License-Identifier: GPL-2.0-or-later
// The browser host: the stage program runs as a WebAssembly module in a page that owns
// the canvas, the keyboard, Web Audio and the hand-over. Waits suspend the module
// (Asyncify) until their deadline or a key press; the page starts the next stage
// program as a fresh module when this one hands over.
//
// On the page's virtual timeline (for tests and tools) time moves only in waits, as on
// the headless host: a wait jumps to its deadline, and the keys the page takes in are
// pressed one at each idle point, as a key script's `key` steps are, the clock standing
// while the page waits for one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/host.h"
#include "console/tone_synth.h"
#include "hosts/clip/clip_recorder.h"
#include "hosts/web/web_keys.h"

namespace vandrelmoor {

// Rows `first_row` to `first_row + rows - 1` of the frame as the page shows it, into
// `rgba` (the whole frame's RGBA, row after row): each 6-bit component c as
// (c << 2) | (c >> 4), alpha 255. A frame that holds fewer pixels than its size is black.
void FrameRgba(const FrameView& frame, int first_row, int rows, std::vector<std::uint8_t>& rgba);

class WebHost final : public Host {
 public:
  WebHost();

  std::int64_t Now() override;
  std::uint32_t ClockTicks() override;
  void Present(const FrameView& frame) override;
  void FrameDrawn(const FrameView& frame) override;
  WaitOutcome Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) override;
  void Sound(int hz, std::int64_t start_us, std::int64_t duration_us) override;
  std::string Exec(std::string_view program, const Handover& handover) override;
  std::unique_ptr<HostFile> OpenFile(std::string_view name) override;
  // The page keeps showing the last frame by itself.
  void Ending(const FrameView&) override {}
  // A page has no stop signals: closing the tab ends the module with it.
  int StopRequested() override { return 0; }
  std::vector<KeyPress> InheritedKeys() override;

  // Makes a clip of what the program shows, on the frame series' moments of the timeline;
  // `first`: the run's first program. Throws std::runtime_error when it cannot be written.
  void RecordClip(ClipSettings settings, bool first) { clip_.emplace(std::move(settings), first); }

 private:
  // Delivers the page's queued presses that went down at or before `before_us`
  // (negative: all); true when one reached the sink.
  bool TakeKeys(KeySink& sink, std::int64_t before_us, bool only_one = false);
  WaitOutcome WaitReal(std::int64_t until_us, WaitKind kind, KeySink& sink);
  WaitOutcome WaitVirtual(std::int64_t until_us, WaitKind kind, KeySink& sink);
  // Lets the browser paint and take in events when the module has run this long.
  void GiveWayNowAndThen();

  // Read at every wait: a replay's speed may change to or from the virtual timeline.
  static bool Virtual();

  TypematicPace pace_;
  std::optional<ToneSynth> synth_;
  std::int64_t sounded_until_us_ = -1;
  std::vector<std::int16_t> samples_;
  std::vector<std::uint8_t> rgba_;
  // What the page shows, to send it only the rows that changed (empty: black).
  std::vector<std::uint8_t> shown_pixels_;
  Palette shown_palette_{};
  ScreenMode shown_mode_ = ScreenMode::Unset;
  int shown_width_ = 0;
  int shown_height_ = 0;
  bool shown_ = false;
  double last_yield_real_us_ = 0;  // on the page's real clock
  FrameView frame_;                // the frame as the program last handed it over
  std::optional<ClipRecorder> clip_;
};

}  // namespace vandrelmoor
