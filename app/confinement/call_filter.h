// The system calls the program may make once it has started, as a
// seccomp filter (classic BPF) for the architecture it is built for, from
// the one list of app/confinement/allowed_calls.h.
//
// What the filter guarantees:
// - a call from another architecture's interface (an i386 call from an
//   amd64 program, or any x32 call) is refused, the x32 ones as numbers
//   past the last the list lets through;
// - of the rest, only the calls of the list are let through, with the
//   arguments their checks allow: reading and writing descriptors already
//   open, closing them, waiting on them, signals and their handlers,
//   asking the process's own ids, reading the clock, a thread's start
//   and end (its registration, and its stack's pages given back) and
//   ending. No path is
//   opened: the terminal is open before the filter is installed. Every
//   other call, multiplexed ones such as socketcall and ipc among them,
//   gets the subject's refusal (EPERM); none kills.
// Building the filter asks nothing of the system, so that the tests can
// run it without a kernel (under qemu-user, say).
#pragma once

#include <linux/filter.h>

#include <array>
#include <cstddef>
#include <cstdint>

// Room for the longest filter buildCallFilter() writes, which the bound
// in call_filter.cpp holds it to: the longest is 60 instructions (i386's,
// armel's and armhf's).
// EQUIVALENT_MUTANT(80 -> 81, 80 -> 79): More room than the bound asks for,
// whose most is 77 (i386's list).
constexpr std::size_t kMaxFilterLength = 80;

// What a call outside the list gets: EPERM.
constexpr std::uint32_t kRefusedCall = 0x00050000U | 1U;  // SECCOMP_RET_ERRNO | EPERM

// What the filter knows of this process that the list cannot: its id, and
// what a refused call gets (a trap, in a build that names them).
struct FilterSubject {
  std::uint32_t pid = 0;
  std::uint32_t refusal = kRefusedCall;
};

// Writes the filter for subject into program, and returns its length.
std::size_t buildCallFilter(const FilterSubject& subject,
                            std::array<sock_filter, kMaxFilterLength>& program);
