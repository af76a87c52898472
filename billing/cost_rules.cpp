#include "billing/cost_rules.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>

#include "billing/working_type.h"

namespace {

// A child's night costs the adult price x 1 x 0.5, a child's meal the adult
// price x 3 x 0.25: two multiplications each, never folded into one.
const Working kChildNightFactor = 1;
const Working kChildNightScale = 0.5;
const Working kChildMealFactor = 3;
const Working kChildMealScale = 0.25;

const Working kTaxRatePercent = kTaxPercent;

Working working(double value) { return value; }
Working working(std::int32_t count) { return count; }

// The smallest magnitude that rounds to an infinity as a double: halfway
// between the largest double, (2^53 - 1) x 2^971, and 2^1024, where a tie
// goes to the even 2^1024.
Working overflowLimit() {
  using std::ldexp;
  // EQUIVALENT_MUTANT(0x3fffffffffffff -> 0x40000000000000, 970 -> 971): The
  // limit only keeps C++ from converting a value beyond the double range, which
  // is undefined; the x87's conversion, and Boost's, round every value from
  // halfway up to infinity as IEC 559 says, so a higher limit gives the same
  // figures.
  return ldexp(Working(std::uint64_t{0x3fffffffffffff}), 970);
}
const Working kOverflow = overflowLimit();
const Working kNegativeOverflow = -kOverflow;

// Rounds a result to double. Beyond the range of a double the conversion
// itself is undefined in C++; IEC 559 rounds to an infinity of the same
// sign there, and so does this, so an overflow is seen as one.
double narrow(const Working& value) {
  // EQUIVALENT_MUTANT('>=' -> '>'): At the limit itself, halfway between the
  // largest double and 2^1024, the conversion rounds the tie to the even
  // 2^1024, an infinity, as the limit does.
  if (value >= kOverflow) return HUGE_VAL;
  // EQUIVALENT_MUTANT('<=' -> '<'): At the limit itself, halfway between the
  // largest double and 2^1024, the conversion rounds the tie to the even
  // 2^1024, an infinity, as the limit does.
  if (value <= kNegativeOverflow) return -HUGE_VAL;
  return static_cast<double>(value);
}

// Net total with tax, not yet rounded to double.
Working taxed(const Bill& bill) {
  const Working net = bill.netTotal;
  return net * kTaxRatePercent * kHundredth + net;
}

}  // namespace

void computeBill(const Tariff& tariff, const Party& party, const Usage& usage,
                 Bill& bill) {
  const Working adults = working(party.adults);
  const Working children = working(party.children);

  bill.overnightAdults = narrow(working(usage.nightsAdults) *
                                working(tariff.overnight) * adults);
  bill.overnightChildren = narrow(
      working(usage.nightsChildren) * working(tariff.overnight) * children *
      kChildNightFactor * kChildNightScale);
  bill.breakfastAdults = narrow(working(usage.breakfastsAdults) *
                                working(tariff.breakfast) * adults);
  bill.breakfastChildren = narrow(
      working(usage.breakfastsChildren) * working(tariff.breakfast) *
      children * kChildMealFactor * kChildMealScale);
  bill.lunchAdults =
      narrow(working(usage.lunchesAdults) * working(tariff.lunch) * adults);
  bill.lunchChildren = narrow(working(usage.lunchesChildren) *
                              working(tariff.lunch) * children *
                              kChildMealFactor * kChildMealScale);
  bill.dinnerAdults =
      narrow(working(usage.dinnersAdults) * working(tariff.dinner) * adults);
  bill.dinnerChildren = narrow(working(usage.dinnersChildren) *
                               working(tariff.dinner) * children *
                               kChildMealFactor * kChildMealScale);
  bill.minibarAlcoholic = narrow(working(usage.drinksAlcoholic) *
                                 working(tariff.drinkAlcoholic));
  bill.minibarNonAlcoholic = narrow(working(usage.drinksNonAlcoholic) *
                                    working(tariff.drinkNonAlcoholic));
  bill.payTv = narrow(working(usage.films) * working(tariff.film));
  bill.telephone =
      narrow(working(usage.phoneUnits) * working(tariff.phoneUnit));
  bill.parasol = narrow(working(usage.parasols) *
                        working(tariff.parasolRental) *
                        working(usage.parasolDays));

  // The stored lines are summed left to right in the working type, from
  // the first line itself (not from a zero, which would turn a sum of
  // negative zeros positive), and rounded once.
  Working net = working(bill.*kCostLines[0]);
  for (std::size_t i = 1; i < kCostLineCount; ++i) {
    net += working(bill.*kCostLines[i]);
  }
  bill.netTotal = narrow(net);
}

double taxedTotal(const Bill& bill) { return narrow(taxed(bill)); }

double surchargedTotal(const Bill& bill) {
  return narrow(taxed(bill) + working(kSurcharge));
}

std::size_t firstNonFiniteFigure(const Bill& bill) {
  const auto* const line = std::find_if(
      std::begin(kCostLines), std::end(kCostLines),
      [&bill](double Bill::*cost) { return !std::isfinite(bill.*cost); });
  if (line != std::end(kCostLines)) {
    return static_cast<std::size_t>(line - std::begin(kCostLines));
  }
  if (!std::isfinite(bill.netTotal)) return kNetTotalFigure;
  if (!std::isfinite(taxedTotal(bill))) return kTaxedTotalFigure;
  // A taxed total that rounds to a finite double is at most one unit of the
  // extended type beyond the largest double, and 12.33 is far below such a
  // unit: the surcharged total rounds as the taxed one did. Kept for a
  // surcharge that may one day be larger.
  if (!std::isfinite(surchargedTotal(bill))) {  // GCOVR_EXCL_BR_LINE
    // EQUIVALENT_MUTANT(statement removed): Never reached (marked so for
    // coverage): a taxed total that is finite stays finite with 12.33 added.
    return kSurchargedTotalFigure;              // GCOVR_EXCL_LINE
  }
  return kFigureCount;
}
