// hotelbill: asks for a hotel's prices and a party's stay, prints the bill
// and waits for a key.
#include <cstddef>
#include <string_view>

#include "app/key_wait.h"
#include "billing/cost_rules.h"
#include "billing/stay_records.h"
#include "console/bill_report.h"
#include "console/descriptor_buffers.h"
#include "console/entry_dialogue.h"
#include "console/lines.h"
#include "console/reasons.h"

namespace {

constexpr int kFailed = 1;
constexpr char kCannotRead[] = "Fehler beim Lesen der Eingabe";
constexpr char kCannotWrite[] = "Fehler beim Schreiben der Ausgabe";
constexpr char kCannotOpenTerminal[] = "Terminal nicht zu oeffnen";

constexpr char kHelp[] =
    "Aufruf: hotelbill [--help | --version]\n"
    "Berechnet eine Hotelrechnung: fragt die neun Preise des Hotels, die\n"
    "Zahl der Erwachsenen und der Kinder und vierzehn Verbrauchszahlen ab,\n"
    "gibt die Rechnung aus (dreizehn Kostenzeilen, die Gesamtkosten ohne\n"
    "Steuer, mit 16 % Steuer und mit 12.33 Pauschale) und wartet dann auf\n"
    "einen Tastendruck an der Konsole.\n"
    "\n"
    "Die 25 Antworten werden von der Standardeingabe gelesen, in der\n"
    "Reihenfolge der Fragen und durch Leerraum getrennt, so auch aus einer\n"
#ifdef _WIN32
    "Datei:  hotelbill.exe < antworten.txt\n"
#else
    "Datei:  hotelbill < antworten.txt\n"
#endif
    "\n"
    "Grenzen: Preise mit Dezimalpunkt (12.50), hoechstens etwa 1.8e308;\n"
    "Anzahlen ganzzahlig von -2147483648 bis 2147483647; eine Antwort hat\n"
    "hoechstens 1000 Bytes.\n"
    "\n"
    "  --help     diese Hilfe ausgeben und beenden\n"
    "  --version  die Version ausgeben und beenden\n"
    "\n"
    "Rueckgabewert:\n"
    "  0  die Rechnung wurde ausgegeben\n"
    "  1  eine Antwort war ungueltig oder fehlte, ein Betrag war nicht\n"
    "     darstellbar, oder Eingabe, Ausgabe oder Terminal versagten\n"
    "\n"
#ifdef _WIN32
    "Mehr dazu in README.md neben hotelbill.exe.\n";
#else
    "Handbuch: man hotelbill\n";
#endif

constexpr char kVersion[] =
    "hotelbill " HOTELBILL_VERSION "\n"
    "Copyright (C) 2026 The hotelbill authors\n"
    "Lizenz: MIT <https://opensource.org/license/mit>\n"
    "Dies ist freie Software: Sie duerfen sie aendern und weitergeben.\n"
    "Es gibt KEINE GARANTIE, soweit das Gesetz es zulaesst.\n";

// Says on err that the run failed, and why; returns the exit status.
int failed(OutputBuffer& err, const char* what, int reason) {
  err << "hotelbill: " << what << ": ";
  writeReason(err, reason);
  endLine(err);
  return kFailed;
}

// The text that --help or --version asks for, whichever comes first among
// the arguments; null when neither does. Every other argument is ignored.
const char* askedText(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") return kHelp;
    if (argument == "--version") return kVersion;
  }
  return nullptr;
}

// The three standard descriptors through buffers of our own, which wait on
// a descriptor that is not ready rather than take it for failed. They live
// outside main's stack frame: with stack-clash protection a frame of 72 KiB
// is probed page by page on entry, a page fault each, where static storage
// is touched only as far as it is used.
InputBuffer in(0);
OutputBuffer out(1);
OutputBuffer err(2);

}  // namespace

int main(int argc, char** argv) {
  if (const char* text = askedText(argc, argv)) {
    out << text;
    return out.flush() ? 0 : failed(err, kCannotWrite, out.writeError());
  }

  const bool atTerminal = standardInputIsTerminal();
  Tariff tariff;
  Party party;
  Usage usage;
  Bill bill;

  Cursor cursor = Cursor::kLineStart;
  // The compiler adds a way out for a value that is no DialogueEnd at all,
  // which nothing can take.
  switch (runEntryDialogue(in, out, err, atTerminal, cursor, tariff,  // GCOVR_EXCL_BR_LINE
                           party, usage)) {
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
  if (const std::size_t figure = firstUnprintableFigure(bill);
      figure < kFigureCount) {
    // The complaint starts a line of its own.
    if (cursor == Cursor::kAfterPrompt) endLine(out);
    const std::string_view head = figureName(figure);
    constexpr std::string_view kProgram = "hotelbill: ";
    constexpr std::string_view kOutOfRange =
        "Betrag ausserhalb des darstellbaren Bereichs";
    err << kProgram << head << ':'
        << messageBreak(kProgram.size() + head.size() + 1, kOutOfRange.size(),
                        atTerminal)
        << kOutOfRange;
    endLine(err);
    return kFailed;
  }

  printBill(out, bill);
  if (!out) return failed(err, kCannotWrite, out.writeError());

  if (const int error = waitForKey(); error != 0) {
    return failed(err, kCannotOpenTerminal, error);
  }
  return 0;
}
