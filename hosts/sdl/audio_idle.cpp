// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/audio_idle.h"

#include <algorithm>

namespace vandrelmoor {

AudioDeviceVerdict LookAtAudioDevice(const AudioDeviceLook& look) {
  if (!look.open) return {};
  if (look.queued_us > 0) {
    // Held, the queue stays for the resume and the pause itself wakes no one: the resume
    // looks again. Playing, the queue drains at the device's pace, which can lag the
    // timeline.
    if (look.held) return {};
    return {false,
            std::max(look.now_us + look.queued_us, look.sounded_until_us) + kAudioStopAfterUs};
  }
  // A pause with nothing queued has nothing to keep; no tone comes before the resume.
  if (look.held) return {true, -1};
  const std::int64_t stop_at = look.sounded_until_us + kAudioStopAfterUs;
  if (look.now_us >= stop_at) return {true, -1};
  return {false, stop_at};
}

}  // namespace vandrelmoor
