// SPDX-License-Identifier: GPL-2.0-or-later
// When the window host's audio device may stop. SDL's audio thread runs for as long as
// the device is open, paused or not, waking once per buffer to feed it; the game sounds
// only its tunes, seconds apart, so between them the device is closed and opened again
// for the next tone. Kept apart from SDL so the rule can be checked without a device.
#pragma once

#include <cstdint>

namespace vandrelmoor {

// After the last tone has played out, the device stays open this long more: the strings of
// one tune follow each other with only a little drawing between them, and each close and
// open costs SDL a thread and the driver a set-up.
inline constexpr std::int64_t kAudioStopAfterUs = 500'000;

// What the host knows of its device when it looks at it; times on the run's timeline.
struct AudioDeviceLook {
  bool open = false;  // its thread runs
  bool held = false;  // paused by the game's pause: what is queued waits for the resume
  std::int64_t now_us = 0;
  std::int64_t sounded_until_us = 0;  // the end of the last tone handed to the device
  std::int64_t queued_us = 0;         // sound still queued on the device
};

struct AudioDeviceVerdict {
  bool stop = false;
  std::int64_t look_again_us = -1;  // on the timeline; -1: nothing to look at
};

AudioDeviceVerdict LookAtAudioDevice(const AudioDeviceLook& look);

}  // namespace vandrelmoor
