// What the program may do once it has started: on Linux, after
// confineProcess(), no file can be opened or created but the terminal the
// key wait opens by kTerminalPath, no socket made, no program run, no
// process or thread made, no other process traced or signalled, nothing
// mounted; a call outside what the program needs fails with EPERM.
// Elsewhere, and where the kernel offers none of it (an old kernel, or
// qemu-user), the program runs as it would without: confinement never
// changes a bill, a message or an exit status.
#pragma once

#include <cstddef>
#include <cstdint>

// How much of the confinement the kernel took.
struct Confinement {
  bool noNewPrivileges = false;  // no program it could run gains privileges
  int landlockAbi = 0;           // the file system and network, by Landlock
  bool callFilter = false;       // the system calls, by seccomp
};

// What Landlock is asked for at an ABI version: every right over files that
// version knows, with the terminal's path alone readable and writable; TCP
// bind and connect; no abstract UNIX socket or signal beyond the process.
struct LandlockRules {
  std::uint64_t handledFiles = 0;
  std::uint64_t handledNetwork = 0;
  std::uint64_t scoped = 0;
  std::uint64_t terminalRights = 0;
  std::size_t rulesetSize = 0;  // of the ruleset's attributes at that version
};
LandlockRules landlockRulesFor(int abi);

// Confines the process, as far as the kernel allows, for the rest of its
// life: once it has its standard descriptors and before it reads any
// input. The three layers below, in order, each only once the one before
// it holds.
Confinement confineProcess();

// The layers, each for the rest of the process's life. True when no
// program it runs can gain privileges.
bool forbidNewPrivileges();
// Landlock: returns the ABI version that now restricts the process, or 0.
int restrictFilesAndNetwork();
// The call filter: true when it is installed.
bool filterCalls();
