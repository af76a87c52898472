// The filter is a binary search over the call numbers it lets through, so
// that the kernel decides any call in a few comparisons: it runs the filter
// for every call number as it installs it (to learn which it may let
// through without running it again), and the search keeps that cheap.
#include "app/call_filter.h"

#include <linux/audit.h>
#include <linux/seccomp.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

static_assert(kRefusedCall == (SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)));

namespace {

// The generic terminal requests, and those of powerpc, which number them
// by the kernel's termios size.
constexpr std::array<std::uint32_t, 5> kTerminalRequests{0x5401, 0x5402, 0x5403,
                                                         0x5404, 0x540F};
constexpr std::array<std::uint32_t, 5> kPowerTerminalRequests{
    0x402c7413, 0x802c7414, 0x802c7415, 0x802c7416, 0x40047477};

// A 32-bit word of a seccomp_data: the call's number, its architecture,
// and either half of an argument.
constexpr std::uint32_t kNumber = offsetof(seccomp_data, nr);
constexpr std::uint32_t kArch = offsetof(seccomp_data, arch);

std::uint32_t argumentWord(const CallTable& table, std::uint32_t argument,
                           bool high) {
  const std::uint32_t at =
      static_cast<std::uint32_t>(offsetof(seccomp_data, args)) + 8 * argument;
  return at + (high != table.bigEndian ? 4 : 0);
}

// The blocks after the search, where its jumps end.
enum class Block { kAllow, kDeny, kIoctl, kOpenat, kSelfSignal, kCount };

// Where a jump goes: the instruction after it, a block, or an instruction
// by its index.
struct Target {
  enum Kind { kNext, kBlock, kIndex } kind;
  std::size_t value;
};
// EQUIVALENT_MUTANT(0 -> 1): A target's index is read only when it is of the
// kind kIndex.
constexpr Target kNext{Target::kNext, 0};
constexpr Target to(Block block) {
  return {Target::kBlock, static_cast<std::size_t>(block)};
}

// The instructions the filter is made of.
enum class Op : std::uint16_t {
  kLoad = BPF_LD | BPF_W | BPF_ABS,  // a word of the seccomp_data
  kJumpIfEqual = BPF_JMP | BPF_JEQ | BPF_K,
  kJumpIfAtLeast = BPF_JMP | BPF_JGE | BPF_K,
  kReturn = BPF_RET | BPF_K,
};

struct Assembler {
  std::array<sock_filter, kMaxFilterLength>& program;
  std::size_t length = 0;
  std::array<Target, kMaxFilterLength> jumpTrue{};
  std::array<Target, kMaxFilterLength> jumpFalse{};
  std::array<std::size_t, static_cast<std::size_t>(Block::kCount)> blockAt{};

  std::size_t emit(Op op, std::uint32_t k, Target onTrue = kNext,
                   Target onFalse = kNext) {
    // Its jumps' offsets are set once every target is known (resolve).
    program[length].code = static_cast<std::uint16_t>(op);
    program[length].k = k;
    jumpTrue[length] = onTrue;
    jumpFalse[length] = onFalse;
    return length++;
  }
  void load(std::uint32_t word) { emit(Op::kLoad, word); }
  void jumpIfEqual(std::uint32_t k, Target onTrue, Target onFalse) {
    emit(Op::kJumpIfEqual, k, onTrue, onFalse);
  }
  void block(Block name) { blockAt[static_cast<std::size_t>(name)] = length; }

  // Gives every jump its offset.
  void resolve() {
    // EQUIVALENT_MUTANT(0 -> 1): The first instruction is always the load of
    // the architecture, which has no jumps to resolve.
    // EQUIVALENT_MUTANT('<' -> '<='): Resolves the slot just past the filter's
    // end, which is never installed nor run: the longest filter is well below
    // kMaxFilterLength.
    for (std::size_t at = 0; at < length; ++at) {
      const auto offset = [&](Target target) {
        const std::size_t index = target.kind == Target::kNext    ? at + 1
                               : target.kind == Target::kBlock ? blockAt[target.value]
                                                               : target.value;
        return static_cast<std::uint8_t>(index - at - 1);
      };
      program[at].jt = offset(jumpTrue[at]);
      program[at].jf = offset(jumpFalse[at]);
    }
  }
};

struct Entry {
  std::uint16_t number;
  Block block;
};

// Up to this many numbers are compared one by one.
// EQUIVALENT_MUTANT(3 -> 2): How many numbers the search compares one by one:
// any size decides every call alike, and with 2 the longest search is as short.
// EQUIVALENT_MUTANT(3 -> 4): How many numbers the search compares one by one:
// any size decides every call alike, and with 4 the longest search stays within
// its bound.
constexpr std::ptrdiff_t kLeafSize = 3;

// Jumps to the block of the number loaded, among the ascending entries
// [first, last), or to kDeny.
void search(Assembler& code, const Entry* first, const Entry* last) {
  // EQUIVALENT_MUTANT('<=' -> '<'): A range of exactly three numbers is split
  // once more: every call is decided alike, in as many steps.
  if (last - first <= kLeafSize) {
    for (const Entry* entry = first; entry != last; ++entry) {
      code.jumpIfEqual(entry->number, to(entry->block),
                       entry + 1 == last ? to(Block::kDeny) : kNext);
    }
    return;
  }
  const Entry* middle = first + (last - first) / 2;
  const std::size_t split = code.emit(Op::kJumpIfAtLeast, middle->number);
  search(code, first, middle);
  code.jumpTrue[split] = Target{Target::kIndex, code.length};
  search(code, middle, last);
}

}  // namespace

// Each architecture's numbers for openat, ioctl, kill and tgkill, then its
// plain calls, named above each table in the order of their numbers; the
// tests check every number against libseccomp's.
const std::array<CallTable, 6> kCallTables{{
    // read write close poll rt_sigaction rt_sigprocmask rt_sigreturn getpid
    // exit getpgrp getpgid gettid restart_syscall clock_gettime exit_group ppoll
    {"amd64", AUDIT_ARCH_X86_64, false, true, 257, 16, 62, 234,
     kTerminalRequests,
     {0, 1, 3, 7, 13, 14, 15, 39, 60, 111, 121, 186, 219, 228, 231, 271},
     16},
    // restart_syscall exit read write close getpid getpgrp sigreturn getpgid
    // poll rt_sigreturn rt_sigaction rt_sigprocmask gettid exit_group
    // clock_gettime ppoll clock_gettime64 ppoll_time64
    {"i386", AUDIT_ARCH_I386, false, false, 295, 54, 37, 270,
     kTerminalRequests,
     {0, 1, 3, 4, 6, 20, 65, 119, 132, 168, 173, 174, 175, 224, 252, 265, 309,
      403, 414},
     19},
    // close read write ppoll exit exit_group clock_gettime restart_syscall
    // rt_sigaction rt_sigprocmask rt_sigreturn getpgid getpid gettid
    {"arm64", AUDIT_ARCH_AARCH64, false, true, 56, 29, 129, 131,
     kTerminalRequests,
     {57, 63, 64, 73, 93, 94, 113, 128, 134, 135, 139, 155, 172, 178},
     14},
    // as i386's, in the same order
    {"armhf", AUDIT_ARCH_ARM, false, false, 322, 54, 37, 268,
     kTerminalRequests,
     {0, 1, 3, 4, 6, 20, 65, 119, 132, 168, 173, 174, 175, 224, 248, 263, 336,
      403, 414},
     19},
    // restart_syscall exit read write close getpid getpgrp sigreturn getpgid
    // poll rt_sigreturn rt_sigaction rt_sigprocmask gettid exit_group
    // clock_gettime ppoll
    {"ppc64el", AUDIT_ARCH_PPC64LE, false, true, 286, 54, 37, 250,
     kPowerTerminalRequests,
     {0, 1, 3, 4, 6, 20, 65, 119, 132, 167, 172, 173, 174, 207, 234, 246, 281},
     17},
    // exit read write close restart_syscall getpid getpgrp sigreturn getpgid
    // poll rt_sigreturn rt_sigaction rt_sigprocmask gettid exit_group
    // clock_gettime ppoll
    {"s390x", AUDIT_ARCH_S390X, true, true, 288, 54, 37, 241,
     kTerminalRequests,
     {1, 3, 4, 6, 7, 20, 65, 119, 132, 168, 173, 174, 175, 236, 248, 260, 302},
     17},
}};

const CallTable* nativeCallTable() {
#if defined(__x86_64__) && defined(__LP64__)
  return kCallTables.data();
#elif defined(__i386__)
  return &kCallTables[1];
#elif defined(__aarch64__)
  return &kCallTables[2];
#elif defined(__arm__) && defined(__ARM_EABI__)
  return &kCallTables[3];
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return &kCallTables[4];
#elif defined(__s390x__)
  return &kCallTables[5];
#else
  return nullptr;
#endif
}

std::size_t buildCallFilter(const CallTable& table, const FilterSubject& subject,
                            std::array<sock_filter, kMaxFilterLength>& program) {
  Assembler code{program};
  code.load(kArch);
  const Target deny = to(Block::kDeny);
  const Target allow = to(Block::kAllow);
  code.jumpIfEqual(table.audit, kNext, deny);
  // EQUIVALENT_MUTANT(32 -> 33, 32 -> 31): Room for the search's entries, of
  // which at most 23 are used.
  std::array<Entry, 32> entries{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < table.plainCount; ++i) {
    entries[count++] = {table.plainCalls[i], Block::kAllow};
  }
  entries[count++] = {table.openat, Block::kOpenat};
  entries[count++] = {table.ioctl, Block::kIoctl};
  entries[count++] = {table.kill, Block::kSelfSignal};
  entries[count++] = {table.tgkill, Block::kSelfSignal};
  std::sort(entries.begin(), entries.begin() + count,
            // EQUIVALENT_MUTANT('<' -> '<='): The numbers of a table are
            // distinct (a test checks every table), so they sort to the same
            // order.
            [](const Entry& a, const Entry& b) { return a.number < b.number; });
  // A number past the last call let through is refused at once: most of
  // them are, and so is every x32 call (from 0x40000000 on amd64).
  code.load(kNumber);
  // EQUIVALENT_MUTANT(1U -> 2U): The one number just past the last call let
  // through is then refused by the search instead, in a few steps more.
  code.emit(Op::kJumpIfAtLeast, entries[count - 1].number + 1U, deny, kNext);
  search(code, entries.data(), entries.data() + count);

  // openat(dirfd, path, ...): the terminal's path, by its address.
  code.block(Block::kOpenat);
  code.load(argumentWord(table, 1, false));
  if (table.wideArguments) {
    code.jumpIfEqual(static_cast<std::uint32_t>(subject.terminalPath), kNext, deny);
    code.load(argumentWord(table, 1, true));
    code.jumpIfEqual(static_cast<std::uint32_t>(subject.terminalPath >> 32), allow,
                     deny);
  } else {
    code.jumpIfEqual(static_cast<std::uint32_t>(subject.terminalPath), allow, deny);
  }
  // kill(pid, ...) and tgkill(pid, ...): this process.
  code.block(Block::kSelfSignal);
  code.load(argumentWord(table, 0, false));
  code.jumpIfEqual(subject.pid, allow, deny);
  // ioctl(tty, request, ...): a terminal's modes or its foreground group;
  // any other request falls through to the refusal. Every jump goes
  // forward, so the two returns come last.
  code.block(Block::kIoctl);
  code.load(argumentWord(table, 1, false));
  for (const std::uint32_t request : table.terminalRequests) {
    code.jumpIfEqual(request, allow, kNext);
  }
  code.block(Block::kDeny);
  code.emit(Op::kReturn, subject.refusal);
  code.block(Block::kAllow);
  code.emit(Op::kReturn, SECCOMP_RET_ALLOW);
  code.resolve();
  return code.length;
}
