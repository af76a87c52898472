// A seccomp filter of a test's own around the program, as a kernel that
// lacks a call, or a container's filter that refuses one, would have it:
// installed in the child before it starts the program, it makes the calls
// named fail with the error given and lets every other call through. The
// program's own filter then stacks on it.
#pragma once

#include <cstdint>
#include <vector>

// In place of an error: the call is trapped (SECCOMP_RET_TRAP), and the
// process gets a SIGSYS from seccomp.
inline constexpr int kTrapped = -1;

struct OuterRefusal {
  long number;  // the call, by this architecture's number
  int error;    // what it fails with, or kTrapped
  // Where only some of its calls are refused: the argument looked at (its
  // low 32 bits), and either the value it must have (equal) or the bits
  // of which it must have one (anyBits).
  int argument = -1;
  std::uint32_t equal = 0;
  std::uint32_t anyBits = 0;
};

// Installs the filter on the calling process, with no new privileges, for
// the rest of its life and of every program it runs; false where the
// kernel would not.
bool refuseAround(const std::vector<OuterRefusal>& refusals);
