// The call filter of the architecture the test is built for, run over
// made-up seccomp_data by a BPF interpreter of the test's own, with each
// call's number from this architecture's own headers: which calls pass,
// which fail, and with what. Built by every cross preset and run there
// under qemu-user, it checks the filter each target's compiler makes.
#include "app/confinement/call_filter.h"

#include <gtest/gtest.h>

// The kernel's terminal requests, as the C library makes them.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/confinement/allowed_calls.h"

namespace {

// The architecture its calls come with; a test below asks the kernel.
constexpr std::uint32_t kNativeArch = HOTELBILL_AUDIT_ARCH;

constexpr std::uint32_t kAllowed = SECCOMP_RET_ALLOW;
constexpr std::uint32_t kRefused = SECCOMP_RET_ERRNO | EPERM;
// What the interpreter gives for a program it cannot run.
constexpr std::uint32_t kBroken = 0xdeadbeef;
constexpr bool kBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

struct NamedCall {
  std::uint32_t number;
  const char* name;
};
#define NAMED(call) NamedCall{__NR_##call, #call}

// The calls the program makes once confined, where the architecture has
// them: one list for every architecture, so that a call let through on
// one and not on another fails here. The checked ones (ioctl, kill,
// tgkill, getpgid, writev, madvise) only with the arguments the program,
// or the C library for a thread's start and end, gives them.
const NamedCall kNeededCalls[] = {
    NAMED(read), NAMED(write), NAMED(writev), NAMED(close),
#ifdef __NR_poll
    NAMED(poll),
#endif
    NAMED(ppoll),
#ifdef __NR_ppoll_time64
    NAMED(ppoll_time64),
#endif
    NAMED(ioctl), NAMED(rt_sigaction), NAMED(rt_sigprocmask), NAMED(rt_sigreturn),
#ifdef __NR_sigreturn
    NAMED(sigreturn),
#endif
    NAMED(restart_syscall), NAMED(kill), NAMED(tgkill), NAMED(getpid), NAMED(gettid),
#ifdef __NR_getpgrp
    NAMED(getpgrp),
#endif
    NAMED(getpgid), NAMED(clock_gettime),
#ifdef __NR_clock_gettime64
    NAMED(clock_gettime64),
#endif
    NAMED(exit), NAMED(exit_group), NAMED(rseq), NAMED(set_robust_list), NAMED(madvise),
};

// What each architecture's C library was seen to call, program and
// tests alike, in every end-to-end run (tools/trace_calls), by name and,
// for ioctl, by request.
#define TRACED(call) NAMED(call),
#define TRACED_IOCTL(request)
const NamedCall kTracedCalls[] = {
#include "app/confinement/traced_calls.inc"
};
#undef TRACED
#undef TRACED_IOCTL
#define TRACED(call)
#define TRACED_IOCTL(request) request,
const std::uint32_t kTracedRequests[] = {
#include "app/confinement/traced_calls.inc"
};
#undef TRACED
#undef TRACED_IOCTL

// Calls that would open or make a file, a socket, a program, a process or
// a mount, reach another process, or change what memory may be written.
const NamedCall kForbiddenCalls[] = {
    NAMED(openat), NAMED(openat2), NAMED(open_by_handle_at), NAMED(mknodat),
    NAMED(mkdirat), NAMED(unlinkat), NAMED(renameat2), NAMED(linkat),
    NAMED(symlinkat), NAMED(truncate), NAMED(ftruncate), NAMED(fchmod),
    NAMED(fchown), NAMED(fallocate), NAMED(socket), NAMED(socketpair),
    NAMED(connect), NAMED(bind), NAMED(sendto), NAMED(sendmsg), NAMED(execve),
    NAMED(execveat), NAMED(clone), NAMED(clone3), NAMED(unshare), NAMED(setns),
    NAMED(ptrace), NAMED(process_vm_writev), NAMED(pidfd_open),
    NAMED(pidfd_send_signal), NAMED(rt_sigqueueinfo), NAMED(tkill), NAMED(mount),
    NAMED(umount2), NAMED(pivot_root), NAMED(chroot), NAMED(mprotect),
    NAMED(mremap), NAMED(brk), NAMED(memfd_create), NAMED(io_uring_setup),
    NAMED(bpf), NAMED(seccomp), NAMED(prctl), NAMED(personality), NAMED(dup),
    NAMED(dup3), NAMED(lseek), NAMED(readv), NAMED(setsid), NAMED(setpgid),
    NAMED(keyctl),
#ifdef __NR_open
    NAMED(open), NAMED(creat), NAMED(fork), NAMED(vfork),
#endif
#ifdef __NR_mmap
    NAMED(mmap),
#endif
#ifdef __NR_mmap2
    NAMED(mmap2),
#endif
#ifdef __NR_socketcall
    NAMED(socketcall),
#endif
#ifdef __NR_ipc
    NAMED(ipc),
#endif
#ifdef __NR_fcntl64
    NAMED(fcntl64),
#endif
    NAMED(fcntl),
};
#undef NAMED

// A seccomp_data as the kernel lays it out here.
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

std::vector<unsigned char> layOut(const Call& call) {
  std::vector<unsigned char> data(sizeof(seccomp_data), 0);
  putWord(&data[offsetof(seccomp_data, nr)], call.number, kBigEndian);
  putWord(&data[offsetof(seccomp_data, arch)], call.arch, kBigEndian);
  for (int i = 0; i < 6; ++i) {
    unsigned char* arg = &data[offsetof(seccomp_data, args) + 8 * static_cast<std::size_t>(i)];
    const auto low = static_cast<std::uint32_t>(call.args[i]);
    const auto high = static_cast<std::uint32_t>(call.args[i] >> 32);
    putWord(arg + (kBigEndian ? 4 : 0), low, kBigEndian);
    putWord(arg + (kBigEndian ? 0 : 4), high, kBigEndian);
  }
  return data;
}

// Runs a filter as the kernel would, knowing only the instructions the
// filter may use: loads of a seccomp_data word, comparisons with a
// constant, and returns. Anything else, or a jump out of it, is kBroken.
// steps, if given, counts the instructions run.
std::uint32_t run(const std::vector<sock_filter>& program,
                  const std::vector<unsigned char>& data, int* steps = nullptr) {
  std::uint32_t accumulator = 0;
  for (std::size_t at = 0; at < program.size(); ++at) {
    if (steps != nullptr) ++*steps;
    const sock_filter& op = program[at];
    switch (op.code) {
      case BPF_LD | BPF_W | BPF_ABS:
        if (op.k % 4 != 0 || op.k + 4 > data.size()) return kBroken;
        accumulator = word(&data[op.k], kBigEndian);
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

constexpr std::uint32_t kPid = 4242;

// The filter, run on calls laid out as this architecture's kernel lays
// them out.
struct Filter {
  std::vector<sock_filter> program;

  Filter() {
    std::array<sock_filter, kMaxFilterLength> code{};
    const std::size_t length = buildCallFilter({kPid}, code);
    program.assign(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(length));
  }
  std::uint32_t decide(std::uint32_t number, std::uint64_t arg0 = 0,
                       std::uint64_t arg1 = 0, int* steps = nullptr) const {
    return decideAs(kNativeArch, number, arg0, arg1, steps);
  }
  std::uint32_t decideAs(std::uint32_t audit, std::uint32_t number,
                         std::uint64_t arg0 = 0, std::uint64_t arg1 = 0,
                         int* steps = nullptr) const {
    return decideCall({audit, number, {arg0, arg1, 0, 0, 0, 0}}, steps);
  }
  std::uint32_t decideCall(const Call& call, int* steps = nullptr) const {
    return run(program, layOut(call), steps);
  }
  // madvise(address, length, advice), of this architecture.
  std::uint32_t decideAdvice(std::uint64_t advice) const {
    return decideCall({kNativeArch, __NR_madvise, {0x7f00'0000'0000ULL, 4096, advice, 0, 0, 0}});
  }
  // The arguments the program gives a call it makes.
  std::uint32_t decideAsMade(const NamedCall& call) const {
    const std::string name = call.name;
    if (name == "ioctl") return decide(call.number, 0, TCGETS);
    if (name == "kill" || name == "tgkill") return decide(call.number, kPid);
    if (name == "getpgid") return decide(call.number, 0);
    if (name == "writev") return decide(call.number, 2);
    if (name == "madvise") return decideAdvice(MADV_DONTNEED);
    return decide(call.number);
  }
};

// The calls of a list that the filter lets through with the arguments the
// program gives them, by number.
std::set<std::uint32_t> numbersOf(const NamedCall* first, const NamedCall* last) {
  std::set<std::uint32_t> numbers;
  for (const NamedCall* call = first; call != last; ++call) numbers.insert(call->number);
  return numbers;
}

TEST(CallFilter, LetsThroughEveryCallTheProgramMakes) {
  const Filter filter;
  EXPECT_LE(filter.program.size(), kMaxFilterLength);
  for (const NamedCall& call : kNeededCalls) {
    EXPECT_EQ(kAllowed, filter.decideAsMade(call)) << call.name;
  }
}

// Every call the C library was seen to make here, and every terminal
// request, passes: the list of calls is the one the program needs on this
// architecture.
TEST(CallFilter, LetsThroughWhatTheCLibraryWasSeenToCall) {
  const Filter filter;
  const auto needed = numbersOf(std::begin(kNeededCalls), std::end(kNeededCalls));
  ASSERT_GT(std::size(kTracedCalls), 8U);
  for (const NamedCall& call : kTracedCalls) {
    EXPECT_EQ(1U, needed.count(call.number)) << call.name << " was seen, and is not let through";
  }
  ASSERT_GE(std::size(kTracedRequests), 4U);
  const auto ioctl = static_cast<std::uint32_t>(__NR_ioctl);
  for (const std::uint32_t request : kTracedRequests) {
    EXPECT_EQ(kAllowed, filter.decide(ioctl, 0, request)) << std::hex << request;
  }
}

// Each number below 1024 and the architectures' private calls above it
// (arm's from 0xf0000) that is none of the program's calls is refused,
// with EPERM and not by a kill, whatever its arguments.
TEST(CallFilter, RefusesEveryOtherCallNumber) {
  const Filter filter;
  const auto needed = numbersOf(std::begin(kNeededCalls), std::end(kNeededCalls));
  std::vector<std::uint32_t> numbers;
  for (std::uint32_t number = 0; number < 1024; ++number) numbers.push_back(number);
  for (std::uint32_t number = 0xf0000; number < 0xf0010; ++number) numbers.push_back(number);
  numbers.push_back(0xffff'ffff);  // -1: a call a tracer skipped
  int refused = 0;
  for (const std::uint32_t number : numbers) {
    if (needed.count(number) != 0) continue;
    // With the arguments a checked call may have.
    const std::uint64_t arguments[][3] = {
        {0, TCGETS, 0}, {2, 0, 0}, {kPid, 0, 0}, {0, 0, 0}, {0, 4096, MADV_DONTNEED}};
    for (const auto& args : arguments) {
      const std::uint32_t decision =
          filter.decideCall({kNativeArch, number, {args[0], args[1], args[2], 0, 0, 0}});
      EXPECT_EQ(kRefused, decision)
          << "call " << number << " (" << args[0] << ", " << args[1] << ")";
      refused += decision == kRefused;
    }
  }
  EXPECT_GT(refused, 4400);
}

TEST(CallFilter, RefusesTheCallsThatReachBeyondTheProcess) {
  const Filter filter;
  for (const NamedCall& call : kForbiddenCalls) {
    for (const std::uint64_t arg0 : {std::uint64_t{0}, std::uint64_t{2}, std::uint64_t{kPid}}) {
      EXPECT_EQ(kRefused, filter.decide(call.number, arg0, TCGETS)) << call.name;
    }
  }
}

// A call through another architecture's interface is refused, whatever its
// number: an i386 call from an amd64 program, and any x32 call.
TEST(CallFilter, RefusesCallsOfAnotherArchitecture) {
  const Filter filter;
  const std::uint32_t audits[] = {AUDIT_ARCH_X86_64, AUDIT_ARCH_I386, AUDIT_ARCH_AARCH64,
                                  AUDIT_ARCH_ARM,    AUDIT_ARCH_PPC64LE, AUDIT_ARCH_PPC64,
                                  AUDIT_ARCH_S390X,  AUDIT_ARCH_S390,  AUDIT_ARCH_RISCV64,
                                  AUDIT_ARCH_ARMEB};
  int others = 0;
  for (const std::uint32_t other : audits) {
    if (other == kNativeArch) continue;
    ++others;
    for (const NamedCall& call : kNeededCalls) {
      EXPECT_EQ(kRefused, filter.decideAs(other, call.number, 0, 0)) << std::hex << other
                                                                     << " " << call.name;
    }
  }
  EXPECT_EQ(std::size(audits) - 1, static_cast<std::size_t>(others));
#ifdef __X32_SYSCALL_BIT
  for (const NamedCall& call : kNeededCalls) {
    EXPECT_EQ(kRefused, filter.decide(__X32_SYSCALL_BIT | call.number)) << call.name;
  }
  EXPECT_EQ(kRefused, filter.decide(0x7fff'ffff));
#endif
}

// The terminal requests the C library makes: termios, and termios2 where
// the architecture has it (glibc 2.42 and later ask the modes by it).
const std::uint32_t kTerminalRequests[] = {
    TCGETS, TCSETS, TCSETSW, TCSETSF, TIOCGPGRP,
#ifdef TCGETS2
    TCGETS2, TCSETS2, TCSETSW2, TCSETSF2,
#endif
};

// ioctl: the terminal's modes and foreground group, asked or set, and no
// other request, whichever descriptor it names; the kernel reads only the
// request's low 32 bits. TIOCSTI, which types into the terminal, and the
// console's and line discipline's requests are refused as this
// architecture numbers them.
TEST(CallFilter, LetsIoctlOnlyAskOrSetATerminal) {
  const Filter filter;
  const auto ioctl = static_cast<std::uint32_t>(__NR_ioctl);
  for (const std::uint32_t request : kTerminalRequests) {
    EXPECT_EQ(kAllowed, filter.decide(ioctl, 7, request)) << request;
    EXPECT_EQ(kAllowed, filter.decide(ioctl, 0, 0xffff'ffff'0000'0000ULL | request)) << request;
    EXPECT_EQ(kRefused, filter.decide(ioctl, 0, request + 0x100)) << request;
    EXPECT_EQ(kRefused, filter.decide(ioctl, request, 0)) << request;
  }
  const struct {
    const char* name;
    std::uint32_t request;
  } others[] = {{"TIOCSTI", TIOCSTI},     {"TIOCSPGRP", TIOCSPGRP}, {"TIOCSCTTY", TIOCSCTTY},
                {"TIOCLINUX", TIOCLINUX}, {"FIONREAD", FIONREAD},   {"TIOCCONS", TIOCCONS},
                {"TIOCSETD", TIOCSETD},   {"TIOCGETD", TIOCGETD},   {"TIOCNOTTY", TIOCNOTTY}};
  for (const auto& other : others) {
    EXPECT_EQ(kRefused, filter.decide(ioctl, 0, other.request)) << other.name;
  }
}

// kill and tgkill: the process itself, and none other, nor its group;
// getpgid: the process itself, or 0 for it; writev: standard error alone;
// madvise: pages given back (MADV_DONTNEED), and no other advice.
TEST(CallFilter, LetsCheckedCallsNameOnlyTheProcessOrStandardError) {
  const Filter filter;
  const std::uint64_t kOthers[] = {std::uint64_t{kPid + 1}, 1, 0xffff'ffff,
                                   0x1'0000'0000ULL - kPid};
  for (const auto number : {static_cast<std::uint32_t>(__NR_kill),
                            static_cast<std::uint32_t>(__NR_tgkill)}) {
    EXPECT_EQ(kAllowed, filter.decide(number, kPid, 9)) << number;
    EXPECT_EQ(kRefused, filter.decide(number, 0, 9)) << number;
    for (const std::uint64_t other : kOthers) {
      EXPECT_EQ(kRefused, filter.decide(number, other, 9)) << number << " to " << other;
    }
  }
  const auto getpgid = static_cast<std::uint32_t>(__NR_getpgid);
  EXPECT_EQ(kAllowed, filter.decide(getpgid, 0));
  EXPECT_EQ(kAllowed, filter.decide(getpgid, kPid));
  for (const std::uint64_t other : kOthers) {
    EXPECT_EQ(kRefused, filter.decide(getpgid, other)) << other;
  }
  const auto writev = static_cast<std::uint32_t>(__NR_writev);
  EXPECT_EQ(kAllowed, filter.decide(writev, 2));
  EXPECT_EQ(kAllowed, filter.decide(writev, 0xffff'ffff'0000'0002ULL));
  for (const std::uint64_t other : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{0x102}}) {
    EXPECT_EQ(kRefused, filter.decide(writev, other)) << other;
  }
  EXPECT_EQ(kAllowed, filter.decideAdvice(MADV_DONTNEED));
  EXPECT_EQ(kAllowed, filter.decideAdvice(0xffff'ffff'0000'0000ULL | MADV_DONTNEED));
  for (const std::uint64_t advice :
       {std::uint64_t{MADV_NORMAL}, std::uint64_t{MADV_WILLNEED}, std::uint64_t{MADV_FREE},
        std::uint64_t{MADV_REMOVE}, std::uint64_t{MADV_DONTFORK}, std::uint64_t{MADV_WIPEONFORK},
        std::uint64_t{MADV_DONTNEED + 0x100}}) {
    EXPECT_EQ(kRefused, filter.decideAdvice(advice)) << advice;
  }
  // Its first two arguments, where another call's check looks, decide
  // nothing.
  EXPECT_EQ(kRefused, filter.decide(__NR_madvise, 2, MADV_DONTNEED));
}

// The kernel runs the filter for every call number as it installs it: the
// search decides each in a few steps, however many calls pass, and a call
// of another architecture or of x32 is refused before it.
TEST(CallFilter, DecidesEveryCallInAFewSteps) {
  const Filter filter;
  const std::set<std::uint32_t> checked = {
      static_cast<std::uint32_t>(__NR_ioctl), static_cast<std::uint32_t>(__NR_kill),
      static_cast<std::uint32_t>(__NR_tgkill), static_cast<std::uint32_t>(__NR_getpgid),
      static_cast<std::uint32_t>(__NR_writev), static_cast<std::uint32_t>(__NR_madvise)};
  int longest = 0;
  int longestChecked = 0;
  for (std::uint32_t number = 0; number < 1024; ++number) {
    int steps = 0;
    filter.decide(number, 1, 1, &steps);
    int& kept = checked.count(number) != 0 ? longestChecked : longest;
    kept = std::max(kept, steps);
  }
  // The architecture (load, compare), the number (load, and a look past
  // the last call let through), a halving until at most three numbers are
  // left, three comparisons at the end, and the return; a checked call
  // then a load of its argument and a comparison with each terminal
  // request at the most.
  int halvings = 0;
  for (std::size_t reach = 3; reach < std::size(kNeededCalls); reach *= 2) ++halvings;
  EXPECT_LE(halvings, 4);
  EXPECT_LE(longest, 4 + halvings + 3 + 1);
  EXPECT_LE(longestChecked,
            4 + halvings + 3 + 1 + static_cast<int>(std::size(kTerminalRequests)) + 1);
  // Past the last call let through, at once.
  int past = 0;
  filter.decide(0x7fff'ffff, 0, 0, &past);
  EXPECT_EQ(5, past);
  int otherArch = 0;
  filter.decideAs(kNativeArch ^ 1, 0, 0, 0, &otherArch);
  EXPECT_EQ(3, otherArch);
}

// The kernel tags this program's calls with the architecture the filter
// compares, as a filter of the test's own shows: it refuses getppid with
// an error of its own only for that architecture.
TEST(CallFilter, ComparesTheArchitectureTheKernelGivesTheCalls) {
  if (std::getenv("HOTELBILL_EMULATED") != nullptr) {
    GTEST_SKIP() << "qemu-user installs no filter";
  }
  const pid_t child = fork();
  if (child == 0) {
    const sock_filter program[] = {
        {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, arch)},
        {BPF_JMP | BPF_JEQ | BPF_K, 0, 3, kNativeArch},
        {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)},
        {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, __NR_getppid},
        {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | 42},
        {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
    };
    const sock_fprog filter{std::size(program), const_cast<sock_filter*>(program)};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
      _exit(2);
    }
    _exit(syscall(__NR_getppid) == -1 && errno == 42 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "2: no filter, 1: another architecture";
}

// The terminal requests that the filter lets through reach the kernel and
// do what they ask, made directly on a pseudo-terminal by a process under
// the filter itself: the modes read and set again by termios and, where
// the architecture has it, termios2 (as glibc 2.42 and later make them),
// and the foreground group asked. Typing into the terminal (TIOCSTI), the
// console's requests (TIOCLINUX) and a new line discipline (TIOCSETD) are
// refused with EPERM.
TEST(CallFilter, TheKernelTakesTheTerminalRequestsLetThrough) {
  if (std::getenv("HOTELBILL_EMULATED") != nullptr) {
    GTEST_SKIP() << "qemu-user installs no filter";
  }
  int report[2];
  ASSERT_EQ(0, pipe(report));
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(2);
    const int tty = open(ptsname(master), O_RDWR | O_NOCTTY);
    std::array<sock_filter, kMaxFilterLength> code{};
    const FilterSubject subject{static_cast<std::uint32_t>(getpid())};
    const sock_fprog filter{static_cast<unsigned short>(buildCallFilter(subject, code)),
                            code.data()};
    if (tty < 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
      _exit(2);
    }
    // What failed, by name, written back to the test; nothing allocated
    // under the filter, which refuses new memory.
    static char failed[512];
    const auto expect = [](bool held, const char* what) {
      if (!held && std::strlen(failed) + std::strlen(what) + 2 < sizeof failed) {
        std::strcat(std::strcat(failed, what), " ");
      }
    };
    alignas(8) unsigned char modes[256] = {};
    expect(ioctl(tty, TCGETS, modes) == 0, "TCGETS");
    expect(ioctl(tty, TCSETS, modes) == 0, "TCSETS");
    expect(ioctl(tty, TCSETSW, modes) == 0, "TCSETSW");
    expect(ioctl(tty, TCSETSF, modes) == 0, "TCSETSF");
#ifdef TCGETS2
    alignas(8) unsigned char modes2[256] = {};
    expect(ioctl(tty, TCGETS2, modes2) == 0, "TCGETS2");
    expect(ioctl(tty, TCSETS2, modes2) == 0, "TCSETS2");
    expect(ioctl(tty, TCSETSW2, modes2) == 0, "TCSETSW2");
    expect(ioctl(tty, TCSETSF2, modes2) == 0, "TCSETSF2");
#endif
    // Not the child's controlling terminal: the kernel's own answer.
    pid_t group = 0;
    expect(ioctl(tty, TIOCGPGRP, &group) == 0 || errno != EPERM, "TIOCGPGRP");
    char key = 'x';
    expect(ioctl(tty, TIOCSTI, &key) == -1 && errno == EPERM, "TIOCSTI refused");
    char console = 0;
    expect(ioctl(tty, TIOCLINUX, &console) == -1 && errno == EPERM, "TIOCLINUX refused");
    int discipline = 0;
    expect(ioctl(tty, TIOCSETD, &discipline) == -1 && errno == EPERM, "TIOCSETD refused");
    const long status = write(report[1], failed, std::strlen(failed)) < 0 ? 3 : 0;
    // By the call itself: AddressSanitizer's hook before a function that
    // does not return (_exit) asks for sigaltstack, which the filter
    // refuses.
    syscall(SYS_exit_group, status);
  }
  close(report[1]);
  std::string failed;
  char chunk[256];
  for (ssize_t got; (got = read(report[0], chunk, sizeof chunk)) > 0;) {
    failed.append(chunk, static_cast<std::size_t>(got));
  }
  close(report[0]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "2: no pseudo-terminal or no filter";
  EXPECT_EQ("", failed);
}

}  // namespace
