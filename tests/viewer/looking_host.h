// SPDX-License-Identifier: GPL-2.0-or-later
// A host for comparing two decoders: it records each call the console makes to it with
// the frame a host could show at that moment.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"
#include "hosts/posix/program_file.h"

namespace vandrelmoor::picture_test {

// One call to the host, with a hash of what its frame changed since the host's look
// before.
struct Look {
  char what = ' ';  // D: FrameDrawn, P: Present, W: Wait
  int wait_kind = 0;
  std::uint64_t change = 0;
  bool operator==(const Look&) const = default;
};

static_assert(sizeof(Palette) == 3 * 256, "a palette is compared byte by byte");

// Whether two frames show the same: mode, size, pixels and palette.
inline bool SameFrame(const FrameView& a, const FrameView& b) {
  if (a.mode != b.mode || a.width != b.width || a.height != b.height ||
      a.pixels.size() != b.pixels.size() || (a.palette == nullptr) != (b.palette == nullptr)) {
    return false;
  }
  return std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0 &&
         (a.palette == nullptr || std::memcmp(a.palette, b.palette, sizeof(Palette)) == 0);
}

// Records each call with what changed in the frame since the call before: the mode and
// size when they change (the frame then compared with a black one), the changed rows with
// their numbers, and the palette when it changes. Two such hosts record the same looks
// exactly when they were shown the same frames. A look compares the frame with a copy of
// the last one and hashes only what changed, so that the row-by-row looks of a long
// picture cost little.
class LookingHost final : public Host {
 public:
  // Files are the program folder's, or, once `Serve` has named one, that file alone, read
  // from `bytes` (which must outlive the host).
  void Serve(std::string name, std::span<const std::uint8_t> bytes) {
    served_name_ = std::move(name);
    served_ = bytes;
    serving_ = true;
  }

  std::int64_t Now() override { return now_us_ += 20'000; }
  std::uint32_t ClockTicks() override {
    return static_cast<std::uint32_t>((43'200'000'000 + now_us_) * 1193182 / 65536 / 1000000);
  }
  void Present(const FrameView& frame) override {
    frame_ = frame;
    looks_.push_back({'P', 0, Change(frame)});
  }
  void FrameDrawn(const FrameView& frame) override {
    frame_ = frame;
    looks_.push_back({'D', 0, Change(frame)});
  }
  WaitOutcome Wait(std::int64_t until_us, WaitKind kind, KeySink&) override {
    looks_.push_back({'W', static_cast<int>(kind), Change(frame_)});
    if (until_us > now_us_) now_us_ = until_us;
    return WaitOutcome::Deadline;
  }
  void Sound(int, std::int64_t, std::int64_t) override {}
  std::string Exec(std::string_view, const Handover&) override { return "no exec in tests"; }
  std::unique_ptr<HostFile> OpenFile(std::string_view name) override {
    if (!serving_) return OpenProgramFile(name);
    if (name != served_name_) return nullptr;
    return std::make_unique<ServedFile>(served_);
  }
  void Ending(const FrameView&) override {}
  int StopRequested() override { return 0; }
  std::vector<KeyPress> InheritedKeys() override { return {}; }

  const std::vector<Look>& Looks() const { return looks_; }

 private:
  class ServedFile final : public HostFile {
   public:
    explicit ServedFile(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
      if (offset >= bytes_.size()) return 0;
      const std::size_t n = std::min<std::size_t>(out.size(), bytes_.size() - offset);
      std::memcpy(out.data(), bytes_.data() + offset, n);
      return n;
    }

   private:
    std::span<const std::uint8_t> bytes_;
  };

  // The frame is compared a band of rows at a time: a look finds the few changed rows in
  // a few dozen calls. The copy of the last frame is kept band by band, each band only
  // once it is no longer black, so that a look at a screen that stays black, or mostly
  // so, makes no large allocation.
  static constexpr std::size_t kBandBytes = 8 * 640;

  std::uint64_t Change(const FrameView& frame) {
    static constexpr std::array<std::uint8_t, kBandBytes> kBlack{};
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](std::uint64_t value) {
      hash = (hash ^ value) * 0x100000001b3ULL;
      hash ^= hash >> 29;
    };
    const auto row_bytes = static_cast<std::size_t>(frame.width);
    const std::size_t band_bytes = row_bytes * std::max<std::size_t>(kBandBytes / row_bytes, 1);
    const std::size_t bands = (frame.pixels.size() + band_bytes - 1) / band_bytes;
    if (frame.mode != seen_mode_ || frame.width != seen_width_ || bands != seen_.size()) {
      seen_mode_ = frame.mode;
      seen_width_ = frame.width;
      seen_.assign(bands, {});
      mix(static_cast<std::uint64_t>(frame.mode) << 48 |
          static_cast<std::uint64_t>(frame.width) << 24 | static_cast<std::uint32_t>(frame.height));
    }
    for (std::size_t band = 0; band < bands; ++band) {
      const std::size_t at = band * band_bytes;
      const std::size_t length = std::min(band_bytes, frame.pixels.size() - at);
      const std::uint8_t* now = frame.pixels.data() + at;
      std::vector<std::uint8_t>& seen = seen_[band];
      if (std::memcmp(now, seen.empty() ? kBlack.data() : seen.data(), length) == 0) continue;
      if (seen.empty()) seen.assign(length, 0);
      for (std::size_t row = 0; row < length; row += row_bytes) {
        const std::size_t n = std::min(row_bytes, length - row);
        if (std::memcmp(now + row, seen.data() + row, n) == 0) continue;
        mix(at + row);
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
          std::uint64_t word = 0;
          std::memcpy(&word, now + row + i, sizeof word);
          mix(word);
        }
        for (; i < n; ++i) mix(now[row + i]);
        std::memcpy(seen.data() + row, now + row, n);
      }
    }
    if (frame.palette != nullptr &&
        std::memcmp(frame.palette, &seen_palette_, sizeof(Palette)) != 0) {
      std::memcpy(&seen_palette_, frame.palette, sizeof(Palette));
      mix(0x9a1e77e);
      for (const Rgb6& c : seen_palette_) mix(std::uint64_t{c.r} << 16 | c.g << 8 | c.b);
    }
    return hash;
  }

  bool serving_ = false;
  std::string served_name_;
  std::span<const std::uint8_t> served_;
  std::int64_t now_us_ = 0;
  FrameView frame_;
  std::vector<Look> looks_;
  // The frame as the last look saw it, band by band (empty: black).
  ScreenMode seen_mode_ = ScreenMode::Unset;
  int seen_width_ = 0;
  std::vector<std::vector<std::uint8_t>> seen_;
  Palette seen_palette_{};
};

}  // namespace vandrelmoor::picture_test
