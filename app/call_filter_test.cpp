// Every architecture's call filter, run over made-up seccomp_data by a BPF
// interpreter of the test's own, with each call's number on that
// architecture as libseccomp knows it: which calls pass, which fail, and
// with what.
#include "app/call_filter.h"

#include <gtest/gtest.h>

#include <asm/ioctls.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <seccomp.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kAllowed = SECCOMP_RET_ALLOW;
constexpr std::uint32_t kRefused = SECCOMP_RET_ERRNO | EPERM;
// What the interpreter gives for a program it cannot run.
constexpr std::uint32_t kBroken = 0xdeadbeef;

// The calls the program makes once started, by name, where the
// architecture has them; ioctl, openat, kill and tgkill only with the
// arguments the program gives them.
const char* const kPlainCalls[] = {
    "read", "write", "close", "poll", "ppoll", "ppoll_time64",
    "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigreturn",
    "restart_syscall", "getpgrp", "getpgid", "getpid", "gettid", "exit",
    "exit_group", "clock_gettime", "clock_gettime64"};
const char* const kCheckedCalls[] = {"ioctl", "openat", "kill", "tgkill"};

// Calls that would open or make a file, a socket, a program, a process or
// a mount, reach another process, or change what memory may be written.
const char* const kForbiddenCalls[] = {
    "open", "creat", "openat2", "open_by_handle_at", "name_to_handle_at",
    "mknod", "mknodat", "mkdir", "mkdirat", "unlink", "unlinkat", "rename",
    "renameat2", "link", "symlink", "truncate", "chmod", "chown", "socket",
    "socketcall", "socketpair", "connect", "bind", "sendto", "sendmsg",
    "ipc", "msgget", "shmget", "execve", "execveat", "fork", "vfork",
    "clone", "clone3", "unshare", "setns", "ptrace", "process_vm_writev",
    "process_vm_readv", "pidfd_open", "pidfd_send_signal", "pidfd_getfd",
    "rt_sigqueueinfo", "rt_tgsigqueueinfo", "tkill", "mount", "umount2",
    "fsopen", "fsmount", "move_mount", "pivot_root", "chroot", "mprotect",
    "mmap", "mmap2", "mremap", "brk", "memfd_create", "io_uring_setup",
    "bpf", "seccomp", "prctl", "personality", "kexec_load", "init_module",
    "reboot", "dup", "dup2", "dup3", "fcntl", "fcntl64", "lseek", "pread64",
    "readv", "writev", "sendfile", "splice", "setuid", "setsid",
    "setpgid", "keyctl", "add_key"};

// What the kernel says of each architecture, never what the table under
// test says of it: the AUDIT_ARCH_ value a call comes with, which is
// libseccomp's token too, and whose flags tell how the kernel lays a call
// out: its byte order, and whether an argument is 64 bits wide.
struct Arch {
  const char* name;
  std::uint32_t token;
  bool bigEndian() const { return (token & __AUDIT_ARCH_LE) == 0; }
  bool wideArguments() const { return (token & __AUDIT_ARCH_64BIT) != 0; }
};
const Arch kArches[] = {{"amd64", AUDIT_ARCH_X86_64}, {"i386", AUDIT_ARCH_I386},
                        {"arm64", AUDIT_ARCH_AARCH64}, {"armhf", AUDIT_ARCH_ARM},
                        {"ppc64el", AUDIT_ARCH_PPC64LE},
                        {"s390x", AUDIT_ARCH_S390X}};
static_assert(SCMP_ARCH_X86_64 == AUDIT_ARCH_X86_64 && SCMP_ARCH_X86 == AUDIT_ARCH_I386 &&
                  SCMP_ARCH_AARCH64 == AUDIT_ARCH_AARCH64 && SCMP_ARCH_ARM == AUDIT_ARCH_ARM &&
                  SCMP_ARCH_PPC64LE == AUDIT_ARCH_PPC64LE && SCMP_ARCH_S390X == AUDIT_ARCH_S390X,
              "libseccomp's tokens are the kernel's AUDIT_ARCH_ values");

// A call's number on an architecture, or -1 where it has none of its own.
int numberOf(std::uint32_t token, const char* name) {
  const int number = seccomp_syscall_resolve_name_arch(token, name);
  return number >= 0 ? number : -1;
}

// A seccomp_data as the kernel lays it out on table's architecture.
struct Call {
  std::uint32_t arch;
  std::uint32_t number;
  std::uint64_t args[6];
};

std::uint32_t word(const unsigned char* bytes, bool bigEndian) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value = value << 8 | bytes[bigEndian ? i : 3 - i];
  }
  return value;
}

void putWord(unsigned char* bytes, std::uint32_t value, bool bigEndian) {
  for (int i = 0; i < 4; ++i) {
    bytes[bigEndian ? 3 - i : i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

std::vector<unsigned char> layOut(const Call& call, bool bigEndian) {
  std::vector<unsigned char> data(sizeof(seccomp_data), 0);
  putWord(&data[offsetof(seccomp_data, nr)], call.number, bigEndian);
  putWord(&data[offsetof(seccomp_data, arch)], call.arch, bigEndian);
  for (int i = 0; i < 6; ++i) {
    unsigned char* arg = &data[offsetof(seccomp_data, args) + 8 * static_cast<std::size_t>(i)];
    const auto low = static_cast<std::uint32_t>(call.args[i]);
    const auto high = static_cast<std::uint32_t>(call.args[i] >> 32);
    putWord(arg + (bigEndian ? 4 : 0), low, bigEndian);
    putWord(arg + (bigEndian ? 0 : 4), high, bigEndian);
  }
  return data;
}

// Runs a filter as the kernel would, knowing only the instructions the
// filter may use: loads of a seccomp_data word, comparisons with a
// constant, and returns. Anything else, or a jump out of it, is kBroken.
// steps, if given, counts the instructions run.
std::uint32_t run(const std::vector<sock_filter>& program,
                  const std::vector<unsigned char>& data, bool bigEndian,
                  int* steps = nullptr) {
  std::uint32_t accumulator = 0;
  for (std::size_t at = 0; at < program.size(); ++at) {
    if (steps != nullptr) ++*steps;
    const sock_filter& op = program[at];
    switch (op.code) {
      case BPF_LD | BPF_W | BPF_ABS:
        if (op.k % 4 != 0 || op.k + 4 > data.size()) return kBroken;
        accumulator = word(&data[op.k], bigEndian);
        break;
      case BPF_JMP | BPF_JEQ | BPF_K:
        at += accumulator == op.k ? op.jt : op.jf;
        break;
      case BPF_JMP | BPF_JGE | BPF_K:
        at += accumulator >= op.k ? op.jt : op.jf;
        break;
      case BPF_RET | BPF_K:
        return op.k;
      default:
        return kBroken;
    }
  }
  return kBroken;
}

// The terminal requests the C library makes (tcgetattr, tcsetattr's three
// ways, tcgetpgrp): on powerpc numbered by its kernel's termios size, as a
// ppc64el program makes them under qemu-user's -strace.
std::array<std::uint32_t, 5> terminalRequestsOf(const char* arch) {
  if (std::strcmp(arch, "ppc64el") == 0) {
    return {0x402c7413, 0x802c7414, 0x802c7415, 0x802c7416, 0x40047477};
  }
  return {TCGETS, TCSETS, TCSETSW, TCSETSF, TIOCGPGRP};
}

constexpr std::uint64_t kPath = 0x00007f12'3456789aULL;
constexpr std::uint64_t kNarrowPath = 0x5678'9abcULL;
constexpr std::uint32_t kPid = 4242;

const CallTable& tableOf(const char* name);

// An architecture's filter, run on calls laid out as that architecture's
// kernel lays them out.
struct Filter {
  const Arch& arch;
  const CallTable& table;
  std::uint64_t path;
  std::vector<sock_filter> program;

  explicit Filter(const Arch& of)
      : arch(of),
        table(tableOf(of.name)),
        path(of.wideArguments() ? kPath : kNarrowPath) {
    std::array<sock_filter, kMaxFilterLength> code{};
    const std::size_t length = buildCallFilter(table, {path, kPid}, code);
    program.assign(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(length));
  }
  std::uint32_t decide(std::uint32_t number, std::uint64_t arg0 = 0,
                       std::uint64_t arg1 = 0) const {
    return decideAs(arch.token, number, arg0, arg1);
  }
  std::uint32_t decideAs(std::uint32_t audit, std::uint32_t number,
                         std::uint64_t arg0 = 0, std::uint64_t arg1 = 0,
                         int* steps = nullptr) const {
    const Call call{audit, number, {arg0, arg1, 0, 0, 0, 0}};
    return run(program, layOut(call, arch.bigEndian()), arch.bigEndian(), steps);
  }
  // The arguments the program gives a call it makes.
  std::uint32_t decideAsMade(const char* name, std::uint32_t number) const {
    const std::string call = name;
    if (call == "ioctl") return decide(number, 0, terminalRequestsOf(arch.name)[0]);
    if (call == "openat") return decide(number, static_cast<std::uint32_t>(-100), path);
    if (call == "kill" || call == "tgkill") return decide(number, kPid);
    return decide(number);
  }
};

const CallTable& tableOf(const char* name) {
  for (const CallTable& table : kCallTables) {
    if (std::strcmp(table.name, name) == 0) return table;
  }
  ADD_FAILURE() << "no table for " << name;
  return kCallTables[0];
}

const Arch& archOf(const char* name) {
  for (const Arch& arch : kArches) {
    if (std::strcmp(arch.name, name) == 0) return arch;
  }
  ADD_FAILURE() << "no architecture " << name;
  return kArches[0];
}

TEST(CallFilter, LetsThroughEveryCallTheProgramMakesOnEveryArchitecture) {
  for (const Arch& arch : kArches) {
    const Filter filter(arch);
    EXPECT_LE(filter.program.size(), kMaxFilterLength);
    for (const char* name : kPlainCalls) {
      const int number = numberOf(arch.token, name);
      if (number < 0) continue;
      EXPECT_EQ(kAllowed, filter.decide(static_cast<std::uint32_t>(number),
                                        0xffff'ffff'ffff'ffffULL, 1))
          << arch.name << " " << name;
    }
    for (const char* name : kCheckedCalls) {
      const int number = numberOf(arch.token, name);
      ASSERT_GE(number, 0) << arch.name << " " << name;
      EXPECT_EQ(kAllowed, filter.decideAsMade(name, static_cast<std::uint32_t>(number)))
          << arch.name << " " << name;
    }
  }
}

// Each number below 1024 and the architectures' private calls above it
// (arm's from 0xf0000) that is none of the program's calls is refused,
// with EPERM and not by a kill.
TEST(CallFilter, RefusesEveryOtherCallNumber) {
  for (const Arch& arch : kArches) {
    const Filter filter(arch);
    std::set<std::uint32_t> made;
    for (const char* name : kPlainCalls) {
      if (const int number = numberOf(arch.token, name); number >= 0) {
        made.insert(static_cast<std::uint32_t>(number));
      }
    }
    std::set<std::uint32_t> checkedCalls;
    for (const char* name : kCheckedCalls) {
      checkedCalls.insert(static_cast<std::uint32_t>(numberOf(arch.token, name)));
    }
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t number = 0; number < 1024; ++number) numbers.push_back(number);
    for (std::uint32_t number = 0xf0000; number < 0xf0010; ++number) numbers.push_back(number);
    numbers.push_back(0xffff'ffff);  // -1: a call a tracer skipped
    int refused = 0;
    for (const std::uint32_t number : numbers) {
      if (made.count(number) != 0) continue;
      // The checked calls with arguments the program never gives them, and
      // every other call with the arguments a checked call may have.
      const std::uint64_t arguments[][2] = {
          {1, 0x5412}, {0, terminalRequestsOf(arch.name)[0]},
          {0, filter.path}, {kPid, 0}};
      const bool checked = checkedCalls.count(number) != 0;
      for (const auto& args : arguments) {
        if (checked && args[0] != 1) continue;
        const std::uint32_t decision = filter.decide(number, args[0], args[1]);
        EXPECT_EQ(kRefused, decision)
            << arch.name << " call " << number << " (" << args[0] << ", " << args[1] << ")";
        refused += decision == kRefused;
      }
    }
    EXPECT_GT(refused, 3500) << arch.name;
  }
}

TEST(CallFilter, RefusesTheCallsThatReachBeyondTheProcess) {
  for (const Arch& arch : kArches) {
    const Filter filter(arch);
    int known = 0;
    for (const char* name : kForbiddenCalls) {
      const int number = numberOf(arch.token, name);
      if (number < 0) continue;
      ++known;
      EXPECT_EQ(kRefused, filter.decide(static_cast<std::uint32_t>(number)))
          << arch.name << " " << name;
    }
    EXPECT_GT(known, 60) << arch.name;
  }
}

TEST(CallFilter, RefusesTheMultiplexedCallsWhereTheyExist) {
  const struct {
    const char* arch;
    bool hasThem;
  } cases[] = {{"amd64", false}, {"i386", true}, {"arm64", false},
               {"armhf", false}, {"ppc64el", true}, {"s390x", true}};
  for (const auto& c : cases) {
    for (const Arch& arch : kArches) {
      if (std::strcmp(arch.name, c.arch) != 0) continue;
      const int socketcall = numberOf(arch.token, "socketcall");
      const int ipc = numberOf(arch.token, "ipc");
      EXPECT_EQ(c.hasThem, socketcall >= 0 && ipc >= 0) << c.arch;
      if (!c.hasThem) continue;
      const Filter filter(arch);
      EXPECT_EQ(kRefused, filter.decide(static_cast<std::uint32_t>(socketcall), 1))
          << c.arch;
      EXPECT_EQ(kRefused, filter.decide(static_cast<std::uint32_t>(ipc), 1)) << c.arch;
    }
  }
}

// A call through another architecture's interface, with a number that is
// read() on its own, is refused: an i386 call from an amd64 program, and
// any x32 call.
TEST(CallFilter, RefusesCallsOfAnotherArchitecture) {
  const std::uint32_t audits[] = {AUDIT_ARCH_X86_64, AUDIT_ARCH_I386,
                                  AUDIT_ARCH_AARCH64, AUDIT_ARCH_ARM,
                                  AUDIT_ARCH_PPC64LE, AUDIT_ARCH_S390X,
                                  AUDIT_ARCH_PPC64, AUDIT_ARCH_S390};
  for (const Arch& arch : kArches) {
    const Filter filter(arch);
    for (const std::uint32_t other : audits) {
      if (other == filter.arch.token) continue;
      for (const Arch& callers : kArches) {
        const int read = numberOf(callers.token, "read");
        EXPECT_EQ(kRefused, filter.decideAs(other, static_cast<std::uint32_t>(read)))
            << arch.name << " called as " << std::hex << other;
      }
    }
  }
  const Filter amd64(archOf("amd64"));
  for (const char* name : {"read", "write", "close", "exit_group", "ppoll"}) {
    const int x32 = numberOf(SCMP_ARCH_X32, name);
    ASSERT_GE(x32, 0x4000'0000) << name;
    EXPECT_EQ(kRefused, amd64.decide(static_cast<std::uint32_t>(x32))) << name;
  }
  EXPECT_EQ(kRefused, amd64.decide(0x4000'0000));
  EXPECT_EQ(kRefused, amd64.decide(0x7fff'ffff));
}

// ioctl: the terminal's modes and foreground group, asked or set, and no
// other request, whichever descriptor it names; the kernel reads only the
// request's low 32 bits.
TEST(CallFilter, LetsIoctlOnlyAskOrSetATerminal) {
  for (const Arch& arch : kArches) {
    const Filter filter(arch);
    const auto ioctl = static_cast<std::uint32_t>(numberOf(arch.token, "ioctl"));
    for (const std::uint32_t request : terminalRequestsOf(arch.name)) {
      EXPECT_EQ(kAllowed, filter.decide(ioctl, 7, request)) << arch.name << request;
      EXPECT_EQ(kAllowed, filter.decide(ioctl, 0, 0xffff'ffff'0000'0000ULL | request))
          << arch.name << request;
      EXPECT_EQ(kRefused, filter.decide(ioctl, 0, request + 0x100)) << arch.name;
      EXPECT_EQ(kRefused, filter.decide(ioctl, request, 0)) << arch.name;
    }
    const bool power = std::strcmp(arch.name, "ppc64el") == 0;
    const struct {
      const char* name;
      std::uint32_t generic;
      std::uint32_t power;
    } others[] = {{"TIOCSTI", 0x5412, 0x80017472},
                  {"TIOCSPGRP", 0x5410, 0x80047476},
                  {"TIOCSCTTY", 0x540E, 0x540E},
                  {"TIOCLINUX", 0x541C, 0x541C},
                  {"FIONREAD", 0x541B, 0x4004667f},
                  {"TCGETS2", 0x802c542a, 0x802c542a}};
    for (const auto& other : others) {
      EXPECT_EQ(kRefused, filter.decide(ioctl, 0, power ? other.power : other.generic))
          << arch.name << " " << other.name;
    }
  }
}

// openat: the terminal's path by its one address, and no other, not even
// the same bytes elsewhere; where pointers are 64 bits wide, both halves.
TEST(CallFilter, LetsOpenatOpenOnlyTheTerminalsPath) {
  for (const Arch& arch : kArches) {
    const Filter filter(arch);
    const auto openat = static_cast<std::uint32_t>(numberOf(arch.token, "openat"));
    const std::uint64_t at = static_cast<std::uint32_t>(-100);
    EXPECT_EQ(kAllowed, filter.decide(openat, at, filter.path)) << arch.name;
    EXPECT_EQ(kAllowed, filter.decide(openat, 3, filter.path)) << arch.name;
    const std::uint64_t others[] = {filter.path + 1, filter.path - 1,
                                    filter.path ^ 0x1'0000'0000ULL,
                                    filter.path & 0xffff'ffffULL,
                                    filter.path << 32, 0};
    for (const std::uint64_t other : others) {
      if (!filter.arch.wideArguments() &&
          static_cast<std::uint32_t>(other) == static_cast<std::uint32_t>(filter.path)) {
        continue;  // the same pointer, where a call's arguments are 32 bits
      }
      EXPECT_EQ(kRefused, filter.decide(openat, at, other))
          << arch.name << " " << std::hex << other;
    }
  }
}

// kill and tgkill: the process itself, and none other, nor its group.
TEST(CallFilter, LetsSignalsGoOnlyToTheProcessItself) {
  for (const Arch& arch : kArches) {
    const Filter filter(arch);
    for (const char* name : {"kill", "tgkill"}) {
      const auto number = static_cast<std::uint32_t>(numberOf(arch.token, name));
      EXPECT_EQ(kAllowed, filter.decide(number, kPid, 9)) << arch.name << name;
      for (const std::uint64_t other :
           {std::uint64_t{0}, std::uint64_t{kPid + 1}, std::uint64_t{1},
            std::uint64_t{0xffff'ffff}, std::uint64_t{0x1'0000'0000ULL - kPid}}) {
        EXPECT_EQ(kRefused, filter.decide(number, other, 9))
            << arch.name << " " << name << " to " << other;
      }
    }
  }
}

// The kernel runs the filter for every call number as it installs it: the
// search decides each in a few steps, however many calls pass, and a call
// of another architecture or of x32 is refused before it.
TEST(CallFilter, DecidesEveryCallInAFewSteps) {
  for (const Arch& arch : kArches) {
    const Filter filter(arch);
    std::set<std::uint32_t> checked;
    for (const char* name : kCheckedCalls) {
      checked.insert(static_cast<std::uint32_t>(numberOf(arch.token, name)));
    }
    int longest = 0;
    for (std::uint32_t number = 0; number < 1024; ++number) {
      if (checked.count(number) != 0) continue;
      int steps = 0;
      filter.decideAs(filter.arch.token, number, 0, 0, &steps);
      longest = std::max(longest, steps);
    }
    // The architecture (load, compare), the number (load, and a look past
    // the last call let through), three halvings of up to 24 numbers, at
    // most three comparisons at the end, the return.
    EXPECT_LE(longest, 4 + 3 + 3 + 1) << arch.name;
    // Past the last call let through, at once.
    int past = 0;
    filter.decideAs(filter.arch.token, 1023, 0, 0, &past);
    EXPECT_EQ(5, past) << arch.name;
    int otherArch = 0;
    filter.decideAs(filter.arch.token ^ 1, 0, 0, 0, &otherArch);
    EXPECT_EQ(3, otherArch) << arch.name;
  }
  const Filter amd64(archOf("amd64"));
  for (const char* name : {"read", "ioctl", "ppoll"}) {
    int steps = 0;
    EXPECT_EQ(kRefused, amd64.decideAs(AUDIT_ARCH_X86_64,
                                       static_cast<std::uint32_t>(numberOf(SCMP_ARCH_X32, name)),
                                       0, 0, &steps));
    EXPECT_EQ(5, steps) << name;
  }
}

TEST(CallFilter, TablesAreAscendingAndApart) {
  for (const CallTable& table : kCallTables) {
    ASSERT_LE(table.plainCount, table.plainCalls.size()) << table.name;
    for (std::size_t i = 0; i < table.plainCount; ++i) {
      if (i > 0) {
        EXPECT_LT(table.plainCalls[i - 1], table.plainCalls[i]) << table.name;
      }
      for (const std::uint16_t checked : {table.openat, table.ioctl, table.kill, table.tgkill}) {
        EXPECT_NE(checked, table.plainCalls[i]) << table.name;
      }
    }
  }
}

TEST(CallFilter, KnowsTheArchitectureItIsBuiltFor) {
  const CallTable* native = nativeCallTable();
  ASSERT_NE(nullptr, native);
#if defined(__x86_64__)
  EXPECT_STREQ("amd64", native->name);
#elif defined(__i386__)
  EXPECT_STREQ("i386", native->name);
#endif
  EXPECT_EQ(seccomp_arch_native(), native->audit);
}

}  // namespace
