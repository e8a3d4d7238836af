// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/minimal/minimal_host.h"

#include <optional>

#include "console/key_names.h"
#include "console/pc_clock.h"
#include "hosts/posix/program_file.h"

namespace vandrelmoor {

// Runs a program on virtual time with a fixed queue of keys. Names that KeyFromName does not know
// are dropped here; Wait then hands out the rest in order and moves now_us_, from which ClockTicks
// is worked out.
MinimalHost::MinimalHost(const std::vector<std::string>& keys) {
  for (const std::string& name : keys) {
    if (const std::optional<KeyPress> key = KeyFromName(name)) keys_.push_back(*key);
  }
}

std::uint32_t MinimalHost::ClockTicks() {
  return TicksAt(kUsPerDay / 2 + now_us_);
}

WaitOutcome MinimalHost::Wait(std::int64_t until_us, WaitKind kind, KeySink& sink) {
  const bool idle = kind == WaitKind::KeyWait || kind == WaitKind::Poll;
  bool pressed = false;
  if (idle && !keys_.empty()) {
    sink.OnKeyPress(keys_.front());
    keys_.pop_front();
    pressed = true;
    // A key wait ends with the time unmoved, while a poll goes on to its deadline and still
    // reports the key.
    if (kind == WaitKind::KeyWait) return WaitOutcome::Key;
  } else if (idle && (until_us < 0 || kind == WaitKind::Poll)) {
    // Nothing will ever wake this wait: a host with a keyboard would wait for the player.
    return WaitOutcome::InputExhausted;
  }
  // Time never runs backwards: a deadline already past, or a negative one, leaves it as it is.
  if (until_us > now_us_) now_us_ = until_us;
  return pressed ? WaitOutcome::Key : WaitOutcome::Deadline;
}

std::string MinimalHost::Exec(std::string_view, const Handover&) {
  return "this host starts no other program";
}

std::unique_ptr<HostFile> MinimalHost::OpenFile(std::string_view name) {
  return OpenProgramFile(name);
}

}  // namespace vandrelmoor
