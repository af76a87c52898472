/*
 * Prints a bill as aligned text and names its figures. Printing and naming draw on the same padded
 * labels: printBill writes them whole before the amounts, while figureName has labelOf cut them
 * down, so a name follows its printed line.
 */
#include "console/bill_report.h"

#include "billing/cost_rules.h"
#include "console/lines.h"

namespace {

// The label of each cost line, in the order of kCostLines.
constexpr const char* kCostLabels[] = {
    "Uebernachtungskosten Erwachsene ...: ",
    "Uebernachtungskosten Kinder .......: ",
    "Fruehstueckskosten Erwachsene .....: ",
    "Fruehstueckskosten Kinder .........: ",
    "Mittagessenkosten Erwachsene ......: ",
    "Mittagessenkosten Kinder ..........: ",
    "Abendessenkosten Erwachsene .......: ",
    "Abendessenkosten Kinder ...........: ",
    "Kosten Minibar (Alkoholisch) ......: ",
    "Kosten Minibar (Nicht-Alkoholisch) : ",
    "Kosten Pay-TV .....................: ",
    "Kosten Telefon ....................: ",
    "Kosten Sonnenschirm ...............: ",
};
// Catches a missing or extra label, but not two that are swapped.
static_assert(sizeof kCostLabels / sizeof kCostLabels[0] == kCostLineCount,
              "one label for each cost line of the bill");

// Padded to 37 characters like the cost labels, so that the amounts share one column.
constexpr char kNetLabel[] = "Gesamtkosten (ohne Steuer) ........: ";
constexpr char kTaxedLabel[] = "Gesamtkosten (mit Steuer) .........: ";
constexpr char kSurchargedLabel[] = "Gesamtkosten (mit Rev.) ...........: ";

// Relies on figure being below kFigureCount, since whatever passes the three tests gets the last
// label.
const char* paddedLabel(std::size_t figure) {
  if (figure < kCostLineCount) return kCostLabels[figure];
  if (figure == kNetTotalFigure) return kNetLabel;
  if (figure == kTaxedTotalFigure) return kTaxedLabel;
  return kSurchargedLabel;
}

void writeValueLine(OutputBuffer& out, const char* label, double value) {
  // A credit times nothing is a zero with a sign, which %g would print as
  // "-0": on a bill, every zero is 0.
  out << label << (value == 0 ? 0.0 : value);
  endLine(out);
}

}  // namespace

void printBill(OutputBuffer& out, const Bill& bill) {
  writeLine(out, separatorLine);
  for (std::size_t i = 0; i < kCostLineCount; ++i) {
    // One index picks both label and member: 11 pairs "Kosten Telefon" with the telephone amount.
    writeValueLine(out, kCostLabels[i], bill.*kCostLines[i]);
  }
  writeLine(out, separatorLine);
  // Printed as stored, not summed again from the lines above.
  writeValueLine(out, kNetLabel, bill.netTotal);
  writeValueLine(out, kTaxedLabel, taxedTotal(bill));
  writeValueLine(out, kSurchargedLabel, surchargedTotal(bill));
}

std::string_view figureName(std::size_t figure) {
  return labelOf(paddedLabel(figure));
}
