// A real interactive shell (dash or bash) on a pseudo-terminal of the
// test's own, as the session leader with job control, typed into like an
// operator at its prompt.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "e2e/pseudo_terminal.h"

// Starts "bash" or "dash" with the prompt kShellPrompt. Bash reads lines
// without its own line editing, so that the terminal's modes at its prompt
// are its settled modes. modesBefore are the modes at the first prompt.
inline const std::string kShellPrompt = "hotelbill-test$ ";
PtyRun startShell(const std::string& shell);

// Types line and a line end at the shell's prompt, then waits for the
// shell's next prompt; false on timeout.
bool runInShell(PtyRun& shell, const std::string& line,
                std::chrono::milliseconds timeout =
                    std::chrono::milliseconds(20000));

// The process of the shell's session whose command name is name, or -1
// when none is found before the timeout.
pid_t findInSession(const PtyRun& shell, const std::string& name,
                    std::chrono::milliseconds timeout =
                        std::chrono::milliseconds(20000));
