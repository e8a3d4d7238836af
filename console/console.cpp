// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/console.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "console/font_cp437.h"
#include "console/palette.h"
#include "console/trace.h"

namespace vandrelmoor {
namespace {

// How far the timeline may fall behind the host's clock (drawing slower than the counts)
// before it is pulled forward; within this lag later counts make the time up.
constexpr std::int64_t kMaxLagUs = 50'000;

// For each byte of a font row, its eight pixels left to right: 0xFF where a bit is set
// (the leftmost pixel is the top bit), 0 elsewhere.
constexpr std::array<std::array<std::uint8_t, 8>, 256> kBitBytes = [] {
  std::array<std::array<std::uint8_t, 8>, 256> table{};
  for (unsigned bits = 0; bits < table.size(); ++bits) {
    for (unsigned dx = 0; dx < 8; ++dx) table[bits][dx] = (bits & (0x80U >> dx)) != 0 ? 0xFF : 0;
  }
  return table;
}();

bool IsArenaGeometry(ScreenMode mode) {
  return mode != ScreenMode::PictureMode;
}

// "FRAYON2.EXE" names the program FRAYON2 beside the running one.
std::string ProgramFileName(std::string_view file_name) {
  std::string name(file_name);
  if (name.size() > 4) {
    std::string suffix = name.substr(name.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (suffix == ".EXE") name.resize(name.size() - 4);
  }
  return name;
}

}  // namespace

FrameBuffer::FrameBuffer(std::size_t size)
    : bytes_(static_cast<std::uint8_t*>(std::calloc(size, 1))) {
  if (!bytes_) throw std::bad_alloc();
}

Console::Console(Host& host, Trace* trace)
    : host_(host),
      trace_(trace),
      pixels_(static_cast<std::size_t>(kArenaWidth) * kArenaHeight),
      palette_(ArenaPalette()),
      timeline_us_(host.Now()),
      last_look_us_(timeline_us_) {
  // The keyboard buffer is the machine's: what the previous program left is still there.
  for (const KeyPress& key : host_.InheritedKeys()) {
    if (queue_count_ == queue_.size()) break;
    queue_[(queue_head_ + queue_count_) % queue_.size()] = {key.character, key.scan_code};
    ++queue_count_;
  }
}

int Console::Width() const {
  return IsArenaGeometry(mode_) ? kArenaWidth : kPictureWidth;
}
int Console::Height() const {
  return IsArenaGeometry(mode_) ? kArenaHeight : kPictureHeight;
}
int Console::Columns() const {
  return Width() / 8;
}
int Console::Rows() const {
  return IsArenaGeometry(mode_) ? 30 : 25;
}

FrameView Console::Frame() const {
  const int width = Width();
  const int height = Height();
  return FrameView{
      mode_, width, height,
      std::span<const std::uint8_t>(pixels_.data(), static_cast<std::size_t>(width) * height),
      &palette_};
}

FrameView Console::Handed(int top, int end) const {
  FrameView frame = Frame();
  frame.changed_top = top;
  frame.changed_end = end;
  return frame;
}

std::uint8_t Console::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  return pixels_[static_cast<std::size_t>(y) * Width() + x];
}

void Console::Drawn(int top, int end) {
  dirty_ = true;
  host_.FrameDrawn(Handed(top, end));
}

void Console::PresentIfChanged() {
  if (!dirty_) return;
  dirty_ = false;
  // Every drawing was handed to the host as it was made: no row is new to it here.
  host_.Present(Handed(FrameView::kAllRows, 0));
}

// --- Screen ------------------------------------------------------------------------

void Console::SetScreenMode(ScreenMode mode) {
  if (mode == mode_ || mode == ScreenMode::Unset) return;
  mode_ = mode;
  // The new mode's screen alone: the rest of the buffer is never shown in PictureMode, and
  // the arena's whole screen is cleared when its mode comes back.
  std::fill_n(pixels_.begin(), static_cast<std::ptrdiff_t>(Width()) * Height(), 0);
  palette_ = mode == ScreenMode::ArenaMode ? ArenaPalette() : PicturePalette();
  cursor_row_ = 1;
  cursor_column_ = 1;
  text_colour_ = 15;
  if (trace_ != nullptr) {
    trace_->Mode(host_.Now(), mode == ScreenMode::ArenaMode ? "arena" : "picture");
  }
  Drawn();
}

void Console::ClearScreen() {
  std::fill_n(pixels_.begin(), static_cast<std::ptrdiff_t>(Width()) * Height(), 0);
  cursor_row_ = 1;
  cursor_column_ = 1;
  Drawn();
}

void Console::SetTextColor(int colour) {
  text_colour_ = colour;
}

void Console::LocateText(int row, int column) {
  cursor_row_ = std::clamp(row, 1, Rows());
  cursor_column_ = std::clamp(column, 1, Columns());
}

bool Console::LineEnd() {
  const int window_bottom = Rows() - 1;  // the grid's last row lies outside the window
  cursor_column_ = 1;
  if (cursor_row_ < window_bottom) {
    ++cursor_row_;
    return false;
  }
  if (cursor_row_ > window_bottom) return false;
  // On the window's bottom row a line end scrolls the window up by one text row.
  const int cell_height = IsArenaGeometry(mode_) ? 16 : 8;
  const auto row_bytes = static_cast<std::size_t>(Width());
  const auto first = pixels_.begin();
  const auto window_end =
      first + static_cast<std::ptrdiff_t>(row_bytes * window_bottom * cell_height);
  std::copy(first + static_cast<std::ptrdiff_t>(row_bytes * cell_height), window_end, first);
  std::fill(window_end - static_cast<std::ptrdiff_t>(row_bytes * cell_height), window_end, 0);
  return true;
}

void Console::DrawGlyph(int row, int column, std::uint8_t code) {
  const bool tall = IsArenaGeometry(mode_);
  const int cell_height = tall ? 16 : 8;
  const auto colour =
      static_cast<std::uint8_t>(tall ? (text_colour_ & 0x0F) : (text_colour_ & 0xFF));
  const int x0 = (column - 1) * 8;
  const int y0 = (row - 1) * cell_height;
  const int width = Width();
  // The status panels print tens of thousands of texts a game: a font row becomes its
  // eight pixels at once, the colour where a bit is set (leftmost bit first), 0 elsewhere.
  const std::uint64_t colour_bytes = colour * std::uint64_t{0x0101010101010101};
  for (int dy = 0; dy < cell_height; ++dy) {
    const std::uint8_t bits = tall ? kFont8x16[code][dy] : kFont8x8[code][dy];
    std::uint64_t set = 0;
    std::memcpy(&set, kBitBytes[bits].data(), sizeof set);
    const std::uint64_t pixels = set & colour_bytes;
    std::memcpy(&pixels_[static_cast<std::size_t>(y0 + dy) * width + x0], &pixels, sizeof pixels);
  }
}

void Console::PrintText(std::string_view text, bool line_end) {
  const int columns = Columns();
  const auto length = static_cast<int>(text.size());
  // The text rows drawn, or a scroll, which moves the whole text window.
  bool scrolled = false;
  int top_row = Rows() + 1;
  int bottom_row = 0;
  if (cursor_column_ - 1 + length > columns && cursor_column_ != 1) scrolled |= LineEnd();
  int first_row = cursor_row_;
  int first_column = cursor_column_;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (cursor_column_ > columns) scrolled |= LineEnd();  // the pending wrap
    if (i == 0) {
      first_row = cursor_row_;
      first_column = cursor_column_;
    }
    DrawGlyph(cursor_row_, cursor_column_, static_cast<std::uint8_t>(text[i]));
    top_row = std::min(top_row, cursor_row_);
    bottom_row = std::max(bottom_row, cursor_row_);
    ++cursor_column_;
  }
  if (line_end) scrolled |= LineEnd();
  if (trace_ != nullptr) trace_->Text(host_.Now(), first_row, first_column, text_colour_, text);
  const int cell_height = IsArenaGeometry(mode_) ? 16 : 8;
  if (scrolled) {
    Drawn();
  } else {
    Drawn((top_row - 1) * cell_height, bottom_row * cell_height);
  }
}

void Console::PrintNumber(std::int16_t number, bool line_end) {
  const int value = number;
  std::string text = value < 0 ? "-" : " ";
  text += std::to_string(value < 0 ? -value : value);
  text += ' ';
  PrintText(text, line_end);
}

void Console::FillBox(int x1, int y1, int x2, int y2, int colour) {
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), Width() - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), Height() - 1);
  if (left > right || top > bottom) return;
  const auto value = static_cast<std::uint8_t>(IsArenaGeometry(mode_) ? colour & 0x0F : colour);
  const auto width = static_cast<std::size_t>(right - left + 1);
  const auto stride = static_cast<std::size_t>(Width());
  std::uint8_t* const first = pixels_.data() + static_cast<std::size_t>(top) * stride + left;
  const auto rows = static_cast<std::size_t>(bottom - top + 1);
  if (width == stride) {
    // Whole rows lie end to end: one fill. The game clears the whole screen hundreds of
    // times a game, and one long fill is several times faster than a fill a row.
    std::fill_n(first, width * rows, value);
  } else {
    for (std::size_t row = 0; row < rows; ++row) std::fill_n(first + row * stride, width, value);
  }
  Drawn(top, bottom + 1);
}

void Console::PlotPixel(int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  pixels_[static_cast<std::size_t>(y) * Width() + x] =
      static_cast<std::uint8_t>(IsArenaGeometry(mode_) ? colour & 0x0F : colour);
  Drawn(y, y + 1);
}

void Console::DrawCircle(int centre_x, int centre_y, float radius, int colour) {
  const auto value = static_cast<std::uint8_t>(IsArenaGeometry(mode_) ? colour & 0x0F : colour);
  const int width = Width();
  const int height = Height();
  auto plot = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height) {
      pixels_[static_cast<std::size_t>(y) * width + x] = value;
    }
  };
  // The midpoint circle: eight symmetric octants from one integer walk.
  const int r = static_cast<int>(radius + 0.5F);
  int x = r;
  int y = 0;
  int error = 1 - r;
  while (x >= y) {
    plot(centre_x + x, centre_y + y);
    plot(centre_x + y, centre_y + x);
    plot(centre_x - y, centre_y + x);
    plot(centre_x - x, centre_y + y);
    plot(centre_x - x, centre_y - y);
    plot(centre_x - y, centre_y - x);
    plot(centre_x + y, centre_y - x);
    plot(centre_x + x, centre_y - y);
    ++y;
    if (error < 0) {
      error += 2 * y + 1;
    } else {
      --x;
      error += 2 * (y - x) + 1;
    }
  }
  Drawn(centre_y - r, centre_y + r + 1);
}

SpriteImage Console::CaptureSprite(int x1, int y1, int x2, int y2) const {
  const int left = std::min(x1, x2);
  const int top = std::min(y1, y2);
  SpriteImage image;
  image.width = std::max(x1, x2) - left + 1;
  image.height = std::max(y1, y2) - top + 1;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      image.pixels[static_cast<std::size_t>(y) * image.width + x] = PixelAt(left + x, top + y);
    }
  }
  return image;
}

void Console::PutSprite(int x, int y, const SpriteImage& image) {
  const int width = Width();
  const int height = Height();
  for (int dy = 0; dy < image.height; ++dy) {
    const int sy = y + dy;
    if (sy < 0 || sy >= height) continue;
    for (int dx = 0; dx < image.width; ++dx) {
      const int sx = x + dx;
      if (sx < 0 || sx >= width) continue;
      pixels_[static_cast<std::size_t>(sy) * width + sx] =
          image.pixels[static_cast<std::size_t>(dy) * image.width + dx];
    }
  }
  Drawn(y, y + image.height);
}

void Console::SetDacColor(int index, int red, int green, int blue) {
  palette_[static_cast<std::size_t>(index & 0xFF)] = {static_cast<std::uint8_t>(red & 0x3F),
                                                      static_cast<std::uint8_t>(green & 0x3F),
                                                      static_cast<std::uint8_t>(blue & 0x3F)};
  dirty_ = true;
}

// --- Keyboard ----------------------------------------------------------------------

void Console::OnKeyPress(const KeyPress& key) {
  ++presses_;
  if (trace_ != nullptr) trace_->Key(host_.Now(), key.name);
  if (!key.queues || queue_count_ == queue_.size()) return;
  queue_[(queue_head_ + queue_count_) % queue_.size()] = {key.character, key.scan_code};
  ++queue_count_;
}

WaitOutcome Console::Wait(std::int64_t until_us, WaitKind kind) {
  PresentIfChanged();
  StopIfSignalled();
  // What the game did up to an idle point is in the trace before the host takes the step
  // that answers it (a driving program writes that step once it has read the trace).
  if (trace_ != nullptr) trace_->Waiting(kind == WaitKind::KeyWait || kind == WaitKind::Poll);
  const WaitOutcome outcome = host_.Wait(until_us, kind, *this);
  StopIfSignalled();
  if (outcome == WaitOutcome::Closed) Finish(0);
  if (outcome == WaitOutcome::InputExhausted) {
    if (trace_ != nullptr) trace_->InputExhausted(host_.Now());
    Finish(3);
  }
  return outcome;
}

void Console::StayResponsive() {
  StopIfSignalled();
  if (trace_ != nullptr) trace_->Busy();
  const std::int64_t now = host_.Now();
  if (now - last_look_us_ < kIdleSliceUs) return;
  last_look_us_ = now;
  // Only a look at the host's events: the frame is not presented (the viewer shows its
  // rows as it draws them), so a long read costs no extra drawing.
  const WaitOutcome outcome = host_.Wait(now, WaitKind::Count, *this);
  StopIfSignalled();
  if (outcome == WaitOutcome::Closed) Finish(0);
}

void Console::StopIfSignalled() {
  const int signal_number = host_.StopRequested();
  if (signal_number == 0) return;
  // At once: no final screenshot. The shell's status of a process killed by signal n.
  if (trace_ != nullptr) trace_->End(host_.Now(), 128 + signal_number);
  throw ProgramEnded{128 + signal_number, signal_number};
}

void Console::WaitForKey(int seconds) {
  if (trace_ != nullptr) trace_->Wait(host_.Now(), seconds);
  // A key pressed while the game drew reaches a window host only at its next look at the
  // events; take those in first, so that a press made before this wait does not end it.
  Wait(host_.Now(), WaitKind::Count);
  const std::uint64_t presses_before = presses_;
  const std::int64_t until_us =
      seconds > 0 ? host_.Now() + static_cast<std::int64_t>(seconds) * 1'000'000 : -1;
  while (presses_ == presses_before) {
    if (Wait(until_us, WaitKind::KeyWait) == WaitOutcome::Deadline) break;
  }
  timeline_us_ = host_.Now();
}

std::string Console::ReadKey() {
  if (queue_count_ == 0) {
    Wait(host_.Now() + kIdleSliceUs, WaitKind::Poll);
    timeline_us_ = host_.Now();
    return {};
  }
  const QueuedKey key = queue_[queue_head_];
  queue_head_ = (queue_head_ + 1) % queue_.size();
  --queue_count_;
  if (key.character != 0) return std::string(1, static_cast<char>(key.character));
  return std::string{'\0', static_cast<char>(key.scan_code)};
}

// --- Clock, random numbers, pacing ---------------------------------------------------

float Console::ClockSeconds() {
  // DOS gives the time of day in hundredths: ticks x 100 / 18.2065.
  const std::uint64_t ticks = host_.ClockTicks();
  const std::uint64_t hundredths = ticks * 1'000'000 / 182'065;
  return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

float Console::RandomUnit() {
  random_state_ = (random_state_ * 0xFD43FDU + 0xC39EC3U) & 0xFFFFFFU;
  return static_cast<float>(random_state_) / 16777216.0F;
}

void Console::SeedRandomFromClock() {
  // The double's bits (memcpy: the browser build's standard library has no bit_cast).
  const double seconds = ClockSeconds();
  std::uint64_t bits = 0;
  std::memcpy(&bits, &seconds, sizeof bits);
  const auto mixed = static_cast<std::uint32_t>(((bits >> 32) ^ (bits >> 48)) & 0xFFFFU);
  random_state_ = (random_state_ & 0xFFU) | (mixed << 8);
}

std::int64_t Console::AdvanceTimeline(std::int64_t duration_us) {
  const std::int64_t now = host_.Now();
  if (timeline_us_ < now - kMaxLagUs) timeline_us_ = now;
  const std::int64_t start = timeline_us_;
  timeline_us_ += duration_us;
  return start;
}

void Console::DelayCount(int n) {
  if (n <= 0) return;
  AdvanceTimeline(static_cast<std::int64_t>(n) * kCountUs);
  Wait(timeline_us_, WaitKind::Count);
}

void Console::StartSound() {
  // A tune sounds from the moment it is handed to the tone generator: a timeline that the
  // drawing before it left behind the clock would end its waits before the notes.
  timeline_us_ = std::max(timeline_us_, host_.Now());
}

void Console::SoundFor(int hz, std::int64_t duration_us) {
  if (duration_us <= 0) return;
  const std::int64_t start = AdvanceTimeline(duration_us);
  host_.Sound(hz, start, duration_us);
  Wait(timeline_us_, WaitKind::Sound);
}

// --- Programs ------------------------------------------------------------------------

namespace {

// The lines of `text` broken at blanks, each at most `columns` long, so that no word is
// split across rows; only a word longer than a whole row is cut, where the row ends.
std::vector<std::string> WrapAtBlanks(std::string_view text, int columns) {
  const auto width = static_cast<std::size_t>(std::max(columns, 1));
  std::vector<std::string> lines;
  std::string line;
  bool started = false;  // `line` holds at least one word, perhaps an empty one
  while (true) {
    const std::size_t blank = text.find(' ');
    std::string_view word = text.substr(0, blank);
    for (; word.size() > width; word.remove_prefix(width)) {
      if (started) lines.push_back(std::exchange(line, {}));
      lines.emplace_back(word.substr(0, width));
      started = false;
    }
    if (started && line.size() + 1 + word.size() > width) {
      lines.push_back(std::exchange(line, {}));
      started = false;
    }
    if (started) line += ' ';
    line += word;
    started = true;
    if (blank == std::string_view::npos) break;
    text.remove_prefix(blank + 1);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

void Console::RunProgram(std::string_view file_name) {
  if (trace_ != nullptr) trace_->Run(host_.Now(), file_name);
  const std::string program = ProgramFileName(file_name);
  std::string reason;
  if (program.empty() || program.find('/') != std::string::npos) {
    reason = "not a program name";
  } else {
    Handover handover;
    for (std::size_t i = 0; i < queue_count_; ++i) {
      const QueuedKey& key = queue_[(queue_head_ + i) % queue_.size()];
      handover.queued_keys.push_back(KeyPress{key.character, key.scan_code, true, {}});
    }
    // Lost() writes out the trace's lines first: the next program appends after them.
    handover.trace_lost = trace_ != nullptr && trace_->Lost();
    handover.output_lost = host_.OutputLost();
    handover.trace_bytes = trace_ != nullptr ? trace_->BytesWritten() : 0;
    PresentIfChanged();
    StopIfSignalled();
    reason = host_.Exec(program, handover);
    if (reason.empty()) throw ProgramEnded{0};  // a host that hands over without exec
  }
  const std::string report = "Cannot start " + std::string(file_name) + ": " + reason;
  std::fprintf(stderr, "%s\n", report.c_str());
  for (const std::string& line : WrapAtBlanks(report, Columns())) PrintText(line, true);
  Finish(1);
}

void Console::EndProgram(LastScreen last) {
  Finish(0, last);
}

void Console::Finish(int status, LastScreen last) {
  PresentIfChanged();
  host_.Ending(Frame());
  if (last == LastScreen::Stays) {
    // The end line comes after the hold: a stop signal during it is the program's end.
    if (trace_ != nullptr) trace_->Flush();
    host_.HoldLastScreen();
    StopIfSignalled();
  }
  const auto lost = [this] { return host_.OutputLost() || (trace_ != nullptr && trace_->Lost()); };
  if (lost()) status = kOutputLostStatus;
  if (trace_ != nullptr) trace_->End(host_.Now(), status);
  // The end line itself may be what is lost.
  if (lost()) status = kOutputLostStatus;
  throw ProgramEnded{status, 0};
}

// --- Trace notes -----------------------------------------------------------------------

void Console::NotePicture(std::string_view file_name, PictureResult result) {
  if (trace_ == nullptr) return;
  static constexpr std::string_view kResults[] = {"shown", "missing", "not-gif", "bad-block",
                                                  "broken"};
  trace_->Picture(host_.Now(), file_name, kResults[static_cast<int>(result)]);
}

void Console::NoteTone(int hz, double ms) {
  if (trace_ != nullptr) trace_->Tone(host_.Now(), hz, ms);
}

void Console::NoteRest(double ms) {
  if (trace_ != nullptr) trace_->Rest(host_.Now(), ms);
}

}  // namespace vandrelmoor
