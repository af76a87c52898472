#include "console/entry_dialogue.h"

#include <gtest/gtest.h>

#include <string>

#include "console/memory_buffers.h"

namespace {

const std::string kTitle = "HOTELKOSTENBERECHNUNG SOLMARINELLA: \n";
const std::string kSeparator =
    "---------------------------------------------\n";
const std::string kPrices =
    "Preis pro Uebernachtung ..........: "
    "Preis pro Fruehstueck ............: "
    "Preis pro Mittagessen ............: "
    "Preis pro Abendessen .............: "
    "Preis pro Getraenk mit Alkohol ...: "
    "Preis pro Getraenk ohne Alkohol ..: "
    "Preis pro Film ...................: "
    "Preis pro Telefoneinheit .........: "
    "Preis pro Sonnenschirm-Miete .....: ";
const std::string kHeads =
    "Anzahl Erwachsene ................: "
    "Anzahl Kinder ....................: ";
const std::string kCounts =
    "Anzahl Uebernachtungen Erwachsene : "
    "Anzahl Uebernachtungen Kinder ....: "
    "Anzahl Fruehstueck Erwachsene ....: "
    "Anzahl Fruehstueck Kinder ........: "
    "Anzahl Mittagessen Erwachsene ....: "
    "Anzahl Mittagessen Kinder ........: "
    "Anzahl Abendessen Erwachsene .....: "
    "Anzahl Abendessen Kinder .........: "
    "Anzahl Getraenke Alkoholisch .....: "
    "Anzahl Getraenke Nicht-Alkoholisch: "
    "Anzahl Filme .....................: "
    "Anzahl Telefoneinheiten ..........: "
    "Anzahl Sonnenschirme .............: "
    "Anzahl Tage Sonnenschirm .........: ";

// With redirected input nothing but the title and the separators ends a line.
const std::string kTranscript =
    kTitle + kPrices + kSeparator + kHeads + kSeparator + kCounts;

const std::string kWorkedAnswers =
    "80 12 18 25 4.5 2.5 9.9 0.2 6 2 2 7 7 7 7 3 3 7 7 10 12 2 35 2 5";

struct Conversation {
  DialogueEnd end;
  Cursor cursor;
  std::string out;
  std::string err;
  Tariff tariff;
  Party party;
  Usage usage;
};

Conversation converse(const std::string& input, bool atTerminal = false) {
  MemoryInput memoryIn(input);
  InputBuffer& in = memoryIn.buffer;
  MemoryOutput out;
  MemoryOutput err;
  Conversation run{};
  run.cursor = Cursor::kLineStart;
  run.end = runEntryDialogue(in, out.buffer, err.buffer, atTerminal,
                             run.cursor, run.tariff, run.party, run.usage);
  run.out = out.written();
  run.err = err.written();
  return run;
}

void expectWorkedStay(const Conversation& run) {
  const Tariff& t = run.tariff;
  EXPECT_EQ(80, t.overnight);
  EXPECT_EQ(12, t.breakfast);
  EXPECT_EQ(18, t.lunch);
  EXPECT_EQ(25, t.dinner);
  EXPECT_EQ(4.5, t.drinkAlcoholic);
  EXPECT_EQ(2.5, t.drinkNonAlcoholic);
  EXPECT_EQ(9.9, t.film);
  EXPECT_EQ(0.2, t.phoneUnit);
  EXPECT_EQ(6, t.parasolRental);
  EXPECT_EQ(2, run.party.adults);
  EXPECT_EQ(2, run.party.children);
  const Usage& u = run.usage;
  const std::int32_t counts[] = {
      u.nightsAdults,     u.nightsChildren,     u.breakfastsAdults,
      u.breakfastsChildren, u.lunchesAdults,    u.lunchesChildren,
      u.dinnersAdults,    u.dinnersChildren,    u.drinksAlcoholic,
      u.drinksNonAlcoholic, u.films,            u.phoneUnits,
      u.parasols,         u.parasolDays};
  const std::int32_t expected[] = {7, 7, 7, 7, 3, 3, 7, 7, 10, 12, 2, 35, 2, 5};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(expected[i], counts[i]) << i;
}

std::string replaceAll(const std::string& text, char from,
                       const std::string& to) {
  std::string result;
  for (char c : text) {
    if (c == from) result += to; else result += c;
  }
  return result;
}

TEST(EntryDialogue, RedirectedAnswersInAnyLayoutGiveTheSameTranscript) {
  const std::string layouts[] = {
      kWorkedAnswers,
      replaceAll(kWorkedAnswers, ' ', "\n") + "\n",
      replaceAll(kWorkedAnswers, ' ', "\r\n") + "\r\n",
      "\n\n  " + replaceAll(kWorkedAnswers, ' ', "\t\n\n") + "\n\n",
      "80 12 18\n25 4.5 2.5 9.9 0.2 6\n\n2 2\n7 7 7 7 3 3 7 7 10 12 2 35 2 5\n",
  };
  for (const std::string& input : layouts) {
    SCOPED_TRACE(input);
    const Conversation run = converse(input);
    EXPECT_EQ(DialogueEnd::kComplete, run.end);
    EXPECT_EQ(kTranscript, run.out);
    EXPECT_EQ("", run.err);
    expectWorkedStay(run);
  }
}

TEST(EntryDialogue, ReadsNegativeAndFractionalAnswersAsTyped) {
  const Conversation run = converse(
      "-80 1.5e1 .5 5. 0 0 0 0 -2  +3 00000007  "
      "0 0 0 0 0 0 0 0 0 0 0 0 0 -1");
  EXPECT_EQ(DialogueEnd::kComplete, run.end);
  EXPECT_EQ(-80, run.tariff.overnight);
  EXPECT_EQ(15, run.tariff.breakfast);
  EXPECT_EQ(0.5, run.tariff.lunch);
  EXPECT_EQ(5, run.tariff.dinner);
  EXPECT_EQ(-2, run.tariff.parasolRental);
  EXPECT_EQ(3, run.party.adults);
  EXPECT_EQ(7, run.party.children);
  EXPECT_EQ(-1, run.usage.parasolDays);
}

struct FailureCase {
  const char* name;
  std::string input;
  std::string out;  // what was written before the line was ended
  std::string err;
};

TEST(EntryDialogue, RedirectedInputEndsAtTheFirstBadOrMissingAnswer) {
  const std::string firstTwo =
      "Preis pro Uebernachtung ..........: "
      "Preis pro Fruehstueck ............: ";
  const FailureCase cases[] = {
      {"decimal comma", "80 12,50 18", kTitle + firstTwo + "\n",
       "hotelbill: Preis pro Fruehstueck: ungueltige Eingabe \"12,50\": "
       "erwartet wird ein Preis wie 12.50 (Dezimalpunkt, kein Komma)\n"},
      {"bare exponent", "80 3e", kTitle + firstTwo + "\n",
       "hotelbill: Preis pro Fruehstueck: ungueltige Eingabe \"3e\": "
       "erwartet wird ein Preis wie 12.50 (Dezimalpunkt, kein Komma)\n"},
      {"price beyond a double", "1e999", kTitle + firstTwo.substr(0, 36) + "\n",
       "hotelbill: Preis pro Uebernachtung: ungueltige Eingabe \"1e999\": "
       "Zahl ausserhalb des erlaubten Bereichs\n"},
      {"fractional count", "1 2 3 4 5 6 7 8 9 2.5 1",
       kTitle + kPrices + kSeparator + kHeads.substr(0, 36) + "\n",
       "hotelbill: Anzahl Erwachsene: ungueltige Eingabe \"2.5\": "
       "erwartet wird eine ganze Zahl wie 3\n"},
      {"count beyond 32 bits", "1 2 3 4 5 6 7 8 9 1 2147483648",
       kTitle + kPrices + kSeparator + kHeads + "\n",
       "hotelbill: Anzahl Kinder: ungueltige Eingabe \"2147483648\": "
       "Zahl ausserhalb des erlaubten Bereichs\n"},
      {"last count", kWorkedAnswers.substr(0, kWorkedAnswers.size() - 1) + "x",
       kTranscript + "\n",
       "hotelbill: Anzahl Tage Sonnenschirm: ungueltige Eingabe \"x\": "
       "erwartet wird eine ganze Zahl wie 3\n"},
      {"too long", std::string(5000, '9'), kTitle + firstTwo.substr(0, 36) + "\n",
       "hotelbill: Preis pro Uebernachtung: ungueltige Eingabe \"" +
           std::string(40, '9') + "...\": zu lang\n"},
      {"control characters", "\x1b]0;owned\x07", kTitle + firstTwo.substr(0, 36) + "\n",
       "hotelbill: Preis pro Uebernachtung: ungueltige Eingabe "
       "\"\\x1b]0;owned\\x07\": erwartet wird ein Preis wie 12.50 "
       "(Dezimalpunkt, kein Komma)\n"},
      {"no input", "", kTitle + firstTwo.substr(0, 36) + "\n",
       "hotelbill: Preis pro Uebernachtung: Eingabe vorzeitig beendet "
       "(0 von 25 Antworten gelesen)\n"},
      {"end after the prices", "1 2 3 4 5 6 7 8 9\n",
       kTitle + kPrices + kSeparator + kHeads.substr(0, 36) + "\n",
       "hotelbill: Anzahl Erwachsene: Eingabe vorzeitig beendet "
       "(9 von 25 Antworten gelesen)\n"},
      {"end before the last count",
       kWorkedAnswers.substr(0, kWorkedAnswers.size() - 1), kTranscript + "\n",
       "hotelbill: Anzahl Tage Sonnenschirm: Eingabe vorzeitig beendet "
       "(24 von 25 Antworten gelesen)\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Conversation run = converse(c.input);
    EXPECT_EQ(DialogueEnd::kInputFailed, run.end);
    EXPECT_EQ(c.out, run.out);
    EXPECT_EQ(c.err, run.err);
  }
}

TEST(EntryDialogue, AtATerminalAsksAgainAfterAnInvalidAnswer) {
  const std::string first = "Preis pro Uebernachtung ..........: ";
  const std::string breakfast = "Preis pro Fruehstueck ............: ";
  const std::string rest = kPrices.substr(72) + kSeparator + kHeads +
                           kSeparator + kCounts;
  const std::string comma =
      "Preis pro Fruehstueck: ungueltige Eingabe \"12,50\": erwartet wird "
      "ein Preis wie 12.50 (Dezimalpunkt, kein Komma) - bitte erneut "
      "eingeben\n";
  const std::string letters =
      "Preis pro Fruehstueck: ungueltige Eingabe \"zwoelf\": erwartet wird "
      "ein Preis wie 12.50 (Dezimalpunkt, kein Komma) - bitte erneut "
      "eingeben\n";
  const struct {
    const char* name;
    std::string input;
    std::string out;
    std::string err;
  } cases[] = {
      // The echo of the typed line already ended the prompt's line. The
      // answer after the comma is on the same line and is dropped with it.
      {"bad answer on a line of its own",
       "80\n12,50 18\n12\n" + kWorkedAnswers.substr(6) + "\n",
       kTitle + first + breakfast + breakfast + rest, comma},
      // The bad answer stood on the line typed for the previous prompt, so
      // the cursor is still after this prompt: the line is ended first.
      {"bad answer after a good one on the same line",
       "80 12,50 18\n12\n" + kWorkedAnswers.substr(6) + "\n",
       kTitle + first + breakfast + "\n" + breakfast + rest, comma},
      // Each bad line was echoed; the second complaint follows the first
      // with no empty line between.
      {"two bad answers in a row",
       "80\n12,50\nzwoelf 3\n12\n" + kWorkedAnswers.substr(6) + "\n",
       kTitle + first + breakfast + breakfast + breakfast + rest,
       comma + letters},
      // Refused at its 1001st character; the rest of its line goes with it.
      {"an answer too long",
       "80\n" + std::string(1500, '1') + " 5\n12\n" +
           kWorkedAnswers.substr(6) + "\n",
       kTitle + first + breakfast + breakfast + rest,
       "Preis pro Fruehstueck: ungueltige Eingabe \"" + std::string(40, '1') +
           "...\": zu lang - bitte erneut eingeben\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Conversation run = converse(c.input, true);
    EXPECT_EQ(DialogueEnd::kComplete, run.end);
    expectWorkedStay(run);
    EXPECT_EQ(c.out, run.out);
    EXPECT_EQ(c.err, run.err);
  }
}

// A read that fails in the middle of an answer stores nothing of it, and
// asks nothing more.
TEST(EntryDialogue, EndsWhenTheInputFailsInTheMiddleOfAnAnswer) {
  for (const bool atTerminal : {false, true}) {
    SCOPED_TRACE(atTerminal ? "at a terminal" : "redirected");
    MemoryInput in("80 12 18" + kWorkedAnswers.substr(8));
    in.memory.failAfter = 7;  // "80 12 1", then the read fails
    MemoryOutput out;
    MemoryOutput err;
    Cursor cursor = Cursor::kLineStart;
    Tariff tariff;
    Party party;
    Usage usage;
    EXPECT_EQ(DialogueEnd::kReadFailed,
              runEntryDialogue(in.buffer, out.buffer, err.buffer, atTerminal,
                               cursor, tariff, party, usage));
    EXPECT_EQ(80, tariff.overnight);
    EXPECT_EQ(12, tariff.breakfast);
    EXPECT_EQ(0, tariff.lunch) << "not the 1 read before the failure";
    EXPECT_EQ(kTitle + kPrices.substr(0, std::size_t{3} * 36) + "\n", out.written());
    EXPECT_EQ("", err.written()) << "the program says why";
  }
}

// Whatever follows the dialogue, a complaint most of all, must know whether
// the cursor still stands after the last prompt.
TEST(EntryDialogue, SaysWhetherTheLastPromptsLineIsOpen) {
  const std::string firstAnswers = kWorkedAnswers.substr(0, 60);
  const std::string lastTwo = kWorkedAnswers.substr(60);  // " 2 5"
  const struct {
    const char* name;
    std::string input;
    bool atTerminal;
    Cursor cursor;
  } cases[] = {
      {"redirected", kWorkedAnswers, false, Cursor::kAfterPrompt},
      {"typed, one answer a line", replaceAll(kWorkedAnswers, ' ', "\n") + "\n",
       true, Cursor::kBelowAnswer},
      {"typed, the last two typed ahead on one line",
       firstAnswers + "\n" + lastTwo + "\n", true, Cursor::kAfterPrompt},
      {"typed, all on one line", kWorkedAnswers + "\n", true,
       Cursor::kAfterPrompt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Conversation run = converse(c.input, c.atTerminal);
    EXPECT_EQ(DialogueEnd::kComplete, run.end);
    EXPECT_EQ(c.cursor, run.cursor);
  }
}

TEST(EntryDialogue, AtATerminalEndOfInputEndsTheDialogue) {
  const Conversation run = converse("80 12 x\n", true);
  EXPECT_EQ(DialogueEnd::kInputFailed, run.end);
  EXPECT_EQ(
      "Preis pro Mittagessen: ungueltige Eingabe \"x\": erwartet wird ein "
      "Preis wie 12.50 (Dezimalpunkt, kein Komma) - bitte erneut eingeben\n"
      "hotelbill: Preis pro Mittagessen: Eingabe vorzeitig beendet "
      "(2 von 25 Antworten gelesen)\n",
      run.err);
  EXPECT_EQ(80, run.tariff.overnight);
  EXPECT_EQ(12, run.tariff.breakfast);
}

TEST(EntryDialogue, StopsWhenAPromptCannotBeWritten) {
  MemoryInput memoryIn(kWorkedAnswers);
  InputBuffer& in = memoryIn.buffer;
  OutputBuffer out(-1);  // every write fails
  MemoryOutput err;
  Tariff tariff;
  Party party;
  Usage usage;
  Cursor cursor = Cursor::kLineStart;
  EXPECT_EQ(DialogueEnd::kOutputFailed,
            runEntryDialogue(in, out, err.buffer, false, cursor, tariff, party,
                             usage));
  EXPECT_EQ(kWorkedAnswers, in.unread()) << "no answer was read";
}

}  // namespace
