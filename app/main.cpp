// hotelbill: asks for a hotel's prices and a party's stay, prints the bill
// and waits for a key.
#include <iostream>

#include "app/terminal.h"
#include "billing/cost_rules.h"
#include "billing/stay_records.h"
#include "console/bill_report.h"
#include "console/entry_dialogue.h"

int main() {
  std::ios::sync_with_stdio(false);

  Tariff tariff;
  Party party;
  Usage usage;
  Bill bill;

  if (runEntryDialogue(std::cin, std::cout, std::cerr,
                       standardInputIsTerminal(), tariff, party,
                       usage) != DialogueEnd::kComplete) {
    return 1;
  }
  computeBill(tariff, party, usage, bill);
  printBill(std::cout, bill);
  waitForKey();
  return 0;
}
