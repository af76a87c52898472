#include "console/continue_watch.h"

#ifdef _WIN32

void startContinueWatch() {}
void endContinueWatch() {}
bool continuedInForeground(int) { return false; }

#else

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t continued = 0;
struct sigaction before {};

void recordContinue(int) { continued = 1; }

}  // namespace

void startContinueWatch() {
  struct sigaction recording {};
  recording.sa_handler = recordContinue;
  sigemptyset(&recording.sa_mask);
  recording.sa_flags = 0;  // no SA_RESTART: the halted read returns
  continued = 0;
  sigaction(SIGCONT, &recording, &before);
}

void endContinueWatch() { sigaction(SIGCONT, &before, nullptr); }

bool continuedInForeground(int descriptor) {
  if (continued == 0) return false;
  continued = 0;
  return tcgetpgrp(descriptor) == getpgrp();
}

#endif
