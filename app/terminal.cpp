#include "app/terminal.h"

#ifdef _WIN32

#include <conio.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

// An Enter this soon after the bill is the second press of the double
// Enter that ended the last answer, not an answer to the bill: it does not
// end the wait.
constexpr ULONGLONG kDoubleEnterMs = 500;

}  // namespace

bool standardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

int waitForKey() {
  // _getch reads the console, not standard input; without a console it
  // would have nothing to read, so do not wait at all.
  HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return 0;
  // What was typed before the bill, a key typed ahead or the second press
  // of a double Enter, is no answer to it: the console's input events are
  // dropped, and so is what the run-time library holds of them.
  FlushConsoleInputBuffer(console);
  CloseHandle(console);
  while (_kbhit() != 0) _getch();

  const ULONGLONG start = GetTickCount64();
  for (;;) {
    const int key = _getch();
    if (key == 0 || key == 0xE0) {
      _getch();  // second half of an arrow or F key
      return 0;
    }
    if (key != '\r' || GetTickCount64() - start >= kDoubleEnterMs) return 0;
  }
}

#else

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>

#include "app/coverage_dump.h"

bool standardInputIsTerminal() { return isatty(STDIN_FILENO) != 0; }

namespace {

// How the key wait meets signals:
// - Each signal whose default action ends the process is caught while the
//   terminal is in key mode; the terminal is restored, then the signal ends
//   the process as it would have, with a core dump where it dumps one.
//   Only KILL and STOP cannot be caught, nor the two real-time signals
//   below SIGRTMIN that the C library keeps for itself.
// - A stop signal (Ctrl-Z, or the terminal's SIGTTIN and SIGTTOU for a job
//   in the background) restores the terminal, stops the process, and once
//   it is continued the wait starts over from the terminal's modes then.
// - A SIGCONT that comes before the process has stopped cancels the stop,
//   as the kernel cancels a stop signal still pending.
// - A signal the caller ignored stays ignored.
// The handlers only record what came, in `caught`; all else happens in
// normal code. What is blocked, and when:
// - while a recording handler runs: every signal the wait handles;
// - from the look at `caught` until ppoll() waits for the key: the
//   recorded signals, which ppoll() lets in again as it starts to wait, so
//   none can come unnoticed in between;
// - while the modes are restored, in normal code or in the core signals'
//   handler: SIGTTOU, so that a restore after the shell has taken the
//   terminal back completes instead of stopping the process half-way.
// Nothing else, ever: no signal is blocked while the process may stop or
// wait for the terminal, so `kill %1` on a stopped wait ends it as soon as
// it is continued.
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
// Those that dump core, which a fault in the program itself raises too:
// normal code would never run again, so their handler restores the
// terminal itself, with what is safe in a handler, before it lets the
// signal end the process.
constexpr int kCoreSignals[] = {SIGABRT, SIGBUS,  SIGFPE, SIGILL,
                                SIGSEGV, SIGSYS, SIGTRAP};

// All that the handlers and normal code share.
struct Caught {
  volatile std::sig_atomic_t ending;     // an ending signal, or 0
  volatile std::sig_atomic_t stop;       // a stop not yet cancelled, or 0
  volatile std::sig_atomic_t continued;  // a SIGCONT came
  // For the core signals' handler: the terminal in key mode, or -1 while
  // it is as it was, and the modes to give it back. The modes are stored
  // before the terminal is, so a handler that sees the terminal sees them.
  volatile std::sig_atomic_t keyModeTerminal;
  termios modesToRestore;
};
Caught caught{0, 0, 0, -1, {}};

// Gives signal its default action, and the one it had to before if asked.
// Safe in a handler.
void setDefaultAction(int signal, struct sigaction* before = nullptr,
                      decltype(KeyWaitSystem::setAction) setAction = sigaction) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  setAction(signal, &byDefault, before);
}

// The set of SIGTTOU alone.
sigset_t onlySigttou() {
  sigset_t ttou{};
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  return ttou;
}

// True when another process group has tty in the foreground: its modes
// are that group's to set. A terminal that is no longer the session's
// (its shell has gone) has no such group. Safe in a handler.
bool heldByAnotherGroup(int tty) {
  const pid_t foreground = tcgetpgrp(tty);
  return foreground >= 0 && foreground != getpgrp();
}

bool isStopSignal(int signal) {
  return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

extern "C" void recordSignal(int signal) {
  if (signal == SIGCONT) {
    caught.stop = 0;
    caught.continued = 1;
  } else if (isStopSignal(signal)) {
    caught.stop = signal;
  } else {
    caught.ending = signal;
  }
}

// Gives the terminal its modes back, then lets the signal end the process
// by its default action: it is blocked while the handler runs, and raised
// again, it comes as soon as the handler returns (a fault would come again
// anyway). SIGTTOU is blocked meanwhile, so a restore from the background
// does not stop the process instead.
extern "C" void restoreAndEnd(int signal) {
  const int tty = caught.keyModeTerminal;
  std::atomic_signal_fence(std::memory_order_acquire);
  if (tty >= 0 && !heldByAnotherGroup(tty)) {
    tcsetattr(tty, TCSANOW, &caught.modesToRestore);
  }
  dumpCoverage();
  // The counts of a coverage build are written by now: these two run
  // uncounted.
  setDefaultAction(signal);  // GCOVR_EXCL_LINE
  raise(signal);             // GCOVR_EXCL_LINE
}

struct SignalWatch {
  sigset_t watched;            // the signals caught
  sigset_t recorded;           // those of them that recordSignal records
  struct sigaction recording;  // how they are caught
  struct sigaction restoring;  // how the core signals are caught
  struct sigaction before[NSIG];
};

void watch(SignalWatch& w, int signal, const struct sigaction& action) {
  sigaction(signal, nullptr, &w.before[signal]);
  // SIGCONT continues the process whatever its action; only its handler is
  // ours.
  if (w.before[signal].sa_handler == SIG_IGN && signal != SIGCONT) return;
  sigaction(signal, &action, nullptr);
  sigaddset(&w.watched, signal);
  if (action.sa_handler == recordSignal) sigaddset(&w.recorded, signal);
}

// Calls use with every signal the wait handles.
template <typename Use>
void forEachHandled(Use use) {
  for (int signal : kEndingSignals) use(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) use(signal);
  for (int signal : kStopSignals) use(signal);
  use(SIGCONT);
}

void startWatch(SignalWatch& w) {
  caught.ending = caught.stop = caught.continued = 0;
  sigemptyset(&w.watched);
  sigemptyset(&w.recorded);
  // Handlers do not interrupt each other. No SA_RESTART: a signal must end
  // the wait, and a key-mode change from the background that raised
  // SIGTTOU must not be retried.
  w.recording = {};
  w.recording.sa_handler = recordSignal;
  sigemptyset(&w.recording.sa_mask);
  forEachHandled([&w](int signal) { sigaddset(&w.recording.sa_mask, signal); });
  forEachHandled([&w](int signal) { watch(w, signal, w.recording); });

  w.restoring = {};
  w.restoring.sa_handler = restoreAndEnd;
  sigemptyset(&w.restoring.sa_mask);
  sigaddset(&w.restoring.sa_mask, SIGTTOU);
  for (int signal : kCoreSignals) watch(w, signal, w.restoring);
}

void endWatch(const SignalWatch& w) {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&w.watched, signal) == 1) {
      sigaction(signal, &w.before[signal], nullptr);
    }
  }
}

bool signalled() {
  return caught.ending != 0 || caught.stop != 0 || caught.continued != 0;
}

enum class WaitEnd { kKey, kNoMoreKeys, kSignal };


// An Enter this soon after the bill is the second press of the double
// Enter that ended the last answer, not an answer to the bill: it does not
// end the wait.
constexpr long long kDoubleEnterMs = 500;

// A key that sends several bytes may come in pieces over a slow line, the
// rest some milliseconds after the first: a sequence (ESC [ A for an
// arrow, ESC [ 1 5 ~ for F5), or a character of more than one byte in
// UTF-8 (ä, €). What comes within this long of the byte before belongs to
// the same key, as terminal programs reckon it.
constexpr unsigned char kEscape = 0x1b;
constexpr int kSequenceGapMs = 100;
// No key sends a longer sequence; a stream of bytes is no key.
constexpr int kLongestSequence = 64;

// How many bytes after first belong to its key at most: the rest of a
// sequence after ESC, the continuation bytes of a UTF-8 lead byte, or none.
int restOfKey(unsigned char first) {
  if (first == kEscape) return kLongestSequence;
  if (first >= 0xc2 && first <= 0xdf) return 1;
  if (first >= 0xe0 && first <= 0xef) return 2;
  if (first >= 0xf0 && first <= 0xf4) return 3;
  return 0;
}

// Takes up to most bytes for as long as they keep coming, so that none of
// the key is left for whatever reads the terminal next. A signal that does
// not end the process (a SIGCONT, a Ctrl-Z) does not cut the key short: it
// is acted on once the key is whole.
void takeRestOfKey(int tty, int most, const KeyWaitSystem& system) {
  long long last = system.now();
  for (int taken = 0; taken < most && caught.ending == 0;) {
    const long long left = kSequenceGapMs - (system.now() - last);
    if (left <= 0) return;
    pollfd more{tty, POLLIN, 0};
    const int ready = poll(&more, 1, static_cast<int>(left));
    // poll fails otherwise only for a bad argument, which this is not.
    if (ready < 0 && errno == EINTR) continue;  // GCOVR_EXCL_BR_LINE
    if (ready <= 0) return;
    unsigned char bytes[16];
    const int room = std::min(most - taken, static_cast<int>(sizeof bytes));
    const ssize_t got =
        system.readTerminal(tty, bytes, static_cast<std::size_t>(room));
    // A read of what poll found ready does not wait, so no signal can
    // interrupt it.
    if (got < 0 && errno == EINTR) continue;  // GCOVR_EXCL_BR_LINE
    if (got <= 0) return;
    taken += static_cast<int>(got);
    last = system.now();
  }
}

// Reads keys until one that ends the wait: any key but an Enter that comes
// before enterFrom (a time of system.now()).
WaitEnd readOneKey(int tty, const SignalWatch& w, long long enterFrom,
                   const KeyWaitSystem& system) {
  for (;;) {
    // Blocked from the look at what was caught until ppoll lets the signals
    // in again, so none can arrive unnoticed in between.
    sigset_t unblocked;
    sigprocmask(SIG_BLOCK, &w.recorded, &unblocked);
    int ready = -1;
    int error = EINTR;
    if (!signalled()) {
      pollfd key{tty, POLLIN, 0};
      ready = ppoll(&key, 1, nullptr, &unblocked);
      error = errno;
    }
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    // ppoll fails otherwise only for a bad argument, which this is not.
    if (ready < 0) {
      return error == EINTR ? WaitEnd::kSignal  // GCOVR_EXCL_BR_LINE
                            : WaitEnd::kNoMoreKeys;
    }

    unsigned char key;
    const ssize_t got = system.readTerminal(tty, &key, 1);
    if (got == 1) {
      takeRestOfKey(tty, restOfKey(key), system);
      // A stop that came while the key was taken stops the wait as it
      // would anywhere else in it.
      if (signalled() && caught.continued == 0) return WaitEnd::kSignal;
      const bool enter = key == '\n' || key == '\r';
      if (!enter || system.now() >= enterFrom) return WaitEnd::kKey;
      continue;
    }
    // End of file or an error: a hung-up terminal will never send a key.
    if (got == 0) return WaitEnd::kNoMoreKeys;
    if (errno == EINTR) return WaitEnd::kSignal;
    // The terminal was opened blocking: a read never finds it not ready.
    if (errno != EAGAIN) return WaitEnd::kNoMoreKeys;  // GCOVR_EXCL_BR_LINE
  }
}

}  // namespace

Restore restoreModes(int tty, const termios& saved, bool flushInput,
                     SetModes setModes) {
  const sigset_t ttou = onlySigttou();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ttou, &before);
  Restore restore = Restore::kLeftToForeground;
  if (!heldByAnotherGroup(tty)) {
    int when = flushInput ? TCSAFLUSH : TCSANOW;
    int done;
    while ((done = setModes(tty, when, &saved)) != 0 && errno == EINTR) {
      // TCSAFLUSH first waits for the output to drain; a signal that ends
      // the process does not wait for that.
      if (caught.ending != 0) when = TCSANOW;
    }
    restore = done == 0 ? Restore::kRestored : Restore::kFailed;
  }
  caught.keyModeTerminal = -1;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return restore;
}

namespace {

struct KeyModeEnd {
  WaitEnd wait;
  // Whether saved was given back; when it was left to another group, the
  // terminal may still hold key mode once the wait has it again.
  bool restored;
};

// Waits for one key with the terminal in key mode, then restores saved.
// What was typed before is dropped as key mode begins: a key typed ahead of
// the bill is no answer to it.
KeyModeEnd waitInKeyMode(int tty, const termios& saved, const SignalWatch& w,
                         long long enterFrom, const KeyWaitSystem& system) {
  termios keyMode = saved;
  keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // Ctrl-S and Ctrl-Q are keys like any other, not flow control: no key
  // can leave the terminal's output stopped. Turning IXON off also lets
  // output go on that a Ctrl-S had stopped before.
  keyMode.c_iflag &= ~static_cast<tcflag_t>(IXON);
  keyMode.c_cc[VMIN] = 1;
  keyMode.c_cc[VTIME] = 0;
  caught.modesToRestore = saved;
  std::atomic_signal_fence(std::memory_order_release);
  caught.keyModeTerminal = tty;
  // The group had the terminal a moment ago (waitUntilForeground). Should
  // the shell have taken it back since, this raises SIGTTOU, which is
  // recorded: the wait then stops like any job until it is brought back.
  // An orphaned job gets EIO instead: no key can come.
  if (system.setModes(tty, TCSAFLUSH, &keyMode) != 0) {
    caught.keyModeTerminal = -1;
    return {errno == EINTR ? WaitEnd::kSignal : WaitEnd::kNoMoreKeys, true};
  }
  const WaitEnd end = readOneKey(tty, w, enterFrom, system);
  return {end, restoreModes(tty, saved, end == WaitEnd::kKey,
                            system.setModes) != Restore::kLeftToForeground};
}

// Stops the process by the stop signal it was sent, and returns once it is
// continued; at once when a SIGCONT has cancelled the stop meanwhile, or
// when the process group is orphaned and so cannot be stopped.
void stopUntilContinued(const SignalWatch& w, const KeyWaitSystem& system) {
  const int signal = caught.stop;
  setDefaultAction(signal, nullptr, system.setAction);
  if (caught.stop == signal) {
    caught.stop = 0;
    kill(getpid(), signal);
  }
  sigaction(signal, &w.recording, nullptr);
}

// Returns once the process's group has the terminal in the foreground, or
// a signal has come; false when it never can have it. The terminal of
// another group is never touched: from the background, a change of modes
// with SIGTTOU at its default and let through stops the whole group, as
// the kernel stops any background job that asks for its terminal, until
// the shell brings it to the foreground. That holds even when the caller
// ignored or blocked SIGTTOU, which would otherwise let the change through
// behind the shell's back. An orphaned group cannot be brought back, and
// gets EIO. A terminal that is no longer the session's (its shell has
// gone, the window stays open) has no foreground for any group.
bool waitUntilForeground(int tty, const KeyWaitSystem& system) {
  for (;;) {
    const pid_t foreground = system.foreground(tty);
    if (foreground < 0) return false;
    if (foreground == getpgrp()) return true;
    if (signalled()) return true;
    struct sigaction before {};
    setDefaultAction(SIGTTOU, &before);
    const sigset_t ttou = onlySigttou();
    sigset_t mask;
    sigprocmask(SIG_UNBLOCK, &ttou, &mask);
    termios now;
    const int done = system.getModes(tty, &now) == 0
                         ? system.setModes(tty, TCSANOW, &now)
                         : -1;
    const int error = errno;
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGTTOU, &before, nullptr);
    if (done != 0 && error != EINTR) return false;
  }
}

}  // namespace

long long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int waitForKey() { return waitForKey(KeyWaitSystem{}); }

int waitForKey(const KeyWaitSystem& system) {
  // The controlling terminal, not standard input, which may be a file.
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    // No controlling terminal, or no terminals at all: nobody can press a
    // key. Any other failure leaves a person waiting at a terminal that the
    // program cannot read.
    return errno == ENXIO || errno == ENOENT ? 0 : errno;
  }

  const long long enterFrom = system.now() + kDoubleEnterMs;
  SignalWatch w;
  startWatch(w);
  // The modes to give the terminal back. Read anew each time the wait
  // comes back to it, since the shell may have changed them meanwhile;
  // but after a restore that was left to another group, the terminal may
  // hold key mode still (a shell brings a job back with the modes it
  // stopped with), and the modes from before stay the ones to restore.
  termios saved{};
  bool restored = true;
  while (caught.ending == 0) {
    caught.continued = 0;
    if (!waitUntilForeground(tty, system) || caught.ending != 0) break;
    if (caught.stop != 0) {
      stopUntilContinued(w, system);
      continue;
    }
    if (caught.continued != 0) continue;  // look at the foreground again
    if (restored && system.getModes(tty, &saved) != 0) break;
    const KeyModeEnd end = waitInKeyMode(tty, saved, w, enterFrom, system);
    restored = end.restored;
    if (end.wait != WaitEnd::kSignal) break;
    if (caught.stop != 0 && caught.ending == 0) stopUntilContinued(w, system);
    // Stopped and continued, or continued: the shell may have changed the
    // terminal meanwhile, so start over from its modes as they are now.
  }
  close(tty);
  endWatch(w);
  // The terminal is as it was: now let the signal end the process as it
  // would have without us.
  if (caught.ending != 0) raise(caught.ending);
  return 0;
}

#endif
