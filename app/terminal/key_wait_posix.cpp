// The key wait on a POSIX terminal: the controlling terminal, put in key
// mode (no canonical lines, no echo, no flow control) only while the
// program's process group has it in the foreground, and given its modes
// back on every way out. A key is taken whole, a sequence or a UTF-8
// character, so that none of it is left for whatever reads the terminal
// next. The signals it meets are recorded by the signal watch and acted on
// here, in normal code. What it blocks, and when:
// - from its look at the watch until ppoll() waits for the key: the
//   recorded signals, which ppoll() lets in again as it starts to wait;
// - while the modes are restored: SIGTTOU.
// Nothing else, ever: no signal is blocked while the process may stop or
// wait for the terminal.
#include "app/terminal/key_wait.h"
#include "app/terminal/key_wait_seams.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <ctime>

const char kTerminalPath[] = "/dev/tty";

bool standardInputIsTerminal() { return isatty(STDIN_FILENO) != 0; }

namespace {

enum class WaitEnd { kKey, kNoMoreKeys, kSignal };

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
  // EQUIVALENT_MUTANT(0xe0 -> 0xdf): The line before takes that byte already.
  if (first >= 0xe0 && first <= 0xef) return 2;
  // EQUIVALENT_MUTANT(0xf0 -> 0xef): The line before takes that byte already.
  if (first >= 0xf0 && first <= 0xf4) return 3;
  return 0;
}

// Takes the rest of the key that began with first, as many bytes as
// restOfKey() allows, for as long as they keep coming, so that none of the
// key is left for whatever reads the terminal next. A signal that does not
// end the process (a SIGCONT, a Ctrl-Z) does not cut the key short: it is
// acted on once the key is whole.
void takeRestOfKey(int tty, unsigned char first, const SignalWatch& w,
                   const KeyWaitSystem& system) {
  const int most = restOfKey(first);
  long long last = system.now();
  for (int taken = 0; taken < most && w.ending == 0;) {
    const long long left = kSequenceGapMs - (system.now() - last);
    if (left <= 0) return;
    // EQUIVALENT_MUTANT(0 -> 1): revents is what poll writes; what it holds
    // before is never read.
    pollfd more{tty, POLLIN, 0};
    // EQUIVALENT_MUTANT(1000000 -> 1000001, 1000000 -> 999999): A wait a
    // millionth long or short: the loop measures the gap on the clock and waits
    // out what is left of it, so the gap ends within the same millisecond.
    const timespec gap{0, static_cast<long>(left) * 1000000};
    const int ready = system.waitForInput(&more, 1, &gap, nullptr);
    // Otherwise the wait fails for want of memory, or when the process may
    // have no descriptor at all (RLIMIT_NOFILE lowered to 0): the key ends
    // with what has come of it.
    // EQUIVALENT_MUTANT(0 -> 1, '<' -> '<='): the wait gives 0 only once the
    // gap is over; should errno still say EINTR, the loop looks at the clock
    // again, finds the gap over and ends as it would have.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    // EQUIVALENT_MUTANT(16 -> 15, 16 -> 17): Only how many bytes one read may
    // take; the count of what a key may still have bounds what is read,
    // whatever the buffer.
    unsigned char bytes[16];
    const int room = std::min(most - taken, static_cast<int>(sizeof bytes));
    const ssize_t got =
        system.readTerminal(tty, bytes, static_cast<std::size_t>(room));
    // A read of what the wait found ready does not wait; should a signal
    // interrupt it all the same, the rest is looked for again.
    if (got < 0 && errno == EINTR) continue;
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
    // Blocked from the look at the watch until ppoll lets the signals
    // in again, so none can arrive unnoticed in between.
    sigset_t unblocked;
    sigprocmask(SIG_BLOCK, &w.recorded, &unblocked);
    // EQUIVALENT_MUTANT(1 -> 2): Read only as less than 0.
    int ready = -1;
    int error = EINTR;
    if (!signalled(w)) {
      // EQUIVALENT_MUTANT(0 -> 1): revents is what poll writes; what it holds
      // before is never read.
      pollfd key{tty, POLLIN, 0};
      ready = system.waitForInput(&key, 1, nullptr, &unblocked);
      error = errno;
    }
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    // Otherwise the sleep fails only for a bad argument or want of memory.
    // EQUIVALENT_MUTANT(0 -> 1, '<' -> '<='): ppoll with no time limit never
    // returns 0.
    if (ready < 0) {
      return error == EINTR ? WaitEnd::kSignal : WaitEnd::kNoMoreKeys;
    }

    unsigned char key;
    const ssize_t got = system.readTerminal(tty, &key, 1);
    if (got == 1) {
      takeRestOfKey(tty, key, w, system);
      // A stop that came while the key was taken stops the wait as it
      // would anywhere else in it.
      if (signalled(w) && w.continued == 0) return WaitEnd::kSignal;
      const bool enter = key == '\n' || key == '\r';
      if (!enter || system.now() >= enterFrom) return WaitEnd::kKey;
      continue;
    }
    // End of file or an error: a hung-up terminal will never send a key.
    if (got == 0) return WaitEnd::kNoMoreKeys;
    if (errno == EINTR) return WaitEnd::kSignal;
    // The terminal was opened blocking, and a read after poll found it
    // ready does not say it is not; should one, the wait goes on.
    if (errno != EAGAIN) return WaitEnd::kNoMoreKeys;
  }
}

struct KeyModeEnd {
  WaitEnd wait;
  // Whether saved was given back; when it was left to another group, the
  // terminal may still hold key mode once the wait has it again.
  bool restored;
};

// Waits for one key with the terminal in key mode, then restores saved.
// What was typed before is dropped as key mode begins: a key typed ahead of
// the bill is no answer to it.
KeyModeEnd waitInKeyMode(int tty, const termios& saved, SignalWatch& w,
                         long long enterFrom, const KeyWaitSystem& system) {
  termios keyMode = saved;
  keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // Ctrl-S and Ctrl-Q are keys like any other, not flow control: no key
  // can leave the terminal's output stopped. Turning IXON off also lets
  // output go on that a Ctrl-S had stopped before.
  keyMode.c_iflag &= ~static_cast<tcflag_t>(IXON);
  // One byte is a key's start: poll waits for MIN bytes, whatever MIN the
  // terminal had.
  keyMode.c_cc[VMIN] = 1;
  // EQUIVALENT_MUTANT(statement removed, 0 -> 1): With MIN 1, a read
  // returns once a byte has come, and poll waits for one byte, whatever
  // TIME says.
  keyMode.c_cc[VTIME] = 0;
  enterKeyMode(w, tty, saved, keyMode);
  // The group had the terminal a moment ago (waitUntilForeground). Should
  // the shell have taken it back since, this raises SIGTTOU, which is
  // recorded: the wait then stops like any job until it is brought back.
  // An orphaned job gets EIO instead: no key can come.
  if (system.setModes(tty, TCSAFLUSH, &keyMode) != 0) {
    // EQUIVALENT_MUTANT(statement removed): The change failed, so the
    // terminal does not have the key modes, and the core signals' handler
    // restores only a terminal that has them; the next try, or the end of
    // the watch, comes before any other restore.
    leaveKeyMode(w);
    return {errno == EINTR ? WaitEnd::kSignal : WaitEnd::kNoMoreKeys, true};
  }
  const WaitEnd end = readOneKey(tty, w, enterFrom, system);
  return {end, restoreModes(w, tty, saved, end == WaitEnd::kKey,
                            system.setModes) != Restore::kLeftToForeground};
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
bool waitUntilForeground(int tty, const SignalWatch& w,
                         const KeyWaitSystem& system) {
  for (;;) {
    const pid_t foreground = system.foreground(tty);
    // A foreground group outside the process's PID namespace is numbered
    // 0 there, and so is its own group when it lies outside too: 0 is a
    // group like any other.
    if (foreground < 0) return false;
    if (foreground == getpgrp()) return true;
    if (signalled(w)) return true;
    struct sigaction before {};
    setDefaultAction(SIGTTOU, &before);
    const sigset_t ttou = onlySigttou();
    sigset_t mask;
    sigprocmask(SIG_UNBLOCK, &ttou, &mask);
    termios now;
    const int done = system.getModes(tty, &now) == 0
                         ? system.setModes(tty, TCSANOW, &now)
                         // EQUIVALENT_MUTANT(1 -> 2): done is only ever
                         // compared with 0.
                         : -1;
    const int error = errno;
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGTTOU, &before, nullptr);
    if (done != 0 && error != EINTR) return false;
  }
}

}  // namespace

Restore restoreModes(SignalWatch& watch, int tty, const termios& saved,
                     bool flushInput, SetModes setModes) {
  const sigset_t ttou = onlySigttou();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ttou, &before);
  Restore restore = Restore::kLeftToForeground;
  // A shell may take the terminal from a job as it stops, before the
  // program has restored it: the job's first process (a wrapper such as
  // sh -c) stops at once. Dash then keeps the modes the job left, so while
  // the terminal still has the modes the wait set, a restore for a stop
  // gives them back all the same; SIGTTOU is blocked, so the change goes
  // through from the background. At any other time, the group that has
  // the terminal has had it for who knows how long, and its modes are its
  // own, whatever they look like.
  const bool ours = stillInKeyModes(watch, tty);
  const bool stopping = watch.stop != 0 && watch.continued == 0;
  if (heldByAnotherGroup(tty) && !(ours && stopping)) {
    // left to the foreground
  } else if (!ours) {
    restore = Restore::kChangedByAnother;
  } else {
    int when = flushInput ? TCSAFLUSH : TCSANOW;
    int done;
    while ((done = setModes(tty, when, &saved)) != 0 && errno == EINTR) {
      // TCSAFLUSH first waits for the output to drain; a signal that ends
      // the process does not wait for that.
      if (watch.ending != 0) when = TCSANOW;
    }
    restore = done == 0 ? Restore::kRestored : Restore::kFailed;
  }
  // EQUIVALENT_MUTANT(statement removed): Left in key mode, the core
  // signals' handler would restore only a terminal that has the key modes
  // again, as a shell that brought the job back may have left it, and then
  // with the modes this restore gave, or left to the shell.
  leaveKeyMode(watch);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return restore;
}

long long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // EQUIVALENT_MUTANT(1000000 -> 1000001, 1000000 -> 999999): A clock a
  // thousandth fast or slow, or stalling a millisecond each second: no interval
  // the wait measures (100 and 500 ms) moves by a whole millisecond.
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int openTerminal() {
  // The controlling terminal, not standard input, which may be a file.
  int tty = open(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0 && tty <= STDERR_FILENO) {
    // A standard descriptor the caller closed (hotelbill <&-) stays
    // closed: the terminal must not become the input read, nor the output
    // written.
    // EQUIVALENT_MUTANT(1 -> 2): The terminal a descriptor higher, which
    // nothing tells.
    const int above = fcntl(tty, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(tty);
    tty = above;
    // EQUIVALENT_MUTANT(statement removed): Closing the descriptor just
    // opened succeeds, and glibc's close() then leaves errno as it was.
    errno = error;
  }
  // EQUIVALENT_MUTANT('>=' -> '>', 0 -> 1): The terminal is never descriptor 0
  // here.
  return tty >= 0 ? tty : -errno;
}

int waitForKey(int terminal) { return waitForKey(terminal, KeyWaitSystem{}); }

int waitForKey(int terminal, const KeyWaitSystem& system) {
  // EQUIVALENT_MUTANT('<' -> '<=', 0 -> 1): openTerminal() never gives 0.
  if (terminal < 0) {
    // No controlling terminal, or no terminals at all: nobody can press a
    // key. Any other failure leaves a person waiting at a terminal that the
    // program cannot read.
    const int error = -terminal;
    return error == ENXIO || error == ENOENT ? 0 : error;
  }
  const int tty = terminal;

  const long long enterFrom = system.now() + kDoubleEnterMs;
  SignalWatch& w = startSignalWatch();
  // The modes to give the terminal back. Read anew each time the wait
  // comes back to it, since the shell may have changed them meanwhile;
  // but after a restore that was left to another group, the terminal may
  // hold key mode still (a shell brings a job back with the modes it
  // stopped with), and the modes from before stay the ones to restore.
  termios saved{};
  bool restored = true;
  while (w.ending == 0) {
    w.continued = 0;
    if (!waitUntilForeground(tty, w, system) || w.ending != 0) break;
    if (w.stop != 0) {
      stopUntilContinued(w, system.setAction);
      continue;
    }
    if (w.continued != 0) continue;  // look at the foreground again
    if (restored && system.getModes(tty, &saved) != 0) break;
    const KeyModeEnd end = waitInKeyMode(tty, saved, w, enterFrom, system);
    restored = end.restored;
    if (end.wait != WaitEnd::kSignal) break;
    // A stop is acted on as the loop starts over; once stopped and
    // continued, or continued, the shell may have changed the terminal
    // meanwhile, so the wait starts over from its modes as they are now.
  }
  close(tty);
  endSignalWatch(w);
  // The terminal is as it was: now let the signal end the process as it
  // would have without us.
  if (w.ending != 0) raise(w.ending);
  return 0;
}
