#include "console/bill_report.h"

#include "billing/cost_rules.h"
#include "console/lines.h"

namespace {

struct CostLine {
  const char* label;
  double Bill::*cost;
};

constexpr CostLine kCostLines[] = {
    {"Uebernachtungskosten Erwachsene ...: ", &Bill::overnightAdults},
    {"Uebernachtungskosten Kinder .......: ", &Bill::overnightChildren},
    {"Fruehstueckskosten Erwachsene .....: ", &Bill::breakfastAdults},
    {"Fruehstueckskosten Kinder .........: ", &Bill::breakfastChildren},
    {"Mittagessenkosten Erwachsene ......: ", &Bill::lunchAdults},
    {"Mittagessenkosten Kinder ..........: ", &Bill::lunchChildren},
    {"Abendessenkosten Erwachsene .......: ", &Bill::dinnerAdults},
    {"Abendessenkosten Kinder ...........: ", &Bill::dinnerChildren},
    {"Kosten Minibar (Alkoholisch) ......: ", &Bill::minibarAlcoholic},
    {"Kosten Minibar (Nicht-Alkoholisch) : ", &Bill::minibarNonAlcoholic},
    {"Kosten Pay-TV .....................: ", &Bill::payTv},
    {"Kosten Telefon ....................: ", &Bill::telephone},
    {"Kosten Sonnenschirm ...............: ", &Bill::parasol},
};

void writeValueLine(OutputBuffer& out, const char* label, double value) {
  // A credit times nothing is a zero with a sign, which %g would print as
  // "-0": on a bill, every zero is 0.
  out << label << (value == 0 ? 0.0 : value);
  endLine(out);
}

}  // namespace

void printBill(OutputBuffer& out, const Bill& bill) {
  writeLine(out, separatorLine);
  for (const CostLine& line : kCostLines) {
    writeValueLine(out, line.label, bill.*line.cost);
  }
  writeLine(out, separatorLine);
  writeValueLine(out, "Gesamtkosten (ohne Steuer) ........: ", bill.netTotal);
  writeValueLine(out, "Gesamtkosten (mit Steuer) .........: ", taxedTotal(bill));
  writeValueLine(out, "Gesamtkosten (mit Rev.) ...........: ",
                 surchargedTotal(bill));
}
