// The signal watch: the handlers, the one watch they record into, and the
// stop a recorded stop signal asks for. What is blocked, and when:
// - while a recording handler runs: every signal the wait handles;
// - while the core signals' handler restores the terminal: SIGTTOU.
// Nothing else here: no signal is blocked while the process may stop, so
// `kill %1` on a stopped wait ends it as soon as it is continued.
#include "app/terminal/signal_watch.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "app/coverage_dump.h"

// The si_code of a SIGSYS that a call filter raised (the kernel's
// <asm-generic/siginfo.h>, which the C library's headers leave out).
#ifndef SYS_SECCOMP
#define SYS_SECCOMP 1
#endif

namespace {

constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
    SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
// Those that dump core, which the handler that restores the terminal
// itself catches.
constexpr int kCoreSignals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};

SignalWatch theWatch;

bool isStopSignal(int signal) {
  return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

extern "C" void recordSignal(int signal) {
  if (signal == SIGCONT) {
    theWatch.stop = 0;
    // EQUIVALENT_MUTANT(1 -> 2): The flag is only ever compared with 0.
    theWatch.continued = 1;
  } else if (isStopSignal(signal)) {
    theWatch.stop = signal;
  } else {
    theWatch.ending = signal;
  }
}

// Gives the terminal its modes back, then lets the signal end the process
// by its default action: it is blocked while the handler runs, and raised
// again, it comes as soon as the handler returns (a fault would come again
// anyway). A call that a call filter trapped (SIGSYS from seccomp) is the
// business of the handler the watch found, where there was one (the
// build that names its refused calls): it is passed on, and the wait goes
// on.
extern "C" void restoreAndEnd(int signal, siginfo_t* info, void* context) {
  const struct sigaction& found = theWatch.before[signal];
  // Only the naming build, which an instrumented build never is, traps a
  // call with a handler of its own: these two run uncounted.
  if (signal == SIGSYS && info->si_code == SYS_SECCOMP &&
      (found.sa_flags & SA_SIGINFO) != 0) {  // GCOVR_EXCL_BR_LINE
    found.sa_sigaction(signal, info, context);  // GCOVR_EXCL_LINE
    return;                                     // GCOVR_EXCL_LINE
  }
  const int tty = theWatch.keyModeTerminal;
  // EQUIVALENT_MUTANT(statement removed): A compiler barrier: it keeps the
  // modes' load after the terminal's in the core signals' handler, which no
  // compiler here reorders at -O0.
  std::atomic_signal_fence(std::memory_order_acquire);
  // EQUIVALENT_MUTANT('>=' -> '>', 0 -> 1): The terminal is never descriptor 0:
  // openTerminal() keeps it above the standard three.
  if (tty >= 0 && !heldByAnotherGroup(tty) && stillInKeyModes(theWatch, tty)) {
    tcsetattr(tty, TCSANOW, &theWatch.modesToRestore);
  }
  // EQUIVALENT_MUTANT(statement removed): Writes the counts of a coverage
  // build; in any other it does nothing.
  dumpCoverage();
  // The counts of a coverage build are written by now: these two run
  // uncounted.
  setDefaultAction(signal);  // GCOVR_EXCL_LINE
  raise(signal);             // GCOVR_EXCL_LINE
}

// Catches signal by action, unless the caller ignored it.
void watch(int signal, const struct sigaction& action) {
  SignalWatch& w = theWatch;
  sigaction(signal, nullptr, &w.before[signal]);
  // SIGCONT continues the process whatever its action; only its handler is
  // ours.
  if (w.before[signal].sa_handler == SIG_IGN && signal != SIGCONT) return;
  sigaction(signal, &action, nullptr);
  sigaddset(&w.watched, signal);
  if (action.sa_handler == recordSignal) sigaddset(&w.recorded, signal);
}

// Calls use with every signal whose handler records it.
template <typename Use>
void forEachRecorded(Use use) {
  for (int signal : kEndingSignals) use(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) use(signal);
  for (int signal : kStopSignals) use(signal);
  use(SIGCONT);
}

}  // namespace

SignalWatch& startSignalWatch() {
  // EQUIVALENT_MUTANT(statement removed): The watch starts once a process, from
  // static storage that is zero, and restoring is value-initialised: the zeroed
  // set is the empty set.
  theWatch.ending = theWatch.stop = theWatch.continued = 0;
  // EQUIVALENT_MUTANT(statement removed): The watch starts once a process, from
  // static storage that is zero, and restoring is value-initialised: the zeroed
  // set is the empty set.
  sigemptyset(&theWatch.watched);
  // EQUIVALENT_MUTANT(statement removed): The watch starts once a process, from
  // static storage that is zero, and restoring is value-initialised: the zeroed
  // set is the empty set.
  sigemptyset(&theWatch.recorded);
  // EQUIVALENT_MUTANT(statement removed): The watch starts once a process, from
  // static storage that is zero, and restoring is value-initialised: the zeroed
  // set is the empty set.
  theWatch.recording = {};
  theWatch.recording.sa_handler = recordSignal;
  // EQUIVALENT_MUTANT(statement removed): The watch starts once a process, from
  // static storage that is zero, and restoring is value-initialised: the zeroed
  // set is the empty set.
  sigemptyset(&theWatch.recording.sa_mask);
  forEachRecorded([](int signal) {
    sigaddset(&theWatch.recording.sa_mask, signal);
  });
  forEachRecorded([](int signal) { watch(signal, theWatch.recording); });

  struct sigaction restoring {};
  restoring.sa_sigaction = restoreAndEnd;
  restoring.sa_flags = SA_SIGINFO;
  // EQUIVALENT_MUTANT(statement removed): The watch starts once a process, from
  // static storage that is zero, and restoring is value-initialised: the zeroed
  // set is the empty set.
  sigemptyset(&restoring.sa_mask);
  sigaddset(&restoring.sa_mask, SIGTTOU);
  for (int signal : kCoreSignals) watch(signal, restoring);
  return theWatch;
}

void endSignalWatch(const SignalWatch& watch) {
  // EQUIVALENT_MUTANT('<' -> '<=', 1 -> 0): sigismember fails for 0 and for
  // NSIG, which are no signals, so the loop gives them no action either way.
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&watch.watched, signal) == 1) {
      sigaction(signal, &watch.before[signal], nullptr);
    }
  }
}

bool signalled(const SignalWatch& watch) {
  return watch.ending != 0 || watch.stop != 0 || watch.continued != 0;
}

void enterKeyMode(SignalWatch& watch, int tty, const termios& saved,
                  const termios& keyModes) {
  watch.modesToRestore = saved;
  watch.keyModes = keyModes;
  // EQUIVALENT_MUTANT(statement removed): A compiler barrier: it keeps the
  // modes' store before the terminal's (and the load after), which no compiler
  // here reorders in this build.
  std::atomic_signal_fence(std::memory_order_release);
  watch.keyModeTerminal = tty;
}

// EQUIVALENT_MUTANT(1 -> 2): Any negative number says the terminal is not in
// key mode.
// EQUIVALENT_MUTANT(1 -> 0): Descriptor 0 in its place is standard input,
// which the core signals' handler then finds without the key modes, or no
// terminal at all, and gives nothing; or, where it is the terminal that a
// shell gave back in key mode, gives the modes the wait found.
void leaveKeyMode(SignalWatch& watch) { watch.keyModeTerminal = -1; }

void stopUntilContinued(SignalWatch& watch, SetAction setAction) {
  const int signal = watch.stop;
  setDefaultAction(signal, nullptr, setAction);
  if (watch.stop == signal) {
    watch.stop = 0;
    kill(getpid(), signal);
  }
  sigaction(signal, &watch.recording, nullptr);
}

void setDefaultAction(int signal, struct sigaction* before,
                      SetAction setAction) {
  struct sigaction byDefault {};
  // EQUIVALENT_MUTANT(statement removed): byDefault is value-initialised, and
  // SIG_DFL is the null handler.
  byDefault.sa_handler = SIG_DFL;
  // EQUIVALENT_MUTANT(statement removed): byDefault is value-initialised, and
  // the zeroed set is the empty set.
  sigemptyset(&byDefault.sa_mask);
  setAction(signal, &byDefault, before);
}

sigset_t onlySigttou() {
  sigset_t ttou{};
  // EQUIVALENT_MUTANT(statement removed): ttou is value-initialised, and the
  // zeroed set is the empty set.
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  return ttou;
}

bool stillInKeyModes(const SignalWatch& watch, int tty) {
  termios now{};
  if (tcgetattr(tty, &now) != 0) return true;
  const termios& set = watch.keyModes;
  // Every field compared, whichever differs.
  return (now.c_iflag == set.c_iflag) & (now.c_oflag == set.c_oflag) &
         (now.c_cflag == set.c_cflag) & (now.c_lflag == set.c_lflag) &
         (std::memcmp(now.c_cc, set.c_cc, sizeof now.c_cc) == 0);
}

bool heldByAnotherGroup(int tty) {
  const pid_t foreground = tcgetpgrp(tty);
  // A group outside the process's PID namespace reads as 0 there: another
  // group, unless the process's own lies outside too.
  return foreground >= 0 && foreground != getpgrp();
}
