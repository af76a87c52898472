// For the tests: a double's bits, so that two figures are compared as the
// same number, sign and all (a -0 is no 0), rather than as equal values.
#pragma once

#include <cstdint>
#include <cstring>

inline std::uint64_t bits(double value) {
  std::uint64_t result;
  std::memcpy(&result, &value, sizeof result);
  return result;
}
