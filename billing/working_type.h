// The type the cost rules compute in, as the build chose it.
//
// A bill's figures are those of the x87 extended format: a 64-bit binary
// significand, exponents from -16382 to 16383, each operation rounded to
// nearest, ties to even. Where long double is that format (x86 Linux,
// mingw) the processor does the work. Everywhere else (arm64, armhf,
// ppc64el, s390x) long double is plain double, a wider format or a pair of
// doubles, and would give other figures, so the same format is computed in
// software. The build decides which, once, and says so in
// HOTELBILL_WORKS_IN_SOFTWARE (1 or 0); a build may take the software type
// on x86 too, so that the whole suite proves it where the processor's own
// can be compared. Only the cost rules and their tests include this file.
#pragma once

#include <cstdint>
#include <limits>

#include "billing/x87_format.h"

#if !defined(HOTELBILL_WORKS_IN_SOFTWARE)
#error "the build sets HOTELBILL_WORKS_IN_SOFTWARE to 1 or 0"
#endif

#if HOTELBILL_WORKS_IN_SOFTWARE

#include "billing/soft_extended.h"

using Working = SoftExtended;
inline const Working kHundredth = kSoftHundredth;

#else

static_assert(kLongDoubleIsX87,
              "long double is not the x87 extended format: the build must "
              "choose the software working type");

using Working = long double;
inline constexpr Working kHundredth = 0.01L;  // the nearest value to 0.01

#endif

static_assert(std::numeric_limits<double>::is_iec559,
              "every figure is an IEC 559 double");
