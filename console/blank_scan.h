// The reader's inner loop: where a run of white space (blank, tab, LF, VT,
// FF, CR), or a run of anything else, ends in a block of bytes.
//
// Two twins give the same answer for every block: a portable one that looks
// at a byte at a time, and on processors with SSE2 (every x86-64) one that
// looks at 16 bytes at a time, which lets the program skip white space about
// as fast as it can read it. The reader takes the SSE2 twin where there is
// one, unless the build sets HOTELBILL_PORTABLE_SCAN; the tests run with
// both, and check the twins against each other directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__) && !defined(HOTELBILL_PORTABLE_SCAN)
#define HOTELBILL_SSE2_SCAN 1
#endif

// Blank, tab, LF, VT, FF and CR, as one bit each.
inline constexpr std::uint64_t kBlanks =
    (std::uint64_t{1} << ' ') | (std::uint64_t{1} << '\t') |
    (std::uint64_t{1} << '\n') | (std::uint64_t{1} << '\v') |
    (std::uint64_t{1} << '\f') | (std::uint64_t{1} << '\r');

inline bool isBlank(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' && (kBlanks >> byte & 1u) != 0;
}

// The length of the white space that bytes start with.
std::size_t blankRunPortable(std::string_view bytes);

// The length of the run of bytes other than white space that bytes start
// with.
std::size_t wordRunPortable(std::string_view bytes);

#if defined(__SSE2__)
std::size_t blankRunSse2(std::string_view bytes);
std::size_t wordRunSse2(std::string_view bytes);
#endif

inline std::size_t blankRun(std::string_view bytes) {
#ifdef HOTELBILL_SSE2_SCAN
  return blankRunSse2(bytes);
#else
  return blankRunPortable(bytes);
#endif
}

inline std::size_t wordRun(std::string_view bytes) {
#ifdef HOTELBILL_SSE2_SCAN
  return wordRunSse2(bytes);
#else
  return wordRunPortable(bytes);
#endif
}
