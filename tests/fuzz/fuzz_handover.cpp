// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes as the hand-over variable: no crash; whatever is taken for a record keeps
// the decoder's limits and survives its own encoding unchanged; and what consumes a record
// (the headless host's timeline, clock and next script step, the console's waits and
// counts on that timeline, the key script's line count, the window's place and the screen
// fitted into it) does its arithmetic on it without overflow, which UBSan reports.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "console/console.h"
#include "hosts/headless/headless_handover.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_script.h"
#include "hosts/posix/handover.h"
#include "hosts/sdl/screen_fit.h"
#include "hosts/sdl/sdl_handover.h"

namespace {

using vandrelmoor::HandoverRecord;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Within(std::int64_t value, std::int64_t low, std::int64_t high) {
  return value >= low && value <= high;
}

// A script that reaches far along the timeline: the longest delay, a key press at an idle
// point, a shot, then its end.
constexpr std::string_view kScript = "after 1000000000 key 1\nkey 2\nshot x\nkey Enter\n";

int ScriptFile() {
  const int fd = memfd_create("fuzz-keys", MFD_CLOEXEC);
  Check(fd >= 0);
  Check(write(fd, kScript.data(), kScript.size()) == static_cast<ssize_t>(kScript.size()));
  Check(lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}

// Runs `body` until the program would end: by the console (input exhausted), or by the key
// script refusing a line (past the most lines a script may have), which the program's
// entry turns into status 2.
template <typename Body>
void UntilEnded(Body body) {
  try {
    body();
  } catch (const vandrelmoor::ProgramEnded&) {
  } catch (const vandrelmoor::KeyScriptError&) {
  }
}

void Consume(const HandoverRecord& record, const vandrelmoor::HeadlessHandover& part,
             const vandrelmoor::SdlHandover& window) {
  const std::int64_t clock_start_us = part.clock_start_us >= 0 ? part.clock_start_us : 0;
  vandrelmoor::KeyScript script(ScriptFile(), "fuzz", part.script_lines_read, part.script_pending);
  vandrelmoor::HeadlessHost host(std::move(script), clock_start_us, {}, &record);
  Check(host.Now() == record.timeline_us);
  vandrelmoor::Console console(host, nullptr);
  UntilEnded([&] {
    console.ClockSeconds();
    console.DelayCount(std::numeric_limits<int>::max());
    console.SoundFor(440, std::int64_t{1} << 40);
    console.WaitForKey(std::numeric_limits<int>::max());
    console.ReadKey();
    console.ClockSeconds();
    for (int i = 0; i < 4; ++i) console.WaitForKey(0);
  });
  UntilEnded([&] { console.ReadKey(); });

  if (window.window) {
    const vandrelmoor::WindowPlace& w = *window.window;
    Check(Within(w.width, 1, vandrelmoor::SdlHandover::kMaxWindowSize));
    Check(Within(w.height, 1, vandrelmoor::SdlHandover::kMaxWindowSize));
    // Where the window's far edges lie, and the screen fitted into it in either mode.
    Check(Within(std::int64_t{w.x} + w.width, -65535, 65535));
    Check(Within(std::int64_t{w.y} + w.height, -65535, 65535));
    for (const bool integer_only : {false, true}) {
      vandrelmoor::FitScreen(w.width, w.height, 640, 480, integer_only);
      vandrelmoor::FitScreen(w.width, w.height, 320, 200, integer_only);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = vandrelmoor::DecodeHandover(text);
  if (!record) return 0;
  Check(record->queued_keys.size() <= 15);
  Check(Within(record->timeline_us, 0, HandoverRecord::kMaxTimeUs));
  Check(Within(record->run_start_monotonic_us, 0, HandoverRecord::kMaxTimeUs));
  const auto part = vandrelmoor::ReadHeadlessHandover(*record);
  const auto window = vandrelmoor::ReadSdlHandover(*record);
  if (!part || !window) return 0;
  Check(Within(part->last_step_us, 0, record->timeline_us));
  Check(part->clock_start_us == -1 || Within(part->clock_start_us, 0, 86'400'000'000 - 1));
  Check(Within(part->script_lines_read, 0, vandrelmoor::HeadlessHandover::kMaxScriptLines));
  const std::string encoded = vandrelmoor::EncodeHandover(*record);
  const auto again = vandrelmoor::DecodeHandover(encoded);
  Check(again.has_value());
  Check(vandrelmoor::EncodeHandover(*again) == encoded);
  Consume(*record, *part, *window);
  return 0;
}
