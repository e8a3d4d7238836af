// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/web_host.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "console/palette.h"
#include "console/pc_clock.h"
#include "hosts/web/page.h"

namespace vandrelmoor {
namespace {

// The browser shows nothing and takes no input while the module runs: drawing that goes
// on this long without a wait gives way to the page, which shows how far it has got.
constexpr std::int64_t kBusyUs = 50'000;
// KeyboardEvent.code values are short ("NumpadEnter"); a longer one is no key of ours.
constexpr int kCodeBytes = 32;
// Room for every key the PC's 15-key buffer can hand over, and one more.
constexpr int kMaxHandedKeys = 16;

std::int64_t Micros(double us) {
  return static_cast<std::int64_t>(std::floor(us));
}

// A file the page fetched for the program (its pictures), read straight from the page.
class PageFile final : public HostFile {
 public:
  PageFile(std::string name, std::uint64_t size) : name_(std::move(name)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  std::size_t Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset >= size_) return 0;
    const int count = static_cast<int>(std::min<std::uint64_t>(out.size(), 1 << 30));
    const int got =
        vm_page_file_read(name_.c_str(), static_cast<double>(offset), out.data(), count);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

 private:
  std::string name_;
  std::uint64_t size_;
};

}  // namespace

void FrameRgba(const FrameView& frame, int first_row, int rows, std::vector<std::uint8_t>& rgba) {
  const auto width = static_cast<std::size_t>(frame.width);
  const auto count = width * static_cast<std::size_t>(frame.height);
  rgba.resize(count * 4);
  const auto begin = static_cast<std::size_t>(first_row) * width;
  const auto end = begin + static_cast<std::size_t>(rows) * width;
  std::uint8_t* out = rgba.data() + begin * 4;
  if (frame.palette == nullptr || frame.pixels.size() < count) {
    for (std::size_t i = begin; i < end; ++i, out += 4) {
      out[0] = out[1] = out[2] = 0;
      out[3] = 255;
    }
    return;
  }
  std::array<std::array<std::uint8_t, 4>, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const Rgb6& c = (*frame.palette)[i];
    colours[i] = {Expand6To8(c.r), Expand6To8(c.g), Expand6To8(c.b), 255};
  }
  for (std::size_t i = begin; i < end; ++i, out += 4) {
    const auto& colour = colours[frame.pixels[i]];
    std::copy(colour.begin(), colour.end(), out);
  }
}

std::unique_ptr<HostFile> WebHost::OpenFile(std::string_view name) {
  const std::string file(name);
  if (file.find('\0') != std::string::npos) return nullptr;
  const double size = vm_page_file_size(file.c_str());
  if (size < 0 || size > static_cast<double>(kMaxDosFileBytes)) return nullptr;
  return std::make_unique<PageFile>(file, static_cast<std::uint64_t>(size));
}

WebHost::WebHost() {
  if (const int rate = vm_page_sample_rate(); rate > 0) synth_.emplace(rate);
  last_yield_real_us_ = vm_page_real_us();
}

std::int64_t WebHost::Now() {
  return Micros(vm_page_now_us());
}

std::uint32_t WebHost::ClockTicks() {
  const std::int64_t day_us =
      std::clamp<std::int64_t>(Micros(vm_page_local_day_us()), 0, kUsPerDay - 1);
  return TicksAt(day_us);
}

void WebHost::Present(const FrameView& frame) {
  frame_ = frame;
  const int width = frame.width;
  const int height = frame.height;
  const auto row_bytes = static_cast<std::size_t>(width);
  const std::size_t count = row_bytes * static_cast<std::size_t>(height);
  const bool blank = frame.palette == nullptr || frame.pixels.size() < count;
  const bool same_screen = shown_ && frame.mode == shown_mode_ && width == shown_width_ &&
                           height == shown_height_ && blank == shown_pixels_.empty() &&
                           (blank || *frame.palette == shown_palette_);
  // Only the rows that changed since the frame shown last go to the page.
  int first = 0;
  int end = height;
  if (same_screen) {
    if (blank) return;
    first = height;
    end = 0;
    for (int y = 0; y < height; ++y) {
      const auto from = frame.pixels.begin() + static_cast<std::ptrdiff_t>(y * row_bytes);
      const auto kept = shown_pixels_.begin() + static_cast<std::ptrdiff_t>(y * row_bytes);
      if (std::equal(from, from + width, kept)) continue;
      std::copy(from, from + width, kept);
      first = std::min(first, y);
      end = y + 1;
    }
    if (first >= end) return;
  } else {
    shown_ = true;
    shown_mode_ = frame.mode;
    shown_width_ = width;
    shown_height_ = height;
    if (blank) {
      shown_pixels_.clear();
    } else {
      shown_pixels_.assign(frame.pixels.begin(), frame.pixels.begin() + static_cast<long>(count));
      shown_palette_ = *frame.palette;
    }
  }
  FrameRgba(frame, first, end - first, rgba_);
  vm_page_present(rgba_.data() + static_cast<std::size_t>(first) * row_bytes * 4, width, height,
                  first, end - first);
}

void WebHost::FrameDrawn(const FrameView& frame) {
  frame_ = frame;
  // The browser paints only between tasks: a long stretch of drawing without a wait is
  // shown as it goes by giving the page a moment now and then.
  if (vm_page_real_us() - last_yield_real_us_ < kBusyUs) return;
  Present(frame);
  vm_page_yield();
  last_yield_real_us_ = vm_page_real_us();
}

bool WebHost::Virtual() {
  return vm_page_virtual() != 0;
}

void WebHost::GiveWayNowAndThen() {
  if (vm_page_real_us() - last_yield_real_us_ < kBusyUs) return;
  vm_page_yield();
  last_yield_real_us_ = vm_page_real_us();
}

bool WebHost::TakeKeys(KeySink& sink, std::int64_t before_us, bool only_one) {
  bool delivered = false;
  std::array<char, kCodeBytes> code{};
  int flags = 0;
  double at_us = 0;
  while (vm_page_take_key(static_cast<double>(before_us), code.data(), kCodeBytes, &flags,
                          &at_us) != 0) {
    const std::string_view name(code.data());
    KeyPress press = BrowserKeyPress(name, flags);
    if (!pace_.Take(name, (flags & kBrowserRepeat) != 0, press.queues, Micros(at_us))) continue;
    sink.OnKeyPress(press);
    delivered = true;
    if (only_one) break;
  }
  return delivered;
}

WaitOutcome WebHost::Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) {
  if (!clip_) return Virtual() ? WaitVirtual(until_us, kind, sink) : WaitReal(until_us, kind, sink);
  // Time passes only in waits, so the frame in force all through one is the last one.
  const std::int64_t from_us = Now();
  const WaitOutcome outcome =
      Virtual() ? WaitVirtual(until_us, kind, sink) : WaitReal(until_us, kind, sink);
  if (std::string error; !clip_->Shown(frame_, from_us, Now(), error)) {
    vm_page_clip_report(error.c_str());
  }
  return outcome;
}

WaitOutcome WebHost::WaitReal(std::int64_t until_us, WaitKind kind, KeySink& sink) {
  const std::int64_t start_us = Now();
  if (until_us >= 0 && until_us <= start_us) {
    // A wait that lets no time pass: the console's look at the events before WaitForKey.
    // Presses made while the game drew are dispatched by the browser only once the module
    // gives way; take those in, but not one made after this look began (it answers the
    // WaitForKey that follows).
    vm_page_yield();
    last_yield_real_us_ = vm_page_real_us();
    return TakeKeys(sink, start_us) ? WaitOutcome::Key : WaitOutcome::Deadline;
  }
  bool delivered = false;
  for (;;) {
    if (TakeKeys(sink, -1)) {
      delivered = true;
      if (kind == WaitKind::KeyWait) break;
    }
    if (until_us >= 0 && Now() >= until_us) break;
    if (until_us >= 0 && Virtual()) {
      // A replay switched to as fast as it can in the middle of this wait: its timeline
      // now moves only where the program waits, so the rest of the wait goes by at once.
      vm_page_advance_us(static_cast<double>(until_us));
      break;
    }
    vm_page_wait(static_cast<double>(until_us));
  }
  last_yield_real_us_ = vm_page_real_us();
  return delivered ? WaitOutcome::Key : WaitOutcome::Deadline;
}

WaitOutcome WebHost::WaitVirtual(std::int64_t until_us, WaitKind kind, KeySink& sink) {
  bool pressed = false;
  if (kind == WaitKind::KeyWait || kind == WaitKind::Poll) {
    // An idle point takes one press, as a key script's `key` step: the page's oldest, or
    // the next to come, waited for with the clock standing. Nothing else takes keys, so a
    // run with the same presses is the same run, to the trace line.
    while (!TakeKeys(sink, -1, true)) vm_page_wait(-1);
    pressed = true;
    last_yield_real_us_ = vm_page_real_us();
    if (kind == WaitKind::KeyWait) return WaitOutcome::Key;
  }
  if (until_us > Now()) vm_page_advance_us(static_cast<double>(until_us));
  GiveWayNowAndThen();
  return pressed ? WaitOutcome::Key : WaitOutcome::Deadline;
}

void WebHost::Sound(int hz, std::int64_t start_us, std::int64_t duration_us) {
  if (!synth_ || duration_us <= 0) return;
  // A span that does not start where the last one ended begins afresh at its own place
  // on the timeline; joined spans (the notes of a tune) go on from the running count.
  if (start_us != sounded_until_us_) synth_->Restart(start_us);
  const std::int64_t first = synth_->SamplesDone();
  samples_.clear();
  synth_->Render(hz, start_us + duration_us, samples_);
  sounded_until_us_ = start_us + duration_us;
  vm_page_sound(hz, samples_.data(), static_cast<int>(samples_.size()), static_cast<double>(first));
}

std::string WebHost::Exec(std::string_view program, const Handover& handover) {
  std::vector<std::uint8_t> pairs;
  for (const KeyPress& key : handover.queued_keys) {
    pairs.push_back(key.character);
    pairs.push_back(key.scan_code);
  }
  const std::string name(program);
  if (vm_page_prepare(name.c_str(), pairs.data(), static_cast<int>(handover.queued_keys.size())) !=
      0) {
    return {};  // the page starts it once this program has ended
  }
  std::array<char, 256> reason{};
  vm_page_error(reason.data(), static_cast<int>(reason.size()));
  return reason[0] != '\0' ? std::string(reason.data()) : "it could not be loaded";
}

std::vector<KeyPress> WebHost::InheritedKeys() {
  std::array<std::uint8_t, 2 * kMaxHandedKeys> pairs{};
  const int count =
      std::clamp(vm_page_inherited_keys(pairs.data(), kMaxHandedKeys), 0, kMaxHandedKeys);
  std::vector<KeyPress> keys;
  for (int i = 0; i < count; ++i) {
    keys.push_back(KeyPress{pairs[static_cast<std::size_t>(2 * i)],
                            pairs[static_cast<std::size_t>(2 * i + 1)],
                            true,
                            {}});
  }
  return keys;
}

}  // namespace vandrelmoor
