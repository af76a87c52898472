#include "app/terminal.h"

#ifdef _WIN32

#include <conio.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

bool standardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

void waitForKey() {
  // _getch reads the console, not standard input; without a console it
  // would have nothing to read, so do not wait at all.
  HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  CloseHandle(console);

  const int key = _getch();
  if (key == 0 || key == 0xE0) _getch();  // second half of an arrow or F key
}

#else

#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>

bool standardInputIsTerminal() { return isatty(STDIN_FILENO) != 0; }

namespace {

// Signals that may arrive while the terminal is in key mode. The handler only
// records them; restoring the terminal happens in normal code.
constexpr int kWatchedSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};
constexpr std::size_t kWatchedCount = std::size(kWatchedSignals);

volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void recordSignal(int signal) { caughtSignal = signal; }

// The watched signals are blocked except while waiting in pselect, so one
// that arrives can never be missed between checking for it and waiting.
struct SignalWatch {
  sigset_t maskBefore;
  struct sigaction before[kWatchedCount];
};

void startWatch(SignalWatch& watch) {
  sigset_t watched;
  sigemptyset(&watched);
  for (int signal : kWatchedSignals) sigaddset(&watched, signal);
  sigprocmask(SIG_BLOCK, &watched, &watch.maskBefore);

  struct sigaction record {};
  record.sa_handler = recordSignal;
  sigemptyset(&record.sa_mask);
  for (std::size_t i = 0; i < kWatchedCount; ++i) {
    sigaction(kWatchedSignals[i], nullptr, &watch.before[i]);
    // A signal the caller chose to ignore stays ignored.
    if (watch.before[i].sa_handler != SIG_IGN) {
      sigaction(kWatchedSignals[i], &record, nullptr);
    }
  }
}

void endWatch(const SignalWatch& watch) {
  for (std::size_t i = 0; i < kWatchedCount; ++i) {
    sigaction(kWatchedSignals[i], &watch.before[i], nullptr);
  }
  sigprocmask(SIG_SETMASK, &watch.maskBefore, nullptr);
}

void setModes(int tty, int when, const termios& modes) {
  while (tcsetattr(tty, when, &modes) != 0 && errno == EINTR) {
  }
}

enum class WaitEnd { kKey, kNoMoreKeys, kSignal };

WaitEnd readOneKey(int tty, const sigset_t& waitMask) {
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(tty, &readable);
    if (pselect(tty + 1, &readable, nullptr, nullptr, nullptr, &waitMask) <
        0) {
      if (errno != EINTR) return WaitEnd::kNoMoreKeys;
      if (caughtSignal != 0) return WaitEnd::kSignal;
      continue;
    }
    unsigned char key;
    const ssize_t got = read(tty, &key, 1);
    if (got == 1) return WaitEnd::kKey;
    // End of file or an error: a hung-up terminal will never send a key.
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      return WaitEnd::kNoMoreKeys;
    }
  }
}

// Stops the process as Ctrl-Z would have, and returns once it is continued.
void stopUntilContinued() {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  struct sigaction watching;
  sigaction(SIGTSTP, &byDefault, &watching);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  kill(getpid(), SIGTSTP);  // returns once continued
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &watching, nullptr);
}

}  // namespace

void waitForKey() {
  // The controlling terminal, not standard input, which may be a file.
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;  // no console: nobody can press a key

  SignalWatch watch;
  startWatch(watch);
  caughtSignal = 0;

  for (;;) {
    termios saved;
    if (tcgetattr(tty, &saved) != 0) break;
    termios keyMode = saved;
    keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keyMode.c_cc[VMIN] = 1;
    keyMode.c_cc[VTIME] = 0;
    setModes(tty, TCSANOW, keyMode);

    const WaitEnd end = readOneKey(tty, watch.maskBefore);

    // TCSAFLUSH drops the rest of a multi-byte key and any typeahead, so none
    // of it reaches whatever reads the terminal next.
    setModes(tty, TCSAFLUSH, saved);

    if (end == WaitEnd::kSignal && caughtSignal == SIGTSTP) {
      caughtSignal = 0;
      stopUntilContinued();
      continue;  // wait again, in key mode again
    }
    break;
  }

  close(tty);
  const int ending = caughtSignal;
  endWatch(watch);
  // The terminal is as it was: now let the signal end the process as it
  // would have without us.
  if (ending != 0) raise(ending);
}

#endif
