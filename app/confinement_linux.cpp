// Confinement on Linux, in three layers, each taken as far as the kernel
// has it and each enough on its own for what it covers:
// - no new privileges: nothing the process could run gains any, which
//   also lets an unprivileged process install the other two;
// - Landlock: no file opened or made but the terminal, no TCP port bound
//   or connected to, no abstract UNIX socket reached and no signal sent
//   beyond the process;
// - the call filter (app/call_filter.h), which holds on every kernel with
//   seccomp, Landlock or not.
// A layer the kernel refuses (ENOSYS or EINVAL, as under qemu-user) is
// left out, and the program runs on.
#include <fcntl.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

#include "app/call_filter.h"
#include "app/confinement.h"
#include "app/instrumented.h"
#include "app/key_wait.h"

// valgrind's client request, which asks valgrind, where it runs the
// program, and costs a few instructions elsewhere.
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define HOTELBILL_UNDER_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#else
#define HOTELBILL_UNDER_VALGRIND() false
#endif

namespace {

// Landlock's rights by the ABI version that brought them, up to the sixth;
// Debian 12's headers stop at version 2. A later version is asked for no
// more than the sixth.
constexpr std::uint64_t kWriteFile = 1U << 1;
constexpr std::uint64_t kReadFile = 1U << 2;
constexpr std::uint64_t kFilesOfVersion1 = (1U << 13) - 1;
constexpr std::uint64_t kRefer = 1U << 13;     // version 2
constexpr std::uint64_t kTruncate = 1U << 14;  // version 3
constexpr std::uint64_t kBindTcp = 1U << 0;    // version 4
constexpr std::uint64_t kConnectTcp = 1U << 1;
constexpr std::uint64_t kIoctlDevice = 1U << 15;        // version 5
constexpr std::uint64_t kAbstractUnixSocket = 1U << 0;  // version 6
constexpr std::uint64_t kSignal = 1U << 1;


// landlock_ruleset_attr as version 6 has it; a kernel is told how much of
// it the version it offers knows.
struct RulesetAttributes {
  std::uint64_t handledFiles;
  std::uint64_t handledNetwork;
  std::uint64_t scoped;
};

}  // namespace

int restrictFilesAndNetwork() {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0,
                           LANDLOCK_CREATE_RULESET_VERSION);
  // EQUIVALENT_MUTANT(1 -> 0): Landlock's version is -1 where the kernel has
  // none, and 1 or more where it has: never 0.
  if (abi < 1) return 0;
  LandlockRules rules = landlockRulesFor(static_cast<int>(abi));
  // An instrumented build leaves files open: unhandled, the terminal's
  // rights are refused with the rule.
  if (kRefusesNothing) rules.handledFiles = 0;
  RulesetAttributes attributes{rules.handledFiles, rules.handledNetwork,
                               rules.scoped};
  const int ruleset = static_cast<int>(syscall(
      SYS_landlock_create_ruleset, &attributes, rules.rulesetSize, 0));
  if (ruleset < 0) return 0;
  // The key wait opens the terminal later, when the bill is out: a rule
  // for its path, if it has one.
  // EQUIVALENT_MUTANT('>=' -> '>', 0 -> 1): The ruleset, made just before and
  // still open, holds the lowest free descriptor: the terminal's path is never
  // given 0.
  if (const int terminal = open(kTerminalPath, O_PATH | O_CLOEXEC); terminal >= 0) {
    landlock_path_beneath_attr beneath{rules.terminalRights, terminal};
    syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH,
            &beneath, 0);
    close(terminal);
  }
  const bool restricted = syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  close(ruleset);
  return restricted ? static_cast<int>(abi) : 0;
}

bool filterCalls() {
  const CallTable* table = nativeCallTable();
  // Every architecture that is built has its table.
  if (table == nullptr) return false;  // GCOVR_EXCL_BR_LINE
  std::array<sock_filter, kMaxFilterLength> program{};
  const FilterSubject subject{
      reinterpret_cast<std::uintptr_t>(kTerminalPath),
      static_cast<std::uint32_t>(getpid()),
      kRefusesNothing ? SECCOMP_RET_ALLOW : kRefusedCall};
  const sock_fprog filter{
      static_cast<unsigned short>(buildCallFilter(*table, subject, program)),
      program.data()};
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

LandlockRules landlockRulesFor(int abi) {
  LandlockRules rules;
  if (abi < 1) return rules;
  rules.handledFiles = kFilesOfVersion1;
  rules.terminalRights = kReadFile | kWriteFile;
  rules.rulesetSize = sizeof(std::uint64_t);
  if (abi >= 2) rules.handledFiles |= kRefer;
  if (abi >= 3) rules.handledFiles |= kTruncate;
  if (abi >= 4) {
    rules.handledNetwork = kBindTcp | kConnectTcp;
    rules.rulesetSize = 2 * sizeof(std::uint64_t);
  }
  if (abi >= 5) {
    rules.handledFiles |= kIoctlDevice;
    rules.terminalRights |= kIoctlDevice;
  }
  if (abi >= 6) {
    rules.scoped = kAbstractUnixSocket | kSignal;
    rules.rulesetSize = sizeof(RulesetAttributes);
  }
  return rules;
}

bool forbidNewPrivileges() { return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0; }

Confinement confineProcess() {
  Confinement confinement;
  confinement.noNewPrivileges = forbidNewPrivileges();
  if (!confinement.noNewPrivileges) return confinement;
  // Under valgrind the program's calls are made by valgrind, in the same
  // process, beside calls of its own (memory for its translations, the
  // file callgrind writes its counts to): there the program takes no more
  // than no new privileges.
  if (HOTELBILL_UNDER_VALGRIND()) return confinement;
  confinement.landlockAbi = restrictFilesAndNetwork();
  confinement.callFilter = filterCalls();
  return confinement;
}
