// The signals a terminal sends, as a program started from one has them.
#pragma once

#include <signal.h>

namespace testsupport {

// Puts SIGINT, SIGQUIT, SIGTERM and SIGHUP back to their default action
// and lets them through, whatever the test runner ignores or blocks (a job
// started in the background ignores SIGINT and SIGQUIT). For a child process before it runs
// what a test sends those signals to.
inline void restoreTerminalSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    signal(number, SIG_DFL);
    sigaddset(&signals, number);
  }
  sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

}  // namespace testsupport
