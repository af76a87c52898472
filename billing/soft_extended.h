// The x87 extended format computed in software, for processors that lack
// it: a 64-bit binary significand and exponents from -16382 to 16383, with
// every operation rounded to nearest, ties to even, as the x87 rounds it.
// Boost.Multiprecision does the work from headers alone, so a program that
// uses it needs no library of its own at run time. It needs Boost 1.81 or
// later, which the build checks: 1.74 rounds a sum of opposite signs whose
// exponents are exactly 65 apart one unit low.
#pragma once

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cstdint>

// Expression templates off: each operation is evaluated and rounded as it
// is written, one at a time, like the processor's own.
using SoftExtended = boost::multiprecision::number<
    boost::multiprecision::backends::cpp_bin_float<
        64, boost::multiprecision::backends::digit_base_2, void, std::int16_t,
        // EQUIVALENT_MUTANT(16382 -> 16383, 16382 -> 16381, 16383 -> 16382, 16383 -> 16384):
        // No operation of a bill comes near the exponent limits: its largest
        // product, two doubles and a count, stays below 2^2100, and its
        // smallest above 2^-2200.
        -16382, 16383>,
    boost::multiprecision::et_off>;

// The value of the format nearest to 0.01, built from its exact significand
// 0xa3d70a3d70a3d70a x 2^-70, as the x87 reads the literal 0.01L.
inline const SoftExtended kSoftHundredth =
    ldexp(SoftExtended(std::uint64_t{0xa3d70a3d70a3d70a}), -70);
