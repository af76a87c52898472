#include "console/entry_dialogue.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "console/answer_reader.h"
#include "console/lines.h"
#include "console/messages.h"

namespace {

constexpr char kTitle[] = "HOTELKOSTENBERECHNUNG SOLMARINELLA: ";

struct Dialogue {
  DialogueContext& c;
  int answered = 0;
  // At a terminal: the input stands at the start of a line, with nothing
  // read from it yet.
  bool inputAtLineStart = true;
};

template <typename Field>
auto parse(std::string_view word) {
  if constexpr (std::is_same_v<Field, double>) {
    return parsePrice(word);
  } else {
    return parseCount(word);
  }
}

// Reads the answer to the prompt just written, and keeps the cursor. Where
// the answer stood on its line matters only at a terminal: read from the
// line that an earlier answer came from, it had no echo to end this
// prompt's line.
Word readAnswer(Dialogue& d) {
  const Word word =
      readWord(d.c.in, d.c.atTerminal ? LineEnds::kNotice : LineEnds::kIgnore,
               d.inputAtLineStart);
  if (word.end == WordEnd::kEmptyLine || word.end == WordEnd::kInterrupted) {
    // As a shell does: the echoed Enter began a new line, which gets the
    // prompt again; so does the line that a shell's fg leaves the program,
    // continued at the terminal below the command line it shows.
    d.c.cursor = Cursor::kLineStart;
    d.inputAtLineStart = true;
    return word;
  }
  const bool sameLine = d.c.cursor != Cursor::kLineStart && !word.afterLineEnd;
  d.c.cursor = !d.c.atTerminal || sameLine ? Cursor::kAfterPrompt
                                           : Cursor::kBelowAnswer;
  d.inputAtLineStart = false;
  return word;
}

// What is wrong with a word that was read but not stored.
template <typename Field>
RefusedAnswer refusalOf(std::string_view prompt, const Word& word,
                        AnswerError error) {
  constexpr bool kPrice = std::is_same_v<Field, double>;
  RefusedAnswer refused{labelOf(prompt), word.text(),
                        kPrice ? AnswerKind::kPrice : AnswerKind::kCount,
                        Refusal::kMalformed, Misfit::kOrder};
  // A word cut at the limit is no longer than an answer may be, so the
  // length is told by how the word ended, not by its parse.
  if (word.end == WordEnd::kTooLong) {
    refused.refusal = Refusal::kTooLong;
  } else if (error == AnswerError::kOutOfRange) {
    refused.refusal = Refusal::kOutOfRange;
  } else {
    refused.misfit =
        kPrice ? misfitOfPrice(word.text()) : misfitOfCount(word.text());
  }
  return refused;
}

// Says why the answer in word is refused. At a terminal the rest of its
// line goes with it first, all that is typed up to its end, and true says
// to ask again: the operator types the next answer on a line of its own.
// The complaint starts a line of its own, also where no echo ended the
// line: a line that Ctrl-D sent without a line end, or a terminal that
// hands over keys as they come (left raw), whose echo of Enter (^M, or a
// bare CR or LF) ends no line. Redirected, the dialogue ends.
template <typename Field>
bool refuse(Dialogue& d, std::string_view prompt, const Word& word,
            AnswerError error) {
  if (d.c.atTerminal &&
      (!discardRestOfLine(d.c.in) || d.c.in.handsOverKeys())) {
    d.c.cursor = Cursor::kAfterPrompt;
  }
  endOpenLine(d.c);
  writeRefusal(d.c.err, refusalOf<Field>(prompt, word, error), d.c.atTerminal,
               d.c.columns);
  if (!d.c.atTerminal) return false;
  d.c.cursor = Cursor::kLineStart;
  d.inputAtLineStart = true;
  return true;
}

// Writes the prompt and stores the answer into field; kComplete once it
// has.
template <typename Field>
DialogueEnd ask(Dialogue& d, std::string_view prompt, Field& field) {
  for (;;) {
    d.c.out << prompt;
    // The prompt must be visible while the program waits.
    if (!d.c.out.flush()) return DialogueEnd::kOutputFailed;

    const Word word = readAnswer(d);
    if (word.end == WordEnd::kEmptyLine || word.end == WordEnd::kInterrupted) {
      continue;
    }
    if (word.end == WordEnd::kReadFailed) {
      endLine(d.c.out);
      return DialogueEnd::kReadFailed;
    }
    if (word.end == WordEnd::kNoWord) {
      endLine(d.c.out);
      writeEnded(d.c.err, labelOf(prompt), d.answered, d.c.atTerminal,
                 d.c.columns);
      return DialogueEnd::kInputFailed;
    }
    const auto answer = parse<Field>(word.text());
    if (word.end == WordEnd::kWord && answer.error == AnswerError::kNone) {
      field = answer.value;
      ++d.answered;
      return DialogueEnd::kComplete;
    }
    if (!refuse<Field>(d, prompt, word, answer.error)) {
      return DialogueEnd::kInputFailed;
    }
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
void separate(Dialogue& d) { writeLine(d.c.out, separatorLine); }

}  // namespace

void endOpenLine(DialogueContext& context) {
  if (context.cursor == Cursor::kAfterPrompt) endLine(context.out);
}

DialogueEnd runEntryDialogue(DialogueContext& context, Tariff& tariff,
                             Party& party, Usage& usage) {
  Dialogue d{context};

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
  static_assert(sizeof prices / sizeof prices[0] + sizeof heads / sizeof heads[0] +
                        sizeof counts / sizeof counts[0] ==
                    kAnswerCount,
                "kAnswerCount, which the help and the complaints name, counts "
                "the questions asked");

  if (!writeLine(d.c.out, kTitle)) return DialogueEnd::kOutputFailed;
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
