// Whether this build is instrumented: it counts coverage, or runs under a
// sanitizer. Their run-times do what the program itself never does once
// started: they write files (the counts), allocate, read /proc and start a
// thread of their own (a sanitizer's report, its leak check). Such a
// build installs the confinement all the same, but refuses nothing, so
// that what it counts or reports is never lost.
//
// A sanitizer is found at compile time, whoever turned it on: from the
// compilers' own macros (GCC's __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, Clang's __has_feature), and from the build, which
// sets HOTELBILL_SANITIZED wherever -fsanitize= is among the flags (GCC
// has no macro for UndefinedBehaviorSanitizer).
#pragma once

#ifdef HOTELBILL_COVERAGE
inline constexpr bool kCountsCoverage = true;
#else
inline constexpr bool kCountsCoverage = false;
#endif

#if defined(HOTELBILL_SANITIZED) || defined(__SANITIZE_ADDRESS__) || \
    defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer) || __has_feature(undefined_behavior_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// The confinement is installed, and refuses nothing.
inline constexpr bool kRefusesNothing = kCountsCoverage || kSanitized;
