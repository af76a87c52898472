#include "billing/cost_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

Working working(double value) { return value; }
Working working(std::int32_t count) { return count; }

// Net total with tax, not yet rounded to double.
Working taxed(const Bill& bill) {
  const Working net = bill.netTotal;
  return net * kTaxRatePercent * kPercent + net;
}

}  // namespace

void computeBill(const Tariff& tariff, const Party& party, const Usage& usage,
                 Bill& bill) {
  const Working adults = working(party.adults);
  const Working children = working(party.children);

  bill.overnightAdults = static_cast<double>(
      working(usage.nightsAdults) * working(tariff.overnight) * adults);
  bill.overnightChildren = static_cast<double>(
      working(usage.nightsChildren) * working(tariff.overnight) * children *
      kChildNightFactor * kChildNightScale);
  bill.breakfastAdults = static_cast<double>(
      working(usage.breakfastsAdults) * working(tariff.breakfast) * adults);
  bill.breakfastChildren = static_cast<double>(
      working(usage.breakfastsChildren) * working(tariff.breakfast) *
      children * kChildMealFactor * kChildMealScale);
  bill.lunchAdults = static_cast<double>(
      working(usage.lunchesAdults) * working(tariff.lunch) * adults);
  bill.lunchChildren = static_cast<double>(
      working(usage.lunchesChildren) * working(tariff.lunch) * children *
      kChildMealFactor * kChildMealScale);
  bill.dinnerAdults = static_cast<double>(
      working(usage.dinnersAdults) * working(tariff.dinner) * adults);
  bill.dinnerChildren = static_cast<double>(
      working(usage.dinnersChildren) * working(tariff.dinner) * children *
      kChildMealFactor * kChildMealScale);
  bill.minibarAlcoholic = static_cast<double>(
      working(usage.drinksAlcoholic) * working(tariff.drinkAlcoholic));
  bill.minibarNonAlcoholic = static_cast<double>(
      working(usage.drinksNonAlcoholic) * working(tariff.drinkNonAlcoholic));
  bill.payTv = static_cast<double>(working(usage.films) * working(tariff.film));
  bill.telephone = static_cast<double>(working(usage.phoneUnits) *
                                       working(tariff.phoneUnit));
  bill.parasol = static_cast<double>(working(usage.parasols) *
                                     working(tariff.parasolRental) *
                                     working(usage.parasolDays));

  // The stored lines are summed in the working type and rounded once.
  bill.netTotal = static_cast<double>(
      working(bill.overnightAdults) + working(bill.overnightChildren) +
      working(bill.breakfastAdults) + working(bill.breakfastChildren) +
      working(bill.lunchAdults) + working(bill.lunchChildren) +
      working(bill.dinnerAdults) + working(bill.dinnerChildren) +
      working(bill.minibarAlcoholic) + working(bill.minibarNonAlcoholic) +
      working(bill.payTv) + working(bill.telephone) + working(bill.parasol));
}

double taxedTotal(const Bill& bill) { return static_cast<double>(taxed(bill)); }

double surchargedTotal(const Bill& bill) {
  return static_cast<double>(taxed(bill) + working(kSurcharge));
}

bool billIsFinite(const Bill& bill) {
  const double figures[] = {
      bill.overnightAdults,  bill.overnightChildren,   bill.breakfastAdults,
      bill.breakfastChildren, bill.lunchAdults,        bill.lunchChildren,
      bill.dinnerAdults,     bill.dinnerChildren,      bill.minibarAlcoholic,
      bill.minibarNonAlcoholic, bill.payTv,            bill.telephone,
      bill.parasol,          bill.netTotal,            taxedTotal(bill),
      surchargedTotal(bill)};
  return std::all_of(std::begin(figures), std::end(figures),
                     [](double figure) { return std::isfinite(figure); });
}
