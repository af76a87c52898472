#include "e2e/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// Reads whatever master has within timeout and appends it to the screen.
void readScreen(PtyRun& run, int timeoutMs) {
  pollfd ready{run.master, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) return;
  char chunk[4096];
  const ssize_t got = read(run.master, chunk, sizeof chunk);
  if (got > 0) run.screen.append(chunk, static_cast<std::size_t>(got));
}

// Opens count descriptors that an exec'd program inherits, raising the
// limit on open descriptors as far as needed.
void leakDescriptors(int count) {
  rlimit open{};
  getrlimit(RLIMIT_NOFILE, &open);
  const rlim_t wanted = static_cast<rlim_t>(count) + 64;
  if (open.rlim_cur < wanted) {
    open.rlim_cur = std::min(wanted, open.rlim_max);
    setrlimit(RLIMIT_NOFILE, &open);
  }
  for (int i = 0; i < count; ++i) fcntl(STDIN_FILENO, F_DUPFD, 3);
}

}  // namespace

PtyRun forkOnPty(const std::function<void()>& inChild,
                 const std::function<void(termios&)>& setModes) {
  PtyRun run;
  if (openpty(&run.master, &run.slave, nullptr, nullptr, nullptr) != 0) {
    return run;
  }
  if (setModes) {
    termios modes;
    tcgetattr(run.slave, &modes);
    setModes(modes);
    tcsetattr(run.slave, TCSANOW, &modes);
  }
  tcgetattr(run.slave, &run.modesBefore);
  run.pid = fork();
  if (run.pid == 0) {
    setsid();
    ioctl(run.slave, TIOCSCTTY, 0);
    dup2(run.slave, STDIN_FILENO);
    dup2(run.slave, STDOUT_FILENO);
    dup2(run.slave, STDERR_FILENO);
    close(run.master);
    close(run.slave);
    for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    inChild();
    _exit(127);
  }
  return run;
}

PtyRun startOnPty(const PtyStart& start) {
  return forkOnPty([&start] {
    if (start.nonBlocking) {
      fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    }
    if (!start.inputFile.empty()) {
      const int in = open(start.inputFile.c_str(), O_RDONLY);
      dup2(in, STDIN_FILENO);
      close(in);
    }
    if (start.ignoredSignal != 0) signal(start.ignoredSignal, SIG_IGN);
    leakDescriptors(start.leakedDescriptors);
    execCommand(programCommand());
  },
  [&start](termios& modes) {
    if (start.minZero) {
      modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
      modes.c_cc[VMIN] = 0;
      modes.c_cc[VTIME] = 0;
    }
    if (start.raw) {
      modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
      modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN);
      modes.c_cc[VMIN] = 1;
      modes.c_cc[VTIME] = 0;
    }
  });
}

PtyRun startCommandOnPty(const std::vector<std::string>& command) {
  return forkOnPty([&command] { execCommand(command); });
}

bool waitForScreen(PtyRun& run, const std::string& text,
                   std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (run.screen.find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    readScreen(run, millisLeft(deadline));
  }
  return true;
}

bool waitForPrompt(PtyRun& run, const std::string& text, std::size_t from,
                   std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (run.screen.size() < from + text.size() ||
         run.screen.compare(run.screen.size() - text.size(), text.size(),
                            text) != 0) {
    if (Clock::now() >= deadline) return false;
    readScreen(run, millisLeft(deadline));
  }
  return true;
}

void waitForStillScreen(PtyRun& run, std::chrono::milliseconds still) {
  for (std::size_t seen = 0; seen != run.screen.size();) {
    seen = run.screen.size();
    readScreen(run, static_cast<int>(still.count()));
  }
}

bool waitForKeyMode(PtyRun& run, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    termios now;
    if (tcgetattr(run.slave, &now) == 0 &&
        (now.c_lflag & (ICANON | ECHO)) == 0) {
      // Everything before the wait has been written by now, but the
      // terminal hands it on to master a little later.
      waitForStillScreen(run);
      return true;
    }
    if (Clock::now() >= deadline) return false;
    readScreen(run, 2);
  }
}

void type(PtyRun& run, const std::string& keys) {
  ssize_t wrote = write(run.master, keys.data(), keys.size());
  (void)wrote;
}

Finished waitForEnd(PtyRun& run, std::chrono::milliseconds timeout) {
  Finished finished;
  reap(run.pid, Clock::now() + timeout, finished,
       [&run] { readScreen(run, 2); });
  run.pid = -1;
  // What the program wrote last may still be on its way through the
  // terminal.
  waitForStillScreen(run, std::chrono::milliseconds(20));
  finished.out = run.screen;
  return finished;
}

bool stillRunning(const PtyRun& run) {
  siginfo_t info{};
  return run.pid > 0 &&
         waitid(P_PID, static_cast<id_t>(run.pid), &info,
                WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

bool modesRestored(const PtyRun& run) {
  termios now;
  if (tcgetattr(run.slave, &now) != 0) return false;
  const termios& before = run.modesBefore;
  return now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag &&
         now.c_cflag == before.c_cflag && now.c_lflag == before.c_lflag &&
         std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc) == 0;
}

std::string pendingInput(const PtyRun& run) {
  termios now;
  tcgetattr(run.slave, &now);
  termios raw = now;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(run.slave, TCSANOW, &raw);
  std::string pending;
  char chunk[256];
  ssize_t got;
  while ((got = read(run.slave, chunk, sizeof chunk)) > 0) {
    pending.append(chunk, static_cast<std::size_t>(got));
  }
  tcsetattr(run.slave, TCSANOW, &now);
  return pending;
}

PtyRun& PtyRun::operator=(PtyRun&& other) noexcept {
  if (this != &other) {
    closePty(*this);
    master = std::exchange(other.master, -1);
    slave = std::exchange(other.slave, -1);
    pid = std::exchange(other.pid, -1);
    modesBefore = other.modesBefore;
    screen = std::move(other.screen);
  }
  return *this;
}

PtyRun::~PtyRun() { closePty(*this); }

void closePty(PtyRun& run) {
  if (run.pid > 0) {
    // Whatever the session still runs, such as a shell's stopped jobs.
    const std::vector<SessionMember> members = sessionOf(run.pid);
    // First hung up, as a closed terminal window does, so that the program
    // ends as it would there (a coverage build writes its counts then);
    // killed if it is still there a moment later.
    kill(run.pid, SIGHUP);
    Finished hungUp;
    reap(run.pid, Clock::now() + std::chrono::milliseconds(500), hungUp,
         [&run] { readScreen(run, 2); });
    for (const SessionMember& member : members) kill(member.pid, SIGKILL);
    run.pid = -1;
  }
  if (run.master >= 0) close(run.master);
  if (run.slave >= 0) close(run.slave);
  run.master = run.slave = -1;
}
