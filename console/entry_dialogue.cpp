#include "console/entry_dialogue.h"

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "console/answer_reader.h"
#include "console/lines.h"

namespace {

constexpr char kTitle[] = "HOTELKOSTENBERECHNUNG SOLMARINELLA: ";

constexpr char kPriceExpected[] =
    "erwartet wird ein Preis wie 12.50 (Dezimalpunkt, kein Komma)";
constexpr char kCountExpected[] = "erwartet wird eine ganze Zahl wie 3";
constexpr char kOutOfRange[] = "Zahl ausserhalb des erlaubten Bereichs";
constexpr char kTooLong[] = "zu lang";
constexpr char kProgram[] = "hotelbill: ";
constexpr char kAskAgain[] = " - bitte erneut eingeben";

struct Dialogue {
  InputBuffer& in;
  OutputBuffer& out;
  OutputBuffer& err;
  bool atTerminal;
  Cursor& cursor;
  int answered = 0;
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
  if (word.end == WordEnd::kTooLong || error == AnswerError::kTooLong) {
    return kTooLong;
  }
  if (error == AnswerError::kOutOfRange) return kOutOfRange;
  return std::is_same_v<Field, double> ? kPriceExpected : kCountExpected;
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
    const Word word = readWord(
        d.in, d.atTerminal ? LineFeeds::kNotice : LineFeeds::kIgnore);
    const bool sameLine =
        d.cursor != Cursor::kLineStart && !word.afterLineFeed;
    d.cursor = !d.atTerminal || sameLine ? Cursor::kAfterPrompt
                                         : Cursor::kBelowAnswer;
    if (word.end == WordEnd::kReadFailed) {
      endLine(d.out);
      return DialogueEnd::kReadFailed;
    }
    if (word.end == WordEnd::kNoWord) {
      endLine(d.out);
      d.err << kProgram << labelOf(prompt)
            << ": Eingabe vorzeitig beendet (" << d.answered << " von "
            << kAnswerCount << " Antworten gelesen)";
      endLine(d.err);
      return DialogueEnd::kInputFailed;
    }
    const auto answer = parse<Field>(word.text());
    if (word.end == WordEnd::kWord && answer.error == AnswerError::kNone) {
      field = answer.value;
      ++d.answered;
      return DialogueEnd::kComplete;
    }

    if (d.cursor == Cursor::kAfterPrompt) endLine(d.out);
    d.err << (d.atTerminal ? "" : kProgram) << labelOf(prompt)
          << ": ungueltige Eingabe " << quoteAnswer(word.text()).text() << ": "
          << complaint<Field>(word, answer.error)
          << (d.atTerminal ? kAskAgain : "");
    endLine(d.err);
    if (!d.atTerminal) return DialogueEnd::kInputFailed;
    // The rest of the line goes with the bad answer; the operator types the
    // next answer on a line of its own.
    discardLine(d.in);
    d.cursor = Cursor::kLineStart;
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
// cursor as the last answer left it: the next prompt follows at once.
DialogueEnd separate(Dialogue& d) {
  return writeLine(d.out, separatorLine) ? DialogueEnd::kComplete
                                         : DialogueEnd::kOutputFailed;
}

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
  DialogueEnd end = askAll(d, prices);
  if (end == DialogueEnd::kComplete) end = separate(d);
  if (end == DialogueEnd::kComplete) end = askAll(d, heads);
  if (end == DialogueEnd::kComplete) end = separate(d);
  if (end == DialogueEnd::kComplete) end = askAll(d, counts);
  return end;
}
