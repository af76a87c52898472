// The Windows build's closing key wait, under wine on a pseudo-terminal of
// the test's own. Wine gives a Windows program a console keyboard only when
// wine's own standard input is the terminal, so the answers are redirected
// inside the console, by a batch file that cmd runs there (a batch file,
// because wine escapes quotes passed on its command line). Runs only when
// HOTELBILL_WINDOWS names a Windows build.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pseudo_terminal.h"
#include "e2e/shell_sessions.h"
#include "e2e/worked_bill.h"

namespace {

// The path as wine's drive Z: shows the Linux root.
std::string windowsPath(const std::string& path) {
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

struct KeyCase {
  const char* name;
  std::string key;
  std::string echo;  // what the terminal would show of the key
};

// Function keys cannot be tried here: wine 8's _getch drops every key that
// has no character, except those sent as 0xE0 keys (the arrows among them).
// Nor can a key typed ahead of the bill: wine 8's console hands the keys
// of its terminal to _getch even after FlushConsoleInputBuffer.
TEST(WindowsKeyWait, WaitsSilentlyForOneKeyUnderWine) {
  if (!windowsBuild()) GTEST_SKIP() << "for a Windows build under wine";
  const std::vector<std::string> command = programCommand();
  ASSERT_EQ(2u, command.size()) << "HOTELBILL_COMMAND: wine, then the .exe";

  char folder[] = "/tmp/hotelbill-wine-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::string batch = std::string(folder) + "/run.bat";
  {
    std::ofstream run(batch, std::ios::binary);
    run << "@echo off\r\n\"" << windowsPath(command[1]) << "\" < \""
        << windowsPath(kWorkedAnswersFile) << "\"\r\n"
        << "exit /b %ERRORLEVEL%\r\n";
  }

  const KeyCase cases[] = {
      {"plain key", "x", "x"},
      {"arrow key", "\x1b[A", "[A"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun run =
        startCommandOnPty({command[0], "cmd", "/c", windowsPath(batch)});
    ASSERT_TRUE(waitFor(run, kWorkedLastLine,
                              std::chrono::milliseconds(30000)))
        << run.seen;
    // The console draws the bill's last line and its cursor, then nothing.
    waitForStillScreen(run, std::chrono::milliseconds(300));
    const std::size_t drawn = run.seen.size();
    // The program itself, a process of wine's in the terminal's session,
    // sleeps in its wait.
    const pid_t program = findInSession(run, "hotelbill.exe");
    ASSERT_GT(program, 0);
    EXPECT_TRUE(stillWaitingOn(program, run.slave));
    waitForStillScreen(run, std::chrono::milliseconds(10));
    EXPECT_EQ(drawn, run.seen.size()) << "silent while it waits";

    type(run, c.key);
    const Finished end = waitForEnd(run, std::chrono::milliseconds(10000));
    EXPECT_FALSE(end.timedOut);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(0, end.exitStatus);
    EXPECT_EQ(std::string::npos, end.out.find(c.echo, drawn))
        << "the key is not echoed";
    EXPECT_TRUE(modesRestored(run));
    endRun(run);
  }
  std::remove(batch.c_str());
  rmdir(folder);
}

}  // namespace
