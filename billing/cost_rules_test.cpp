#include "billing/cost_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "billing/working_type.h"
#include "billing/double_bits.h"

namespace {

// Compares doubles bit for bit, so that a last-place difference or a zero of
// the wrong sign shows as a failure.
#define EXPECT_SAME_DOUBLE(expected, actual) \
  EXPECT_EQ(bits(expected), bits(actual))    \
      << std::hexfloat << "expected " << (expected) << ", got " << (actual)

struct Stay {
  Tariff tariff;
  Party party;
  Usage usage;
};

Bill billOf(const Stay& stay) {
  Bill bill;
  computeBill(stay.tariff, stay.party, stay.usage, bill);
  return bill;
}

// The hotel's worked example: a week for two adults and two children.
Stay workedStay() {
  Stay stay;
  stay.tariff = {80, 12, 18, 25, 4.5, 2.5, 9.9, 0.2, 6};
  stay.party = {2, 2};
  stay.usage = {7, 7, 7, 7, 3, 3, 7, 7, 10, 12, 2, 35, 2, 5};
  return stay;
}

void expectSameBill(const Bill& expected, const Bill& actual) {
  for (std::size_t i = 0; i < kCostLineCount; ++i) {
    SCOPED_TRACE("cost line " + std::to_string(i + 1));
    EXPECT_SAME_DOUBLE(expected.*kCostLines[i], actual.*kCostLines[i]);
  }
  EXPECT_SAME_DOUBLE(expected.netTotal, actual.netTotal);
}

// A field added to the bill and not to the list would be neither summed
// nor checked nor printed.
TEST(CostRules, ListsEveryCostLineOnceInTheBillsOrder) {
  static_assert(sizeof(Bill) == (kCostLineCount + 1) * sizeof(double),
                "every field of Bill but the net total is a cost line");
  const Bill bill;
  const double* field = &bill.overnightAdults;
  for (std::size_t i = 0; i < kCostLineCount; ++i) {
    EXPECT_EQ(field + i, &(bill.*kCostLines[i])) << "entry " << i;
  }
  EXPECT_EQ(field + kCostLineCount, &bill.netTotal);
}

struct RuleCase {
  const char* name;
  Stay stay;
  Bill expected;
  double taxed;
  double surcharged;
};

Stay stayWith(const std::function<void(Stay&)>& change) {
  Stay stay;
  change(stay);
  return stay;
}

TEST(CostRules, ComputesEveryLineAndTotal) {
  const RuleCase cases[] = {
      {"worked bill", workedStay(),
       {1120, 560, 168, 126, 108, 81, 350, 262.5, 45, 30, 19.8, 7, 60, 2937.3},
       // 3407.268 + 12.33 in extended precision rounds to the double just
       // above 3419.598; both print as 3419.6.
       3407.268, 0x1.ab7322d0e5605p+11},
      {"all zero", Stay{}, Bill{}, 0, 12.33},
      {"net 100",
       stayWith([](Stay& s) {
         s.tariff.overnight = 100;
         s.usage.nightsAdults = 1;
         s.party.adults = 1;
       }),
       {100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100}, 116, 128.33},
      {"per-head counts without adults",
       stayWith([](Stay& s) {
         s.tariff = {80, 12, 18, 25, 0, 0, 0, 0, 0};
         s.party = {0, 2};
         s.usage = {7, 4, 7, 4, 7, 4, 7, 4, 0, 0, 0, 0, 0, 0};
       }),
       {0, 320, 0, 72, 0, 108, 0, 150, 0, 0, 0, 0, 0, 650}, 754, 766.33},
      {"per-head counts without children",
       stayWith([](Stay& s) {
         s.tariff = {80, 12, 18, 25, 0, 0, 0, 0, 0};
         s.party = {1, 0};
         s.usage = {2, 5, 2, 5, 1, 5, 1, 5, 0, 0, 0, 0, 0, 0};
       }),
       {160, 0, 24, 0, 18, 0, 25, 0, 0, 0, 0, 0, 0, 227}, 263.32, 275.65},
      {"party totals ignore head counts",
       stayWith([](Stay& s) {
         s.tariff = {0, 0, 0, 0, 2.5, 1.5, 10, 0.5, 6};
         s.party = {5, 3};
         s.usage = {0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 2, 10, 2, 5};
       }),
       {0, 0, 0, 0, 0, 0, 0, 0, 7.5, 6, 20, 5, 60, 98.5}, 114.26, 126.59},
      {"a negative price lowers the net total",
       stayWith([](Stay& s) {
         s.tariff = {50, -5, 0, 0, 0, 0, 0, 0, 0};
         s.party = {2, 0};
         s.usage = {1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
       }),
       // No children: 0 x -5 x 0 is a zero with the price's sign.
       {100, 0, -30, -0.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 70}, 81.2, 93.53},
      {"a negative count lowers the net total",
       stayWith([](Stay& s) {
         s.tariff = {0, 0, 0, 0, 4, 0, 0, 0, 6};
         s.usage.drinksAlcoholic = -2;
         s.usage.parasols = 1;
         s.usage.parasolDays = 3;
       }),
       {0, 0, 0, 0, 0, 0, 0, 0, -8, 0, 0, 0, 18, 10}, 11.6, 23.93},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bill bill = billOf(c.stay);
    expectSameBill(c.expected, bill);
    EXPECT_SAME_DOUBLE(c.taxed, taxedTotal(bill));
    EXPECT_SAME_DOUBLE(c.surcharged, surchargedTotal(bill));
  }
}

TEST(CostRules, OverwritesWhateverTheBillHeld) {
  Bill bill{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  computeBill(Tariff{}, Party{}, Usage{}, bill);
  expectSameBill(Bill{}, bill);
}

TEST(CostRules, FindsTheFirstFigureThatIsNotFinite) {
  const double kInfinity = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::function<void(Bill&)> change;
    std::size_t figure;
  } cases[] = {
      {"empty bill", [](Bill&) {}, kFigureCount},
      {"largest net whose tax still fits", [](Bill& b) { b.netTotal = 1.5e308; },
       kFigureCount},
      {"a cost line beyond a double",
       [kInfinity](Bill& b) { b.parasol = kInfinity; }, 12},
      {"a credit beyond a double",
       [kInfinity](Bill& b) { b.overnightAdults = -kInfinity; }, 0},
      {"not a number", [](Bill& b) { b.payTv = std::nan(""); }, 10},
      {"the first of two",
       [kInfinity](Bill& b) { b.telephone = b.netTotal = kInfinity; }, 11},
      {"net total beyond a double",
       [kInfinity](Bill& b) { b.netTotal = kInfinity; }, kNetTotalFigure},
      {"taxed total beyond a double", [](Bill& b) { b.netTotal = 1.6e308; },
       kTaxedTotalFigure},
  };
  for (const auto& c : cases) {
    Bill bill;
    c.change(bill);
    EXPECT_EQ(c.figure, firstNonFiniteFigure(bill)) << c.name;
  }
  for (std::size_t i = 0; i < kCostLineCount; ++i) {
    Bill bill;
    bill.*kCostLines[i] = kInfinity;
    EXPECT_EQ(i, firstNonFiniteFigure(bill)) << "cost line " << i + 1;
  }
}

// A product beyond the range of a double is stored as an infinity of its
// sign, as IEC 559 rounds it, one just within the range as it is, and one
// a little beyond the largest double as the largest double.
TEST(CostRules, StoresALineBeyondADoubleAsAnInfinity) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  const double kInfinity = std::numeric_limits<double>::infinity();
  const struct {
    std::int32_t nights;
    double price;
    double expected;
  } cases[] = {
      {1, kLargest, kLargest},
      {2, kLargest, kInfinity},
      {-2, kLargest, -kInfinity},
      {2147483647, -kLargest, -kInfinity},
      {2, kLargest / 2, kLargest},
      // Beyond the largest double, and below the halfway point to 2^1024:
      // rounds down to the largest double, no overflow.
      {5, 3.5953862697246315e+307, kLargest},
      {-5, 3.5953862697246315e+307, -kLargest},
  };
  for (const auto& c : cases) {
    Stay stay;
    stay.usage.nightsAdults = c.nights;
    stay.tariff.overnight = c.price;
    stay.party.adults = 1;
    const Bill bill = billOf(stay);
    EXPECT_SAME_DOUBLE(c.expected, bill.overnightAdults);
    if (!std::isfinite(c.expected)) {
      EXPECT_EQ(0u, firstNonFiniteFigure(bill));
    }
  }
}

// Cases built so that the figure the hotel's rules give differs from what
// plain double arithmetic, a regrouped formula or a rounded intermediate
// would give. Each expected value was worked out exactly, with rational
// arithmetic rounded to a 64-bit significand after every step; `naive` shows
// the figure that a shortcut would have produced instead.
Working wide(double value) { return value; }

// Plain double arithmetic, each operation rounded to double on its own,
// also where the compiler keeps doubles wider in x87 registers (i386).
double times(double a, double b) {
  const volatile double product = a * b;
  return product;
}
double plus(double a, double b) {
  const volatile double sum = a + b;
  return sum;
}

struct RoundingCase {
  const char* name;
  std::function<void(Stay&)> stay;
  std::function<double(const Bill&)> figure;
  double expected;
  double naive;
};

TEST(CostRules, RoundsOnlyWhereAFigureIsStored) {
  const RoundingCase cases[] = {
      {"adult line kept unrounded between its factors",
       [](Stay& s) {
         s.usage.nightsAdults = 3;
         s.tariff.overnight = 171.69;
         s.party.adults = 9;
       },
       [](const Bill& b) { return b.overnightAdults; },
       0x1.21ba147ae147bp+12, times(times(3.0, 171.69), 9.0)},
      {"child night line with counts near the 32-bit limit",
       [](Stay& s) {
         s.usage.nightsChildren = 275289515;
         s.tariff.overnight = 120.04;
         s.party.children = 1943546355;
       },
       [](const Bill& b) { return b.overnightChildren; },
       0x1.bda83639f6cdap+64,
       times(times(times(times(275289515.0, 120.04), 1943546355.0), 1.0),
             0.5)},
      {"child meal line x 3 does not overflow before x 0.25",
       [](Stay& s) {
         s.usage.breakfastsChildren = 1;
         s.tariff.breakfast = 1e308;
         s.party.children = 1;
       },
       [](const Bill& b) { return b.breakfastChildren; },
       0x1.ab36d48e1acf0p+1022,
       times(times(times(times(1.0, 1e308), 1.0), 3.0), 0.25)},
      {"net total summed unrounded",
       [](Stay& s) {
         s.tariff.overnight = 1;
         s.usage.nightsAdults = 1;
         s.party.adults = 1;
         s.tariff.drinkAlcoholic = 0x1p-53;
         s.usage.drinksAlcoholic = 1;
         s.tariff.drinkNonAlcoholic = 0x1p-53;
         s.usage.drinksNonAlcoholic = 1;
       },
       [](const Bill& b) { return b.netTotal; }, 0x1.0000000000001p+0,
       plus(plus(1.0, 0x1p-53), 0x1p-53)},
      {"tax computed in extended precision",
       [](Stay& s) {
         s.tariff.overnight = 1821.32;
         s.usage.nightsAdults = 1;
         s.party.adults = 1;
       },
       taxedTotal, 0x1.081765fd8adabp+11,
       plus(times(times(1821.32, 16), 0.01), 1821.32)},
      {"tax uses the extended value nearest 0.01",
       [](Stay& s) {
         s.tariff.overnight = 53229.71;
         s.usage.nightsAdults = 1;
         s.party.adults = 1;
       },
       taxedTotal, 0x1.e264ed5cfaacdp+15,
       static_cast<double>(wide(53229.71) * 16 * wide(0.01) +
                           wide(53229.71))},
      {"surcharge added to the unrounded taxed total",
       [](Stay& s) {
         s.tariff.overnight = 1886.35;
         s.usage.nightsAdults = 1;
         s.party.adults = 1;
       },
       surchargedTotal, 0x1.130fdf3b645a2p+11,
       static_cast<double>(wide(static_cast<double>(
                               wide(1886.35) * 16 * kHundredth + wide(1886.35))) +
                           wide(12.33))},
  };
  for (const RoundingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Stay stay;
    c.stay(stay);
    EXPECT_SAME_DOUBLE(c.expected, c.figure(billOf(stay)));
    // The case only proves something if the shortcut really differs.
    EXPECT_NE(bits(c.expected), bits(c.naive));
  }
}

}  // namespace
