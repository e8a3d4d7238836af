// SPDX-License-Identifier: GPL-2.0-or-later
// The stop-signal glue on its own, in a child process each (the noted signal stays noted
// for the life of a process): noting, holding back across a hand-over, raising again.
#include "hosts/posix/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>

namespace vandrelmoor::hardening {
namespace {

// How a child running `body` ended: its exit status, or 128 + the signal that killed it.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(StopSignals, AreNotedNotObeyedAndRaisedAgainOnRequest) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    EXPECT_EQ(InChild([signal_number] {
                const StopSignals stop;
                raise(signal_number);
                if (PendingStopSignal() != signal_number) return 1;
                RaiseWithDefaultAction(signal_number);
                return 2;  // not reached: the signal ends the child
              }),
              128 + signal_number);
  }
}

TEST(StopSignals, TheFirstOneIsKept) {
  EXPECT_EQ(InChild([] {
              const StopSignals stop;
              raise(SIGTERM);
              raise(SIGINT);
              return PendingStopSignal() == SIGTERM ? 0 : 1;
            }),
            0);
}

TEST(StopSignals, HeldBackAcrossAHandOverTheyArriveAfterIt) {
  // Held while the process would be replaced; a failed replacement lets it through.
  EXPECT_EQ(InChild([] {
              const StopSignals stop;
              {
                const StopSignalsHeld held;
                raise(SIGTERM);
                if (PendingStopSignal() != 0) return 1;
              }
              return PendingStopSignal() == SIGTERM ? 0 : 2;
            }),
            0);
  // Still held when the next program starts, it reaches that program's handler: exec
  // gives the signals their default action back and keeps the mask.
  EXPECT_EQ(InChild([] {
              std::optional<StopSignalsHeld> held;
              {
                const StopSignals previous;
                held.emplace();
                raise(SIGINT);
              }  // the default action again, as after exec
              const StopSignals next;
              return PendingStopSignal() == SIGINT ? 0 : 1;
            }),
            0);
}

TEST(StopSignals, EndTheirWatchWithTheProgram) {
  // After the guard, the signals have their earlier actions again, SIGPIPE too.
  for (const int signal_number : {SIGTERM, SIGPIPE}) {
    SCOPED_TRACE(signal_number);
    EXPECT_EQ(InChild([signal_number] {
                { const StopSignals stop; }
                raise(signal_number);
                return 0;
              }),
              128 + signal_number);
  }
}

TEST(StopSignals, TheHandlerLeavesErrnoAsItFoundIt) {
  // The handler writes a byte into the signal pipe for each signal; once the pipe is full
  // (64 KiB on Linux) that write fails with EAGAIN, which must not reach the code the
  // signal interrupted.
  EXPECT_EQ(InChild([] {
              const StopSignals stop;
              for (int i = 0; i < 70'000; ++i) {
                errno = 0;
                raise(SIGINT);
                if (errno != 0) return 1;
              }
              return 0;
            }),
            0);
}

TEST(StopSignals, AWriteToAPipeWithoutReaderFailsInsteadOfKilling) {
  // SIGPIPE is ignored while the program runs: a trace pipe whose reader went away gives
  // EPIPE, and the program reports the lost trace and goes on to its end.
  EXPECT_EQ(InChild([] {
              const StopSignals stop;
              int fds[2];
              if (pipe(fds) != 0) return 1;
              close(fds[0]);
              const char byte = 1;
              return write(fds[1], &byte, 1) < 0 && errno == EPIPE ? 0 : 2;
            }),
            0);
}

}  // namespace
}  // namespace vandrelmoor::hardening
