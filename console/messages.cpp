#include "console/messages.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "billing/cost_rules.h"
#include "console/entry_dialogue.h"
#include "console/lines.h"

namespace {

// Eleven columns with its colon and blank; the width sums below take them from size().
constexpr std::string_view kProgram = "hotelbill: ";

// Help and refusal both show these limits through writeCountRange, so the two cannot drift apart.
constexpr std::int32_t kLeastCount = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMostCount = std::numeric_limits<std::int32_t>::max();
// The largest price, as the help and a refusal round it.
constexpr char kMostPrice[] = "1.8e308";

// One row of kReasons. The search takes the first row that matches, so the order of rows is free
// as long as no error comes twice.
struct Reason {
  int error;
  // cppcheck-suppress unusedStructMember ; read through find_if's result
  const char* text;
};

// What a read of standard input, a write of standard output or error, and
// the open of the terminal can fail with, on Linux and on Windows. Our own
// German for what POSIX calls each error.
constexpr Reason kReasons[] = {
    {EPERM, "Vorgang nicht erlaubt"},
    {ENOENT, "Datei oder Verzeichnis nicht vorhanden"},
    {EINTR, "Aufruf durch ein Signal unterbrochen"},
    {EIO, "Ein- oder Ausgabefehler"},
    {ENXIO, "Geraet oder Adresse nicht vorhanden"},
    {EBADF, "Ungueltiger Dateideskriptor"},
    {EAGAIN, "Ressource zur Zeit nicht verfuegbar"},
    {ENOMEM, "Nicht genug Speicher"},
    {EACCES, "Zugriff verweigert"},
    {EBUSY, "Geraet oder Ressource belegt"},
    {ENODEV, "Geraet nicht vorhanden"},
    {ENOTDIR, "Kein Verzeichnis"},
    {EISDIR, "Ist ein Verzeichnis"},
    {EINVAL, "Ungueltiges Argument"},
    {ENFILE, "Zu viele offene Dateien im System"},
    {EMFILE, "Zu viele offene Dateien"},
    {EFBIG, "Datei zu gross"},
    {ENOSPC, "Kein Platz mehr auf dem Geraet"},
    {EROFS, "Dateisystem nur zum Lesen"},
    {EPIPE, "Pipe ohne Leser"},
    {ENAMETOOLONG, "Dateiname zu lang"},
#ifdef ELOOP
    {ELOOP, "Zu viele Ebenen symbolischer Verweise"},
#endif
#ifdef ETXTBSY
    {ETXTBSY, "Programmdatei in Benutzung"},
#endif
#ifdef EOVERFLOW
    {EOVERFLOW, "Wert zu gross fuer den Datentyp"},
#endif
#ifdef ENOBUFS
    {ENOBUFS, "Kein Pufferplatz verfuegbar"},
#endif
#ifdef ECONNRESET
    {ECONNRESET, "Verbindung von der Gegenseite zurueckgesetzt"},
#endif
#ifdef ENOTCONN
    {ENOTCONN, "Socket nicht verbunden"},
#endif
#ifdef ETIMEDOUT
    {ETIMEDOUT, "Zeitueberschreitung der Verbindung"},
#endif
#ifdef EDESTADDRREQ
    {EDESTADDRREQ, "Zieladresse fehlt"},
#endif
#ifdef EDQUOT
    {EDQUOT, "Speicherkontingent ueberschritten"},
#endif
#ifdef ESTALE
    {ESTALE, "Veralteter Verweis auf eine Datei"},
#endif
};


// Writes "-2147483648 bis 2147483647" with no blank or newline around it, so that it fits into the
// middle of a sentence.
void writeCountRange(OutputBuffer& out) {
  out << static_cast<int>(kLeastCount) << " bis "
      << static_cast<int>(kMostCount);
}

}  // namespace

void writeHelp(OutputBuffer& out) {
  out << "Aufruf: hotelbill [--help | --version]\n"
         "Berechnet eine Hotelrechnung: fragt die neun Preise des Hotels, die\n"
         "Zahl der Erwachsenen und der Kinder und vierzehn Verbrauchszahlen ab,\n"
         "gibt die Rechnung aus (dreizehn Kostenzeilen, die Gesamtkosten ohne\n"
         "Steuer, mit "
      << kTaxPercent << " % Steuer und mit " << kSurcharge
      << " Pauschale) und wartet dann auf\n"
         "einen Tastendruck an der Konsole.\n"
         "\n"
         "Die "
      << kAnswerCount
      << " Antworten werden von der Standardeingabe gelesen, in der\n"
         "Reihenfolge der Fragen und durch Leerraum getrennt, so auch aus einer\n"
#ifdef _WIN32
         "Datei:  hotelbill.exe < antworten.txt\n"
#else
         "Datei:  hotelbill < antworten.txt\n"
#endif
         "\n"
         "Grenzen: Preise mit Dezimalpunkt (12.50), hoechstens etwa "
      << kMostPrice << ";\nAnzahlen ganzzahlig von ";
  writeCountRange(out);
  out << "; eine Antwort hat\nhoechstens "
      << static_cast<int>(kMaxAnswerLength)
      << " Bytes.\n"
         "\n"
         "  --help     diese Hilfe ausgeben und beenden\n"
         "  --version  die Version ausgeben und beenden\n"
         "\n"
         "Rueckgabewert:\n"
         "  0  die Rechnung wurde ausgegeben\n"
         "  1  eine Antwort war ungueltig oder fehlte, ein Betrag war nicht\n"
         "     darstellbar, oder Eingabe, Ausgabe oder Terminal versagten\n"
         "  2  ein unbekanntes Argument, vor jeder Frage abgelehnt\n"
         "\n"
#ifdef _WIN32
         "Mehr dazu in README.txt neben hotelbill.exe.\n";
#else
         "Handbuch: man hotelbill\n";
#endif
}

namespace {

// True when word can follow "< " in a shell command as it stands: a file
// name of letters, digits and . _ / + -, not taken for an option.
bool isPlainFileName(std::string_view word) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '/' ||
           c == '+' || c == '-';
  };
  return !word.empty() && word.front() != '-' &&
         std::all_of(word.begin(), word.end(), plain);
}

}  // namespace

void writeUnknownArgument(OutputBuffer& err, std::string_view argument) {
#ifdef _WIN32
  constexpr std::string_view kCommand = "hotelbill.exe";
#else
  constexpr std::string_view kCommand = "hotelbill";
#endif
  err << kProgram << "unbekanntes Argument " << quoteAnswer(argument).text()
      << "\nAntworten aus einer Datei: " << kCommand << " < "
      << (isPlainFileName(argument) ? argument : std::string_view("antworten.txt"))
      << ", Hilfe: " << kCommand << " --help\n";
}

// HOTELBILL_VERSION is joined to the literals on both sides when compiling, so it must expand to a
// string literal, not to a number or a variable.
void writeVersion(OutputBuffer& out) {
  out << "hotelbill " HOTELBILL_VERSION "\n"
         "Copyright (C) 2026 The hotelbill authors\n"
         "Lizenz: MIT <https://opensource.org/license/mit>\n"
         "Dies ist freie Software: Sie duerfen sie aendern und weitergeben.\n"
         "Es gibt KEINE GARANTIE, soweit das Gesetz es zulaesst.\n";
}

// The result views a string literal and so stays valid for the whole run. An errno without a row,
// 0 among them, gives an empty view, which writeReason takes as the sign to write the number.
std::string_view reasonFor(int error) {
  const auto* const reason =
      std::find_if(std::begin(kReasons), std::end(kReasons),
                   [error](const Reason& r) { return r.error == error; });
  if (reason == std::end(kReasons)) return {};
  return reason->text;
}

void writeReason(OutputBuffer& out, int error) {
  const std::string_view reason = reasonFor(error);
  if (reason.empty()) {
    out << "Fehler Nr. " << error;
  } else {
    out << reason;
  }
}

// The error comes in as a value, so writes to err that set errno cannot change what is reported.
// kWrite with ENOSPC gives "hotelbill: Fehler beim Schreiben der Ausgabe: Kein Platz mehr auf dem
// Geraet".
void writeFailure(OutputBuffer& err, Failure failure, int error) {
  // What could not be done, in the order of Failure.
  constexpr std::string_view kFailed[] = {
      "Fehler beim Lesen der Eingabe",
      "Fehler beim Schreiben der Ausgabe",
      "Terminal nicht zu oeffnen",
  };
  // The enum's value is the index, kWrite being 1, so a new Failure needs its text at the same
  // position.
  err << kProgram << kFailed[static_cast<int>(failure)] << ": ";
  writeReason(err, error);
  endLine(err);
}

namespace {

// A part of a message put together in place: the messages allocate
// nothing, since the confined program may not grow its memory. Text beyond
// its room is dropped; the longest part (a label, the reason and the ask
// again) takes 100 bytes.
struct PartText {
  // EQUIVALENT_MUTANT(160 -> 161, 160 -> 159): Room to spare either way.
  static constexpr std::size_t kRoom = 160;
  char bytes[kRoom];
  std::size_t length = 0;

  std::string_view view() const { return {bytes, length}; }
};

PartText& operator<<(PartText& part, std::string_view text) {
  // EQUIVALENT_MUTANT('-' -> '+'): No part comes near its room, so the text is
  // taken whole either way.
  const std::size_t taken = std::min(text.size(), PartText::kRoom - part.length);
  std::memcpy(part.bytes + part.length, text.data(), taken);
  part.length += taken;
  return part;
}

PartText& operator<<(PartText& part, int value) {
  // EQUIVALENT_MUTANT(16 -> 17, 16 -> 15): Room for any int's 11 characters
  // either way.
  char digits[16];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  return part << std::string_view(digits, static_cast<std::size_t>(end.ptr - digits));
}

}  // namespace

void writePart(OutputBuffer& out, MessageLine& line, std::string_view text) {
  if (line.used > 0 && line.used + 1 + text.size() <= line.columns) {
    out << ' ' << text;
    line.used += 1 + text.size();
    return;
  }
  if (line.used > 0) out << '\n';
  line.used = 0;
  // Word by word: a part that fits the line goes on it whole, and one wider
  // than a line is broken between its words.
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    if (line.used == 0) {
      out << word;
      line.used = word.size();
    } else if (line.used + 1 + word.size() <= line.columns) {
      out << ' ' << word;
      line.used += 1 + word.size();
    } else {
      out << '\n' << word;
      line.used = word.size();
    }
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
  }
}

void writeOutOfRange(OutputBuffer& err, std::string_view figure,
                     bool atTerminal, std::size_t columns) {
  constexpr std::string_view kOutOfRange =
      "Betrag ausserhalb des darstellbaren Bereichs";
  MessageLine line = messageLine(atTerminal, columns);
  PartText head;
  head << kProgram << figure << ":";
  writePart(err, line, head.view());
  writePart(err, line, kOutOfRange);
  endLine(err);
}

void writeEnded(OutputBuffer& err, std::string_view label, int answered,
                bool atTerminal, std::size_t columns) {
  constexpr std::string_view kEnded = ": Eingabe vorzeitig beendet";
  MessageLine line = messageLine(atTerminal, columns);
  PartText head;
  head << kProgram << label << kEnded;
  writePart(err, line, head.view());
  PartText count;
  count << "(" << answered << " von " << kAnswerCount << " Antworten gelesen)";
  writePart(err, line, count.view());
  endLine(err);
}

namespace {

// Holds both wordings for one misfit, as the example of a valid answer depends on whether a price
// or a count was asked for.
struct MisfitText {
  Misfit misfit;
  // cppcheck-suppress unusedStructMember ; read through find_if's result
  const char* price;
  // cppcheck-suppress unusedStructMember ; read through find_if's result
  const char* count;
};

// What is wrong, for a price and for a count; each is followed by what a
// price or a count looks like.
constexpr MisfitText kMisfitTexts[] = {
    {Misfit::kComma, "Komma statt Dezimalpunkt", "Komma nicht erlaubt"},
    {Misfit::kPoint, "Dezimalpunkt nicht erlaubt", "Dezimalpunkt nicht erlaubt"},
    {Misfit::kLetter, "Buchstaben nicht erlaubt", "Buchstaben nicht erlaubt"},
    {Misfit::kControl, "Steuerzeichen nicht erlaubt", "Steuerzeichen nicht erlaubt"},
    {Misfit::kOther, "Sonderzeichen nicht erlaubt", "Sonderzeichen nicht erlaubt"},
    {Misfit::kOrder, "keine gueltige Zahl", "keine gueltige Zahl"},
};
constexpr std::string_view kExpectedPrice = ", erwartet: Preis wie 12.50";
constexpr std::string_view kExpectedCount = ", erwartet: ganze Zahl wie 3";

constexpr std::string_view kInvalid = ": ungueltige Eingabe";
// A quote that leaves fewer columns than this for the answer's characters
// starts a line of its own.
constexpr std::size_t kShortestQuote = 12;
constexpr std::string_view kAskAgain = " - bitte erneut eingeben";

// The reason for a refusal, put after what part holds. At a terminal it
// stands on a line of its own, with kAskAgain: no more than 80 columns
// together.
void addRefusalReason(PartText& part, const RefusedAnswer& answer) {
  const bool price = answer.kind == AnswerKind::kPrice;
  if (answer.refusal == Refusal::kTooLong) {
    part << "zu lang, erlaubt sind hoechstens " << static_cast<int>(kMaxAnswerLength)
         << " Bytes";
  } else if (answer.refusal == Refusal::kOutOfRange && price) {
    part << "Betrag zu gross, erlaubt bis etwa " << kMostPrice;
  } else if (answer.refusal == Refusal::kOutOfRange) {
    part << "Zahl ausserhalb von " << static_cast<int>(kLeastCount) << " bis "
         << static_cast<int>(kMostCount);
  } else {
    const MisfitText* const text = std::find_if(
        std::begin(kMisfitTexts), std::end(kMisfitTexts),
        [&answer](const MisfitText& t) { return t.misfit == answer.misfit; });
    part << (price ? text->price : text->count)
         << (price ? kExpectedPrice : kExpectedCount);
  }
}

}  // namespace

void writeRefusal(OutputBuffer& err, const RefusedAnswer& answer,
                  bool atTerminal, std::size_t columns) {
  if (!atTerminal) {
    PartText reason;
    addRefusalReason(reason, answer);
    err << kProgram << answer.label << kInvalid << ' '
        << quoteAnswer(answer.text).text() << ": " << reason.view();
  } else {
    // The first line ends in the answer's closing quote and a colon; where
    // the label leaves too little room, the quote starts the next line.
    MessageLine line = messageLine(true, columns);
    PartText head;
    head << answer.label << kInvalid;
    writePart(err, line, head.view());
    const bool quoteFits = line.used + 2 + kShortestQuote <= columns;
    err << (quoteFits ? ' ' : '\n')
        << quoteAnswer(answer.text,
                       quoteFits ? columns - line.used - 2 : columns - 1)
               .text()
        << ":\n";
    line.used = 0;
    PartText reason;
    addRefusalReason(reason, answer);
    reason << kAskAgain;
    writePart(err, line, reason.view());
  }
  endLine(err);
}
