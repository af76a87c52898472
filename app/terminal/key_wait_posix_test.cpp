// The key wait's restore, through its seam, on a pseudo-terminal of the
// test's own: a restore that a signal interrupts must be tried again until
// the terminal has its modes back.
#include "app/terminal/key_wait_seams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/coverage_dump.h"
#include "e2e/terminal_modes.h"

namespace {

// Why the races step aside under qemu-user (a cross build's tests).
constexpr const char* kRacesUnderQemu =
    "qemu-user does not stop or continue its guest as the kernel does a "
    "process, and its children spin on the signals these races force";

struct Setter {
  int interruptions = 0;  // how many calls fail with EINTR first
  int otherFailures = 0;  // how many fail with EIO after those
  int calls = 0;
  int firstWhen = -1;
};
Setter setter;

int interruptedSetter(int tty, int when, const termios* modes) {
  if (setter.calls++ == 0) setter.firstWhen = when;
  if (setter.interruptions > 0) {
    --setter.interruptions;
    errno = EINTR;
    return -1;
  }
  if (setter.otherFailures > 0) {
    --setter.otherFailures;
    errno = EIO;
    return -1;
  }
  return tcsetattr(tty, when, modes);
}

// A restore is tried again while a signal interrupts it; and made only
// while the terminal still has the modes the wait set: once another
// program of the job (a pager) has changed them, they are its.
TEST(RestoreModes, TriesAgainWhileASignalInterruptsIt) {
  const struct {
    const char* name;
    int interruptions;
    int otherFailures;
    bool flushInput;
    Restore restore;
    int calls;
    // What another program changed of the modes the wait set, if anything.
    void (*changedByAnother)(termios&) = nullptr;
  } cases[] = {
      {"at once", 0, 0, true, Restore::kRestored, 1},
      {"interrupted once", 1, 0, true, Restore::kRestored, 2},
      {"interrupted five times", 5, 0, false, Restore::kRestored, 6},
      {"failing for another reason", 0, 1, true, Restore::kFailed, 1},
      {"interrupted, then failing", 2, 1, false, Restore::kFailed, 3},
      {"another turned echo on", 0, 0, true, Restore::kChangedByAnother, 0,
       [](termios& m) { m.c_lflag |= ECHO; }},
      {"another changed flow control", 0, 0, true, Restore::kChangedByAnother, 0,
       [](termios& m) { m.c_iflag ^= IXON; }},
      {"another changed the interrupt key", 0, 0, true, Restore::kChangedByAnother, 0,
       [](termios& m) { m.c_cc[VINTR] = 'x' & 0x1f; }},
      {"another changed the second end of line", 0, 0, true,
       Restore::kChangedByAnother, 0, [](termios& m) { m.c_cc[VEOL2] = 1; }},
      {"another changed output and hardware", 0, 0, true, Restore::kChangedByAnother, 0,
       [](termios& m) { m.c_oflag ^= ONLCR; m.c_cflag ^= HUPCL; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    termios saved;
    ASSERT_EQ(0, tcgetattr(slave, &saved));
    termios keyMode = saved;
    keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &keyMode));

    termios another = keyMode;
    if (c.changedByAnother != nullptr) {
      c.changedByAnother(another);
      ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &another));
    }

    setter = {c.interruptions, c.otherFailures, 0, -1};
    SignalWatch quiet;  // no signal has come
    quiet.keyModes = keyMode;
    EXPECT_EQ(c.restore, restoreModes(quiet, slave, saved, c.flushInput,
                                      interruptedSetter));
    EXPECT_EQ(c.calls, setter.calls);
    if (c.calls > 0) {
      EXPECT_EQ(c.flushInput ? TCSAFLUSH : TCSANOW, setter.firstWhen);
    }
    termios now;
    ASSERT_EQ(0, tcgetattr(slave, &now));
    EXPECT_EQ(c.restore == Restore::kRestored, sameModes(saved, now));
    if (c.changedByAnother != nullptr) {
      EXPECT_TRUE(sameModes(another, now));
    }
    close(master);
    close(slave);
  }
}

}  // namespace

namespace {

// The key wait in a child of the test's own, on a new pseudo-terminal that
// is the child's controlling terminal, asking the system through fakes
// that force what real signals and terminals do only by chance. The
// child's process group has no shell, so a stop signal cannot stop it.
// What the fakes do; set before the child is forked.
struct Plan {
  int failKeyMode = 0;       // errno the first key-mode change fails with
  int signalsAtKeyMode[2] = {0, 0};  // raised before it fails
  int signalAtRestore = 0;   // raised as the restore after a key first runs
  bool otherForegroundFirst = false;  // the first look finds another group
  int signalAtForeground = 0;         // raised at that first look
  bool probeGetModesFails = false;    // the probe from behind cannot read
  bool savedModesFail = false;        // reading the modes to save fails
  int signalAfterEnter = 0;  // raised once an Enter is read
  bool clockJumps = false;   // each look at the clock is 100 ms on
  bool endAfterEscape = false;  // SIGTERM, then SIGCONT, once ESC is read
  // Set by name in the rows that need them:
  int signalAfterKeyMode = 0;  // raised once key mode is set
  int signalBeforeWait = 0;    // raised just before the first sleep for a key
  int clockStep = 0;           // each look at the clock is this many ms on
  long long clockAfterFirstByte = -1;  // 0 until a byte is read, then this
  char triggerByte = 0;        // reading it raises triggerSignal
  int triggerSignal = SIGTERM;
  bool readEnds = false;       // the first read takes its byte but gives 0
  bool ttyAsFd0 = false;       // descriptor 0 is closed before the wait
  bool blockTtou = false;      // the caller blocked SIGTTOU
  bool ignoreTtou = false;     // the caller ignored SIGTTOU
  int signalAtSecondLook = 0;  // raised at the second look at the
                               // foreground, which then finds another group
  int shellTakesOverAtLook = -1;  // at this look (from 0) at the foreground
                                  // another group's shell turns ECHOCTL
                                  // over, then a SIGABRT comes
  std::size_t readAtMost = 0;  // each read gives this many bytes at most
  // The first read of a key's rest: gives 0 with errno EINTR, or fails
  // with EIO, before any byte is read.
  bool restReadGivesNothing = false;
  bool restReadFails = false;
  bool restReadInterrupted = false;  // ... or fails with EINTR, once
  bool eintrLeftBehind = false;  // a read that gives bytes sets errno EINTR
  int waitFails = 0;           // errno the first sleep for a key fails with
  int restWaitFails = 0;       // errno the first wait for a key's rest fails with
  bool firstReadNotReady = false;  // the first read fails with EAGAIN
};
Plan plan;

// How a child ends whose wait left its signal mask or SIGTTOU's action
// changed, or its terminal open.
constexpr int kCallerChanged = 99;

struct Child {
  pid_t pid = -1;
  int master = -1;
  int slave = -1;
  termios before{};
};

// Forks a child that leads a session of its own, whose controlling terminal
// is the slave side of a new pseudo-terminal; pid is 0 in the child, and
// -1 when no terminal could be had.
Child forkOnNewTerminal() {
  Child child;
  if (openpty(&child.master, &child.slave, nullptr, nullptr, nullptr) != 0) {
    return child;
  }
  tcgetattr(child.slave, &child.before);
  child.pid = fork();
  if (child.pid == 0) {
    setsid();
    ioctl(child.slave, TIOCSCTTY, 0);
  }
  return child;
}

// The shell takes the terminal back between the restore's look at the
// foreground and its change of modes: a job's shell is its parent.
int shellTakesTheTerminalFirst(int tty, int when, const termios* modes) {
  tcsetpgrp(tty, getpgid(getppid()));
  return tcsetattr(tty, when, modes);
}

// A restore that the shell takes the terminal from under completes at once,
// with the modes it gives: it neither stops the job half-way, nor tries
// again for ever on the SIGTTOU that the change from the background raises.
TEST(RestoreModes, CompletesWhenTheShellTakesTheTerminalMeanwhile) {
  if (std::getenv("HOTELBILL_EMULATED") != nullptr) GTEST_SKIP() << kRacesUnderQemu;
  Child shell = forkOnNewTerminal();
  ASSERT_NE(-1, shell.pid);
  if (shell.pid == 0) {
    // The child acts as a shell: the job runs in a group of its own, in
    // the foreground, in the shell's session, so that SIGTTOU can stop it.
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      const sigset_t ttou = onlySigttou();
      sigprocmask(SIG_BLOCK, &ttou, nullptr);
      tcsetpgrp(shell.slave, getpgrp());
      sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
      SignalWatch& watch = startSignalWatch();
      termios saved;
      tcgetattr(shell.slave, &saved);
      termios keyMode = saved;
      keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      tcsetattr(shell.slave, TCSANOW, &keyMode);
      enterKeyMode(watch, shell.slave, saved, keyMode);
      const Restore restore =
          restoreModes(watch, shell.slave, saved, false, shellTakesTheTerminalFirst);
      termios now;
      const bool done = restore == Restore::kRestored &&
                        tcgetattr(shell.slave, &now) == 0 && sameModes(saved, now) &&
                        tcgetpgrp(shell.slave) != getpgrp();
      endSignalWatch(watch);
      dumpCoverage();
      _exit(done ? 0 : 1);
    }
    int status = 0;
    // A stopped job is a failure too: the shell would have to bring it back.
    // A job that spins has its time limit below.
    for (int polls = 0; polls < 3000; ++polls) {
      if (waitpid(job, &status, WNOHANG | WUNTRACED) == job) {
        if (WIFSTOPPED(status)) kill(job, SIGKILL);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
      }
      usleep(10000);
    }
    kill(job, SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(shell.pid, waitpid(shell.pid, &status, 0));
  close(shell.master);
  close(shell.slave);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "1: not restored, 2: stopped, 3: still trying";
}

// A job in a PID namespace of its own, in a group of its own, whose
// shell outside the namespace has taken the terminal back while it was in
// key mode: the job sees the foreground group as 0, its own as 1. A
// restore that is no stop's (a SIGCONT's, an ending signal's) leaves the
// modes to that group, as to any other; one for a stop gives back the
// modes the job set (the shell took the terminal as the job stopped).
TEST(RestoreModes, TakesAGroupOutsideItsPidNamespaceForAnotherGroup) {
  if (std::getenv("HOTELBILL_EMULATED") != nullptr) GTEST_SKIP() << kRacesUnderQemu;
  for (const bool stopping : {false, true}) {
    SCOPED_TRACE(stopping ? "for a stop" : "for a SIGCONT");
    Child shell = forkOnNewTerminal();
    ASSERT_NE(-1, shell.pid);
    if (shell.pid == 0) {
      int ready[2];
      int taken[2];
      if (pipe(ready) != 0 || pipe(taken) != 0) _exit(90);
      if (unshare(CLONE_NEWPID) != 0) _exit(errno == EPERM ? 91 : 92);
      const pid_t job = fork();  // the namespace's first process
      if (job == 0) {
        setpgid(0, 0);
        char byte = 0;
        if (read(taken[0], &byte, 1) != 1) _exit(93);  // in the foreground
        termios saved;
        tcgetattr(shell.slave, &saved);
        termios keyMode = saved;
        keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        tcsetattr(shell.slave, TCSANOW, &keyMode);
        SignalWatch watch;
        enterKeyMode(watch, shell.slave, saved, keyMode);
        if (stopping) watch.stop = SIGTSTP;
        (void)!write(ready[1], "k", 1);
        if (read(taken[0], &byte, 1) != 1) _exit(94);  // the shell has it
        if (tcgetpgrp(shell.slave) != 0 || getpgrp() != 1) _exit(95);
        const Restore restore = restoreModes(watch, shell.slave, saved, false);
        termios now;
        tcgetattr(shell.slave, &now);
        const Restore expected = stopping ? Restore::kRestored : Restore::kLeftToForeground;
        dumpCoverage();
        _exit(restore == expected && sameModes(stopping ? saved : keyMode, now) ? 0 : 1);
      }
      const sigset_t ttou = onlySigttou();
      sigprocmask(SIG_BLOCK, &ttou, nullptr);
      setpgid(job, job);
      tcsetpgrp(shell.slave, job);
      (void)!write(taken[1], "f", 1);
      char byte = 0;
      if (read(ready[0], &byte, 1) != 1) _exit(96);
      tcsetpgrp(shell.slave, getpgrp());
      (void)!write(taken[1], "t", 1);
      int status = 0;
      waitpid(job, &status, 0);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 97);
    }
    int status = 0;
    ASSERT_EQ(shell.pid, waitpid(shell.pid, &status, 0));
    close(shell.master);
    close(shell.slave);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 91) {
      GTEST_SKIP() << "no PID namespace of its own here: that needs CAP_SYS_ADMIN";
    }
    EXPECT_EQ(0, WEXITSTATUS(status));
  }
}

Child startWaiting(const KeyWaitSystem& system) {
  Child child = forkOnNewTerminal();
  if (child.pid == 0) {
    if (plan.ttyAsFd0) {
      // Nothing on descriptor 0: the wait's terminal is opened there.
      close(STDIN_FILENO);
    } else {
      // Standard input the terminal too, as at a person's terminal: a
      // handler that took it for the terminal in key mode would change it.
      dup2(child.slave, STDIN_FILENO);
    }
    close(child.master);
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    if (plan.blockTtou) sigprocmask(SIG_BLOCK, &ttou, nullptr);
    if (plan.ignoreTtou) signal(SIGTTOU, SIG_IGN);
    sigset_t maskBefore;
    sigprocmask(SIG_SETMASK, nullptr, &maskBefore);
    // The lowest free descriptor, which the wait's terminal takes.
    const int free = dup(child.slave);
    close(free);
    const int end = waitForKey(openTerminal(), system);
    // The caller's mask and SIGTTOU's action are as they were.
    sigset_t maskAfter;
    sigprocmask(SIG_SETMASK, nullptr, &maskAfter);
    struct sigaction ttouAfter {};
    sigaction(SIGTTOU, nullptr, &ttouAfter);
    const bool asBefore =
        sigismember(&maskAfter, SIGTTOU) == sigismember(&maskBefore, SIGTTOU) &&
        (ttouAfter.sa_handler == SIG_IGN) == plan.ignoreTtou &&
        fcntl(free, F_GETFD) == -1;  // the terminal is closed again
    dumpCoverage();  // _exit writes no counts of a coverage build
    _exit(asBefore ? end : kCallerChanged);
  }
  return child;
}

bool inKeyMode(const Child& child) {
  termios now;
  return tcgetattr(child.slave, &now) == 0 &&
         (now.c_lflag & (ICANON | ECHO)) == 0;
}

// True once the child has ended; it is left to be reaped.
bool ended(const Child& child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child.pid), &info,
                WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid != 0;
}

// Waits up to 5 s for key mode; false if the child ended or never got there.
bool waitForKeyMode(const Child& child) {
  for (int i = 0; i < 1000; ++i) {
    if (inKeyMode(child)) return true;
    if (ended(child)) return false;
    usleep(5000);
  }
  return false;
}

// How the child ended: its exit status, or 128 and its signal; -1 when it
// had to be killed after 5 s.
int endOf(Child& child) {
  int status = 0;
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
      close(child.master);
      close(child.slave);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    usleep(5000);
  }
  kill(child.pid, SIGKILL);
  waitpid(child.pid, &status, 0);
  close(child.master);
  close(child.slave);
  return -1;
}

int keyModeCalls = 0;
int restoreCalls = 0;
int foregroundCalls = 0;

bool isKeyMode(const termios* modes) {
  return (modes->c_lflag & ICANON) == 0;
}

int fakeSetModes(int tty, int when, const termios* modes) {
  if (isKeyMode(modes)) {
    if (keyModeCalls++ == 0 && plan.failKeyMode != 0) {
      for (const int signal : plan.signalsAtKeyMode) {
        if (signal != 0) raise(signal);
      }
      errno = plan.failKeyMode;
      return -1;
    }
    const int done = tcsetattr(tty, when, modes);
    if (plan.signalAfterKeyMode != 0) raise(plan.signalAfterKeyMode);
    return done;
  }
  if (when != TCSANOW || restoreCalls > 0) {
    // A restore after a key flushes what is left of it, unless a signal
    // that ends the program came: that one does not wait for the output.
    if (restoreCalls++ == 0 && plan.signalAtRestore != 0) {
      raise(plan.signalAtRestore);  // caught by the wait: raise returns
      // cppcheck-suppress unreachableCode ; the signal is caught
      errno = EINTR;
      return -1;
    }
    if (plan.signalAtRestore != 0 && when != TCSANOW) abort();
  }
  return tcsetattr(tty, when, modes);
}

pid_t fakeForeground(int tty) {
  const int call = foregroundCalls++;
  if (call == 0 && plan.otherForegroundFirst) {
    if (plan.signalAtForeground != 0) raise(plan.signalAtForeground);
    return getpgrp() + 1;
  }
  if (call == 1 && plan.signalAtSecondLook != 0) {
    raise(plan.signalAtSecondLook);
    return getpgrp() + 1;
  }
  if (call == plan.shellTakesOverAtLook) {
    termios modes;
    tcgetattr(tty, &modes);
    modes.c_lflag ^= ECHOCTL;
    tcsetattr(tty, TCSANOW, &modes);
    raise(SIGABRT);
  }
  return tcgetpgrp(tty);
}

int getModesCalls = 0;
int fakeGetModes(int tty, termios* modes) {
  const int call = getModesCalls++;
  if (plan.probeGetModesFails && plan.otherForegroundFirst && call == 0) {
    errno = EIO;
    return -1;
  }
  if (plan.savedModesFail) {
    errno = EIO;
    return -1;
  }
  return tcgetattr(tty, modes);
}

int bytesRead = 0;
int readCalls = 0;
ssize_t fakeRead(int tty, void* bytes, std::size_t size) {
  const int call = readCalls++;
  if (call == 0 && plan.firstReadNotReady) {
    errno = EAGAIN;
    return -1;
  }
  if (call == 1 && plan.restReadInterrupted) {
    errno = EINTR;
    return -1;
  }
  if (call == 1 && (plan.restReadGivesNothing || plan.restReadFails)) {
    errno = plan.restReadFails ? EIO : EINTR;
    return plan.restReadFails ? -1 : 0;
  }
  if (plan.readAtMost != 0) size = std::min(size, plan.readAtMost);
  const ssize_t got = read(tty, bytes, size);
  if (got > 0 && plan.eintrLeftBehind) errno = EINTR;
  if (got > 0 && bytesRead == 0 && plan.readEnds) {
    bytesRead += static_cast<int>(got);
    errno = EAGAIN;
    return 0;
  }
  if (got > 0) bytesRead += static_cast<int>(got);
  if (plan.triggerByte != 0 && got > 0 &&
      std::memchr(bytes, plan.triggerByte, static_cast<std::size_t>(got)) !=
          nullptr) {
    raise(plan.triggerSignal);  // caught by the wait: raise returns
  }
  if (got == 1 && *static_cast<char*>(bytes) == '\n' &&
      plan.signalAfterEnter != 0) {
    raise(plan.signalAfterEnter);
  }
  if (got == 1 && *static_cast<char*>(bytes) == '\x1b' &&
      plan.endAfterEscape) {
    raise(SIGTERM);  // caught by the wait: raise returns
    // cppcheck-suppress unreachableCode ; the signal is caught
    raise(SIGCONT);
  }
  return got;
}

long long fakeNow() {
  static long long stepped = 0;
  if (plan.clockJumps) return stepped += 100;
  if (plan.clockStep != 0) return stepped += plan.clockStep;
  if (plan.clockAfterFirstByte >= 0) {
    return bytesRead > 0 ? plan.clockAfterFirstByte : 0;
  }
  return monotonicMs();
}

int waitCalls = 0;
int fakeWaitForInput(pollfd* fds, nfds_t count, const timespec* timeout,
                     const sigset_t* mask) {
  // The wait for a key's rest is the one with a time limit.
  if (timeout != nullptr && plan.restWaitFails != 0) {
    errno = plan.restWaitFails;
    plan.restWaitFails = 0;
    return -1;
  }
  if (waitCalls == 0 && plan.waitFails != 0) {
    ++waitCalls;
    errno = plan.waitFails;
    return -1;
  }
  if (waitCalls++ == 0 && plan.signalBeforeWait != 0) {
    raise(plan.signalBeforeWait);  // blocked until ppoll lets it in
  }
  return ppoll(fds, count, timeout, mask);
}

// Reading a B ends the wait by SIGTERM.
void readNoB(Plan& p) { p.triggerByte = 'B'; }

// ESC, then as many bytes as a key's sequence may have, then a B; and the
// same with one byte fewer, so that the B is the sequence's last.
const std::string longestSequence = "\x1b" + std::string(64, 'A') + "B";
const std::string shorterSequence = "\x1b" + std::string(63, 'A') + "B";


// Every way out of the wait that a race decides, forced: each ends as the
// same event would end it when it came by chance, with the terminal as it
// was before the wait.
TEST(KeyWaitRaces, EndEachAsTheEventWouldAnywhere) {
  if (std::getenv("HOTELBILL_EMULATED") != nullptr) GTEST_SKIP() << kRacesUnderQemu;
  const struct {
    const char* name;
    Plan plan;
    const char* keys;  // typed once the wait is in key mode, if it gets there
    int end;           // exit status, or 128 and the signal
    void (*setUp)(Plan&) = nullptr;  // sets the plan's named fields
  } cases[] = {
      {"key mode refused, the terminal gone", {EIO}, "", 0},
      {"key mode interrupted by a stop (no shell to stop for)",
       {EINTR, {SIGTSTP, 0}}, "x", 0},
      {"a stop and an ending signal at once", {EINTR, {SIGTSTP, SIGTERM}}, "",
       128 + SIGTERM},
      {"an ending signal while the restore waits for the output",
       {0, {0, 0}, SIGHUP}, "x", 128 + SIGHUP},
      {"another group in front, with a stop that cannot stop",
       {0, {0, 0}, 0, true, SIGTSTP}, "x", 0},
      {"a core signal while another group is in front",
       {0, {0, 0}, 0, true, SIGABRT}, "", 128 + SIGABRT},
      {"another group in front, the probe cannot read the modes",
       {0, {0, 0}, 0, true, 0, true}, "", 0},
      {"another group in front, gone by the probe",
       {0, {0, 0}, 0, true}, "x", 0},
      {"the modes to save cannot be read",
       {0, {0, 0}, 0, false, 0, false, true}, "", 0},
      {"a SIGCONT right after the second Enter of a double Enter",
       {0, {0, 0}, 0, false, 0, false, false, SIGCONT}, "\n", 0},
      {"the gap of a key's sequence over before its rest is looked for",
       {0, {0, 0}, 0, false, 0, false, false, 0, true}, "\x1b", 0},
      // The key was begun: its rest goes with it, though a SIGCONT came too.
      {"an ending signal and a SIGCONT inside a key",
       {0, {0, 0}, 0, false, 0, false, false, 0, false, true}, "\x1b[A",
       128 + SIGTERM},
      {"a core signal in key mode, the terminal on descriptor 0", {}, "",
       128 + SIGABRT,
       [](Plan& p) {
         p.ttyAsFd0 = true;
         p.signalAfterKeyMode = SIGABRT;
       }},
      {"an ending signal as key mode begins", {}, "", 128 + SIGTERM,
       [](Plan& p) { p.signalAfterKeyMode = SIGTERM; }},
      // Blocked from the look at the watch, it comes as the sleep begins.
      {"an ending signal just before the sleep for a key", {}, "",
       128 + SIGTERM, [](Plan& p) { p.signalBeforeWait = SIGTERM; }},
      {"the terminal reads as ended", {}, "x", 0,
       [](Plan& p) { p.readEnds = true; }},
      // The double Enter's half second, to the millisecond: the x after an
      // Enter that does not end the wait is read, and its signal ends it.
      {"an Enter half a second after the bill", {}, "\n", 0,
       [](Plan& p) { p.clockAfterFirstByte = 500; }},
      {"an Enter a millisecond sooner", {}, "\nx", 128 + SIGTERM,
       [](Plan& p) {
         p.clockAfterFirstByte = 499;
         p.triggerByte = 'x';
       }},
      // A key's gap, to the millisecond: the rest is read (and its signal
      // ends the wait) only while the gap lasts.
      {"a key's rest after the gap", {}, "\x1b[A", 0,
       [](Plan& p) {
         p.clockStep = 100;
         p.triggerByte = '[';
       }},
      {"a key's rest a millisecond within the gap", {}, "\x1b[A",
       128 + SIGTERM,
       [](Plan& p) {
         p.clockStep = 99;
         p.triggerByte = '[';
       }},
      // Where a key ends: its rest is read, and nothing after it (the B,
      // whose signal would end the wait).
      {"a key of two bytes, the first lead", {}, "\xc2\x80" "B", 0, readNoB},
      {"a key of two bytes, the last lead", {}, "\xdf\xbf" "B", 0, readNoB},
      {"a key of three bytes, the first lead", {}, "\xe0\xa0\x80" "B", 0,
       readNoB},
      {"a key of three bytes, the last lead", {}, "\xef\xbf\xbd" "B", 0,
       readNoB},
      {"a key of four bytes, the first lead", {}, "\xf0\x90\x80\x80" "B", 0,
       readNoB},
      {"a key of four bytes, the last lead", {}, "\xf4\x8f\xbf\xbf" "B", 0,
       readNoB},
      {"a byte below the first lead", {}, "\xc1" "B", 0, readNoB},
      {"a byte beyond the last lead", {}, "\xf5" "B", 0, readNoB},
      {"a continuation byte alone", {}, "\x80" "B", 0, readNoB},
      {"ESC and the longest sequence", {}, longestSequence.c_str(), 0, readNoB},
      {"ESC and a sequence a byte shorter", {}, shorterSequence.c_str(),
       128 + SIGTERM, readNoB},
      // The gap counts from the piece before, not from the key's start.
      {"a key's pieces 60 ms apart", {}, "\x1b[A", 128 + SIGTERM,
       [](Plan& p) {
         p.clockStep = 60;
         p.readAtMost = 1;
         p.triggerByte = 'A';
       }},
      {"ESC and the longest sequence, five bytes a read", {},
       longestSequence.c_str(), 0,
       [](Plan& p) {
         p.triggerByte = 'B';
         p.readAtMost = 5;
       }},
      {"a key's rest that reads as nothing", {}, "\x1b[A", 0,
       [](Plan& p) {
         p.restReadGivesNothing = true;
         p.triggerByte = '[';
       }},
      {"a key's rest that cannot be read", {}, "\x1b[A", 0,
       [](Plan& p) {
         p.restReadFails = true;
         p.triggerByte = '[';
       }},
      {"a key's rest whose read is interrupted", {}, "\x1b[A", 128 + SIGTERM,
       [](Plan& p) {
         p.restReadInterrupted = true;
         p.triggerByte = '[';
       }},
      // Out of memory, or allowed no descriptor: the key ends with its ESC.
      {"the wait for a key's rest fails", {}, "\x1b[A", 0,
       [](Plan& p) {
         p.restWaitFails = EINVAL;
         p.triggerByte = '[';
       }},
      {"a first read that finds no key after all", {}, "x", 128 + SIGTERM,
       [](Plan& p) {
         p.firstReadNotReady = true;
         p.triggerByte = 'x';
       }},
      {"a key read with errno left at EINTR", {}, "\xe0\xa0\x80" "B", 0,
       [](Plan& p) {
         p.eintrLeftBehind = true;
         p.triggerByte = 'B';
       }},
      {"the sleep for a key fails", {}, "", 0,
       [](Plan& p) { p.waitFails = ENOMEM; }},
      // A stop that cannot stop (no shell) is acted on, then the wait
      // looks at the foreground again before it takes up key mode.
      {"another group in front still, after a stop that cannot stop",
       {0, {0, 0}, 0, true, SIGTSTP}, "", 128 + SIGTERM,
       [](Plan& p) { p.signalAtSecondLook = SIGTERM; }},
      // After a restore the modes are the shell's: a core signal then
      // leaves them as they are.
      {"a core signal after a restore, the shell's modes changed since", {},
       "\n", 128 + SIGABRT,
       [](Plan& p) {
         p.triggerByte = '\n';
         p.triggerSignal = SIGCONT;
         p.shellTakesOverAtLook = 1;
       }},
      {"a core signal after key mode was refused, the shell's modes changed "
       "since",
       {EINTR, {SIGCONT, 0}}, "", 128 + SIGABRT,
       [](Plan& p) { p.shellTakesOverAtLook = 1; }},
      {"another group in front, the caller blocked SIGTTOU",
       {0, {0, 0}, 0, true}, "x", 0, [](Plan& p) { p.blockTtou = true; }},
      {"another group in front, the caller ignored SIGTTOU",
       {0, {0, 0}, 0, true}, "x", 0, [](Plan& p) { p.ignoreTtou = true; }},
  };
  KeyWaitSystem fakes;
  fakes.setModes = fakeSetModes;
  fakes.foreground = fakeForeground;
  fakes.getModes = fakeGetModes;
  fakes.readTerminal = fakeRead;
  fakes.now = fakeNow;
  fakes.waitForInput = fakeWaitForInput;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plan = c.plan;
    if (c.setUp != nullptr) c.setUp(plan);
    Child child = startWaiting(fakes);
    ASSERT_GT(child.pid, 0);
    if (*c.keys != '\0') {
      ASSERT_TRUE(waitForKeyMode(child));
      (void)!write(child.master, c.keys, std::strlen(c.keys));
      if (plan.signalAfterEnter != 0) {
        // The Enter does not end the wait; the wait takes up key mode
        // again after the SIGCONT, and a key ends it. A key typed while
        // the wait passes through its restore is dropped as key mode
        // begins again, so it is typed again until the wait ends.
        for (int tries = 0; tries < 10; ++tries) {
          usleep(100000);
          ASSERT_TRUE(waitForKeyMode(child));
          (void)!write(child.master, "x", 1);
          usleep(100000);
          if (ended(child)) break;
        }
      }
    }
    termios before = child.before;
    if (plan.shellTakesOverAtLook >= 0) before.c_lflag ^= ECHOCTL;
    const int slave = child.slave;
    termios now;
    // The modes, read before endOf closes the terminal.
    int end = -1;
    for (int i = 0; i < 1000 && !ended(child); ++i) usleep(5000);
    ASSERT_EQ(0, tcgetattr(slave, &now));
    // Nothing of a key is left for the next reader of the terminal.
    termios drain = now;
    cfmakeraw(&drain);
    drain.c_cc[VMIN] = 0;
    drain.c_cc[VTIME] = 0;
    tcsetattr(slave, TCSANOW, &drain);
    char left[16];
    EXPECT_GE(0, read(slave, left, sizeof left)) << "a key's rest was left";
    tcsetattr(slave, TCSANOW, &now);
    end = endOf(child);
    EXPECT_EQ(c.end, end);
    EXPECT_TRUE(sameModes(before, now)) << "the terminal was left changed";
    // A fault that breaks one row mostly breaks many, each after a wait of
    // its own: the first is shown, and the rest are not waited for.
    if (HasFailure()) break;
  }
}

// A stop that a SIGCONT cancels before the wait acts on it does not stop
// the wait; one that nothing cancels does. The wait runs in a group of its
// own under a session leader, so that a stop really stops it.
bool cancelStop = false;
int fakeSetAction(int signal, const struct sigaction* action,
                  struct sigaction* before) {
  if (cancelStop && signal == SIGTSTP && action->sa_handler == SIG_DFL) {
    raise(SIGCONT);  // still caught: it cancels the stop
  }
  return sigaction(signal, action, before);
}

// The wait in a group of its own under a session leader on the slave
// side of a new pseudo-terminal: in the foreground, or behind the leader,
// which ignores SIGTTOU. prepare runs in the wait's process first. The
// leader ends with kStopped once the wait has stopped, or else with the
// wait's status.
constexpr int kStopped = 98;

Child startUnderLeader(bool foreground, void (*prepare)(),
                       const KeyWaitSystem& system) {
  Child child = forkOnNewTerminal();
  if (child.pid == 0) {
    close(child.master);
    signal(SIGTTOU, SIG_IGN);
    const pid_t wait = fork();
    if (wait == 0) {
      setpgid(0, 0);
      if (foreground) tcsetpgrp(child.slave, getpgrp());
      signal(SIGTTOU, SIG_DFL);
      if (prepare != nullptr) prepare();
      const int end = waitForKey(openTerminal(), system);
      dumpCoverage();
      _exit(end);
    }
    setpgid(wait, wait);
    int status = 0;
    waitpid(wait, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
      kill(wait, SIGKILL);
      waitpid(wait, &status, 0);
      _exit(kStopped);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
  }
  if (child.pid > 0) {
    close(child.slave);
    child.slave = -1;
  }
  return child;
}

// The bytes a process has read so far, or -1.
long long bytesReadBy(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/io";
  FILE* io = std::fopen(path.c_str(), "r");
  if (io == nullptr) return -1;
  long long bytes = -1;
  char line[128];
  while (std::fgets(line, sizeof line, io) != nullptr) {
    if (std::sscanf(line, "rchar: %lld", &bytes) == 1) break;
  }
  std::fclose(io);
  return bytes;
}

// A key's rest is waited for only as long as the gap between its pieces:
// a B typed well after a lone ESC is a key of its own, which the wait,
// ended by then, never reads (reading it would end the wait by SIGTERM).
TEST(KeyWaitRaces, WaitsForAKeysRestOnlyForTheGap) {
  if (std::getenv("HOTELBILL_EMULATED") != nullptr) GTEST_SKIP() << kRacesUnderQemu;
  plan = {};
  readNoB(plan);
  KeyWaitSystem fakes;
  fakes.readTerminal = fakeRead;
  Child child = startWaiting(fakes);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(waitForKeyMode(child));
  const long long before = bytesReadBy(child.pid);
  ASSERT_EQ(1, write(child.master, "\x1b", 1));
  for (int i = 0; i < 1000 && bytesReadBy(child.pid) == before; ++i) usleep(5000);
  // Six times the gap after the ESC was read: at any load the wait has
  // stopped looking for its rest long before.
  usleep(600000);
  (void)!write(child.master, "B", 1);
  EXPECT_EQ(0, endOf(child));
}

TEST(KeyWaitRaces, AStopCancelledBeforeItIsActedOnDoesNotStop) {
  if (std::getenv("HOTELBILL_EMULATED") != nullptr) GTEST_SKIP() << kRacesUnderQemu;
  for (const bool cancelled : {true, false}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "not cancelled");
    plan = {};
    plan.failKeyMode = EINTR;
    plan.signalsAtKeyMode[0] = SIGTSTP;
    cancelStop = cancelled;
    keyModeCalls = 0;
    KeyWaitSystem fakes;
    fakes.setModes = fakeSetModes;
    fakes.setAction = fakeSetAction;
    Child child = startUnderLeader(true, nullptr, fakes);
    ASSERT_GT(child.pid, 0);
    if (cancelled) {
      // Not stopped: it takes up key mode again, and a key ends it.
      child.slave = open(ptsname(child.master), O_RDWR | O_NOCTTY);
      ASSERT_TRUE(waitForKeyMode(child));
      (void)!write(child.master, "x", 1);
      EXPECT_EQ(0, endOf(child));
    } else {
      EXPECT_EQ(kStopped, endOf(child)) << "the stop did not stop the wait";
    }
  }
}

// A wait behind another group stops until it is brought to the
// foreground, as any job that asks for its terminal does, even when its
// caller blocked SIGTTOU, which would let a change of modes through.
TEST(KeyWaitRaces, ABackgroundWaitStopsThoughItsCallerBlockedSigttou) {
  if (std::getenv("HOTELBILL_EMULATED") != nullptr) GTEST_SKIP() << kRacesUnderQemu;
  Child child = startUnderLeader(
      false,
      [] {
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigprocmask(SIG_BLOCK, &ttou, nullptr);
      },
      KeyWaitSystem{});
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(kStopped, endOf(child)) << "it waited behind the shell's back";
}

// The wait's half second and its gaps between a key's bytes are measured
// on the monotonic clock, in milliseconds.
// No handler of the watch is interrupted by a signal it must not meet:
// while one records a signal, every other recorded one waits (a SIGTSTP
// that came inside SIGCONT's handler would otherwise be recorded, then
// cancelled by the SIGCONT's record as it went on); while the core
// signals' handler restores the terminal, SIGTTOU waits, so that a shell
// that took the terminal back meanwhile cannot stop it half-way.
TEST(SignalWatch, ItsHandlersAreNotInterruptedByWhatTheyMustNotMeet) {
  SignalWatch& w = startSignalWatch();
  int recorded = 0;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&w.recorded, signal) != 1) continue;
    ++recorded;
    struct sigaction now {};
    ASSERT_EQ(0, sigaction(signal, nullptr, &now));
    for (int other = 1; other < NSIG; ++other) {
      if (sigismember(&w.recorded, other) == 1) {
        EXPECT_EQ(1, sigismember(&now.sa_mask, other))
            << strsignal(other) << " may interrupt " << strsignal(signal);
      }
    }
  }
  EXPECT_GT(recorded, 1);
  for (const int core : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP}) {
    struct sigaction now {};
    ASSERT_EQ(0, sigaction(core, nullptr, &now));
    EXPECT_EQ(1, sigismember(&now.sa_mask, SIGTTOU)) << strsignal(core);
  }
  endSignalWatch(w);
}

TEST(MonotonicMs, CountsTheMonotonicClocksMilliseconds) {
  const auto milliseconds = [](const timespec& at) {
    return static_cast<long long>(at.tv_sec) * 1000 + at.tv_nsec / 1000000;
  };
  timespec before{};
  timespec after{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  const long long now = monotonicMs();
  clock_gettime(CLOCK_MONOTONIC, &after);
  EXPECT_LE(milliseconds(before), now);
  EXPECT_LE(now, milliseconds(after));
}

}  // namespace

