// The hotel's cost rules: prices and counts in, cost lines and totals out.
//
// Every formula is evaluated left to right, factor by factor, in the
// extended working type and rounded to double only where its result is
// stored or handed on: a cost line when it is stored into the bill, the net
// total once after all thirteen lines are summed, a derived total once when
// it is returned. The working type and the rules' constants are the rules'
// own (cost_rules.cpp): nothing that includes this header needs them.
#pragma once

#include "billing/stay_records.h"

// Overwrites every field of bill with the costs of this stay.
void computeBill(const Tariff& tariff, const Party& party, const Usage& usage,
                 Bill& bill);

// Returns the net total with 16 % tax added.
double taxedTotal(const Bill& bill);

// Returns the taxed total, evaluated afresh from the net total, plus the flat
// surcharge of 12.33.
double surchargedTotal(const Bill& bill);

// The figures of a bill in the order they are printed: the thirteen cost
// lines (kCostLines), then the net total, the taxed and the surcharged
// total.
inline constexpr std::size_t kNetTotalFigure = kCostLineCount;
inline constexpr std::size_t kTaxedTotalFigure = kCostLineCount + 1;
inline constexpr std::size_t kSurchargedTotalFigure = kCostLineCount + 2;
inline constexpr std::size_t kFigureCount = kCostLineCount + 3;

// The first figure of the bill that is not finite, or kFigureCount when
// every one is, so that the bill can be printed.
std::size_t firstUnprintableFigure(const Bill& bill);
