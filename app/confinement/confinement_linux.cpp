// Confinement on Linux, in three layers, each taken as far as the kernel
// has it, whatever became of the others, and each enough on its own for
// what it covers:
// - no new privileges: nothing the process could run gains any, which
//   also lets an unprivileged process install the other two;
// - Landlock: no file opened or made, no TCP port bound or connected to,
//   no UDP datagram sent, no UNIX socket file or abstract one reached and
//   no signal sent beyond the process;
// - the call filter (app/confinement/call_filter.h), on every thread, which holds on
//   every kernel with seccomp, Landlock or not.
// A layer the kernel refuses (ENOSYS or EINVAL, as under qemu-user; EPERM
// from a filter around the program) is left out, and the program runs on.
#include <fcntl.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

#include "app/confinement/call_filter.h"
#include "app/confinement/confinement.h"
#include "app/instrumented.h"

// What a refused call gets: EPERM; a trap, in a build that names the
// calls it refuses; nothing, in an instrumented build.
#ifdef HOTELBILL_CONFINE_DEBUG
#include "app/confinement/refused_calls.h"
constexpr std::uint32_t kRefusal = kRefusesNothing ? SECCOMP_RET_ALLOW : SECCOMP_RET_TRAP;
#else
constexpr std::uint32_t kRefusal = kRefusesNothing ? SECCOMP_RET_ALLOW : kRefusedCall;
#endif

// valgrind's client request, which asks valgrind, where it runs the
// program, and costs a few instructions elsewhere.
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define HOTELBILL_UNDER_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#else
#define HOTELBILL_UNDER_VALGRIND() false
#endif

// Landlock's names, where the system's header is older than the kernel
// (Debian 12's stops at version 2), with the version that brought each.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)  // 2
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)  // 3
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)  // 4
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)  // 5
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)  // 6
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
#endif
#ifndef LANDLOCK_RESTRICT_SELF_TSYNC
#define LANDLOCK_RESTRICT_SELF_TSYNC (1U << 3)  // 8
#endif
#ifndef LANDLOCK_ACCESS_FS_RESOLVE_UNIX
#define LANDLOCK_ACCESS_FS_RESOLVE_UNIX (1ULL << 16)  // 9
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_UDP
#define LANDLOCK_ACCESS_NET_BIND_UDP (1ULL << 2)  // 11 has them
#define LANDLOCK_ACCESS_NET_CONNECT_SEND_UDP (1ULL << 3)
#endif

namespace {

// Every right over files that the first version knows.
constexpr std::uint64_t kFilesOfVersion1 =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
    LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR |
    LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR |
    LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
    LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM;

// landlock_ruleset_attr as version 6 has it; a kernel is told how much of
// it the version it offers knows.
struct RulesetAttributes {
  std::uint64_t handledFiles;
  std::uint64_t handledNetwork;
  std::uint64_t scoped;
};

}  // namespace

void closeInheritedDescriptors() {
  constexpr unsigned kFirst = STDERR_FILENO + 1;
  // EQUIVALENT_MUTANT(0 -> 1 #2): After a close_range that succeeded, the loop
  // below finds nothing left open to close.
  if (close_range(kFirst, std::numeric_limits<unsigned>::max(), 0) == 0) return;
  // Where close_range fails (before Linux 5.9, or under a filter that
  // refuses it), one by one up to the descriptor limit: no descriptor at
  // or above it can be open, but for those opened before the limit was
  // lowered. The C library's closefrom would look in /proc instead, and
  // abort the process where that is not mounted. The process's own limit
  // is always there to read.
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // EQUIVALENT_MUTANT('<' -> '<='): One descriptor more, at the limit itself,
  // which can be open only where the limit was lowered after it was opened;
  // those above it stay open either way.
  for (rlim_t descriptor = kFirst; descriptor < limit.rlim_cur; ++descriptor) {
    close(static_cast<int>(descriptor));
  }
}

int restrictFilesAndNetwork() {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0,
                           LANDLOCK_CREATE_RULESET_VERSION);
  // EQUIVALENT_MUTANT(1 -> 0): Landlock's version is -1 where the kernel has
  // none, and 1 or more where it has: never 0.
  if (abi < 1) return 0;
  LandlockRules rules = landlockRulesFor(static_cast<int>(abi));
  // An instrumented build writes its files as it ends.
  if (kRefusesNothing) rules.handledFiles = 0;
  RulesetAttributes attributes{rules.handledFiles, rules.handledNetwork,
                               rules.scoped};
  // No rule: the process needs no path at all. Too few descriptors left
  // for the ruleset (a limit of 4, say) leave Landlock out.
  const int ruleset = static_cast<int>(syscall(
      SYS_landlock_create_ruleset, &attributes, rules.rulesetSize, 0));
  if (ruleset < 0) return 0;
  const bool restricted =
      syscall(SYS_landlock_restrict_self, ruleset, rules.restrictFlags) == 0;
  close(ruleset);
  return restricted ? static_cast<int>(abi) : 0;
}

Filtered filterCalls() {
  std::array<sock_filter, kMaxFilterLength> program{};
#ifdef HOTELBILL_CONFINE_DEBUG
  // Run by the naming build alone, whose test an instrumented build skips.
  nameRefusedCalls();  // GCOVR_EXCL_LINE
#endif
  const FilterSubject subject{static_cast<std::uint32_t>(getpid()), kRefusal};
  const sock_fprog filter{
      static_cast<unsigned short>(buildCallFilter(subject, program)),
      program.data()};
  // On every thread, a library's started before main among them; where
  // the kernel cannot (before Linux 3.17), on this one.
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC,
              &filter) == 0) {
    return Filtered::kEveryThread;
  }
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0
             ? Filtered::kThisThread
             : Filtered::kNot;
}

LandlockRules landlockRulesFor(int abi) {
  LandlockRules rules;
  if (abi < 1) return rules;
  rules.handledFiles = kFilesOfVersion1;
  rules.rulesetSize = sizeof(std::uint64_t);
  if (abi >= 2) rules.handledFiles |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rules.handledFiles |= LANDLOCK_ACCESS_FS_TRUNCATE;
  if (abi >= 4) {
    rules.handledNetwork = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
    rules.rulesetSize = 2 * sizeof(std::uint64_t);
  }
  if (abi >= 5) rules.handledFiles |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
  if (abi >= 6) {
    rules.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
    rules.rulesetSize = sizeof(RulesetAttributes);
  }
  if (abi >= 8) rules.restrictFlags = LANDLOCK_RESTRICT_SELF_TSYNC;
  if (abi >= 9) rules.handledFiles |= LANDLOCK_ACCESS_FS_RESOLVE_UNIX;
  if (abi >= 11) {
    rules.handledNetwork |= LANDLOCK_ACCESS_NET_BIND_UDP | LANDLOCK_ACCESS_NET_CONNECT_SEND_UDP;
  }
  return rules;
}

bool forbidNewPrivileges() {
  // Set now, or already (by a service manager, or a container), where a
  // filter around the program refuses to set it again: it stays set.
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  return prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1;
}

namespace {

Confinement confineAsFarAsAllowed() {
  Confinement confinement;
  confinement.noNewPrivileges = forbidNewPrivileges();
  // Under valgrind the program's calls are made by valgrind, in the same
  // process, beside calls of its own (memory for its translations, the
  // file callgrind writes its counts to): there the program takes no more
  // than no new privileges.
  if (HOTELBILL_UNDER_VALGRIND()) return confinement;
  // Without no new privileges, the kernel takes the other two only from a
  // process that may change its own privileges (CAP_SYS_ADMIN).
  confinement.landlockAbi = restrictFilesAndNetwork();
  const Filtered filtered = filterCalls();
  confinement.callFilter = filtered != Filtered::kNot;
  confinement.filterEveryThread = filtered == Filtered::kEveryThread;
  return confinement;
}

}  // namespace

Confinement confineProcess() {
  const Confinement confinement = confineAsFarAsAllowed();
#ifdef HOTELBILL_CONFINE_DEBUG
  tellConfinement(confinement);  // GCOVR_EXCL_LINE (as nameRefusedCalls)
#endif
  return confinement;
}
