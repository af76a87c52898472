// What the program may do once it has started: on Linux, after
// confineProcess(), no file can be opened or created (the terminal the key
// wait reads is opened before), no socket made, no program run, no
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
  bool filterEveryThread = false;  // threads started before it too
};

// What Landlock is asked for at an ABI version: every right that version
// knows over files (none of them granted), TCP bind and connect, abstract
// UNIX sockets and signals beyond the process, UDP bind and send (version
// 11); and, from version 8, every thread of the process at once.
struct LandlockRules {
  std::uint64_t handledFiles = 0;
  std::uint64_t handledNetwork = 0;
  std::uint64_t scoped = 0;
  std::uint32_t restrictFlags = 0;
  std::size_t rulesetSize = 0;  // of the ruleset's attributes at that version
};
LandlockRules landlockRulesFor(int abi);

// Closes every descriptor but standard input, output and error: whatever
// the caller left open (a file, another terminal's master side) is not
// the program's to write to.
void closeInheritedDescriptors();

// Confines the process, as far as the kernel allows, for the rest of its
// life: once it has its standard descriptors and the terminal, and before
// it reads any input. Each of the three layers below goes as far as the
// kernel lets it, whatever became of the others.
Confinement confineProcess();

// The layers, each for the rest of the process's life. True when no
// program it runs can gain privileges, set now or before.
bool forbidNewPrivileges();
// Landlock: returns the ABI version that now restricts the process, or 0.
int restrictFilesAndNetwork();
// The call filter: how far it was installed.
enum class Filtered { kNot, kThisThread, kEveryThread };
Filtered filterCalls();
