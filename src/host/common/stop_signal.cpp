// SPDX-License-Identifier: MIT
#include "host/common/stop_signal.h"

#include <signal.h>

#include <csignal>
#include <initializer_list>

namespace isles {

namespace {

// Written by the handler, which can do nothing else safely.
volatile std::sig_atomic_t signalled = 0;

void onStopSignal(int) { signalled = 1; }

}  // namespace

void catchStopSignals() {
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the next one is not caught. SA_RESTART: a file being written is not
    // cut short by the signal.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigaction(number, &action, nullptr);
  }
}

bool stopSignalled() { return signalled != 0; }

}  // namespace isles
