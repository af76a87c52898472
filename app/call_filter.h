// The system calls the program may make once it has started, as a
// seccomp filter (classic BPF) for each Linux architecture it is built for.
//
// What the filter guarantees, on every architecture it has a table for:
// - a call from another architecture's interface (an i386 call from an
//   amd64 program, or any x32 call) is refused, the x32 ones as numbers
//   past the last the table lets through;
// - of the rest, only the calls of the table are let through: reading and
//   writing descriptors already open, closing them, waiting on them,
//   signals and their handlers, asking the process's own ids, reading the
//   clock and ending. Every other call, multiplexed ones such as
//   socketcall and ipc among them, fails with EPERM; none kills;
// - ioctl only asks or sets a terminal's modes, or asks its foreground
//   group (not TIOCSTI, which would type into the shell);
// - kill and tgkill only signal the process itself;
// - openat only opens the terminal's path, by the one read-only string
//   the key wait opens it with: the filter compares the pointer, since it
//   cannot read the string, and no call that could make that memory
//   writable (mprotect, mmap) is let through.
// Building the filter asks nothing of the system, so that the tests can
// run every architecture's filter on any machine.
#pragma once

#include <linux/filter.h>

#include <array>
#include <cstddef>
#include <cstdint>

// One architecture's call numbers and terminal requests.
struct CallTable {
  const char* name;            // Debian's name for the architecture
  std::uint32_t audit;         // its AUDIT_ARCH_ value
  bool bigEndian;              // how a 64-bit argument lies in memory
  bool wideArguments;          // pointers fill all 64 bits of an argument
  std::uint16_t openat;
  std::uint16_t ioctl;
  std::uint16_t kill;
  std::uint16_t tgkill;
  // TCGETS, TCSETS, TCSETSW, TCSETSF and TIOCGPGRP.
  std::array<std::uint32_t, 5> terminalRequests;
  // The calls let through without looking at their arguments, ascending.
  // EQUIVALENT_MUTANT(24 -> 25, 24 -> 23): Room for a table's plain calls, of
  // which at most 19 are used.
  std::array<std::uint16_t, 24> plainCalls;
  std::size_t plainCount;
};

// Every architecture the program is built for: amd64, i386, arm64, armhf,
// ppc64el and s390x.
extern const std::array<CallTable, 6> kCallTables;

// The table of the architecture this is built for, or nullptr.
const CallTable* nativeCallTable();

// The longest filter buildCallFilter() writes.
// EQUIVALENT_MUTANT(64 -> 65, 64 -> 63): Room for the filter, whose longest is
// 45 instructions.
constexpr std::size_t kMaxFilterLength = 64;

// What a call outside the table gets: EPERM.
constexpr std::uint32_t kRefusedCall = 0x00050000U | 1U;  // SECCOMP_RET_ERRNO | EPERM

// What the filter knows of this process that no table can: the address of
// the terminal's path, and the process's id; and what a refused call gets.
struct FilterSubject {
  std::uint64_t terminalPath = 0;
  std::uint32_t pid = 0;
  std::uint32_t refusal = kRefusedCall;
};

// Writes table's filter for subject into program, and returns its length.
std::size_t buildCallFilter(const CallTable& table, const FilterSubject& subject,
                            std::array<sock_filter, kMaxFilterLength>& program);
