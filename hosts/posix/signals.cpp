// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace vandrelmoor {
namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};
static_assert(kStopSignals.size() == StopSignals::kSignalCount);

// A signal handler can reach nothing but a flag of this type with static storage: this is
// the one piece of process-wide state the console keeps.
volatile std::sig_atomic_t pending_stop_signal = 0;
// The signal pipe: the handler writes a byte, a host that sleeps where no signal reaches
// it (SDL's event wait) watches the other end. -1 while there is none.
int signal_pipe_read = -1;
volatile std::sig_atomic_t signal_pipe_write = -1;

extern "C" void NoteStopSignal(int signal_number) {
  // The interrupted code may be about to read errno; the write below must not change it.
  const int saved_errno = errno;
  if (pending_stop_signal == 0) pending_stop_signal = signal_number;
  const int fd = signal_pipe_write;
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);  // a full pipe is fine
  }
  errno = saved_errno;
}

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kStopSignals) sigaddset(&set, signal_number);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  if (int fds[2]; pipe2(fds, O_CLOEXEC) == 0) {
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    signal_pipe_read = fds[0];
    signal_pipe_write = fds[1];
  }
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read or poll returns with EINTR, so the wait around it can
  // look at the flag.
  action.sa_flags = 0;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    // A signal the parent ignores stays ignored (a shell's background job ignores SIGINT,
    // nohup SIGHUP), here and, since exec keeps an ignored signal ignored, in the next
    // program of the run.
    sigaction(kStopSignals[i], nullptr, &previous_[i]);
    if (previous_[i].sa_handler == SIG_IGN) continue;
    sigaction(kStopSignals[i], &action, nullptr);
  }
  // A write to a pipe whose reader went away (the trace's) fails with EPIPE and is
  // reported as such, instead of killing the program before its end line and final shot.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous_pipe_);
  // A signal held back by the previous program's hand-over arrives now.
  const sigset_t set = StopSignalSet();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], &previous_[i], nullptr);
  }
  sigaction(SIGPIPE, &previous_pipe_, nullptr);
  if (signal_pipe_read >= 0) {
    const int write_fd = signal_pipe_write;
    signal_pipe_write = -1;
    close(write_fd);
    close(signal_pipe_read);
    signal_pipe_read = -1;
  }
}

int StopSignalFd() {
  return signal_pipe_read;
}

int PendingStopSignal() {
  return pending_stop_signal;
}

void RaiseWithDefaultAction(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
}

StopSignalsHeld::StopSignalsHeld() {
  const sigset_t set = StopSignalSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

StopSignalsHeld::~StopSignalsHeld() {
  const sigset_t set = StopSignalSet();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace vandrelmoor
