// The filter is a binary search over the call numbers it lets through, so
// that the kernel decides any call in a few comparisons: it runs the filter
// for every call number as it installs it (to learn which it may let
// through without running it again), and the search keeps that cheap.
#include "app/confinement/call_filter.h"

// The kernel's own terminal requests, numbered by its own termios (on
// powerpc, where it differs from the C library's, by its size), which is
// why <termios.h> stays out of this file.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <linux/mman.h>
#include <linux/seccomp.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <iterator>

#include "app/confinement/allowed_calls.h"

static_assert(kRefusedCall == (SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)));

namespace {

// TCGETS, TCSETS, TCSETSW, TCSETSF and TIOCGPGRP: what tcgetattr,
// tcsetattr's three ways and tcgetpgrp ask; and the same four of termios2,
// by which newer C libraries (glibc 2.42 on) ask and set the modes, where
// the architecture has them (powerpc's termios holds the speeds already).
constexpr std::uint32_t kTerminalRequests[] = {
    TCGETS, TCSETS, TCSETSW, TCSETSF, TIOCGPGRP,
#ifdef TCGETS2
    TCGETS2, TCSETS2, TCSETSW2, TCSETSF2,
#endif
};

// A 32-bit word of a seccomp_data: the call's number, its architecture,
// and either half of an argument.
constexpr std::uint32_t kNumber = offsetof(seccomp_data, nr);
constexpr std::uint32_t kArch = offsetof(seccomp_data, arch);

// The low half of an argument, which lies second on a big-endian machine.
constexpr std::uint32_t lowWordOf(std::uint32_t argument) {
  return static_cast<std::uint32_t>(offsetof(seccomp_data, args)) + 8 * argument +
         (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
}

// The most the filter can take: the architecture's check and the look
// past the last call (4), the search (each call a comparison, each split
// one more), the checks' blocks (a load each, and a comparison for each
// value they let through) and the two returns.
static_assert(kMaxFilterLength >= 4 + 2 * std::size(kAllowedCalls) + (2 + 3 + 2 + 2) +
                                       (1 + std::size(kTerminalRequests)) + 2);

// The blocks after the search, where its jumps end: one for each check,
// and the two returns.
enum class Block {
  kAllow,
  kDeny,
  kSelf,
  kSelfOrZero,
  kStandardError,
  kTerminalRequest,
  kDiscardPages,
  kCount
};

// Each check's block, in the order of Check.
constexpr Block kBlockOf[] = {Block::kAllow, Block::kSelf, Block::kSelfOrZero,
                              Block::kStandardError, Block::kTerminalRequest,
                              Block::kDiscardPages};
static_assert(kBlockOf[static_cast<int>(Check::kSelfOrZero)] == Block::kSelfOrZero &&
              kBlockOf[static_cast<int>(Check::kTerminalRequest)] ==
                  Block::kTerminalRequest &&
              kBlockOf[static_cast<int>(Check::kDiscardPages)] == Block::kDiscardPages);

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
  std::uint32_t number;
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

std::size_t buildCallFilter(const FilterSubject& subject,
                            std::array<sock_filter, kMaxFilterLength>& program) {
  Assembler code{program};
  code.load(kArch);
  const Target deny = to(Block::kDeny);
  const Target allow = to(Block::kAllow);
  code.jumpIfEqual(HOTELBILL_AUDIT_ARCH, kNext, deny);
  constexpr std::size_t kCount = std::size(kAllowedCalls);
  std::array<Entry, kCount> entries{};
  std::transform(std::begin(kAllowedCalls), std::end(kAllowedCalls), entries.begin(),
                 [](const AllowedCall& call) {
                   return Entry{call.number, kBlockOf[static_cast<int>(call.check)]};
                 });
  std::sort(entries.begin(), entries.end(),
            // EQUIVALENT_MUTANT('<' -> '<='): The numbers of the list are
            // distinct (a test checks them), so they sort to the same order.
            [](const Entry& a, const Entry& b) { return a.number < b.number; });
  // A number past the last call let through is refused at once: most of
  // them are, and so is every x32 call (from 0x40000000 on amd64).
  code.load(kNumber);
  // EQUIVALENT_MUTANT(1U -> 2U): The one number just past the last call let
  // through is then refused by the search instead, in a few steps more.
  code.emit(Op::kJumpIfAtLeast, entries.back().number + 1U, deny, kNext);
  search(code, entries.data(), entries.data() + kCount);

  // kill(pid, ...) and tgkill(pid, ...): this process.
  code.block(Block::kSelf);
  code.load(lowWordOf(0));
  code.jumpIfEqual(subject.pid, allow, deny);
  // getpgid(pid): this process, or 0 for it.
  code.block(Block::kSelfOrZero);
  code.load(lowWordOf(0));
  code.jumpIfEqual(subject.pid, allow, kNext);
  code.jumpIfEqual(0, allow, deny);
  // writev(2, ...): standard error.
  code.block(Block::kStandardError);
  code.load(lowWordOf(0));
  code.jumpIfEqual(2, allow, deny);
  // madvise(..., ..., MADV_DONTNEED): pages of its own given back.
  code.block(Block::kDiscardPages);
  code.load(lowWordOf(2));
  code.jumpIfEqual(MADV_DONTNEED, allow, deny);
  // ioctl(tty, request, ...): a terminal's modes or its foreground group;
  // any other request falls through to the refusal. Every jump goes
  // forward, so the two returns come last.
  code.block(Block::kTerminalRequest);
  code.load(lowWordOf(1));
  for (const std::uint32_t request : kTerminalRequests) {
    code.jumpIfEqual(request, allow, kNext);
  }
  code.block(Block::kDeny);
  code.emit(Op::kReturn, subject.refusal);
  code.block(Block::kAllow);
  code.emit(Op::kReturn, SECCOMP_RET_ALLOW);
  code.resolve();
  return code.length;
}
