// hotelbill: asks for a hotel's prices and a party's stay, prints the bill
// and waits for a key.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/terminal.h"
#include "billing/cost_rules.h"
#include "billing/stay_records.h"
#include "console/bill_report.h"
#include "console/entry_dialogue.h"
#include "console/lines.h"

namespace {

constexpr int kFailed = 1;

// Reports that standard output failed. REQUIRES: errno still holds the
// reason of the write that failed.
int outputFailed() {
  const int reason = errno;  // before writing to standard error changes it
  std::cerr << "hotelbill: Fehler beim Schreiben der Ausgabe: "
            << std::strerror(reason);
  endLine(std::cerr);
  return kFailed;
}

}  // namespace

int main() {
  // Standard input and output buffered on their own, without stdio.
  std::ios::sync_with_stdio(false);
  const bool atTerminal = standardInputIsTerminal();

  Tariff tariff;
  Party party;
  Usage usage;
  Bill bill;

  errno = 0;
  switch (runEntryDialogue(std::cin, std::cout, std::cerr, atTerminal, tariff,
                           party, usage)) {
    case DialogueEnd::kComplete:
      break;
    case DialogueEnd::kInputFailed:
      return kFailed;
    case DialogueEnd::kOutputFailed:
      return outputFailed();
  }

  computeBill(tariff, party, usage, bill);
  if (!billIsFinite(bill)) {
    if (!atTerminal) endLine(std::cout);  // the last prompt's line
    std::cerr << "hotelbill: Betrag ausserhalb des darstellbaren Bereichs";
    endLine(std::cerr);
    return kFailed;
  }

  errno = 0;
  printBill(std::cout, bill);
  if (!std::cout) return outputFailed();

  waitForKey();
  return 0;
}
