// A host for comparing two decoders: it records each call the console makes to it with
// the frame a host could show at that moment.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.h"
#include "hosts/posix/program_file.h"

namespace vandrelmoor::picture_test {

// One call to the host, with a hash of the frame it could show at that moment.
struct Look {
  char what = ' ';  // D: FrameDrawn, P: Present, W: Wait
  int wait_kind = 0;
  std::uint64_t frame = 0;
  bool operator==(const Look&) const = default;
};

inline std::uint64_t HashFrame(const FrameView& frame) {
  std::uint64_t hash = 0xcbf29ce484222325ULL ^ static_cast<std::uint64_t>(frame.mode);
  const auto mix = [&hash](std::uint64_t value) {
    hash = (hash ^ value) * 0x100000001b3ULL;
    hash ^= hash >> 29;
  };
  mix(static_cast<std::uint64_t>(frame.width) << 32 | static_cast<std::uint32_t>(frame.height));
  // Eight pixels at a time: the looks of a whole picture hash some megabytes.
  std::size_t i = 0;
  for (; i + 8 <= frame.pixels.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, frame.pixels.data() + i, sizeof word);
    mix(word);
  }
  for (; i < frame.pixels.size(); ++i) mix(frame.pixels[i]);
  if (frame.palette != nullptr) {
    for (const Rgb6& c : *frame.palette) mix(std::uint64_t{c.r} << 16 | c.g << 8 | c.b);
  }
  return hash;
}

// Records each call with the frame in force. Every look at the time moves it on by 20 ms,
// so that the viewer's look at the host while it reads the file happens at every buffer.
class LookingHost final : public Host {
 public:
  std::int64_t Now() override { return now_us_ += 20'000; }
  std::uint32_t ClockTicks() override {
    return static_cast<std::uint32_t>((43'200'000'000 + now_us_) * 1193182 / 65536 / 1000000);
  }
  void Present(const FrameView& frame) override {
    frame_ = frame;
    looks_.push_back({'P', 0, HashFrame(frame)});
  }
  void FrameDrawn(const FrameView& frame) override {
    frame_ = frame;
    looks_.push_back({'D', 0, HashFrame(frame)});
  }
  WaitOutcome Wait(std::int64_t until_us, WaitKind kind, KeySink&) override {
    looks_.push_back({'W', static_cast<int>(kind), HashFrame(frame_)});
    if (until_us > now_us_) now_us_ = until_us;
    return WaitOutcome::Deadline;
  }
  void Sound(int, std::int64_t, std::int64_t) override {}
  std::string Exec(std::string_view, const Handover&) override { return "no exec in tests"; }
  std::unique_ptr<HostFile> OpenFile(std::string_view name) override {
    return OpenProgramFile(name);
  }
  void Ending(const FrameView&) override {}
  int StopRequested() override { return 0; }
  std::vector<KeyPress> InheritedKeys() override { return {}; }

  const std::vector<Look>& Looks() const { return looks_; }

 private:
  std::int64_t now_us_ = 0;
  FrameView frame_;
  std::vector<Look> looks_;
};

}  // namespace vandrelmoor::picture_test
