#include "app/confinement/refused_calls.h"

#include "app/confinement/allowed_calls.h"
#include "app/confinement/confinement.h"

#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>

// The si_code of a SIGSYS that a call filter raised (the kernel's
// <asm-generic/siginfo.h>, which the C library's headers leave out).
#ifndef SYS_SECCOMP
#define SYS_SECCOMP 1
#endif

namespace {

struct CallName {
  long number;
  const char* name;
};

// Every call the target's own <sys/syscall.h> names, made from it as the
// build starts.
constexpr CallName kCallNames[] = {
#include "call_names.inc"
};

// The refused call's name, as "refused NAME": by the target's headers,
// for a call of the program's own architecture that they know.
const char* nameOf(const siginfo_t& info) {
  if (info.si_arch != HOTELBILL_AUDIT_ARCH) return "a call of another architecture";
  const long number = info.si_syscall;
  const CallName* call =
      std::find_if(std::begin(kCallNames), std::end(kCallNames),
                   [number](const CallName& known) { return known.number == number; });
  return call != std::end(kCallNames) ? call->name : "an unknown call";
}

// The trapped call's result, in the register the kernel returns it in.
void failWithEperm(ucontext_t& context) {
#if defined(__x86_64__)
  context.uc_mcontext.gregs[REG_RAX] = -EPERM;
#elif defined(__i386__)
  context.uc_mcontext.gregs[REG_EAX] = -EPERM;
#elif defined(__aarch64__)
  context.uc_mcontext.regs[0] = static_cast<unsigned long long>(-EPERM);
#elif defined(__arm__)
  context.uc_mcontext.arm_r0 = static_cast<unsigned long>(-EPERM);
#elif defined(__riscv)
  context.uc_mcontext.__gregs[REG_A0] = static_cast<unsigned long>(-EPERM);
#elif defined(__s390x__)
  context.uc_mcontext.gregs[2] = static_cast<unsigned long>(-EPERM);
#elif defined(__powerpc64__)
  // An error is the positive errno, with summary overflow set in CR0.
  context.uc_mcontext.gp_regs[3] = EPERM;
  context.uc_mcontext.gp_regs[PT_CCR] |= 0x10000000;
#endif
}

void put(char* line, std::size_t& length, const char* text) {
  // EQUIVALENT_MUTANT(96 -> 97, 96 -> 95, '<' -> '<='): Room for the line's
  // words, of which the longest line takes some 80: none comes near it.
  while (*text != '\0' && length < 96) line[length++] = *text++;
}

// The interrupted call's wrapper sets errno from its result once the
// handler returns, so the handler's write leaves nothing to restore.
void putNumber(char* line, std::size_t& length, unsigned number) {
  // EQUIVALENT_MUTANT(16 -> 17, 16 -> 15): Room for the digits of a 32-bit
  // number, of which there are at most 10.
  char digits[16];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (count > 0) line[length++] = digits[--count];
}

// Names a call the filter trapped, and lets it fail as the filter would
// have. Any other SIGSYS (sent by kill, say) ends the process by its
// default action, as it would without the handler.
extern "C" void nameRefusedCall(int signal, siginfo_t* info, void* context) {
  if (info->si_code == SYS_SECCOMP) {
    // EQUIVALENT_MUTANT(128 -> 129, 128 -> 127): Room for the line: 96 bytes of
    // words, the number and its brackets.
    char line[128];
    std::size_t length = 0;
    put(line, length, "hotelbill: the call filter refused ");
    put(line, length, nameOf(*info));
    line[length++] = ' ';
    line[length++] = '(';
    putNumber(line, length, static_cast<unsigned>(info->si_syscall));
    line[length++] = ')';
    line[length++] = '\n';
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, length);
    failWithEperm(*static_cast<ucontext_t*>(context));
    return;
  }
  // Zeroed, the action is SIG_DFL; with SA_NODEFER, the signal raised
  // comes as soon as it is raised.
  const struct sigaction byDefault {};
  sigaction(signal, &byDefault, nullptr);
  raise(signal);
}

}  // namespace

void nameRefusedCalls() {
  struct sigaction trapped {};
  trapped.sa_sigaction = nameRefusedCall;
  trapped.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigaction(SIGSYS, &trapped, nullptr);
}

void tellConfinement(const Confinement& confinement) {
  // EQUIVALENT_MUTANT(128 -> 129, 128 -> 127): Room for the line: 96 bytes of
  // words, the numbers and the line's end.
  char line[128];
  std::size_t length = 0;
  put(line, length, "hotelbill: confined: no new privileges ");
  putNumber(line, length, static_cast<unsigned>(confinement.noNewPrivileges));
  put(line, length, ", Landlock ");
  putNumber(line, length, static_cast<unsigned>(confinement.landlockAbi));
  put(line, length, ", call filter ");
  putNumber(line, length, static_cast<unsigned>(confinement.callFilter));
  put(line, length, ", on every thread ");
  putNumber(line, length, static_cast<unsigned>(confinement.filterEveryThread));
  line[length++] = '\n';
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, length);
}
