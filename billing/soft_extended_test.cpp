// The software extended type against the x87 format itself, on the very
// operations the cost rules make: the processor's long double is the
// reference, compared bit for bit, on random operands and on the ends of
// the double range.
#include "billing/soft_extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "billing/double_bits.h"
#include "billing/x87_format.h"

namespace {

#if HOTELBILL_LONG_DOUBLE_IS_X87_SIZED

// Each test compares with the processor's own x87 format, where there is
// one.
class AgainstX87 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kLongDoubleIsX87) {
      GTEST_SKIP() << "no x87 long double here to compare with; the "
                      "transcripts compare this processor's bills with an "
                      "x86 build's";
    }
  }
};

// Two values of the x87 format are the same when both their doubles and
// their full values are; every NaN is the same as every other.
::testing::AssertionResult sameValue(long double x87,
                                     const SoftExtended& soft) {
  const double x87Double = static_cast<double>(x87);
  const double softDouble = static_cast<double>(soft);
  if (std::isnan(x87Double) && std::isnan(softDouble)) {
    return ::testing::AssertionSuccess();
  }
  const long double softFull = static_cast<long double>(soft);
  if (bits(x87Double) == bits(softDouble) &&
      (x87 == softFull || (std::isnan(x87) && std::isnan(softFull))) &&
      std::signbit(x87) == std::signbit(softFull)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << std::hexfloat << "x87 " << x87 << " (" << x87Double
         << "), software " << softFull << " (" << softDouble << ")";
}

// Prices of every kind the reader can hand on: decimal amounts, any bit
// pattern of a finite double, the ends of the range, subnormals, zeros of
// both signs.
class Operands {
 public:
  double price() {
    switch (pick_(random_) % 8) {
      case 0: {
        std::uint64_t pattern = random_();
        double value;
        std::memcpy(&value, &pattern, sizeof value);
        return std::isfinite(value) ? value : 0.5;
      }
      case 1:
        return static_cast<double>(random_() % 10000000) /
               kScales[random_() % 4];
      case 2:
        return sign() * std::numeric_limits<double>::max() /
               static_cast<double>(random_() % 64 + 1);
      case 3:
        return sign() * std::numeric_limits<double>::denorm_min() *
               static_cast<double>(random_() % 100000);
      case 4:
        return sign() * std::numeric_limits<double>::min() *
               static_cast<double>(random_() % 1000 + 1);
      case 5:
        return sign() * 0.0;
      default:
        return sign() * static_cast<double>(random_() % 100000) / 100;
    }
  }

  std::int32_t count() {
    switch (pick_(random_) % 4) {
      case 0:
        return static_cast<std::int32_t>(random_());
      case 1:
        return random_() % 2 == 0 ? std::numeric_limits<std::int32_t>::max()
                                  : std::numeric_limits<std::int32_t>::min();
      default:
        return static_cast<std::int32_t>(random_() % 41) - 10;
    }
  }

 private:
  double sign() { return random_() % 2 == 0 ? 1.0 : -1.0; }

  static constexpr double kScales[] = {1, 10, 100, 1000};
  std::mt19937_64 random_{20261222};
  std::uniform_int_distribution<int> pick_{0, 7};
};

TEST_F(AgainstX87, ReadsTheHundredthAsTheX87Does) {
  EXPECT_TRUE(sameValue(0.01L, kSoftHundredth));
}

TEST_F(AgainstX87, ConvertsTheEndsOfTheDoubleRangeExactly) {
  const double cases[] = {
      0.0,
      -0.0,
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::min(),
      std::nextafter(std::numeric_limits<double>::min(), 0.0),
      std::numeric_limits<double>::max(),
      -std::numeric_limits<double>::max(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
  };
  for (const double value : cases) {
    EXPECT_TRUE(sameValue(static_cast<long double>(value), SoftExtended(value)))
        << std::hexfloat << value;
  }
}

TEST_F(AgainstX87, ComputesEveryCostRuleAsTheX87Does) {
  Operands operands;
  for (int i = 0; i < 100000; ++i) {
    const std::int32_t count = operands.count();
    const std::int32_t heads = operands.count();
    const double price = operands.price();
    SCOPED_TRACE(::testing::Message() << std::hexfloat << "count " << count
                                      << ", price " << price << ", heads "
                                      << heads);
    const long double adultX87 =
        static_cast<long double>(count) * price * heads;
    const SoftExtended adultSoft =
        SoftExtended(count) * SoftExtended(price) * SoftExtended(heads);
    ASSERT_TRUE(sameValue(adultX87, adultSoft));
    ASSERT_TRUE(sameValue(adultX87 * 1.0L * 0.5L,
                          adultSoft * SoftExtended(1) * SoftExtended(0.5)));
    ASSERT_TRUE(sameValue(adultX87 * 3.0L * 0.25L,
                          adultSoft * SoftExtended(3) * SoftExtended(0.25)));
    const std::int32_t days = operands.count();
    ASSERT_TRUE(sameValue(adultX87 * days, adultSoft * SoftExtended(days)));
  }
}

// Operands whose exponents lie 60 to 70 apart, of either sign: where the
// smaller one falls just short of or just past the larger one's rounding
// bit. Boost 1.74 got those 65 apart wrong.
TEST_F(AgainstX87, AddsFarApartOperandsAsTheX87Does) {
  std::mt19937_64 random(65);
  for (int i = 0; i < 200000; ++i) {
    const auto operand = [&random](int exponent) {
      const long double significand =
          static_cast<long double>(random() | std::uint64_t{1} << 63);
      const long double magnitude = std::ldexp(significand, exponent);
      return random() % 2 == 0 ? magnitude : -magnitude;
    };
    const int apart = static_cast<int>(random() % 11) + 60;
    const long double large = operand(static_cast<int>(random() % 200) - 100);
    const long double small =
        std::ldexp(operand(0), std::ilogb(large) - apart - 63);
    ASSERT_TRUE(
        sameValue(large + small, SoftExtended(large) + SoftExtended(small)))
        << std::hexfloat << large << " + " << small;
  }
}

TEST_F(AgainstX87, SumsAndTaxesAsTheX87Does) {
  Operands operands;
  for (int i = 0; i < 30000; ++i) {
    // Thirteen stored cost lines, summed unrounded, rounded once.
    long double sumX87 = 0;
    SoftExtended sumSoft = 0;
    for (int line = 0; line < 13; ++line) {
      const double cost = static_cast<double>(
          static_cast<long double>(operands.count()) * operands.price());
      sumX87 += cost;
      sumSoft += SoftExtended(cost);
    }
    SCOPED_TRACE(::testing::Message() << "bill " << i);
    ASSERT_TRUE(sameValue(sumX87, sumSoft));

    const double net = static_cast<double>(sumX87);
    const long double taxedX87 = net * 16.0L * 0.01L + net;
    const SoftExtended taxedSoft =
        SoftExtended(net) * SoftExtended(16) * kSoftHundredth + SoftExtended(net);
    ASSERT_TRUE(sameValue(taxedX87, taxedSoft)) << std::hexfloat << net;
    ASSERT_TRUE(sameValue(taxedX87 + 12.33,
                          taxedSoft + SoftExtended(12.33)))
        << std::hexfloat << net;
  }
}

#else

TEST(AgainstX87, ComputesEveryCostRuleAsTheX87Does) {
  GTEST_SKIP() << "no x87 long double here to compare with; the transcripts "
                  "compare this processor's bills with an x86 build's";
}

#endif

}  // namespace
