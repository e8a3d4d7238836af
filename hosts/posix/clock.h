// SPDX-License-Identifier: GPL-2.0-or-later
// The system's clocks as the POSIX hosts read them.
#pragma once

#include <cstdint>

namespace vandrelmoor {

// CLOCK_MONOTONIC in microseconds: one clock for every process of the machine, so a run's
// start taken by one program means the same to the next.
std::int64_t MonotonicUs();

// The local time of day in microseconds since midnight, as the PC's clock would have been
// set from it.
std::int64_t LocalTimeOfDayUs();

}  // namespace vandrelmoor
