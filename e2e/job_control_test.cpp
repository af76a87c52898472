// The key wait under job control, as an operator meets it: a real
// interactive shell (dash and bash) on a pseudo-terminal of the test's own,
// typed into. Stopped, the wait must end at once when it is killed; put
// between the program and the shell, it must come back on fg; and the shell
// must never be handed a terminal without echo.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "e2e/shell_sessions.h"
#include "e2e/worked_bill.h"

namespace {

const std::string kRun =
    programCommandLine() + " < " + kWorkedAnswersFile;

class JobControl : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (windowsBuild()) GTEST_SKIP() << "job control is a POSIX shell's";
    shell_ = startShell(GetParam());
    ASSERT_GT(shell_.pid.get(), 0);
    ASSERT_TRUE(waitForPrompt(shell_, kShellPrompt)) << shell_.seen;
  }
  void TearDown() override { endRun(shell_); }

  // Waits until the shell has reported a change of job 1's state after
  // from, such as "Stopped" or "Terminated" (by SIGTERM). A shell reports
  // a job's change at a prompt once it has noticed it, bash as soon as it
  // can, dash only when it gets to look, so the test asks for prompts.
  bool waitForReport(const std::string& report, std::size_t from) {
    for (int i = 0; i < 200; ++i) {
      if (shell_.seen.find(report, from) != std::string::npos) return true;
      if (!runInShell(shell_, ":")) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Kills job 1, which the shell knows is stopped, and checks that it ends
  // by SIGTERM. The same line keeps the shell busy until it has reaped the
  // job: a prompt in between would report the job's old state once more
  // (killing a job makes bash forget it had reported it), after which bash
  // may never report its end. dash's kill, unlike bash's, does not continue
  // a stopped job (nor a stopped sleep), so there the test continues it as
  // well.
  void killJob() {
    const std::size_t from = shell_.seen.size();
    const std::string kill =
        GetParam() == "bash" ? "kill %1" : "kill %1; kill -CONT %1";
    ASSERT_TRUE(runInShell(
        shell_, kill + "; i=0; while kill -0 " + std::to_string(program_) +
                    " 2>/dev/null && [ $i -lt 1000 ]; do sleep 0.01; "
                    "i=$((i + 1)); done"));
    ASSERT_TRUE(waitUntilGone(program_)) << shell_.seen;
    EXPECT_TRUE(waitForReport("Terminated", from)) << shell_.seen;
  }

  static bool waitUntilGone(pid_t pid) {
    for (int i = 0; i < 2000 && processExists(pid); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !processExists(pid);
  }

  void stopAndBringBack(const std::function<void()>& stop);
  // Runs the program under sh -c, last on a busy processor, types
  // typedBefore, then Ctrl-Z; checks the shell's modes, then brings it back.
  void stopUnderAWrapper(const std::string& typedBefore);
  void endWithAKey();
  void backInItsWait(std::chrono::milliseconds timeout =
                         std::chrono::milliseconds(5000));

  PtyRun shell_;
  pid_t program_ = -1;
};

TEST_P(JobControl, AWaitStoppedByCtrlZEndsOnKill) {
  type(shell_, kRun + "\n");
  ASSERT_TRUE(waitForKeyMode(shell_));
  program_ = findInSession(shell_, programName());
  ASSERT_GT(program_, 0);
  const std::size_t from = shell_.seen.size();
  type(shell_, "\x1a");
  ASSERT_TRUE(waitForState(program_, 'T'));
  ASSERT_TRUE(waitForPrompt(shell_, kShellPrompt, from));
  ASSERT_TRUE(waitForReport("Stopped", from)) << shell_.seen;
  EXPECT_TRUE(modesRestored(shell_)) << "at the prompt while stopped";
  killJob();
  EXPECT_TRUE(modesRestored(shell_));
}

// Started in the background, the wait stops when it asks for key mode.
TEST_P(JobControl, AWaitStoppedInTheBackgroundEndsOnKill) {
  const std::size_t from = shell_.seen.size();
  type(shell_, kRun + " &\n");  // its bill may follow the next prompt
  program_ = findInSession(shell_, programName());
  ASSERT_GT(program_, 0);
  ASSERT_TRUE(waitForState(program_, 'T'));
  ASSERT_TRUE(waitForReport("Stopped", from)) << shell_.seen;
  EXPECT_TRUE(modesRestored(shell_)) << "at the prompt while stopped";
  killJob();
  EXPECT_TRUE(modesRestored(shell_));
}

TEST_P(JobControl, AWaitStoppedInTheBackgroundWaitsForAKeyAfterFg) {
  type(shell_, kRun + " &\n");
  program_ = findInSession(shell_, programName());
  ASSERT_GT(program_, 0);
  ASSERT_TRUE(waitForState(program_, 'T'));
  const std::size_t from = shell_.seen.size();
  type(shell_, "fg\n");
  backInItsWait();
  type(shell_, "x");
  ASSERT_TRUE(waitForPrompt(shell_, kShellPrompt, from));
  EXPECT_TRUE(modesRestored(shell_));
  ASSERT_TRUE(runInShell(shell_, "echo \"rc=$?\""));  // fg's is the job's
  EXPECT_NE(std::string::npos, shell_.seen.find("rc=0\r\n", from));
}

// Stops the foreground wait by signal (a Ctrl-Z typed, or a signal sent),
// checks that the shell has the terminal back with its own modes, and
// brings the wait back with fg.
void JobControl::stopAndBringBack(const std::function<void()>& stop) {
  const std::size_t from = shell_.seen.size();
  stop();
  ASSERT_TRUE(waitForState(program_, 'T'));
  ASSERT_TRUE(waitForPrompt(shell_, kShellPrompt, from));
  ASSERT_TRUE(waitForReport("Stopped", from)) << shell_.seen;
  EXPECT_TRUE(modesRestored(shell_)) << "at the prompt while stopped";
  type(shell_, "fg\n");
  backInItsWait();
}

// Waits until the wait, brought back with fg, sleeps for its key again: a
// key typed sooner may be dropped as key mode begins, and a terminal that
// dash gave back with the key mode still on shows key mode before that.
void JobControl::backInItsWait(std::chrono::milliseconds timeout) {
  ASSERT_TRUE(waitForKeyMode(shell_, timeout));
  ASSERT_TRUE(waitUntilAsleep(program_, timeout, "poll"))
      << "not back in its wait";
}

// Ends the wait, brought back to the foreground, with a key, and checks the
// terminal and the job's status.
void JobControl::endWithAKey() {
  const std::size_t from = shell_.seen.size();
  type(shell_, "x");
  ASSERT_TRUE(waitForPrompt(shell_, kShellPrompt, from));
  EXPECT_TRUE(modesRestored(shell_));
  ASSERT_TRUE(runInShell(shell_, "echo \"rc=$?\""));  // fg's is the job's
  EXPECT_NE(std::string::npos, shell_.seen.find("rc=0\r\n", from));
}

// Every stop in one wait restores the terminal, and every fg takes the
// wait up again, from the terminal's modes then.
TEST_P(JobControl, AWaitStoppedTwiceByCtrlZStillEndsOnAKey) {
  type(shell_, kRun + "\n");
  ASSERT_TRUE(waitForKeyMode(shell_));
  program_ = findInSession(shell_, programName());
  ASSERT_GT(program_, 0);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("Ctrl-Z " + std::to_string(round));
    stopAndBringBack([this] { type(shell_, "\x1a"); });
  }
  endWithAKey();
}

// A Ctrl-Z between the bytes of a key stops the wait as it would anywhere
// else in it, once the key is whole: nothing of the key is left for the
// shell, and after fg the wait goes on.
TEST_P(JobControl, ACtrlZInsideAKeyStopsTheWaitAndLeavesTheShellNothing) {
  type(shell_, kRun + "\n");
  ASSERT_TRUE(waitForKeyMode(shell_));
  program_ = findInSession(shell_, programName());
  ASSERT_GT(program_, 0);
  const std::size_t from = shell_.seen.size();
  // Each step once the wait has acted on the one before.
  stopAndBringBack([this] {
    ASSERT_TRUE(typeAndWaitTaken(shell_, "\x1b", program_));
    ASSERT_TRUE(actAndWaitActedOn(
        shell_, [](PtyRun& shell) { type(shell, "\x1a"); }, program_));
    ASSERT_TRUE(typeAndWaitTaken(shell_, "[A", program_));
  });
  EXPECT_EQ(std::string::npos, shell_.seen.find("[A", from))
      << shell_.seen.substr(from);
  endWithAKey();
}

// SIGTTOU sent to the wait in the foreground stops it like a Ctrl-Z.
TEST_P(JobControl, AWaitSentSigttouInTheForegroundStillEndsOnAKey) {
  // And SIGTTIN alike: either stops the wait with the shell's modes back.
  for (const int signal : {SIGTTOU, SIGTTIN}) {
    SCOPED_TRACE(strsignal(signal));
    type(shell_, kRun + "\n");
    ASSERT_TRUE(waitForKeyMode(shell_));
    program_ = findInSession(shell_, programName());
    ASSERT_GT(program_, 0);
    stopAndBringBack([this, signal] { kill(program_, signal); });
    endWithAKey();
  }
}

// Started in the background with the terminal's stop signals ignored or
// blocked, the wait must not take the terminal behind the shell's back:
// it stops as a background job does, and waits for its key after fg.
TEST_P(JobControl, ABackgroundWaitNeverTakesTheShellsTerminal) {
  const std::string input = " < " + kWorkedAnswersFile;
  const struct {
    const char* name;
    std::string line;
  } cases[] = {
      {"SIGTTOU ignored",
       "(trap '' TTOU; exec " + programCommandLine() + input + ") &"},
      {"SIGTTOU and SIGTTIN ignored",
       "(trap '' TTOU TTIN; exec " + programCommandLine() + input + ") &"},
      {"SIGTTOU blocked",
       "perl -MPOSIX -e 'sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGTTOU))"
       " or die; exec @ARGV or die $!' " +
           programCommandLine() + input + " &"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t from = shell_.seen.size();
    type(shell_, c.line + "\n");
    program_ = findInSession(shell_, programName());
    ASSERT_GT(program_, 0) << shell_.seen.substr(from);
    ASSERT_TRUE(waitForState(program_, 'T')) << shell_.seen.substr(from);
    ASSERT_TRUE(waitForReport("Stopped", from)) << shell_.seen.substr(from);
    EXPECT_TRUE(modesRestored(shell_)) << "the shell's terminal was changed";
    type(shell_, "fg\n");
    backInItsWait();
    endWithAKey();
  }
}

// Stopped by a signal it cannot catch, then sent on in the background, the
// wait must leave the terminal to the shell, with the modes the shell gave
// it; brought back with fg, it ends with the terminal as it was before the
// program first changed it, whatever modes it finds on coming back.
TEST_P(JobControl, AWaitStoppedFromOutsideAndSentOnWithBgLeavesTheShellItsModes) {
  type(shell_, kRun + "\n");
  ASSERT_TRUE(waitForKeyMode(shell_));
  program_ = findInSession(shell_, programName());
  ASSERT_GT(program_, 0);
  std::size_t from = shell_.seen.size();
  kill(program_, SIGSTOP);
  ASSERT_TRUE(waitForReport("Stopped", from)) << shell_.seen;
  // Modes of the shell's own, which differ from those the program saved.
  // dash leaves the stopped program's key mode to its prompt, and so
  // echoes no command typed: the line's end is told by what it prints,
  // which its echo does not show.
  int lines = 0;
  const auto typeAtPrompt = [this, &lines](const std::string& line) {
    ++lines;
    type(shell_, line + "; echo typed-$((" + std::to_string(lines) +
                     " * 1000))\n");
    const std::string printed = "typed-" + std::to_string(lines * 1000);
    return waitFor(shell_, printed) &&
           waitForPrompt(shell_, kShellPrompt, shell_.seen.find(printed));
  };
  ASSERT_TRUE(typeAtPrompt("stty -echo")) << shell_.seen.substr(from);
  termios shells;
  ASSERT_EQ(0, tcgetattr(shell_.slave.get(), &shells));

  from = shell_.seen.size();
  ASSERT_TRUE(typeAtPrompt("bg")) << shell_.seen.substr(from);
  // Sent on, it finds the shell in the foreground and stops again.
  ASSERT_TRUE(waitForState(program_, 'T')) << shell_.seen.substr(from);
  termios now;
  ASSERT_EQ(0, tcgetattr(shell_.slave.get(), &now));
  EXPECT_EQ(shells.c_lflag, now.c_lflag) << "the shell's modes were changed";
  EXPECT_EQ(shells.c_iflag, now.c_iflag);

  ASSERT_TRUE(typeAtPrompt("stty echo")) << shell_.seen.substr(from);
  type(shell_, "fg\n");
  backInItsWait();
  endWithAKey();
}

// A signal that dumps core, sent to a wait stopped in the background, ends
// it by that signal once it is continued, and leaves the shell's terminal
// as the shell has it: the wait never had it in key mode.
TEST_P(JobControl, ACoreSignalToAStoppedBackgroundWaitLeavesTheShellsModes) {
  const std::size_t from = shell_.seen.size();
  type(shell_, kRun + " &\n");
  program_ = findInSession(shell_, programName());
  ASSERT_GT(program_, 0);
  ASSERT_TRUE(waitForState(program_, 'T'));
  ASSERT_TRUE(waitForReport("Stopped", from)) << shell_.seen;
  kill(program_, SIGABRT);
  kill(program_, SIGCONT);
  ASSERT_TRUE(waitUntilGone(program_));
  EXPECT_TRUE(waitForReport("Abort", from)) << shell_.seen.substr(from);
  EXPECT_TRUE(modesRestored(shell_));
}

// A program whose parent goes before it does, taken over by the test as
// its subreaper for as long as this lives, with a scratch file for its
// output: how it ended, and what it wrote.
class AdoptedRun {
 public:
  AdoptedRun() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const int descriptor = mkstemp(out_);
    if (descriptor >= 0) close(descriptor);
  }
  AdoptedRun(const AdoptedRun&) = delete;
  AdoptedRun& operator=(const AdoptedRun&) = delete;
  ~AdoptedRun() {
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    std::remove(out_);
  }

  const char* out() const { return out_; }

  // Waits up to 5 s for a child of the test other than shell to end, reaps
  // it and says how it ended; false when none did.
  static bool waitForEnd(pid_t shell, int& status) {
    for (int i = 0; i < 1000; ++i) {
      siginfo_t info{};
      if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid != 0 && info.si_pid != shell) {
        return waitpid(info.si_pid, &status, 0) == info.si_pid;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::string written() const {
    std::ifstream written(out_);
    return {std::istreambuf_iterator<char>(written), {}};
  }

 private:
  char out_[32] = "/tmp/hotelbill-adopted-XXXXXX";
};


// A wait whose process group was orphaned in the background (the shell
// that started it has ended, and its shell has the terminal) can never
// be brought to the foreground: asking for the terminal gets EIO, and the
// wait ends with status 0 as without a terminal, the shell's modes
// untouched.
TEST_P(JobControl, AnOrphanedBackgroundWaitEndsWithoutTheTerminal) {
  const AdoptedRun adopted;
  // The inner shell ends at once; its child, left to the test, starts the
  // program once that shell has gone (up to 10 s), and may be gone before
  // the test could look for it.
  ASSERT_TRUE(runInShell(shell_, "sh -c 'p=$$; (i=0; while kill -0 $p 2>/dev/null && "
                                 "[ $i -lt 1000 ]; do i=$((i+1)); sleep 0.01; done; exec " +
                                     kRun + " > " + adopted.out() + " 2>&1) &'"));
  int status = 0;
  if (!AdoptedRun::waitForEnd(shell_.pid.get(), status)) {
    program_ = findInSession(shell_, programName());
    if (program_ > 0) kill(program_, SIGKILL);
    FAIL() << "an orphaned wait still waits";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(std::string::npos, adopted.written().find(kWorkedLastLine))
      << adopted.written();
  EXPECT_TRUE(modesRestored(shell_));
}

// A shell whose job runs in the background and has gone (killed, its window
// kept open) leaves a terminal that no group will ever have in the
// foreground again: the wait ends as it would without a terminal, with
// status 0 and the bill printed, instead of waiting for ever.
TEST_P(JobControl, AWaitWhoseShellHasGoneEndsAsWithoutATerminal) {
  const AdoptedRun adopted;
  type(shell_, "nohup " + kRun + " > " + adopted.out() + " 2>&1 &\n");
  program_ = findInSession(shell_, programName());
  ASSERT_GT(program_, 0);
  ASSERT_TRUE(waitForState(program_, 'T'));  // asked for the terminal
  kill(shell_.pid.get(), SIGKILL);
  ASSERT_EQ(shell_.pid.get(), waitpid(shell_.pid.get(), nullptr, 0));
  shell_.pid.reaped();

  int status = 0;
  if (!AdoptedRun::waitForEnd(-1, status)) {
    kill(program_, SIGKILL);
    waitpid(program_, &status, 0);
    FAIL() << "still waiting for a terminal that no one can give it";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(std::string::npos, adopted.written().find(kWorkedLastLine))
      << adopted.written();
}

// Keeps one processor busy while it lives, so that a program at idle
// priority on that processor runs only now and then.
struct BusyProcessor {
  int cpu = -1;
  pid_t pid = -1;

  BusyProcessor() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (std::size_t i = 0; i < CPU_SETSIZE && cpu < 0; ++i) {
      if (CPU_ISSET(i, &allowed)) cpu = static_cast<int>(i);
    }
    pid = fork();
    if (pid == 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(static_cast<std::size_t>(cpu), &one);
      sched_setaffinity(0, sizeof one, &one);
      alarm(120);  // never outlives the test by much
      for (;;) {
      }
    }
  }
  BusyProcessor(const BusyProcessor&) = delete;
  BusyProcessor& operator=(const BusyProcessor&) = delete;
  ~BusyProcessor() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// With a shell between them, the program's shell takes the terminal back as
// soon as its child stops, before the program has restored the modes. The
// program runs at idle priority on a busy processor, so it is nearly
// always last, and finds the shell in the foreground. bash sets its own
// modes, as for any stopped job, and the program leaves them; dash keeps
// what the job left, the key mode, and the program gives it back its
// modes before it stops, from the background. Either way the shell's
// prompt has the shell's modes. After fg the wait restores the modes it
// saved, not the key mode it may find.
void JobControl::stopUnderAWrapper(const std::string& typedBefore) {
  const BusyProcessor busy;
  ASSERT_GT(busy.pid, 0);
  type(shell_, "sh -c 'taskset -c " + std::to_string(busy.cpu) +
                   " chrt -i 0 " + kRun + "; echo \"rc=$?\"'\n");
  program_ = findInSession(shell_, programName());
  ASSERT_GT(program_, 0);
  ASSERT_TRUE(waitForKeyMode(shell_));
  if (!typedBefore.empty()) {
    ASSERT_TRUE(typeAndWaitTaken(shell_, typedBefore, program_));
  }

  std::size_t from = shell_.seen.size();
  type(shell_, "\x1a");
  ASSERT_TRUE(waitForPrompt(shell_, kShellPrompt, from));
  ASSERT_TRUE(waitForState(program_, 'T'));
  EXPECT_TRUE(modesRestored(shell_)) << "at the prompt while stopped";

  from = shell_.seen.size();
  type(shell_, "fg\n");
  backInItsWait(kEventWithin);
  type(shell_, "x");
  EXPECT_TRUE(waitForPrompt(shell_, kShellPrompt, from));
  EXPECT_NE(std::string::npos, shell_.seen.find("rc=0\r\n", from))
      << shell_.seen.substr(from);
  EXPECT_TRUE(modesRestored(shell_));
}

TEST_P(JobControl, AWaitUnderAnotherShellComesBackOnFg) { stopUnderAWrapper(""); }

// The same for a Ctrl-Z that comes inside a key, once its ESC is read.
TEST_P(JobControl, ACtrlZInsideAKeyUnderAnotherShellLeavesTheShellItsModes) {
  stopUnderAWrapper("\x1b");
}

// While another process group has the terminal, as a password prompt
// takes it from a waiting job, what wakes the wait must not touch the
// prompt's modes: a line typed there, which stops the wait (or ends it,
// with SIGTTIN ignored as without job control: its read gets EIO), or a
// signal that ends it, one that the wait's own code restores for (SIGTERM)
// or one that dumps core, whose handler does. Given the terminal back with the
// prompt's modes, a stopped wait ends with the terminal as it was before
// the program first changed it. The session's leader plays the shell and
// the prompt; it ends with the program's status, or 128 and its signal.
TEST(ForegroundTaken, WhatWakesAWaitForAnotherGroupLeavesItsModesAlone) {
  if (windowsBuild()) GTEST_SKIP() << "job control is a POSIX terminal's";
  const struct {
    const char* name;
    int signal;  // sent to the program, or 0 for a line typed
    // SIGTTIN ignored, as without job control: the wait's read gets EIO
    // and the wait ends as on a hung-up terminal.
    bool ignoreTtin;
    int status;  // the program's, or 128 and its signal
  } cases[] = {
      {"a line typed", 0, false, 0},
      {"a line typed, SIGTTIN ignored", 0, true, 0},
      {"SIGTERM", SIGTERM, false, 128 + SIGTERM},
      {"SIGABRT", SIGABRT, false, 128 + SIGABRT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool ignoreTtin = c.ignoreTtin;
    PtyRun run = forkOnPty([ignoreTtin] {
      signal(SIGTTOU, SIG_IGN);
      sigset_t usr1;
      sigemptyset(&usr1);
      sigaddset(&usr1, SIGUSR1);
      sigprocmask(SIG_BLOCK, &usr1, nullptr);
      const pid_t program = fork();
      if (program == 0) {
        setpgid(0, 0);
        tcsetpgrp(STDERR_FILENO, getpgrp());
        signal(SIGTTOU, SIG_DFL);
        if (ignoreTtin) signal(SIGTTIN, SIG_IGN);
        sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
        const int in = open(kWorkedAnswersFile.c_str(), O_RDONLY);
        dup2(in, STDIN_FILENO);
        close(in);
        execCommand(programCommand());
      }
      setpgid(program, program);
      tcsetpgrp(STDERR_FILENO, program);
      int signal = 0;
      sigwait(&usr1, &signal);  // the test saw key mode
      tcsetpgrp(STDERR_FILENO, getpgrp());
      termios prompt;
      tcgetattr(STDERR_FILENO, &prompt);
      prompt.c_lflag |= ICANON;
      prompt.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      tcsetattr(STDERR_FILENO, TCSANOW, &prompt);
      const char ask[] = "Passwort: ";
      (void)!write(STDERR_FILENO, ask, sizeof ask - 1);
      int status = 0;
      waitpid(program, &status, WUNTRACED);  // stopped, or ended
      if (!WIFSTOPPED(status)) {
        const char told[] = "beendet\n";
        (void)!write(STDERR_FILENO, told, sizeof told - 1);
        sigwait(&usr1, &signal);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status)
                                : 128 + WTERMSIG(status));
      }
      char line[64];
      (void)!read(STDIN_FILENO, line, sizeof line);
      const char told[] = "angehalten\n";
      (void)!write(STDERR_FILENO, told, sizeof told - 1);
      sigwait(&usr1, &signal);  // the test looked at the modes
      tcsetpgrp(STDERR_FILENO, program);
      kill(-program, SIGCONT);
      waitpid(program, &status, 0);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    });
    ASSERT_GT(run.pid.get(), 0);
    ASSERT_TRUE(waitForKeyMode(run)) << run.seen;
    const pid_t program = findInSession(run, programName());
    ASSERT_GT(program, 0);
    kill(run.pid.get(), SIGUSR1);
    ASSERT_TRUE(waitFor(run, "Passwort: ")) << run.seen;
    if (c.signal == 0) {
      type(run, "geheim\n");
    } else {
      kill(program, c.signal);
    }
    const bool stops = c.signal == 0 && !c.ignoreTtin;
    ASSERT_TRUE(waitFor(run, stops ? "angehalten" : "beendet"))
        << run.seen;
    termios now;
    ASSERT_EQ(0, tcgetattr(run.slave.get(), &now));
    EXPECT_EQ(0u, now.c_lflag & ECHO) << "the prompt's echo was turned on";
    EXPECT_NE(0u, now.c_lflag & ICANON);
    kill(run.pid.get(), SIGUSR1);
    if (!stops) {
      const Finished finished = waitForEnd(run);
      EXPECT_TRUE(finished.exited);
      EXPECT_EQ(c.status, finished.exitStatus);
      continue;
    }
    ASSERT_TRUE(waitForKeyMode(run)) << run.seen;
    type(run, "x");
    const Finished finished = waitForEnd(run);
    EXPECT_TRUE(finished.exited);
    EXPECT_EQ(0, finished.exitStatus);
    EXPECT_TRUE(modesRestored(run));
  }
}

// The dialogue's questions, as a shell shows them.
const std::string kFirstQuestion = "Preis pro Uebernachtung ..........: ";
const std::string kSecondQuestion = "Preis pro Fruehstueck ............: ";

// The worked answers after the first, on one line.
std::string workedAnswersAfterTheFirst() {
  std::string answers = kWorkedAnswers.substr(kWorkedAnswers.find('\n') + 1);
  std::replace(answers.begin(), answers.end(), '\n', ' ');
  return answers + "\n";
}

// How often text stands in seen after from.
std::size_t occurrences(const std::string& seen, const std::string& text,
                        std::size_t from) {
  std::size_t count = 0;
  for (std::size_t at = seen.find(text, from); at != std::string::npos;
       at = seen.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

// A question open when Ctrl-Z stops the dialogue is asked again after fg,
// once, on a line of its own below the command line the shell shows; the
// answers then go on where they stood, and the bill is the worked one.
TEST_P(JobControl, AQuestionStoppedByCtrlZIsAskedAgainAfterFg) {
  type(shell_, programCommandLine() + "\n");
  ASSERT_TRUE(waitForPrompt(shell_, kFirstQuestion)) << shell_.seen;
  program_ = findInSession(shell_, programName());
  ASSERT_GT(program_, 0);
  std::size_t from = shell_.seen.size();
  type(shell_, "80\n");
  ASSERT_TRUE(waitForPrompt(shell_, kSecondQuestion, from)) << shell_.seen;
  // Nothing stopped it yet: each question so far was asked once.
  EXPECT_EQ(1u, occurrences(shell_.seen, kFirstQuestion, 0)) << shell_.seen;
  ASSERT_TRUE(waitUntilAsleep(program_)) << "not waiting for its answer";
  from = shell_.seen.size();
  type(shell_, "\x1a");
  ASSERT_TRUE(waitForState(program_, 'T'));
  ASSERT_TRUE(waitForPrompt(shell_, kShellPrompt, from));
  ASSERT_TRUE(waitForReport("Stopped", from)) << shell_.seen;
  from = shell_.seen.size();
  type(shell_, "fg\n");
  ASSERT_TRUE(waitForPrompt(shell_, kSecondQuestion, from))
      << shell_.seen.substr(from);
  const std::string shown = shell_.seen.substr(from);
  EXPECT_EQ(1u, occurrences(shown, kSecondQuestion, 0)) << shown;
  EXPECT_EQ(shown.size() - kSecondQuestion.size() - 2,
            shown.rfind("\r\n" + kSecondQuestion))
      << "not on a line of its own: " << shown;
  type(shell_, workedAnswersAfterTheFirst());
  ASSERT_TRUE(waitForKeyMode(shell_)) << shell_.seen.substr(from);
  EXPECT_NE(std::string::npos, shell_.seen.find(kWorkedLastLine, from));
  endWithAKey();
}

// Continued in the background, the dialogue asks nothing again: its next
// read of the terminal stops it once more, and fg then asks the question.
TEST_P(JobControl, AQuestionContinuedInTheBackgroundIsAskedOnlyAfterFg) {
  std::size_t from = shell_.seen.size();
  type(shell_, programCommandLine() + " &\n");
  program_ = findInSession(shell_, programName());
  ASSERT_GT(program_, 0);
  ASSERT_TRUE(waitForState(program_, 'T'));
  ASSERT_TRUE(waitForReport("Stopped", from)) << shell_.seen.substr(from);
  ASSERT_EQ(1u, occurrences(shell_.seen, kFirstQuestion, from));
  from = shell_.seen.size();
  type(shell_, "bg\n");
  ASSERT_TRUE(waitForReport("Stopped", from)) << shell_.seen.substr(from);
  ASSERT_TRUE(waitForState(program_, 'T'));
  EXPECT_EQ(0u, occurrences(shell_.seen, kFirstQuestion, from))
      << shell_.seen.substr(from);
  from = shell_.seen.size();
  type(shell_, "fg\n");
  ASSERT_TRUE(waitForPrompt(shell_, kFirstQuestion, from))
      << shell_.seen.substr(from);
  type(shell_, kWorkedAnswers);
  ASSERT_TRUE(waitForKeyMode(shell_)) << shell_.seen.substr(from);
  EXPECT_NE(std::string::npos, shell_.seen.find(kWorkedLastLine, from));
  endWithAKey();
}

INSTANTIATE_TEST_SUITE_P(Shells, JobControl, testing::Values("dash", "bash"),
                         [](const testing::TestParamInfo<std::string>& shell) {
                           return shell.param;
                         });

}  // namespace
