#include "e2e/outer_filter.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cstddef>
#include <vector>

namespace {

// The low half of an argument, which lies second on a big-endian machine.
std::uint32_t lowWordOf(int argument) {
  return static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                    8 * static_cast<std::size_t>(argument) +
                                    (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0));
}

sock_filter op(std::uint16_t code, std::uint32_t k, std::uint8_t jt = 0,
               std::uint8_t jf = 0) {
  return {code, jt, jf, k};
}

}  // namespace

bool refuseAround(const std::vector<OuterRefusal>& refusals) {
  constexpr std::uint16_t kLoad = BPF_LD | BPF_W | BPF_ABS;
  std::vector<sock_filter> program;
  for (const OuterRefusal& refusal : refusals) {
    // Each refusal a block that returns its error or falls through to the
    // next: the number, then the argument where one is looked at.
    const bool looked = refusal.argument >= 0;
    program.push_back(op(kLoad, offsetof(seccomp_data, nr)));
    program.push_back(op(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(refusal.number),
                         0, looked ? 3 : 1));
    if (looked) {
      program.push_back(op(kLoad, lowWordOf(refusal.argument)));
      program.push_back(refusal.anyBits != 0
                            ? op(BPF_JMP | BPF_JSET | BPF_K, refusal.anyBits, 0, 1)
                            : op(BPF_JMP | BPF_JEQ | BPF_K, refusal.equal, 0, 1));
    }
    program.push_back(op(BPF_RET | BPF_K,
                         refusal.error == kTrapped
                             ? SECCOMP_RET_TRAP
                             : SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(refusal.error)));
  }
  program.push_back(op(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}
