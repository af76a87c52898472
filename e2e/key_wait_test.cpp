// The closing key wait, on a real pseudo-terminal: the program must not end
// before a key arrives, must not echo it, and must leave the terminal exactly
// as it found it on every way out.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "e2e/program_runner.h"

namespace {

const std::string kAnswers = std::string(FIXTURES_DIR) + "/worked_bill.answers";

// Starts the program with the worked answers redirected from a file, so the
// only thing read from the terminal is the closing key.
PtyRun startWaitingForKey() {
  PtyRun run = startOnPty(kAnswers);
  EXPECT_GE(run.pid, 0);
  EXPECT_TRUE(waitForKeyMode(run));
  return run;
}

TEST(KeyWait, DoesNotEndBeforeAKeyAndDoesNotEchoIt) {
  PtyRun run = startWaitingForKey();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(stillRunning(run));
  const std::string before = run.screen;
  const std::string lastLine =
      "Gesamtkosten (mit Rev.) ...........: 3419.6\r\n";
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
  closePty(run);
}

struct EndCase {
  const char* name;
  std::function<void(PtyRun&)> act;
  int signal;  // 0: the program exits with status 0
};

TEST(KeyWait, RestoresTheTerminalOnEveryWayOut) {
  const EndCase cases[] = {
      {"plain key", [](PtyRun& r) { type(r, "x"); }, 0},
      // The rest of the escape sequence must not be left for the shell.
      {"arrow key", [](PtyRun& r) { type(r, "\x1b[A"); }, 0},
      {"function key", [](PtyRun& r) { type(r, "\x1b[15~"); }, 0},
      {"Ctrl-C", [](PtyRun& r) { type(r, "\x03"); }, SIGINT},
      {"Ctrl-\\", [](PtyRun& r) { type(r, "\x1c"); }, SIGQUIT},
      {"SIGTERM", [](PtyRun& r) { kill(r.pid, SIGTERM); }, SIGTERM},
      {"SIGHUP", [](PtyRun& r) { kill(r.pid, SIGHUP); }, SIGHUP},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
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
    closePty(run);
  }
}

// Here the program's process group has no shell to stop it for, so Ctrl-Z
// cannot stop it; the wait must carry on, in key mode again.
TEST(KeyWait, KeepsWaitingAfterCtrlZ) {
  PtyRun run = startWaitingForKey();
  type(run, "\x1a");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(stillRunning(run));
  EXPECT_TRUE(waitForKeyMode(run));
  type(run, "x");
  const Finished end = waitForEnd(run);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.exitStatus);
  EXPECT_TRUE(modesRestored(run));
  closePty(run);
}

TEST(KeyWait, EndsAtOnceWithoutAConsole) {
  const Finished end = runDetached(readFixture("worked_bill.answers"));
  EXPECT_FALSE(end.timedOut);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.exitStatus);
}

}  // namespace
