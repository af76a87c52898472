#include "console/entry_dialogue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "console/answer_reader.h"
#include "console/lines.h"

namespace {

constexpr char kTitle[] = "HOTELKOSTENBERECHNUNG SOLMARINELLA: ";

// Why an answer is refused, naming what is wrong with what was typed. At a
// terminal each stands on a line of its own after a complaint's first
// line, with kAskAgain: no more than 80 columns together.
constexpr char kTooLong[] = "zu lang, erlaubt sind hoechstens 1000 Bytes";
constexpr char kPriceOutOfRange[] = "Betrag zu gross, erlaubt bis etwa 1.8e308";
constexpr char kCountOutOfRange[] =
    "Zahl ausserhalb von -2147483648 bis 2147483647";

struct MisfitText {
  Misfit misfit;
  // cppcheck-suppress unusedStructMember ; read through find_if's result
  const char* price;
  // cppcheck-suppress unusedStructMember ; read through find_if's result
  const char* count;
};

constexpr MisfitText kMisfitTexts[] = {
    {Misfit::kComma, "Komma statt Dezimalpunkt, erwartet: Preis wie 12.50",
     "Komma nicht erlaubt, erwartet: ganze Zahl wie 3"},
    {Misfit::kPoint, "Dezimalpunkt nicht erlaubt, erwartet: Preis wie 12.50",
     "Dezimalpunkt nicht erlaubt, erwartet: ganze Zahl wie 3"},
    {Misfit::kLetter, "Buchstaben nicht erlaubt, erwartet: Preis wie 12.50",
     "Buchstaben nicht erlaubt, erwartet: ganze Zahl wie 3"},
    {Misfit::kControl, "Steuerzeichen nicht erlaubt, erwartet: Preis wie 12.50",
     "Steuerzeichen nicht erlaubt, erwartet: ganze Zahl wie 3"},
    {Misfit::kOther, "Sonderzeichen nicht erlaubt, erwartet: Preis wie 12.50",
     "Sonderzeichen nicht erlaubt, erwartet: ganze Zahl wie 3"},
    {Misfit::kOrder, "keine gueltige Zahl, erwartet: Preis wie 12.50",
     "keine gueltige Zahl, erwartet: ganze Zahl wie 3"},
};

constexpr char kProgram[] = "hotelbill: ";
constexpr char kInvalid[] = ": ungueltige Eingabe ";
constexpr char kAskAgain[] = " - bitte erneut eingeben";

struct Dialogue {
  InputBuffer& in;
  OutputBuffer& out;
  OutputBuffer& err;
  bool atTerminal;
  Cursor& cursor;
  int answered = 0;
  // At a terminal: the input stands at the start of a line, with nothing
  // read from it yet.
  bool lineStart = true;
};

template <typename Field>
auto parse(std::string_view word) {
  if constexpr (std::is_same_v<Field, double>) {
    return parsePrice(word);
  } else {
    return parseCount(word);
  }
}

// What is wrong with a word that was read but not stored.
template <typename Field>
std::string_view complaint(const Word& word, AnswerError error) {
  constexpr bool kPrice = std::is_same_v<Field, double>;
  // A word cut at the limit is no longer than an answer may be, so the
  // length is told by how the word ended, not by its parse.
  if (word.end == WordEnd::kTooLong) return kTooLong;
  if (error == AnswerError::kOutOfRange) {
    return kPrice ? kPriceOutOfRange : kCountOutOfRange;
  }
  const Misfit misfit =
      kPrice ? misfitOfPrice(word.text()) : misfitOfCount(word.text());
  const MisfitText* const text = std::find_if(
      std::begin(kMisfitTexts), std::end(kMisfitTexts),
      [misfit](const MisfitText& t) { return t.misfit == misfit; });
  return kPrice ? text->price : text->count;
}

// Says on err why the answer in word is refused. Redirected, on one line
// that names the program, for scripts. At a terminal, where no prompt,
// answer and reason would fit on one line, on two: the prompt's label and
// as much of the answer as fits, then the reason, asking for the answer
// again.
template <typename Field>
void complain(Dialogue& d, std::string_view prompt, const Word& word,
              AnswerError error) {
  const std::string_view label = labelOf(prompt);
  const std::string_view reason = complaint<Field>(word, error);
  if (!d.atTerminal) {
    d.err << kProgram << label << kInvalid << quoteAnswer(word.text()).text()
          << ": " << reason;
  } else {
    // The first line ends in the answer's closing quote and a colon.
    const std::size_t before = label.size() + std::string_view(kInvalid).size();
    d.err << label << kInvalid
          << quoteAnswer(word.text(), kTerminalColumns - before - 1).text()
          << ":\n"
          << reason << kAskAgain;
  }
  endLine(d.err);
}

// Says on err that the input ended before the answer to prompt.
void sayEnded(Dialogue& d, std::string_view prompt) {
  const std::string_view label = labelOf(prompt);
  constexpr std::string_view kEnded = ": Eingabe vorzeitig beendet";
  // "(N von 25 Antworten gelesen)", N of at most two digits.
  const std::size_t countColumns = d.answered < 10 ? 28 : 29;
  d.err << kProgram << label << kEnded
        << messageBreak(std::string_view(kProgram).size() + label.size() +
                            kEnded.size(),
                        countColumns, d.atTerminal)
        << '(' << d.answered << " von " << kAnswerCount
        << " Antworten gelesen)";
  endLine(d.err);
}

// Writes the prompt and stores the answer into field; kComplete once it
// has.
template <typename Field>
DialogueEnd ask(Dialogue& d, std::string_view prompt, Field& field) {
  for (;;) {
    d.out << prompt;
    // The prompt must be visible while the program waits.
    if (!d.out.flush()) return DialogueEnd::kOutputFailed;

    // Where the answer stood on its line matters only at a terminal: read
    // from the line that an earlier answer came from, it had no echo to end
    // this prompt's line.
    const Word word =
        readWord(d.in, d.atTerminal ? LineEnds::kNotice : LineEnds::kIgnore,
                 d.lineStart);
    if (word.end == WordEnd::kEmptyLine) {
      // As a shell does: the echoed Enter began a new line, which gets
      // the prompt again.
      d.cursor = Cursor::kLineStart;
      d.lineStart = true;
      continue;
    }
    const bool sameLine = d.cursor != Cursor::kLineStart && !word.afterLineEnd;
    d.cursor = !d.atTerminal || sameLine ? Cursor::kAfterPrompt
                                         : Cursor::kBelowAnswer;
    d.lineStart = false;
    if (word.end == WordEnd::kReadFailed) {
      endLine(d.out);
      return DialogueEnd::kReadFailed;
    }
    if (word.end == WordEnd::kNoWord) {
      endLine(d.out);
      sayEnded(d, prompt);
      return DialogueEnd::kInputFailed;
    }
    const auto answer = parse<Field>(word.text());
    if (word.end == WordEnd::kWord && answer.error == AnswerError::kNone) {
      field = answer.value;
      ++d.answered;
      return DialogueEnd::kComplete;
    }

    if (d.cursor == Cursor::kAfterPrompt) endLine(d.out);
    complain<Field>(d, prompt, word, answer.error);
    if (!d.atTerminal) return DialogueEnd::kInputFailed;
    // The rest of the line goes with the bad answer; the operator types the
    // next answer on a line of its own.
    discardRestOfLine(d.in);
    d.cursor = Cursor::kLineStart;
    d.lineStart = true;
  }
}

template <typename Field>
struct Question {
  const char* prompt;
  Field& field;
};

template <typename Field, std::size_t N>
DialogueEnd askAll(Dialogue& d, const Question<Field> (&questions)[N]) {
  for (const Question<Field>& q : questions) {
    const DialogueEnd end = ask(d, q.prompt, q.field);
    if (end != DialogueEnd::kComplete) return end;
  }
  return DialogueEnd::kComplete;
}

// Writes the separator between two groups of questions. It leaves the
// cursor as the last answer left it: the next prompt follows at once. It
// goes into the buffer that the last prompt emptied, so a failed write
// shows at the next flush: the next prompt's, or the bill's.
void separate(Dialogue& d) { writeLine(d.out, separatorLine); }

}  // namespace

DialogueEnd runEntryDialogue(InputBuffer& in, OutputBuffer& out,
                             OutputBuffer& err, bool atTerminal,
                             Cursor& cursor, Tariff& tariff, Party& party,
                             Usage& usage) {
  Dialogue d{in, out, err, atTerminal, cursor};

  const Question<double> prices[] = {
      {"Preis pro Uebernachtung ..........: ", tariff.overnight},
      {"Preis pro Fruehstueck ............: ", tariff.breakfast},
      {"Preis pro Mittagessen ............: ", tariff.lunch},
      {"Preis pro Abendessen .............: ", tariff.dinner},
      {"Preis pro Getraenk mit Alkohol ...: ", tariff.drinkAlcoholic},
      {"Preis pro Getraenk ohne Alkohol ..: ", tariff.drinkNonAlcoholic},
      {"Preis pro Film ...................: ", tariff.film},
      {"Preis pro Telefoneinheit .........: ", tariff.phoneUnit},
      {"Preis pro Sonnenschirm-Miete .....: ", tariff.parasolRental},
  };
  const Question<std::int32_t> heads[] = {
      {"Anzahl Erwachsene ................: ", party.adults},
      {"Anzahl Kinder ....................: ", party.children},
  };
  const Question<std::int32_t> counts[] = {
      {"Anzahl Uebernachtungen Erwachsene : ", usage.nightsAdults},
      {"Anzahl Uebernachtungen Kinder ....: ", usage.nightsChildren},
      {"Anzahl Fruehstueck Erwachsene ....: ", usage.breakfastsAdults},
      {"Anzahl Fruehstueck Kinder ........: ", usage.breakfastsChildren},
      {"Anzahl Mittagessen Erwachsene ....: ", usage.lunchesAdults},
      {"Anzahl Mittagessen Kinder ........: ", usage.lunchesChildren},
      {"Anzahl Abendessen Erwachsene .....: ", usage.dinnersAdults},
      {"Anzahl Abendessen Kinder .........: ", usage.dinnersChildren},
      {"Anzahl Getraenke Alkoholisch .....: ", usage.drinksAlcoholic},
      {"Anzahl Getraenke Nicht-Alkoholisch: ", usage.drinksNonAlcoholic},
      {"Anzahl Filme .....................: ", usage.films},
      {"Anzahl Telefoneinheiten ..........: ", usage.phoneUnits},
      {"Anzahl Sonnenschirme .............: ", usage.parasols},
      {"Anzahl Tage Sonnenschirm .........: ", usage.parasolDays},
  };

  if (!writeLine(d.out, kTitle)) return DialogueEnd::kOutputFailed;
  if (const DialogueEnd end = askAll(d, prices); end != DialogueEnd::kComplete) {
    return end;
  }
  separate(d);
  if (const DialogueEnd end = askAll(d, heads); end != DialogueEnd::kComplete) {
    return end;
  }
  separate(d);
  return askAll(d, counts);
}
