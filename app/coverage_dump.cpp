// Linked into the program only in a build that counts coverage: before the
// program runs, each signal that would end it by its default action is
// caught instead, its counts written, and then it ends the program by that
// default action all the same. A signal ignored at the start stays ignored,
// and the key wait, which catches the ending signals itself while it
// waits, gives this handler back when it is done, as it would the default.
// One descriptor is held from the start and let go just before the counts
// are written, so that a run that used up every other one (the tests make
// such runs) can still write them; and a run whose files were held to a
// size (RLIMIT_FSIZE), or its descriptors (RLIMIT_NOFILE), has the limit
// lifted as far as it may be first.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "app/coverage_dump.h"

namespace {

int held = -1;

void letGo() {
  if (held >= 0) close(held);
  held = -1;
  // A run allowed fewer descriptors than it holds (RLIMIT_NOFILE lowered
  // on the running program) may open them again up to its hard limit.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  rlimit size{};
  if (getrlimit(RLIMIT_FSIZE, &size) == 0) {
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    const rlimit raised{size.rlim_max, size.rlim_max};
    if (setrlimit(RLIMIT_FSIZE, &unlimited) != 0) setrlimit(RLIMIT_FSIZE, &raised);
  }
}

extern "C" void dumpAndEnd(int signal) {
  letGo();
  dumpCoverage();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

bool endsByDefault(int signal) {
  switch (signal) {
    case SIGKILL: case SIGSTOP: case SIGTSTP: case SIGTTIN: case SIGTTOU:
    case SIGCONT: case SIGCHLD: case SIGURG: case SIGWINCH:
      return false;
    default:
      return true;
  }
}

__attribute__((constructor)) void catchEndingSignals() {
  // Let go at exit before the counts are written, which happens later.
  // Above the standard three, which a test may have left closed.
  const int any = open("/dev/null", O_RDONLY | O_CLOEXEC);
  held = any >= 0 && any < 3 ? fcntl(any, F_DUPFD_CLOEXEC, 3) : any;
  if (held != any) close(any);
  std::atexit(letGo);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction now {};
    if (!endsByDefault(signal) || sigaction(signal, nullptr, &now) != 0 ||
        now.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction dump {};
    dump.sa_handler = dumpAndEnd;
    sigemptyset(&dump.sa_mask);
    sigaction(signal, &dump, nullptr);
  }
}

}  // namespace
