// The hotel's cost rules: prices and counts in, cost lines and totals out.
//
// Every formula is evaluated left to right, factor by factor, in the working
// type (billing/working_type.h) and rounded to double only where its result
// is stored or handed on: a cost line when it is stored into the bill, the
// net total once after all thirteen lines are summed, a derived total once
// when it is returned.
#pragma once

#include "billing/stay_records.h"
#include "billing/working_type.h"

// A child's night costs the adult price x 1 x 0.5, a child's meal the adult
// price x 3 x 0.25: two multiplications each, never folded into one.
inline const Working kChildNightFactor = 1;
inline const Working kChildNightScale = 0.5;
inline const Working kChildMealFactor = 3;
inline const Working kChildMealScale = 0.25;

inline const Working kTaxRatePercent = 16;

// Flat amount added to every bill after tax, untaxed itself.
inline constexpr double kSurcharge = 12.33;

// Overwrites every field of bill with the costs of this stay.
void computeBill(const Tariff& tariff, const Party& party, const Usage& usage,
                 Bill& bill);

// Returns the net total with 16 % tax added.
double taxedTotal(const Bill& bill);

// Returns the taxed total, evaluated afresh from the net total, plus the flat
// surcharge.
double surchargedTotal(const Bill& bill);

// True when every cost line, the net total and both derived totals are
// finite, so the bill can be printed as figures.
bool billIsFinite(const Bill& bill);
