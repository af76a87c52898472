#include "console/blank_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::size_t blankRunPortable(std::string_view bytes) {
  std::size_t length = 0;
  while (length < bytes.size() && isBlank(bytes[length])) ++length;
  return length;
}

std::size_t wordRunPortable(std::string_view bytes) {
  std::size_t length = 0;
  while (length < bytes.size() && !isBlank(bytes[length])) ++length;
  return length;
}

#if defined(__SSE2__)

namespace {

// EQUIVALENT_MUTANT(16 -> 15): Steps of 15 over loads of 16 still look at every
// byte and give the same answers; the load that reaches a byte past the view
// reads the string's own terminating zero, which even the sanitizers allow.
constexpr std::size_t kWidth = 16;
constexpr unsigned kAllOf16 = 0xffffu;

__m128i load16(const char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

unsigned maskOf(__m128i lanes) {
  return static_cast<unsigned>(_mm_movemask_epi8(lanes));
}

// Zero in each lane that holds white space, and only there: a blank is 32,
// and tab to CR are 9 to 13, which less 9 are the bytes of at most 4.
__m128i otherLanes(__m128i bytes) {
  const __m128i fromSpace = _mm_xor_si128(bytes, _mm_set1_epi8(' '));
  const __m128i pastCr = _mm_subs_epu8(
      _mm_sub_epi8(bytes, _mm_set1_epi8('\t')), _mm_set1_epi8(4));
  return _mm_min_epu8(fromSpace, pastCr);
}

// One bit a lane: whether it holds anything but white space.
unsigned otherMask(__m128i others) {
  return ~maskOf(_mm_cmpeq_epi8(others, _mm_setzero_si128())) & kAllOf16;
}

std::size_t firstSet(unsigned mask) {
  return static_cast<std::size_t>(__builtin_ctz(mask));
}

// A long run goes 64 bytes a step, for as long as all 64 are white space;
// the 16-byte steps then find where exactly it ends.
// SANITIZERS_KILL_MUTANT(4 -> 3): Steps of 48 over loads of 64 still look at
// every byte and give the same answers; the loads that reach past the view
// are what the sanitizers' build reports.
constexpr std::size_t kStride = 4 * kWidth;

}  // namespace

std::size_t blankRunSse2(std::string_view bytes) {
  std::size_t at = 0;
  // EQUIVALENT_MUTANT('+' -> '-'): Below 64 the difference wraps round, so the
  // wide step never runs: the narrow steps give the same answers.
  // EQUIVALENT_MUTANT('<=' -> '<'): One step fewer: the narrower step after it,
  // or the portable twin, takes the same bytes and gives the same answer.
  for (; at + kStride <= bytes.size(); at += kStride) {
    const __m128i others = _mm_or_si128(
        _mm_or_si128(otherLanes(load16(bytes.data() + at)),
                     otherLanes(load16(bytes.data() + at + kWidth))),
        _mm_or_si128(otherLanes(load16(bytes.data() + at + 2 * kWidth)),
                     otherLanes(load16(bytes.data() + at + 3 * kWidth))));
    if (otherMask(others) != 0) break;
  }
  // EQUIVALENT_MUTANT('<=' -> '<'): One step fewer: the narrower step after it,
  // or the portable twin, takes the same bytes and gives the same answer.
  for (; at + kWidth <= bytes.size(); at += kWidth) {
    const unsigned others = otherMask(otherLanes(load16(bytes.data() + at)));
    if (others != 0) return at + firstSet(others);
  }
  bytes.remove_prefix(at);
  return at + blankRunPortable(bytes);
}

std::size_t wordRunSse2(std::string_view bytes) {
  std::size_t at = 0;
  // EQUIVALENT_MUTANT('+' -> '-'): Below 64 the difference wraps round, so the
  // wide step never runs: the narrow steps give the same answers.
  // EQUIVALENT_MUTANT('<=' -> '<'): One step fewer: the narrower step after it,
  // or the portable twin, takes the same bytes and gives the same answer.
  for (; at + kStride <= bytes.size(); at += kStride) {
    // A lane of white space anywhere makes the smallest lane zero.
    const __m128i least = _mm_min_epu8(
        _mm_min_epu8(otherLanes(load16(bytes.data() + at)),
                     otherLanes(load16(bytes.data() + at + kWidth))),
        _mm_min_epu8(otherLanes(load16(bytes.data() + at + 2 * kWidth)),
                     otherLanes(load16(bytes.data() + at + 3 * kWidth))));
    if (otherMask(least) != kAllOf16) break;
  }
  // EQUIVALENT_MUTANT('<=' -> '<'): One step fewer: the narrower step after it,
  // or the portable twin, takes the same bytes and gives the same answer.
  for (; at + kWidth <= bytes.size(); at += kWidth) {
    const unsigned others = otherMask(otherLanes(load16(bytes.data() + at)));
    if (others != kAllOf16) return at + firstSet(~others & kAllOf16);
  }
  bytes.remove_prefix(at);
  return at + wordRunPortable(bytes);
}

#endif
