// Whether long double is the x87 extended format: a 64-bit binary
// significand, exponents from -16382 to 16383, IEC 559 and rounding to
// nearest. The one test of it: the build asks it to choose the working
// type, the working type asserts it, and the software type's tests ask it
// whether the processor's own format is there to compare with.
#pragma once

#include <cfloat>
#include <limits>

// The format's size, for the preprocessor: code that compares with the
// x87 format must not even be compiled where long double is another one.
#define HOTELBILL_LONG_DOUBLE_IS_X87_SIZED \
  (LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && LDBL_MIN_EXP == -16381)

inline constexpr bool kLongDoubleIsX87 =
    HOTELBILL_LONG_DOUBLE_IS_X87_SIZED &&
    std::numeric_limits<long double>::is_iec559 &&
    std::numeric_limits<long double>::round_style == std::round_to_nearest;
