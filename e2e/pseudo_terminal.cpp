/*
 * Starts a child process on a new pseudo-terminal and plays the operator at it: keys are written
 * to the master end, output read from there gathers in run.seen, and the modes are judged through
 * the slave end. The starters pass forkOnPty what to do in the child before exec and, where
 * needed, which modes to set before the fork. The waits for text and for key mode go through
 * readMore, so the screen is drained while they wait. waitForEnd collects the exit status and the
 * last output; endRun ends what still runs and closes both ends.
 */
#include "e2e/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <thread>

#include "e2e/terminal_modes.h"
#include "e2e/worked_bill.h"

namespace {

// Reads whatever master has within timeout and appends it to the screen.
void readScreen(PtyRun& run, int timeoutMs) { readMore(run, timeoutMs); }

// Opens count descriptors that an exec'd program inherits, raising the
// limit on open descriptors as far as needed.
void leakDescriptors(int count, int from) {
  rlimit open{};
  getrlimit(RLIMIT_NOFILE, &open);
  // Leaves 64 numbers spare above the leaked ones: 100 descriptors from 3 up ask for a limit of
  // 167. The soft limit cannot pass the hard one, hence the std::min below.
  const rlim_t wanted = static_cast<rlim_t>(from + count) + 64;
  if (open.rlim_cur < wanted) {
    open.rlim_cur = std::min(wanted, open.rlim_max);
    setrlimit(RLIMIT_NOFILE, &open);
  }
  // F_DUPFD takes the lowest free number not below from, and its copies lack close-on-exec, so
  // they outlive the exec.
  for (int i = 0; i < count; ++i) fcntl(STDIN_FILENO, F_DUPFD, from);
}

}  // namespace

// Counts the failures the current test has recorded so far, 0 outside a test; comparing two counts
// tells whether an assertion failed in between.
int failedAssertions() {
  const ::testing::TestInfo* const test =
      ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return 0;
  int failed = 0;
  for (int i = 0; i < test->result()->total_part_count(); ++i) {
    if (test->result()->GetTestPartResult(i).failed()) ++failed;
  }
  return failed;
}

bool readMore(PtyRun& run, int timeoutMs) {
  pollfd ready{run.master.get(), POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) {
    // Nothing came in time. That is no end while the program runs; once it has ended and readOut
    // is set, it is.
    if (run.readOut || stillRunning(run)) return !run.readOut;
    // What the program wrote last may still be on its way through the
    // terminal: once the mark written after it has come, all of it has.
    run.readOut = true;
    // readOut is set before this call because catchUp calls readMore in turn, which must then
    // report the end instead of coming here again. The true below gives the caller one more look
    // at seen.
    catchUp(run);
    return true;
  }
  char chunk[4096];
  const ssize_t got = read(run.master.get(), chunk, sizeof chunk);
  if (got > 0) run.seen.append(chunk, static_cast<std::size_t>(got));
  return got > 0 || (got < 0 && errno == EINTR);
}

// inChild is meant to replace the process; if it returns, the child exits with 127. When openpty
// fails, the run comes back without terminal or process.
PtyRun forkOnPty(const std::function<void()>& inChild,
                 const std::function<void(termios&)>& setModes) {
  PtyRun run;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  run.master.reset(master);
  // The parent keeps this end open for the whole run: on Linux, reading master fails with EIO once
  // the last slave descriptor is closed, and the modes are still looked at after the program has
  // ended.
  run.slave.reset(slave);
  if (setModes) {
    termios modes;
    tcgetattr(run.slave.get(), &modes);
    setModes(modes);
    tcsetattr(run.slave.get(), TCSANOW, &modes);
  }
  // Read after setModes, so modesRestored compares with the modes the test asked for, not with the
  // system's defaults.
  tcgetattr(slave, &run.modesBefore);
  const pid_t pid = fork();
  if (pid == 0) {
    // TIOCSCTTY needs a session leader that has no controlling terminal yet, which setsid makes of
    // the child.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    close(master);
    close(slave);
    // Ignored signals and the blocked mask survive an exec, so both are reset here, or the test
    // runner's own settings would reach the program.
    for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    // Only the soft limit drops to 0; the hard one stays, so the program may still raise it.
    core.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &core);
    inChild();
    // Unlike exit, this runs no exit handlers and flushes no stdio buffers that the fork copied
    // from the test runner.
    _exit(127);
  }
  run.pid = OwnedProcess(pid);
  return run;
}

PtyRun startOnPty(const PtyStart& start) {
  return forkOnPty([&start] {
    if (start.nonBlocking) {
      // Done before standard input may be redirected. Descriptors 0, 1 and 2 are duplicates of one
      // open terminal, so the flag holds for all three.
      fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    }
    if (!start.inputFile.empty()) {
      const int in = open(start.inputFile.c_str(), O_RDONLY);
      dup2(in, STDIN_FILENO);
      close(in);
    }
    // Must follow the reset to SIG_DFL in forkOnPty, which has run by now; SIG_IGN then survives
    // the exec.
    if (start.ignoredSignal != 0) signal(start.ignoredSignal, SIG_IGN);
    if (start.columns != 0) {
      winsize size{};
      size.ws_row = 24;
      size.ws_col = start.columns;
      // Goes through standard error, since standard input may be a file by now.
      ioctl(STDERR_FILENO, TIOCSWINSZ, &size);
    }
    // The leak comes before the limit is lowered, because descriptors already open stay open above
    // a new limit: with descriptorLimit 10 and two leaked, they get 10 and 11 if free, while the
    // program itself can open none above 9.
    leakDescriptors(start.leakedDescriptors, std::max(3, start.descriptorLimit));
    if (start.descriptorLimit != 0) {
      rlimit open{};
      getrlimit(RLIMIT_NOFILE, &open);
      open.rlim_cur = static_cast<rlim_t>(start.descriptorLimit);
      setrlimit(RLIMIT_NOFILE, &open);
    }
    // Set last, so the preparations above run without the refusals. Status 126 tells a failure
    // here from the 127 of a command that cannot be started.
    if (!start.refusedAround.empty() && !refuseAround(start.refusedAround)) _exit(126);
    execCommand(programCommand());
  },
  [&start](termios& modes) {
    if (start.minZero) {
      modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
      // With VMIN and VTIME both 0 and line mode off, a read returns at once, with 0 bytes when no
      // key is waiting.
      modes.c_cc[VMIN] = 0;
      modes.c_cc[VTIME] = 0;
    }
    // Later settings win: min, unless negative, replaces the 0 of minZero, and raw sets VMIN to 1
    // whatever came before.
    if (start.min >= 0) modes.c_cc[VMIN] = static_cast<cc_t>(start.min);
    if (start.raw) {
      modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
      modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN);
      modes.c_cc[VMIN] = 1;
      modes.c_cc[VTIME] = 0;
    }
  });
}

PtyRun startWaitingForKey() {
  PtyRun run = startOnPty({kWorkedAnswersFile});
  EXPECT_GE(run.pid.get(), 0);
  EXPECT_TRUE(waitForKeyMode(run));
  return run;
}

PtyRun startCommandOnPty(const std::vector<std::string>& command) {
  return forkOnPty([&command] { execCommand(command); });
}

bool waitForPrompt(PtyRun& run, const std::string& text, std::size_t from,
                   std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // The length check comes first: it keeps the start position from wrapping below 0 and makes text
  // lie wholly after from. With from 10 and a text of 5 characters, nothing matches before 15 have
  // come.
  while (run.seen.size() < from + text.size() ||
         run.seen.compare(run.seen.size() - text.size(), text.size(),
                            text) != 0) {
    if (Clock::now() >= deadline || !readMore(run, millisLeft(deadline))) return false;
  }
  return true;
}

void waitForStillScreen(PtyRun& run, std::chrono::milliseconds still) {
  // Goes round again as long as the last read made seen longer, so steady output prolongs the
  // wait; there is no overall deadline.
  for (std::size_t seen = 0; seen != run.seen.size();) {
    seen = run.seen.size();
    readScreen(run, static_cast<int>(still.count()));
  }
}

// Writes a mark on the slave side, behind all output already there. When it shows up on master,
// that output has come too, and the mark is cut out of seen again.
bool catchUp(PtyRun& run, std::chrono::milliseconds timeout) {
  // An operating-system command no program here writes, which a terminal
  // would ignore; written through a descriptor of its own, so that the
  // program's descriptors keep their flags.
  static const std::string kMark = "\x1b]hotelbill-test: caught up\x07";
  char name[128];
  if (run.master.get() < 0 ||
      ptsname_r(run.master.get(), name, sizeof name) != 0) {
    return false;
  }
  // O_NONBLOCK keeps a full or stopped terminal from blocking the test, and O_NOCTTY keeps the
  // terminal from becoming the test's own controlling one.
  const Owned out(open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  const std::size_t from = run.seen.size();
  if (out.get() < 0 ||
      write(out.get(), kMark.data(), kMark.size()) !=
          static_cast<ssize_t>(kMark.size())) {
    return false;
  }
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // Searching from the old end of seen on every round also finds a mark that arrived split over
    // two reads.
    const std::size_t at = run.seen.find(kMark, from);
    if (at != std::string::npos) {
      run.seen.erase(at, kMark.size());
      return true;
    }
    if (Clock::now() >= deadline || !readMore(run, millisLeft(deadline))) {
      return false;
    }
  }
}

namespace {

bool inKeyMode(const PtyRun& run) {
  termios now;
  // Both flags must be off: reading whole lines with the echo hidden is not key mode.
  return tcgetattr(run.slave.get(), &now) == 0 &&
         (now.c_lflag & (ICANON | ECHO)) == 0;
}

}  // namespace

bool waitForKeyMode(PtyRun& run, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (inKeyMode(run)) {
      // Everything before the wait has been written by now, but the
      // terminal hands it on to master later, the busier the machine the
      // later.
      return catchUp(run, std::chrono::milliseconds(millisLeft(deadline)));
    }
    // A change of modes wakes no poll, so the read waits just 2 ms before the modes are looked at
    // again.
    if (Clock::now() >= deadline || !readMore(run, 2)) return false;
  }
}

bool waitForKeyWait(PtyRun& run, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // Key mode alone may be seen before the program sleeps, so it must also be asleep in a poll
    // without time-out. The timeout of 0 makes that a single look, and this loop keeps the
    // deadline.
    if (inKeyMode(run) &&
        waitUntilAsleep(run.pid.get(), std::chrono::milliseconds(0), "poll") &&
        inCallWithoutTimeout(run.pid.get())) {
      return waitForKeyMode(run, std::chrono::milliseconds(millisLeft(deadline)));
    }
    if (Clock::now() >= deadline || !readMore(run, 2)) return false;
  }
}

void type(PtyRun& run, const std::string& keys) {
  // The terminal treats these bytes as typed: while ISIG is on, \x03 by default raises SIGINT
  // instead of being read.
  ssize_t wrote = write(run.master.get(), keys.data(), keys.size());
  (void)wrote;
}

namespace {


}  // namespace

bool typeAndWaitTaken(PtyRun& run, const std::string& keys, pid_t reader) {
  const pid_t pid = reader > 0 ? reader : run.pid.get();
  const Clock::time_point deadline = Clock::now() + kEventWithin;
  // Taken before typing, or a quick reader's bytes would already be in it. With 500 read before
  // and 3 keys typed, the wait ends at 503. Reads from elsewhere count too, so the reader should
  // be reading nothing else.
  const long long before = bytesReadBy(pid);
  type(run, keys);
  if (before < 0) return false;
  const long long taken = before + static_cast<long long>(keys.size());
  while (bytesReadBy(pid) < taken) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool actAndWaitActedOn(PtyRun& run, const std::function<void(PtyRun&)>& act,
                       pid_t actor) {
  const pid_t pid = actor > 0 ? actor : run.pid.get();
  const Clock::time_point deadline = Clock::now() + kEventWithin;
  // Counted before act, so that even an immediate reaction shows as a higher count. The final wait
  // then makes sure the process has settled, not just paused on the way.
  const long long before = sleepsOf(pid);
  act(run);
  if (before < 0) return false;
  while (sleepsOf(pid) <= before) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return waitUntilAsleep(pid, std::chrono::milliseconds(millisLeft(deadline)));
}

Finished waitForEnd(PtyRun& run, std::chrono::milliseconds timeout) {
  Finished finished;
  // Reading the screen between looks keeps a program with much to write from blocking on a full
  // terminal and never ending.
  reap(run.pid.get(), Clock::now() + timeout, finished,
       [&run] { readScreen(run, 2); });
  // With its status collected, the process number may be given to another process, so the owner
  // must no longer act on it.
  run.pid.reaped();
  // What the program wrote last may still be on its way through the
  // terminal; whatever else runs there may write a little more.
  catchUp(run);
  waitForStillScreen(run, std::chrono::milliseconds(20));
  finished.out = run.seen;
  return finished;
}

bool stillRunning(const PtyRun& run) {
  siginfo_t info{};
  return run.pid.get() > 0 &&
         waitid(P_PID, static_cast<id_t>(run.pid.get()), &info,
                WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

bool stillWaiting(const PtyRun& run) {
  return stillWaitingOn(run.pid.get(), run.slave);
}

void expectAKeyEndsTheWait(PtyRun& run) {
  type(run, "x");
  const Finished end = waitForEnd(run);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.exitStatus);
  EXPECT_TRUE(modesRestored(run));
  endRun(run);
}

bool modesRestored(const PtyRun& run) {
  termios now;
  return tcgetattr(run.slave.get(), &now) == 0 &&
         sameModes(run.modesBefore, now);
}

std::string pendingInput(const PtyRun& run) {
  termios now;
  tcgetattr(run.slave.get(), &now);
  termios raw = now;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // In line mode an unfinished line would not be handed out, hence the raw modes, with VMIN 0 so
  // that the loop ends when nothing is left. TCSANOW keeps the waiting input, which TCSAFLUSH
  // would discard. What is read here is used up.
  tcsetattr(run.slave.get(), TCSANOW, &raw);
  std::string pending;
  char chunk[256];
  ssize_t got;
  while ((got = read(run.slave.get(), chunk, sizeof chunk)) > 0) {
    pending.append(chunk, static_cast<std::size_t>(got));
  }
  tcsetattr(run.slave.get(), TCSANOW, &now);
  return pending;
}

PtyRun::~PtyRun() {
  // The screen is printed only if the test has gained a failure since failuresBefore was taken, so
  // passing tests stay quiet.
  if (failedAssertions() > failuresBefore && !seen.empty()) {
    std::printf("The terminal's screen:\n%s\n", seen.c_str());
  }
}

void endRun(PtyRun& run) {
  // The process goes first: closing master under a running program would hang up its terminal and
  // send SIGHUP.
  run.pid.end();
  run.master.reset();
  run.slave.reset();
}
