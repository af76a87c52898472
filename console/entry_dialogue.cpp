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

// A prompt with the dots, colon and blanks that pad it taken off.
std::string_view labelOf(std::string_view prompt) {
  return {prompt.data(), prompt.find_last_not_of(" .:") + 1};
}

struct Dialogue {
  InputBuffer& in;
  OutputBuffer& out;
  OutputBuffer& err;
  bool atTerminal;
  int answered = 0;
  // A word was read from the current input line. Its line was echoed
  // before the next prompt was written, so a further word from the same
  // line leaves the cursor right after that prompt.
  bool midLine = false;
  bool lineOpen = false;  // after the answer stored last
};

enum class Asked { kStored, kInputFailed, kReadFailed, kOutputFailed };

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
  if (word.end == WordEnd::kTooLong) return kTooLong;
  if (error == AnswerError::kOutOfRange) return kOutOfRange;
  return std::is_same_v<Field, double> ? kPriceExpected : kCountExpected;
}

// Writes the prompt and stores the answer into field.
template <typename Field>
Asked ask(Dialogue& d, std::string_view prompt, Field& field) {
  for (;;) {
    d.out << prompt;
    // The prompt must be visible while the program waits.
    if (!d.out.flush()) return Asked::kOutputFailed;

    // Where the answer stood on its line matters only at a terminal.
    const Word word = readWord(
        d.in, d.atTerminal ? LineFeeds::kNotice : LineFeeds::kIgnore);
    const bool sameLine = d.midLine && !word.afterLineFeed;
    d.midLine = true;
    if (word.end == WordEnd::kReadFailed) {
      endLine(d.out);
      return Asked::kReadFailed;
    }
    if (word.end == WordEnd::kNoWord) {
      endLine(d.out);
      d.err << kProgram << labelOf(prompt)
            << ": Eingabe vorzeitig beendet (" << d.answered << " von "
            << kAnswerCount << " Antworten gelesen)";
      endLine(d.err);
      return Asked::kInputFailed;
    }
    const auto answer = parse<Field>(word.text());
    if (word.end == WordEnd::kWord && answer.error == AnswerError::kNone) {
      field = answer.value;
      ++d.answered;
      d.lineOpen = !d.atTerminal || sameLine;
      return Asked::kStored;
    }

    // With redirected input the last prompt's line is always open; at a
    // terminal only when the answer came from the line already typed.
    if (!d.atTerminal || sameLine) endLine(d.out);
    d.err << (d.atTerminal ? "" : kProgram) << labelOf(prompt)
          << ": ungueltige Eingabe " << quoteAnswer(word.text()).text() << ": "
          << complaint<Field>(word, answer.error)
          << (d.atTerminal ? kAskAgain : "");
    endLine(d.err);
    if (!d.atTerminal) return Asked::kInputFailed;
    discardLine(d.in);
    d.midLine = false;
  }
}

template <typename Field>
struct Question {
  const char* prompt;
  Field& field;
};

template <typename Field, std::size_t N>
Asked askAll(Dialogue& d, const Question<Field> (&questions)[N]) {
  for (const Question<Field>& q : questions) {
    const Asked asked = ask(d, q.prompt, q.field);
    if (asked != Asked::kStored) return asked;
  }
  return Asked::kStored;
}

DialogueResult endOf(Asked asked) {
  switch (asked) {
    case Asked::kOutputFailed:
      return {DialogueEnd::kOutputFailed};
    case Asked::kReadFailed:
      return {DialogueEnd::kReadFailed};
    default:
      return {DialogueEnd::kInputFailed};
  }
}

}  // namespace

DialogueResult runEntryDialogue(InputBuffer& in, OutputBuffer& out,
                             OutputBuffer& err, bool atTerminal,
                             Tariff& tariff, Party& party, Usage& usage) {
  Dialogue d{in, out, err, atTerminal};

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

  if (!writeLine(d.out, kTitle)) return {DialogueEnd::kOutputFailed};
  if (const Asked a = askAll(d, prices); a != Asked::kStored) return endOf(a);
  if (!writeLine(d.out, separatorLine)) return {DialogueEnd::kOutputFailed};
  if (const Asked a = askAll(d, heads); a != Asked::kStored) return endOf(a);
  if (!writeLine(d.out, separatorLine)) return {DialogueEnd::kOutputFailed};
  if (const Asked a = askAll(d, counts); a != Asked::kStored) return endOf(a);
  return {DialogueEnd::kComplete, d.lineOpen};
}
