/*
 * Drives a shell by what it prints: each prompt on the screen marks the end of the step before, so
 * startShell comes first and each runInShell starts from a prompt already read.
 */
#include "e2e/shell_sessions.h"

#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

PtyRun startShell(const std::string& shell) {
  PtyRun run = forkOnPty([&shell] {
    std::string prompt = "PS1=" + kShellPrompt;
    char path[] = "PATH=/usr/bin:/bin";
    char term[] = "TERM=dumb";
    // The whole environment: execve passes on none of the test's own variables.
    char* environment[] = {prompt.data(), path, term, nullptr};
    if (shell == "bash") {
      char* argv[] = {const_cast<char*>("bash"),
                      const_cast<char*>("--norc"),
                      const_cast<char*>("--noprofile"),
                      const_cast<char*>("--noediting"),
                      const_cast<char*>("-i"), nullptr};
      execve("/bin/bash", argv, environment);
    } else {
      char* argv[] = {const_cast<char*>(shell.c_str()),
                      const_cast<char*>("-i"), nullptr};
      execve(("/bin/" + shell).c_str(), argv, environment);
    }
  });
  // On timeout the run is still returned, with modesBefore as forkOnPty left it.
  if (run.pid.get() > 0 && waitForPrompt(run, kShellPrompt)) {
    tcgetattr(run.slave.get(), &run.modesBefore);
  }
  return run;
}

bool runInShell(PtyRun& shell, const std::string& line,
                std::chrono::milliseconds timeout) {
  const std::size_t from = shell.seen.size();
  type(shell, line + "\n");
  // Skips the old prompt and as many characters as the echoed line has: with 16 seen and "ls"
  // typed, the prompt must come after character 18.
  return waitForPrompt(shell, kShellPrompt, from + line.size(), timeout);
}

pid_t findInSession(const PtyRun& shell, const std::string& name,
                    std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // Looks at least once, even with a zero timeout.
  do {
    const std::vector<SessionMember> members = sessionOf(shell.pid.get());
    const auto found = std::find_if(
        members.begin(), members.end(), [&name](const SessionMember& member) {
          // A zombie keeps its name after it has ended, so it is passed over.
          return member.stat.name == name && member.stat.state != 'Z';
        });
    if (found != members.end()) return found->pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (Clock::now() < deadline);
  return -1;
}

