// SPDX-License-Identifier: GPL-2.0-or-later
// The console: the only way the game reaches the machine. Screen modes, text, drawing,
// sprites, keyboard, clock, random numbers, busy counting and the hand-over.
// Its logic (frame buffer, palette, cursor, keyboard queue, random state) knows no host;
// what only a host can do goes through `Host`.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"
#include "console/music_state.h"

namespace vandrelmoor {

class Trace;

// A rectangle of ArenaMode pixels captured from the screen (the fighters: 30 x 30).
struct SpriteImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height colour indices, row after row
};

// How a ShowPicture call ended, for the trace.
enum class PictureResult : std::uint8_t { Shown, Missing, NotGif, BadBlock, Broken };

// Thrown to unwind to the program's entry when it ends (EndProgram, a failed RunProgram,
// the input exhausted, the window closed). The entry turns it into the exit status.
struct ProgramEnded {
  int status = 0;
  int signal = 0;  // a stop signal (SIGINT, SIGTERM, SIGHUP) to raise again once torn down
};

// Whether the program's last screen is meant to stay in view when the program ends.
enum class LastScreen : std::uint8_t { Goes, Stays };

// The frame buffer: 640 x 480 palette indices, all 0 at first. Its memory comes from
// calloc, which takes a block this large zeroed from the system without writing it, so
// the pages a program never draws into (four fifths of them in PictureMode) are never
// touched.
class FrameBuffer {
 public:
  explicit FrameBuffer(std::size_t size);
  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::uint8_t* begin() { return bytes_.get(); }
  std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }

 private:
  struct Free {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<std::uint8_t[], Free> bytes_;
};

class Console final : public KeySink {
 public:
  static constexpr int kArenaWidth = 640;
  static constexpr int kArenaHeight = 480;
  static constexpr int kPictureWidth = 320;
  static constexpr int kPictureHeight = 200;
  // The PC keeps 15 keys in its 16-slot ring; a key pressed when it is full is dropped.
  static constexpr int kKeyQueueCapacity = 15;
  // The exit status of a run that lost output (a trace line, a screenshot, the recording,
  // the sound file): it takes the place of 0 to 3, since what the run left is incomplete.
  static constexpr int kOutputLostStatus = 4;
  // A ReadKey that finds the queue empty lets this much time pass (it paces the menu).
  static constexpr std::int64_t kIdleSliceUs = 20'000;
  // One DelayCount count lasts one microsecond of the host's time.
  static constexpr std::int64_t kCountUs = 1;

  // `trace` may be null. The console takes the
  // keys the previous program of the run left queued.
  Console(Host& host, Trace* trace);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // --- Screen --------------------------------------------------------------------
  void SetScreenMode(ScreenMode mode);
  ScreenMode Mode() const { return mode_; }
  void ClearScreen();
  void SetTextColor(int colour);
  int TextColor() const { return text_colour_; }
  void LocateText(int row, int column);
  int CursorRow() const { return cursor_row_; }
  int CursorColumn() const { return cursor_column_; }  // one past the last column: wrap pending
  // `text` is code page 437 bytes.
  void PrintText(std::string_view text, bool line_end);
  void PrintNumber(std::int16_t number, bool line_end);
  void FillBox(int x1, int y1, int x2, int y2, int colour);
  void DrawCircle(int centre_x, int centre_y, float radius, int colour);
  void PlotPixel(int x, int y, int colour);
  SpriteImage CaptureSprite(int x1, int y1, int x2, int y2) const;
  void PutSprite(int x, int y, const SpriteImage& image);
  // A plain store into PictureMode's frame buffer: offset y * 320 + x.
  void WritePictureByte(int offset, std::uint8_t value) {
    pixels_[static_cast<std::size_t>(offset)] = value;
  }
  // WritePictureByte for each of `values`, from `offset` on (a row or part of one).
  void WritePictureBytes(int offset, std::span<const std::uint8_t> values) {
    std::copy(values.begin(), values.end(), pixels_.begin() + offset);
  }
  // WritePictureByte only stores; the viewer calls this when it has finished a row or an
  // image, so that the host shows what changed.
  void PictureChanged() { Drawn(); }
  void SetDacColor(int index, int red, int green, int blue);

  // Reading back what is shown (tests, screenshots, hosts): every row may have changed.
  FrameView Frame() const;
  std::uint8_t PixelAt(int x, int y) const;
  const Palette& CurrentPalette() const { return palette_; }

  // --- Keyboard --------------------------------------------------------------------
  // Returns at the first key pressed after the call began, or when `seconds` have passed
  // (0: no limit). The key that ends the wait stays queued.
  void WaitForKey(int seconds);
  // The oldest queued key: "" when none, one character, or "\0" + scan code.
  std::string ReadKey();
  std::size_t QueuedKeyCount() const { return queue_count_; }

  // The game is busy without waiting (the viewer reading a long file): ends the program at
  // once on a stop signal, and lets a window host take in its events (a closed window ends
  // the program as it does at a wait) whenever an idle slice of the host's time has passed.
  void StayResponsive();

  // Opens the file the program names `name` for reading, as DOS finds it (see
  // Host::OpenFile); null when there is none. A reader of a long file calls
  // StayResponsive before each block it reads.
  std::unique_ptr<HostFile> OpenFile(std::string_view name) { return host_.OpenFile(name); }

  // --- Clock, random numbers, pacing -------------------------------------------------
  float ClockSeconds();
  float RandomUnit();
  void SeedRandomFromClock();
  std::uint32_t RandomState() const { return random_state_; }
  void SetRandomState(std::uint32_t state) { random_state_ = state & 0xFFFFFF; }
  void DelayCount(int n);
  // Brings the timeline up to the host's clock before a tune.
  void StartSound();
  // Sounds a tone of `hz` (0: silence) for `duration_us` along the timeline and waits.
  void SoundFor(int hz, std::int64_t duration_us);

  // --- Programs ------------------------------------------------------------------------
  // Starts the stage program named `file_name` ("FRAYON2.EXE") beside the running one.
  [[noreturn]] void RunProgram(std::string_view file_name);
  [[noreturn]] void EndProgram(LastScreen last = LastScreen::Goes);
  // Ends the program with `status`: the final screenshot, the trace's end line, unwinding.
  [[noreturn]] void Finish(int status, LastScreen last = LastScreen::Goes);

  // --- Music state, owned by the console for the program's life ---------------------
  MusicState& Music() { return music_; }

  // --- Trace notes from the game's other subsystems ------------------------------------
  void NotePicture(std::string_view file_name, PictureResult result);
  void NoteTone(int hz, double ms);
  void NoteRest(double ms);

  // Time on the console's own timeline, which DelayCount and tunes advance.
  std::int64_t TimelineUs() const { return timeline_us_; }

  // KeySink: a key press from the host.
  void OnKeyPress(const KeyPress& key) override;

 private:
  // Implementation in console.cpp; members listed here are the console's whole state.
  // Rows [top, end) drawn: the host is told; by default the whole frame may have changed.
  void Drawn(int top = 0, int end = FrameView::kAllRows);
  void PresentIfChanged();
  // The frame as handed to the host, naming the rows [top, end) drawn since the last one.
  FrameView Handed(int top, int end) const;
  // Presents what changed, waits on the host, and ends the program when the host must stop.
  WaitOutcome Wait(std::int64_t until_us, WaitKind kind);
  // Ends the program at once when the host was asked to stop (a stop signal).
  void StopIfSignalled();
  // Moves the timeline on by `duration_us`; returns where the span starts.
  std::int64_t AdvanceTimeline(std::int64_t duration_us);
  // True when the line end scrolled the text window.
  bool LineEnd();
  void DrawGlyph(int row, int column, std::uint8_t code);
  int Columns() const;
  int Rows() const;
  int Width() const;
  int Height() const;

  Host& host_;
  Trace* trace_;
  ScreenMode mode_ = ScreenMode::Unset;
  FrameBuffer pixels_;  // 640 * 480, of which PictureMode uses 320 * 200
  Palette palette_{};
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  int text_colour_ = 15;
  struct QueuedKey {
    std::uint8_t character = 0;
    std::uint8_t scan_code = 0;
  };
  std::array<QueuedKey, kKeyQueueCapacity> queue_{};
  std::size_t queue_head_ = 0;
  std::size_t queue_count_ = 0;
  std::uint64_t presses_ = 0;  // every press, modifiers too: what ends a WaitForKey
  std::uint32_t random_state_ = 0x050000;
  std::int64_t timeline_us_ = 0;
  std::int64_t last_look_us_ = 0;  // when StayResponsive last let the host look at events
  bool dirty_ = true;              // drawn since the last Present
  MusicState music_;
};

}  // namespace vandrelmoor
