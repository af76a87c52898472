// The system calls the program may make once it has confined itself: one
// line a call, by the name the target's own <sys/syscall.h> gives it, so
// that every number comes from the compiler that builds for that
// architecture and none is typed here. A call that some architectures
// lack stands under #ifdef; a call whose arguments are looked at names the
// check beside it.
//
// To let the program make a new call, add its line here, and its name to
// the list of app/confinement/call_filter_test.cpp, which expects the same
// calls on every architecture that has them.
//
// Not here on purpose: mmap. As the C library aborts after a failed check
// of its own (fortify, a smashed stack), it writes its message (writev)
// and then asks for memory; the refusal changes nothing of the message or
// of the SIGABRT that follows, and letting mmap through would let any code
// in the process make memory it may execute.
//
// An architecture this file does not know stops the build: its calls
// reach the kernel in a layout of its own (AUDIT_ARCH_), which the filter
// must name.
#pragma once

#if defined(__x86_64__) && defined(__LP64__)
#define HOTELBILL_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__i386__)
#define HOTELBILL_AUDIT_ARCH AUDIT_ARCH_I386
#elif defined(__aarch64__) && defined(__LP64__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define HOTELBILL_AUDIT_ARCH AUDIT_ARCH_AARCH64
#elif defined(__arm__) && defined(__ARM_EABI__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define HOTELBILL_AUDIT_ARCH AUDIT_ARCH_ARM  // armel and armhf alike
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define HOTELBILL_AUDIT_ARCH AUDIT_ARCH_PPC64LE
#elif defined(__s390x__)
#define HOTELBILL_AUDIT_ARCH AUDIT_ARCH_S390X
#elif defined(__riscv) && __riscv_xlen == 64
#define HOTELBILL_AUDIT_ARCH AUDIT_ARCH_RISCV64
#else
// cppcheck-suppress preprocessorErrorDirective ; its point
#error "The call filter does not know this architecture: add its AUDIT_ARCH_ \
value to app/confinement/allowed_calls.h, build its cross preset and run the filter's \
tests under qemu, or build with -DHOTELBILL_CONFINE=OFF to run unconfined"
#endif

#include <linux/audit.h>
#include <sys/syscall.h>

#include <cstdint>

// What the filter checks of a call's arguments. Each is a 32-bit value
// (a descriptor, a process id, an ioctl request), of which the kernel
// reads the low half of the argument alone.
enum class Check : std::uint8_t {
  kNone,             // whatever its arguments
  kSelf,             // the first is the process's own id
  kSelfOrZero,       // the first is the process's own id, or 0 for it
  kStandardError,    // the first is descriptor 2
  kTerminalRequest,  // the second asks or sets a terminal's modes, or asks
                     // its foreground group (never TIOCSTI, which types)
  kDiscardPages,     // the third is MADV_DONTNEED
};

struct AllowedCall {
  std::uint32_t number;
  const char* name;
  Check check;
};

#define HOTELBILL_ALLOW(call, check) AllowedCall{__NR_##call, #call, Check::check}

inline constexpr AllowedCall kAllowedCalls[] = {
    // Reading the answers, writing the bill and the complaints.
    HOTELBILL_ALLOW(read, kNone),
    HOTELBILL_ALLOW(write, kNone),
    // The C library's last words (a failed check of its own) before abort.
    HOTELBILL_ALLOW(writev, kStandardError),
    HOTELBILL_ALLOW(close, kNone),
    // Waiting for input that is not there yet, and for the key.
#ifdef __NR_poll
    HOTELBILL_ALLOW(poll, kNone),
#endif
    HOTELBILL_ALLOW(ppoll, kNone),
#ifdef __NR_ppoll_time64
    HOTELBILL_ALLOW(ppoll_time64, kNone),
#endif
    // The terminal's modes and foreground group.
    HOTELBILL_ALLOW(ioctl, kTerminalRequest),
    // Signals: handlers, masks, and the stop or end passed on to itself.
    HOTELBILL_ALLOW(rt_sigaction, kNone),
    HOTELBILL_ALLOW(rt_sigprocmask, kNone),
    HOTELBILL_ALLOW(rt_sigreturn, kNone),
#ifdef __NR_sigreturn
    HOTELBILL_ALLOW(sigreturn, kNone),
#endif
    HOTELBILL_ALLOW(restart_syscall, kNone),
    HOTELBILL_ALLOW(kill, kSelf),
    HOTELBILL_ALLOW(tgkill, kSelf),
    // Its own ids, to tell whether it is in the foreground.
    HOTELBILL_ALLOW(getpid, kNone),
    HOTELBILL_ALLOW(gettid, kNone),
#ifdef __NR_getpgrp
    HOTELBILL_ALLOW(getpgrp, kNone),
#endif
    HOTELBILL_ALLOW(getpgid, kSelfOrZero),
    // The clock of the double Enter, where the vDSO does not answer.
    HOTELBILL_ALLOW(clock_gettime, kNone),
#ifdef __NR_clock_gettime64
    HOTELBILL_ALLOW(clock_gettime64, kNone),
#endif
    HOTELBILL_ALLOW(exit, kNone),
    HOTELBILL_ALLOW(exit_group, kNone),
    // A thread that a preloaded library started before the filter, and
    // that first runs after it: the C library registers it with the kernel
    // as it starts (it aborts the process where rseq fails), and gives back
    // its stack's pages as it ends, both with every signal blocked.
    HOTELBILL_ALLOW(rseq, kNone),
    HOTELBILL_ALLOW(set_robust_list, kNone),
    HOTELBILL_ALLOW(madvise, kDiscardPages),
};

#undef HOTELBILL_ALLOW
