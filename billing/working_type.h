// The type the cost rules compute in, chosen here once for every platform.
//
// A bill's figures are those of the x87 extended format: a 64-bit binary
// significand, each operation rounded to nearest, ties to even. Where long
// double is that format (x86 Linux, mingw) the processor does the work.
// Everywhere else (arm64, armhf, ppc64el, s390x) long double is plain
// double, a wider format or a pair of doubles, and would give other
// figures, so the same format is computed in software. A build with
// HOTELBILL_SOFT_WORKING takes the software type on x86 too, so that the
// whole suite proves it where the processor's own can be compared.
#pragma once

#include <cfloat>

#if LDBL_MANT_DIG == 64 && !defined(HOTELBILL_SOFT_WORKING)

using Working = long double;
inline constexpr Working kPercent = 0.01L;  // the nearest value to 0.01

#else

#include "billing/soft_extended.h"

using Working = SoftExtended;
inline const Working kPercent = kSoftPercent;

#endif
