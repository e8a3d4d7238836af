// SPDX-License-Identifier: GPL-2.0-or-later
// The narrow interface below the console: only what a host must do (show, deliver keys,
// tell time, wait, sound, hand over). The console core knows nothing else of the machine;
// each host (hosts/sdl, hosts/headless, hosts/web) lives in its own folder and
// library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vandrelmoor {

enum class ScreenMode : std::uint8_t {
  Unset,        // no mode chosen yet: the display as the program found it
  ArenaMode,    // VGA mode 12h: 640 x 480, 16 colours, 80 x 30 text of 8 x 16 cells
  PictureMode,  // VGA mode 13h: 320 x 200, 256 colours, 40 x 25 text of 8 x 8 cells
};

// One palette entry with the VGA DAC's 6-bit components (0-63).
struct Rgb6 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};
using Palette = std::array<Rgb6, 256>;

// What the screen shows: palette indices and the palette that colours them.
// Before any mode is chosen it is the 640 x 480 frame the program started with: black,
// but for what has been printed into it.
struct FrameView {
  ScreenMode mode = ScreenMode::Unset;
  int width = 640;
  int height = 480;
  std::span<const std::uint8_t> pixels;  // width * height indices, row after row
  const Palette* palette = nullptr;
  // Rows [changed_top, changed_end) hold every pixel drawn since the console last handed a
  // frame to the host (Present or FrameDrawn); by default all of them. The palette is not
  // covered: a host compares it itself.
  int changed_top = 0;
  int changed_end = kAllRows;
  static constexpr int kAllRows = 1 << 30;
};

// One key press as the PC's keyboard reported it.
struct KeyPress {
  std::uint8_t character = 0;  // 0 for keys without a character (arrows, F-keys)
  std::uint8_t scan_code = 0;
  bool queues = true;  // false for Shift, Ctrl and Alt: they wake waits only
  std::string name;    // the key script's name for it ("1", "Enter", "F1"), for the trace
};

// Receives the key presses a host takes in while the game waits, counts or sounds.
class KeySink {
 public:
  virtual void OnKeyPress(const KeyPress& key) = 0;

 protected:
  ~KeySink() = default;
};

// Why the console waits; the headless host takes key-script steps only at idle points.
enum class WaitKind : std::uint8_t {
  Count,    // DelayCount, the viewer's clock pause: not idle
  Sound,    // a tone or rest of a tune is sounding: not idle
  KeyWait,  // WaitForKey: idle
  Poll,     // ReadKey found the queue empty and lets the idle slice pass: idle
};

enum class WaitOutcome : std::uint8_t {
  Key,             // at least one key press was delivered to the sink
  Deadline,        // the time was reached with no key press
  InputExhausted,  // headless: an idle point with nothing left in the key script to wake it
  Closed,          // the window was closed or the process was told to stop
};

// What the machine keeps when one stage program replaces another.
struct Handover {
  std::vector<KeyPress> queued_keys;  // oldest first
  bool trace_lost = false;            // a trace line could not be written (and was reported)
  std::uint64_t trace_bytes = 0;      // what the run has written into its trace so far
  // Another output of the run (a screenshot, the recording, the sound file) lost something
  // and said so: the run's end reports it too.
  bool output_lost = false;
};

// The largest file a DOS program can be given: FAT's 32-bit size field holds no more. A
// larger file counts as missing, and a reader stops there when a file grows while it is
// read: no file keeps the game reading for minutes.
inline constexpr std::uint64_t kMaxDosFileBytes = 0xFFFF'FFFF;

// A file of the program's folder, opened for reading: a regular file of at most
// kMaxDosFileBytes, never a device or a FIFO, and never written.
class HostFile {
 public:
  virtual ~HostFile() = default;
  // The file's size when it was opened.
  virtual std::uint64_t Size() const = 0;
  // Copies bytes of the file from `offset` on into `out`; returns how many it copied,
  // which may be fewer than asked even before the end. 0 past the end, and when the read
  // failed: a read error ends the file as its end would.
  virtual std::size_t Read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Microseconds on the run's timeline since the first program of the run started.
  virtual std::int64_t Now() = 0;
  // The PC clock: ticks since midnight, 0 to 0x1800AF (18.2065 ticks a second).
  virtual std::uint32_t ClockTicks() = 0;

  // Shows the frame at once.
  virtual void Present(const FrameView& frame) = 0;
  // The frame changed while the game draws without waiting; a host may show it, at most
  // once per display refresh. A host that skips it still owes the rows it names to the
  // next frame it shows.
  virtual void FrameDrawn(const FrameView& frame) = 0;

  // Waits until Now() reaches `until_us` (negative: no limit), delivering key presses to
  // `sink` as they come. Returns Key as soon as a press was delivered, except for
  // Count, Sound and Poll waits, which always last until `until_us` (presses are still
  // delivered on the way) unless the host must stop.
  virtual WaitOutcome Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) = 0;

  // Sounds a square-wave tone of `hz` from timeline time `start_us` for `duration_us`;
  // hz == 0 is silence. Returns at once: the caller waits for the sound with Wait(Sound).
  virtual void Sound(int hz, std::int64_t start_us, std::int64_t duration_us) = 0;

  // Replaces the running program by the stage program `program` ("FRAYON2"), passing on
  // `handover`. Where to find that program is the host's business. Returns only when
  // that failed, with a one-line reason.
  virtual std::string Exec(std::string_view program, const Handover& handover) = 0;

  // The file the program names `name` ("TITLE.GIF", or a path), found as DOS finds it: a
  // name without a folder in the current one, and regardless of letter case, which DOS
  // names do not have. Null when there is none.
  virtual std::unique_ptr<HostFile> OpenFile(std::string_view name) = 0;

  // The program ends normally with `frame` on the screen (a host asked for screenshots
  // keeps it as the final one).
  virtual void Ending(const FrameView& frame) = 0;

  // A request from outside to stop at once (a stop signal where there are signals): the
  // signal's number, or 0.
  virtual int StopRequested() = 0;

  // The keys that the previous program of the run left queued (empty for the first).
  virtual std::vector<KeyPress> InheritedKeys() = 0;

  // The program's last screen is meant to be seen (the defeat, the ending): a host with a
  // screen keeps it in view until the player has seen it, or a stop request comes.
  virtual void HoldLastScreen() {}

  // Whether an output the host writes for the user (a screenshot, a recording, a sound
  // file) has lost something in this run, here or in an earlier program of it; each loss
  // was said on standard error as it happened.
  virtual bool OutputLost() { return false; }
};

}  // namespace vandrelmoor
