// The hotel's cost rules: prices and counts in, cost lines and totals out.
//
// Every formula is evaluated left to right, factor by factor, in the
// extended working type and rounded to double only where its result is
// stored or handed on: a cost line when it is stored into the bill, the net
// total once after all thirteen lines are summed, a derived total once when
// it is returned. The working type and the rules' constants are the rules'
// own (cost_rules.cpp), but for the two that the program's help names.
#pragma once

#include "billing/stay_records.h"

// The tax added to the net total, in per cent.
inline constexpr int kTaxPercent = 16;

// The flat amount added to every bill after tax, untaxed itself.
inline constexpr double kSurcharge = 12.33;

// Overwrites every field of bill with the costs of this stay.
void computeBill(const Tariff& tariff, const Party& party, const Usage& usage,
                 Bill& bill);

// Returns the net total with kTaxPercent tax added.
double taxedTotal(const Bill& bill);

// Returns the taxed total, evaluated afresh from the net total, plus the flat
// surcharge.
double surchargedTotal(const Bill& bill);

// The figures of a bill in the order they are printed: the thirteen cost
// lines (kCostLines), then the net total, the taxed and the surcharged
// total.
inline constexpr std::size_t kNetTotalFigure = kCostLineCount;
inline constexpr std::size_t kTaxedTotalFigure = kCostLineCount + 1;
// EQUIVALENT_MUTANT(2 -> 3): Read only where a surcharged total could be
// infinite alone, which it never is (see cost_rules.cpp), and as the last
// label's figure, which figureName takes for any figure past the taxed total.
inline constexpr std::size_t kSurchargedTotalFigure = kCostLineCount + 2;
inline constexpr std::size_t kFigureCount = kCostLineCount + 3;

// The first figure of the bill that is not finite, or kFigureCount when
// every one is, so that the bill can be printed.
std::size_t firstNonFiniteFigure(const Bill& bill);
