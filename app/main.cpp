// hotelbill: asks for a hotel's prices and a party's stay, prints the bill
// and waits for a key.
#include <cstring>

#include "app/terminal.h"
#include "billing/cost_rules.h"
#include "billing/stay_records.h"
#include "console/bill_report.h"
#include "console/descriptor_buffers.h"
#include "console/entry_dialogue.h"
#include "console/lines.h"

namespace {

constexpr int kFailed = 1;
constexpr char kCannotRead[] = "Fehler beim Lesen der Eingabe";
constexpr char kCannotWrite[] = "Fehler beim Schreiben der Ausgabe";

// Says on err that the run failed, and why; returns the exit status.
int failed(OutputBuffer& err, const char* what, int reason) {
  err << "hotelbill: " << what << ": " << std::strerror(reason);
  endLine(err);
  return kFailed;
}

}  // namespace

int main() {
  // The three standard descriptors through buffers of our own, which wait
  // on a descriptor that is not ready rather than take it for failed.
  InputBuffer in(0);
  OutputBuffer out(1);
  OutputBuffer err(2);
  const bool atTerminal = standardInputIsTerminal();

  Tariff tariff;
  Party party;
  Usage usage;
  Bill bill;

  switch (runEntryDialogue(in, out, err, atTerminal, tariff, party, usage)) {
    case DialogueEnd::kComplete:
      break;
    case DialogueEnd::kInputFailed:
      return kFailed;
    case DialogueEnd::kReadFailed:
      return failed(err, kCannotRead, in.readError());
    case DialogueEnd::kOutputFailed:
      return failed(err, kCannotWrite, out.writeError());
  }

  computeBill(tariff, party, usage, bill);
  if (!billIsFinite(bill)) {
    if (!atTerminal) endLine(out);  // the last prompt's line
    err << "hotelbill: Betrag ausserhalb des darstellbaren Bereichs";
    endLine(err);
    return kFailed;
  }

  printBill(out, bill);
  if (!out) return failed(err, kCannotWrite, out.writeError());

  waitForKey();
  return 0;
}
