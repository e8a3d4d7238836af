// SPDX-License-Identifier: GPL-2.0-or-later
// Stopping a stage program by a signal (SIGINT from the terminal, SIGTERM from a session
// manager, SIGHUP when the terminal goes): the handler only notes the signal; the hosts'
// waits see it and return, the console unwinds to the program's entry, the host is torn
// down (window closed, audio device released), and only then does the signal take its
// usual effect, so that the parent sees the program killed by it.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>

namespace vandrelmoor {

// Installs the noting handlers for the program's life and restores the earlier ones at
// its end; SIGPIPE is ignored meanwhile. A stop signal found ignored stays ignored (as a
// shell expects of a background job), and so does SIGQUIT, which is left alone. One per
// program, made before the host.
class StopSignals {
 public:
  static constexpr std::size_t kSignalCount = 3;  // SIGINT, SIGTERM, SIGHUP

  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  // The actions in force before.
  std::array<struct sigaction, kSignalCount> previous_{};
  struct sigaction previous_pipe_ {};
};

// The stop signal that has arrived, or 0.
int PendingStopSignal();

// A descriptor that becomes readable when a stop signal arrives, for a host that sleeps
// where the signal itself does not wake it; -1 when there is none.
int StopSignalFd();

// Gives the signal its default action and raises it again: the process ends as killed by
// it. Returns only if the signal does not end the process.
void RaiseWithDefaultAction(int signal_number);

// Holds the stop signals back while the process is replaced (a signal arriving then is
// kept pending for the next program, which takes it as soon as its handlers are in
// place) and lets them through again when the replacement failed.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;
};

}  // namespace vandrelmoor
