#include "console/continue_watch.h"

#ifdef _WIN32

void startContinueWatch() {}
bool continuedInForeground(int /*descriptor*/) { return false; }

#else

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t continued = 0;

// EQUIVALENT_MUTANT(1 -> 2): Any value but 0 says a SIGCONT came.
void recordContinue(int /*signal*/) { continued = 1; }

}  // namespace

void startContinueWatch() {
  // No flags, so no SA_RESTART: the halted read returns.
  struct sigaction recording {};
  recording.sa_handler = recordContinue;
  // EQUIVALENT_MUTANT(statement removed): The mask is zeroed already, and on
  // Linux the empty set is all zeros.
  sigemptyset(&recording.sa_mask);
  sigaction(SIGCONT, &recording, nullptr);
}

bool continuedInForeground(int descriptor) {
  if (continued == 0) return false;
  continued = 0;
  return tcgetpgrp(descriptor) == getpgrp();
}

#endif
