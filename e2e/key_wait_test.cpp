// The closing key wait, on a real pseudo-terminal: the program must not end
// before a key arrives, must not echo it, and must leave the terminal exactly
// as it found it on every way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pseudo_terminal.h"
#include "e2e/terminal_modes.h"
#include "e2e/worked_bill.h"

namespace {


// In a child about to run the program: standard input from the worked
// answers' file, so that only the closing key is read from the terminal.
void takeTheWorkedAnswers() {
  const int answers = open(kWorkedAnswersFile.c_str(), O_RDONLY);
  dup2(answers, STDIN_FILENO);
  close(answers);
}

// Waits for the run to end and checks that the key ended the wait whole:
// status 0, nothing of it echoed since the screen was `before` (what, is
// `what`), nothing left for the next reader, the modes as they were.
void expectTakenWhole(PtyRun& run, const std::string& before,
                      const char* what = "nothing of the key is echoed") {
  const Finished end = waitForEnd(run);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.exitStatus);
  EXPECT_EQ(before, end.out) << what;
  EXPECT_EQ("", pendingInput(run));
  EXPECT_TRUE(modesRestored(run));
  endRun(run);
}

TEST(KeyWait, DoesNotEndBeforeAKeyAndDoesNotEchoIt) {
  PtyRun run = startWaitingForKey();
  const std::string lastLine =
      kWorkedLastLine + "\r\n";
  // On a busy machine the terminal may hand the screen on late.
  EXPECT_TRUE(waitFor(run, lastLine));
  EXPECT_TRUE(stillWaiting(run));
  waitForStillScreen(run);
  const std::string before = run.seen;
  ASSERT_GE(before.size(), lastLine.size());
  EXPECT_EQ(lastLine, before.substr(before.size() - lastLine.size()))
      << "the bill is on the screen before the wait";

  type(run, "q");
  const Finished end = waitForEnd(run);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.exitStatus);
  EXPECT_EQ(before, end.out) << "nothing may be written after the key";
  EXPECT_EQ(std::string::npos, end.out.find('q'));
  EXPECT_TRUE(modesRestored(run));
  endRun(run);
}

struct EndCase {
  std::string name;
  std::function<void(PtyRun&)> act;
  int signal;  // 0: the program exits with status 0
};

std::function<void(PtyRun&)> send(int signal) {
  return [signal](PtyRun& r) { kill(r.pid.get(), signal); };
}

TEST(KeyWait, RestoresTheTerminalOnEveryWayOut) {
  std::vector<EndCase> cases = {
      {"plain key", [](PtyRun& r) { type(r, "x"); }, 0},
      // The rest of the escape sequence must not be left for the shell.
      {"arrow key", [](PtyRun& r) { type(r, "\x1b[A"); }, 0},
      {"function key", [](PtyRun& r) { type(r, "\x1b[15~"); }, 0},
      // Flow control is off while the wait lasts: these are keys too.
      {"Ctrl-S", [](PtyRun& r) { type(r, "\x13"); }, 0},
      {"Ctrl-Q", [](PtyRun& r) { type(r, "\x11"); }, 0},
      // Past the half second after the bill, an Enter is a key like any.
      {"Enter after the half second",
       [](PtyRun& r) {
         std::this_thread::sleep_for(std::chrono::milliseconds(500));
         type(r, "\r");
       },
       0},
      {"Ctrl-C", [](PtyRun& r) { type(r, "\x03"); }, SIGINT},
      {"Ctrl-\\", [](PtyRun& r) { type(r, "\x1c"); }, SIGQUIT},
  };
  // Every signal that ends a process by default and can be caught, those
  // that dump core too (the runner allows no core file).
  const std::vector<int> ending = {
      SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM,  SIGUSR1,
      SIGUSR2, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU,  SIGXFSZ,
      SIGIO,   SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMAX, SIGABRT,
      SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV,   SIGSYS,   SIGTRAP};
  std::transform(ending.begin(), ending.end(), std::back_inserter(cases),
                 [](int signal) {
                   return EndCase{"kill -" + std::to_string(signal),
                                  send(signal), signal};
                 });
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (emulatedBuild() && c.signal == SIGRTMIN) {
      // qemu-user keeps the first real-time signals for itself: sent to
      // it, SIGRTMIN ends the emulator before the program can see it.
      std::printf("[ SKIPPED  ] %s under qemu-user, which keeps it\n",
                  c.name.c_str());
      continue;
    }
    PtyRun run = startWaitingForKey();
    c.act(run);
    const Finished end = waitForEnd(run);
    EXPECT_FALSE(end.timedOut);
    if (c.signal == 0) {
      EXPECT_TRUE(end.exited);
      EXPECT_EQ(0, end.exitStatus);
    } else {
      EXPECT_EQ(c.signal, end.signal);
    }
    EXPECT_TRUE(modesRestored(run));
    EXPECT_EQ("", pendingInput(run));
    // The terminal's output flows, whatever key ended the wait.
    ASSERT_EQ(6, write(run.slave.get(), "after\n", 6));
    EXPECT_TRUE(waitFor(run, "after\r\n", std::chrono::milliseconds(2000)))
        << "output stopped";
    endRun(run);
  }
}

// The bill stays until a key is pressed after it: the second press of a
// double Enter that ended the last answer, or a key typed ahead of the
// bill, does not end the wait. A key typed after that does; it is not
// echoed, so it was the wait that took it. (Where the half second of a
// double Enter ends, to the millisecond, the key wait's own tests show on
// a clock of theirs.)
TEST(KeyWait, ADoubleEnterOrAKeyTypedAheadDoesNotEndTheWait) {
  // The 25 answers on one line, without its line end.
  std::string answers = readFixture("worked_bill_one_line.answers");
  ASSERT_EQ('\n', answers.back());
  answers.pop_back();
  const struct {
    std::string name;
    std::string after;      // typed after the last answer's Enter
    bool apart;             // once the wait began, not with the answers
    bool raw = false;       // at a raw terminal, whose Enter sends CR alone
  } cases[] = {
      {"double Enter at once", "\n", false},
      {"double Enter once the wait began", "\n", true},
      {"double Enter as CR", "\r", true},
      {"double Enter as CR at a raw terminal", "\r", true, true},
      {"a key typed ahead", "k", false},
      {"a line typed ahead", "k\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyStart start;
    start.raw = c.raw;
    PtyRun run = startOnPty(start);
    ASSERT_TRUE(waitFor(run, "Preis pro Uebernachtung ..........: "));
    const std::string lineEnd = c.raw ? "\r" : "\n";
    if (c.apart) {
      type(run, answers + lineEnd);
      ASSERT_TRUE(waitForKeyWait(run)) << "the wait never began";
      ASSERT_TRUE(typeAndWaitTaken(run, c.after)) << "the wait never read the Enter";
    } else {
      type(run, answers + lineEnd + c.after);
    }
    // The wait has taken or dropped all that was typed, and waits on.
    ASSERT_TRUE(waitForKeyWait(run)) << "the wait ended early";
    ASSERT_TRUE(stillWaiting(run)) << "the wait ended early";
    const std::string before = run.seen;
    type(run, "x");
    expectTakenWhole(run, before, "the x was echoed: the wait had ended");
  }
}

// Over a slow line the rest of a key's sequence comes some milliseconds
// after its ESC; the wait takes all of it, so nothing of the key is echoed
// or left for whatever reads the terminal next.
TEST(KeyWait, TakesAKeySequenceThatArrivesInPieces) {
  struct Key {
    const char* name;
    std::vector<std::string> pieces;
  };
  const Key keys[] = {
      {"arrow", {"\x1b", "[A"}},
      {"F5", {"\x1b", "[1", "5~"}},
      // A character of several bytes in UTF-8 is one key as well.
      {"\xc3\xa4", {"\xc3", "\xa4"}},
      {"\xe2\x82\xac", {"\xe2", "\x82\xac"}},
      {"\xe2\x82\xac byte by byte", {"\xe2", "\x82", "\xac"}},
      {"\xf0\x9f\x99\x82", {"\xf0\x9f", "\x99", "\x82"}},
  };
  // The first and the last lead byte of each length, once each, byte by
  // byte.
  const Key edges[] = {
      {"U+0080", {"\xc2", "\x80"}},
      {"U+07FF", {"\xdf", "\xbf"}},
      {"U+0800", {"\xe0", "\xa0", "\x80"}},
      {"U+FFFD", {"\xef", "\xbf", "\xbd"}},
      {"U+10000", {"\xf0", "\x90", "\x80", "\x80"}},
      {"U+10FFFF", {"\xf4", "\x8f", "\xbf", "\xbf"}},
  };
  // Each piece comes only once the program has read the one before:
  // however busy the machine, the program has seen the key begin. (How
  // long a gap may be, to the millisecond, the key wait's own tests show
  // on a clock of theirs.)
  const auto pressInPieces = [](const Key& key) {
    PtyRun run = startWaitingForKey();
    const std::string before = run.seen;
    for (const std::string& piece : key.pieces) {
      ASSERT_TRUE(typeAndWaitTaken(run, piece)) << "the program never read a piece";
    }
    expectTakenWhole(run, before);
  };
  for (const Key& key : edges) {
    SCOPED_TRACE(key.name);
    pressInPieces(key);
  }
  for (const auto& key : keys) {
    SCOPED_TRACE(key.name);
    pressInPieces(key);
  }
}

// A signal that does not end the program, coming between a key's bytes,
// does not cut the key short: the wait takes all of it. Here no shell can
// stop the program, so after a Ctrl-Z the wait goes on.
TEST(KeyWait, TakesAKeyWholeThroughASignalInsideIt) {
  const struct {
    const char* name;
    std::function<void(PtyRun&)> signal;
    bool keyEnds;  // whether the key then ends the wait
  } cases[] = {
      {"SIGCONT", send(SIGCONT), true},
      {"Ctrl-Z", [](PtyRun& r) { type(r, "\x1a"); }, false},
      {"SIGTSTP", send(SIGTSTP), false},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& key :
         {std::vector<std::string>{"\x1b", "[A"},
          std::vector<std::string>{"\xe2", "\x82\xac"}}) {
      SCOPED_TRACE(std::string(c.name) + " inside " + key[0] + key[1]);
      // In this order, each step once the program has acted on the one
      // before: the key begun, the signal taken, the key's rest.
      PtyRun run = startWaitingForKey();
      const std::string before = run.seen;
      ASSERT_TRUE(typeAndWaitTaken(run, key[0]));
      ASSERT_TRUE(actAndWaitActedOn(run, c.signal));
      ASSERT_TRUE(typeAndWaitTaken(run, key[1]));
      if (!c.keyEnds) {
        // Back in key mode, waiting: one more key ends the wait.
        ASSERT_TRUE(waitForKeyWait(run));
        type(run, "x");
      }
      expectTakenWhole(run, before);
    }
  }
}

// The edges of what one key is: a byte that leads no UTF-8 sequence is a
// key of its own; a stream after ESC longer than any key's sequence ends
// the key, and what is left of it is dropped with the restore; a key whose
// rest is held up by signals longer than a key's gap ends with what came;
// and a terminal hung up inside a key (the caller ignored SIGHUP, as nohup
// does) ends the wait with what came.
TEST(KeyWait, EndsAKeyAtTheEdgesOfWhatAKeyIs) {
  const struct {
    const char* name;
    std::function<void(PtyRun&)> press;
  } cases[] = {
      {"a byte beyond any UTF-8 lead", [](PtyRun& r) { type(r, "\xf5"); }},
      {"ESC and 100 more bytes at once",
       [](PtyRun& r) { type(r, "\x1b" + std::string(100, 'A')); }},
      {"ESC, then signals for longer than a key's gap",
       [](PtyRun& r) {
         type(r, "\x1b");
         for (int i = 0; i < 40; ++i) {
           kill(r.pid.get(), SIGCONT);
           std::this_thread::sleep_for(std::chrono::milliseconds(5));
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun run = startWaitingForKey();
    const std::string before = run.seen;
    c.press(run);
    expectTakenWhole(run, before);
  }
}

// A terminal hung up (its window closed) while the caller ignores SIGHUP,
// as nohup leaves it, can send no more keys: the wait ends with status 0,
// whether it was waiting for a key or inside one.
TEST(KeyWait, AHangUpEndsTheWait) {
  for (const char* typed : {"", "\x1b"}) {
    SCOPED_TRACE(*typed == '\0' ? "waiting for a key" : "inside a key");
    PtyStart start{kWorkedAnswersFile};
    start.ignoredSignal = SIGHUP;
    PtyRun run = startOnPty(start);
    ASSERT_TRUE(waitForKeyMode(run));
    ASSERT_TRUE(typeAndWaitTaken(run, typed));
    run.master.reset();
    const Finished end = waitForEnd(run);
    EXPECT_FALSE(end.timedOut);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(0, end.exitStatus);
    endRun(run);
  }
}

// A signal that ends the program, coming inside a key, ends it at once by
// that signal, with the terminal restored and nothing of the key left.
TEST(KeyWait, AnEndingSignalInsideAKeyEndsTheProgramByIt) {
  PtyRun run = startWaitingForKey();
  const std::string before = run.seen;
  ASSERT_TRUE(typeAndWaitTaken(run, "\x1b"));
  kill(run.pid.get(), SIGTERM);
  const Finished end = waitForEnd(run);
  EXPECT_EQ(SIGTERM, end.signal);
  EXPECT_EQ(before, end.out) << "nothing of the key is echoed";
  EXPECT_TRUE(modesRestored(run));
  endRun(run);
}



// Even when the caller ignored SIGCONT, the wait watches it: a stop from
// the terminal, continued, still leaves the wait waiting for its key.
TEST(KeyWait, WatchesSigcontEvenWhenTheCallerIgnoredIt) {
  PtyStart start{kWorkedAnswersFile};
  start.ignoredSignal = SIGCONT;
  PtyRun run = startOnPty(start);
  ASSERT_TRUE(waitForKeyMode(run));
  kill(run.pid.get(), SIGCONT);
  ASSERT_TRUE(stillWaiting(run));
  ASSERT_TRUE(waitForKeyMode(run));
  expectAKeyEndsTheWait(run);
}

// Key mode takes one key, whatever MIN the terminal had: after `stty min
// 5` an arrow key, three bytes, still ends the wait, and MIN is 5 again.
TEST(KeyWait, TakesAKeyWhateverMinTheTerminalHad) {
  PtyStart start{kWorkedAnswersFile};
  start.min = 5;
  PtyRun run = startOnPty(start);
  ASSERT_TRUE(waitForKeyWait(run));
  const std::string before = run.seen;
  type(run, "\x1b[A");
  expectTakenWhole(run, before);
}

// A pager after the program in a pipeline (hotelbill < answers | less)
// may set its modes before the wait begins, and put back what it found as
// it ends, while the wait still waits. The wait then leaves the terminal
// as the pager left it: it never puts back the pager's modes, which would
// leave the shell without echo.
TEST(KeyWait, LeavesTheTerminalAsAPagerThatEndedLeftIt) {
  // Ended by a key, or by a signal that dumps core, whose handler restores
  // the terminal itself.
  for (const int signal : {0, SIGSEGV}) {
    SCOPED_TRACE(signal == 0 ? "a key" : "SIGSEGV");
    const std::vector<std::string> program = programCommand();
    termios shell{};
    PtyRun run = forkOnPty(
        [&program] {
          takeTheWorkedAnswers();
          execCommand(program);
        },
        [&shell](termios& modes) {
          shell = modes;
          modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // the pager's
        });
    ASSERT_TRUE(waitForKeyWait(run));
    // The pager ends, and gives the terminal the shell's modes back.
    ASSERT_EQ(0, tcsetattr(run.slave.get(), TCSANOW, &shell));
    if (signal == 0) {
      type(run, "x\n");  // a line, the terminal being canonical again
    } else {
      kill(run.pid.get(), signal);
    }
    const Finished end = waitForEnd(run);
    EXPECT_EQ(signal == 0, end.exited);
    EXPECT_EQ(signal, end.signal);
    termios now{};
    ASSERT_EQ(0, tcgetattr(run.slave.get(), &now));
    EXPECT_TRUE(sameModes(shell, now)) << "the pager's modes were put back";
    endRun(run);
  }
}

// As after nohup: the program leaves an ignored signal ignored.
TEST(KeyWait, KeepsWaitingThroughASignalTheCallerIgnored) {
  PtyStart start{kWorkedAnswersFile};
  start.ignoredSignal = SIGHUP;
  PtyRun run = startOnPty(start);
  ASSERT_TRUE(waitForKeyMode(run));
  kill(run.pid.get(), SIGHUP);
  EXPECT_TRUE(stillWaiting(run));
  expectAKeyEndsTheWait(run);
}

// A parent that leaks descriptors, 2000 of them (copies of the terminal,
// writable), leaves them to the program: it closes every one, and waits on
// its own descriptor of the terminal as it would have without.
TEST(KeyWait, ClosesWhatAParentLeftOpen) {
  rlimit open{};
  getrlimit(RLIMIT_NOFILE, &open);
  if (open.rlim_max < 2100) GTEST_SKIP() << "no 2100 descriptors here";
  PtyStart start{kWorkedAnswersFile};
  start.leakedDescriptors = 2000;
  PtyRun run = startOnPty(start);
  ASSERT_TRUE(waitForKeyMode(run));
  EXPECT_TRUE(stillWaiting(run));
  if (!windowsBuild() && !emulatedBuild()) {
    // Its standard three, and the terminal it opened for the key.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), openDescriptorsOf(run.pid.get()));
  }
  type(run, "\x03");
  const Finished end = waitForEnd(run);
  EXPECT_FALSE(end.timedOut);
  EXPECT_EQ(SIGINT, end.signal);
  EXPECT_TRUE(modesRestored(run));
  endRun(run);
}

// Here the program's process group has no shell to stop it for, so Ctrl-Z
// cannot stop it; the wait must carry on, in key mode again.
TEST(KeyWait, KeepsWaitingAfterCtrlZ) {
  if (emulatedBuild()) {
    // Seen in 3 runs of 80 of the program as it was before this test was
    // last changed, too: the key after the stop never reaches the guest.
    GTEST_SKIP() << "qemu-user now and then loses the key that follows a stop "
                    "the kernel discarded";
  }
  PtyRun run = startWaitingForKey();
  // Once the program has acted on the stop: as the terminal takes Ctrl-Z
  // it drops the output not yet read (a mark the test writes to catch up
  // with the screen among it), and the key mode seen before the stop is
  // not the one the wait sets after it.
  ASSERT_TRUE(actAndWaitActedOn(run, [](PtyRun& r) { type(r, "\x1a"); }))
      << "the program never acted on Ctrl-Z";
  EXPECT_TRUE(stillWaiting(run));
  EXPECT_TRUE(waitForKeyMode(run));
  expectAKeyEndsTheWait(run);
}

// Makes every open that asks for no controlling terminal (O_NOCTTY, which
// the program's terminal alone is opened with) fail as if no descriptor
// were left, for this process and what it runs: an amd64 or i386 program,
// or qemu-user running another architecture's.
bool refuseTerminalOpening() {
  constexpr std::uint32_t kArgument2 = offsetof(seccomp_data, args) + 16;
  const sock_filter program[] = {
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, arch)},
      {BPF_JMP | BPF_JEQ | BPF_K, 2, 0, AUDIT_ARCH_X86_64},
      {BPF_JMP | BPF_JEQ | BPF_K, 3, 0, AUDIT_ARCH_I386},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)},
      {BPF_JMP | BPF_JEQ | BPF_K, 3, 2, 257},  // amd64's openat
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)},
      {BPF_JMP | BPF_JEQ | BPF_K, 1, 0, 295},  // i386's
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, kArgument2},
      {BPF_JMP | BPF_JSET | BPF_K, 0, 1, O_NOCTTY},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | EMFILE},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
  };
  const sock_fprog filter{std::size(program), const_cast<sock_filter*>(program)};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// With no descriptor left to open its terminal with, the program says so
// after the bill and fails, rather than end as if there were no console.
TEST(KeyWait, SaysSoWhenTheTerminalCannotBeOpened) {
  if (windowsBuild()) GTEST_SKIP() << "for the POSIX terminal";
  const std::vector<std::string> program = programCommand();
  PtyRun run = forkOnPty([&program] {
    if (!refuseTerminalOpening()) _exit(125);
    execCommand(program);
  });
  ASSERT_TRUE(waitFor(run, "Preis pro Uebernachtung ..........: "));
  type(run, readFixture("worked_bill_one_line.answers") + "\n");
  const Finished end = waitForEnd(run);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(1, end.exitStatus);
  EXPECT_NE(std::string::npos,
            end.out.find(kWorkedLastLine + "\r\n"
                         "hotelbill: Terminal nicht zu oeffnen: Zu viele "
                         "offene Dateien\r\n"))
      << end.out;
  EXPECT_TRUE(modesRestored(run));
  endRun(run);
}

// The terminal is opened as the program starts; a standard descriptor the
// caller closed (hotelbill <&-, >&- or 2>&-) stays closed, and the run goes
// as it would with no terminal, rather than read its answers from the
// terminal, or write its bill or complaints to it.
TEST(KeyWait, TheTerminalTakesNoStandardDescriptorTheCallerClosed) {
  if (windowsBuild()) GTEST_SKIP() << "for the POSIX terminal";
  const struct {
    int closed;
    const char* says;
  } cases[] = {
      {STDIN_FILENO, "hotelbill: Fehler beim Lesen der Eingabe: Ungueltiger Dateideskriptor\r\n"},
      {STDOUT_FILENO, "hotelbill: Fehler beim Schreiben der Ausgabe: Ungueltiger Dateideskriptor\r\n"},
  };
  const std::vector<std::string> program = programCommand();
  // A library preloaded into the program (libfaketime, under reprotest)
  // would take the closed descriptor before main: none is.
  for (const auto& c : cases) {
    PtyRun run = forkOnPty([&program, &c] {
      unsetenv("LD_PRELOAD");
      close(c.closed);
      execCommand(program);
    });
    const Finished end = waitForEnd(run);
    EXPECT_TRUE(end.exited) << c.closed;
    EXPECT_EQ(1, end.exitStatus) << c.closed;
    EXPECT_NE(std::string::npos, end.out.find(c.says)) << c.closed << ": " << end.out;
    endRun(run);
  }
  // Standard error closed: the complaint is lost, not written to the
  // terminal, and the bill still comes.
  PtyRun quiet = forkOnPty([&program] {
    unsetenv("LD_PRELOAD");
    close(STDERR_FILENO);
    execCommand(program);
  });
  ASSERT_TRUE(waitFor(quiet, "Preis pro Uebernachtung ..........: "));
  type(quiet, "x\n");
  type(quiet, readFixture("worked_bill_one_line.answers") + "\n");
  ASSERT_TRUE(waitForKeyMode(quiet));
  expectAKeyEndsTheWait(quiet);
  EXPECT_EQ(std::string::npos, quiet.seen.find("ungueltige Eingabe")) << quiet.seen;
  // Standard output and error closed: nothing reaches the terminal.
  PtyRun silent = forkOnPty([&program] {
    unsetenv("LD_PRELOAD");
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    execCommand(program);
  });
  const Finished end = waitForEnd(silent);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(1, end.exitStatus);
  EXPECT_EQ("", end.out);
  endRun(silent);
}

// With a descriptor left for the terminal and none more, the program waits
// for the key as it would with any number more, though its confinement
// then has a layer fewer (Landlock needs a descriptor of its own for a
// moment).
TEST(KeyWait, WaitsWithOneDescriptorLeftForTheTerminal) {
  if (windowsBuild() || emulatedBuild()) {
    GTEST_SKIP() << "wine and qemu-user need descriptors of their own";
  }
  const std::vector<std::string> program = programCommand();
  PtyRun run = forkOnPty([&program] {
    // Its three standard descriptors and room for one more.
    closefrom(3);
    const rlimit few{4, 4};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(125);
    execCommand(program);
  });
  ASSERT_TRUE(waitFor(run, "Preis pro Uebernachtung ..........: "));
  type(run, readFixture("worked_bill_one_line.answers") + "\n");
  ASSERT_TRUE(waitForKeyMode(run));
  expectAKeyEndsTheWait(run);
}

// How a child that was to hide /dev ended when it could not.
constexpr int kNoMountNamespace = 120;  // unshare() refused
constexpr int kNoPrivateMount = 121;    // nothing to mount on privately

// A system with no /dev/tty at all (a container's bare /dev): the program
// has a controlling terminal but no way to open it, which is no console,
// so it does not wait. /dev is hidden under an empty file system in a
// mount namespace of the child's own, which needs no tool and no more than
// CAP_SYS_ADMIN: that works as root in a plain chroot too, whose / is no
// mount point. The mount that is to hold the new one is made private
// first, so nothing reaches the caller's namespace; where neither /dev nor
// / is a mount point, none can be made private, and the test steps aside.
TEST(KeyWait, EndsAtOnceWithoutADevTty) {
  if (windowsBuild() || emulatedBuild()) {
    GTEST_SKIP() << "for a native program, which needs nothing of /dev to "
                    "start";
  }
  const std::vector<std::string> program = programCommand();
  PtyRun run = forkOnPty([&program] {
    if (unshare(CLONE_NEWNS) != 0) _exit(kNoMountNamespace);
    if (mount(nullptr, "/dev", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      _exit(kNoPrivateMount);
    }
    if (mount("none", "/dev", "tmpfs", 0, nullptr) != 0) _exit(kNoPrivateMount);
    // A preloaded library that keeps its state in /dev/shm (libfaketime,
    // under reprotest) would fail once /dev is hidden: none is preloaded
    // into the program.
    unsetenv("LD_PRELOAD");
    takeTheWorkedAnswers();
    execCommand(program);
  });
  const Finished end = waitForEnd(run, kAtOnce);
  if (end.exited && end.exitStatus == kNoMountNamespace) {
    GTEST_SKIP() << "no mount namespace of its own here: that needs "
                    "CAP_SYS_ADMIN";
  }
  if (end.exited && end.exitStatus == kNoPrivateMount) {
    GTEST_SKIP() << "neither /dev nor / is a mount point here, so a mount "
                    "on /dev could reach the caller's namespace";
  }
  EXPECT_FALSE(end.timedOut) << "it waited for a key it cannot read";
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.exitStatus) << end.out;
  EXPECT_NE(std::string::npos,
            end.out.find(kWorkedLastLine));
  endRun(run);
}

// Whether this process may make a PID namespace, asked of a child.
bool mayMakeAPidNamespace() {
  const pid_t child = fork();
  if (child == 0) _exit(unshare(CLONE_NEWPID) == 0 ? 0 : 1);
  int status = 1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In a PID namespace of its own (as after unshare --pid --fork), the
// program's group and the terminal's foreground group lie outside it, and
// both are numbered 0 there: it is in the foreground all the same, and
// waits for its key.
TEST(KeyWait, WaitsInAPidNamespaceOfItsOwn) {
  if (windowsBuild() || emulatedBuild()) {
    GTEST_SKIP() << "for a native program";
  }
  if (!mayMakeAPidNamespace()) {
    GTEST_SKIP() << "no PID namespace of its own here: that needs "
                    "CAP_SYS_ADMIN";
  }
  const std::vector<std::string> program = programCommand();
  PtyRun run = forkOnPty([&program] {
    if (unshare(CLONE_NEWPID) != 0) _exit(120);
    const pid_t first = fork();  // the namespace's first process
    if (first == 0) {
      takeTheWorkedAnswers();
      execCommand(program);
    }
    int status = 0;
    waitpid(first, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  });
  ASSERT_TRUE(waitForKeyMode(run)) << "it did not wait";
  ASSERT_TRUE(waitFor(run, kWorkedLastLine + "\r\n"));
  expectAKeyEndsTheWait(run);
}

TEST(KeyWait, EndsAtOnceWithoutAConsole) {
  RunStart start;
  start.input = kWorkedAnswers;
  start.limit = kAtOnce;
  const Finished end = runDetached(start);
  EXPECT_FALSE(end.timedOut);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.exitStatus);
}

}  // namespace
