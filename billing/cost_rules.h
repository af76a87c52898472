// The hotel's cost rules: prices and counts in, cost lines and totals out.
//
// Every formula is evaluated left to right, factor by factor, in the working
// type below and rounded to double only where its result is stored or handed
// on: a cost line when it is stored into the bill, the net total once after
// all thirteen lines are summed, a derived total once when it is returned.
#pragma once

#include <cfloat>

#include "billing/stay_records.h"

// The working precision is the x87 extended format (64-bit significand)
// where long double is that format, as on x86 Linux and mingw. Elsewhere
// long double is either plain double or a wider format whose results would
// differ from the hotel's figures, so plain double is used.
#if LDBL_MANT_DIG == 64
using Working = long double;
inline constexpr Working kPercent = 0.01L;
#else
using Working = double;
inline constexpr Working kPercent = 0.01;
#endif

// A child's night costs the adult price x 1 x 0.5, a child's meal the adult
// price x 3 x 0.25: two multiplications each, never folded into one.
inline constexpr Working kChildNightFactor = 1;
inline constexpr Working kChildNightScale = 0.5;
inline constexpr Working kChildMealFactor = 3;
inline constexpr Working kChildMealScale = 0.25;

inline constexpr Working kTaxRatePercent = 16;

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
