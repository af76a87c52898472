#include "console/entry_dialogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

Conversation converse(const std::string& input, bool atTerminal = false,
                      std::size_t columns = kTerminalColumns) {
  MemoryInput memoryIn(input);
  InputBuffer& in = memoryIn.buffer;
  MemoryOutput out;
  MemoryOutput err;
  Conversation run{};
  DialogueContext context{in, out.buffer, err.buffer, atTerminal};
  context.columns = columns;
  run.end = runEntryDialogue(context, run.tariff, run.party, run.usage);
  run.cursor = context.cursor;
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
       "Komma statt Dezimalpunkt, erwartet: Preis wie 12.50\n"},
      {"bare exponent", "80 3e", kTitle + firstTwo + "\n",
       "hotelbill: Preis pro Fruehstueck: ungueltige Eingabe \"3e\": "
       "keine gueltige Zahl, erwartet: Preis wie 12.50\n"},
      {"price beyond a double", "1e999", kTitle + firstTwo.substr(0, 36) + "\n",
       "hotelbill: Preis pro Uebernachtung: ungueltige Eingabe \"1e999\": "
       "Betrag zu gross, erlaubt bis etwa 1.8e308\n"},
      {"fractional count", "1 2 3 4 5 6 7 8 9 2.5 1",
       kTitle + kPrices + kSeparator + kHeads.substr(0, 36) + "\n",
       "hotelbill: Anzahl Erwachsene: ungueltige Eingabe \"2.5\": "
       "Dezimalpunkt nicht erlaubt, erwartet: ganze Zahl wie 3\n"},
      {"count beyond 32 bits", "1 2 3 4 5 6 7 8 9 1 2147483648",
       kTitle + kPrices + kSeparator + kHeads + "\n",
       "hotelbill: Anzahl Kinder: ungueltige Eingabe \"2147483648\": "
       "Zahl ausserhalb von -2147483648 bis 2147483647\n"},
      {"last count", kWorkedAnswers.substr(0, kWorkedAnswers.size() - 1) + "x",
       kTranscript + "\n",
       "hotelbill: Anzahl Tage Sonnenschirm: ungueltige Eingabe \"x\": "
       "Buchstaben nicht erlaubt, erwartet: ganze Zahl wie 3\n"},
      {"too long", std::string(5000, '9'), kTitle + firstTwo.substr(0, 36) + "\n",
       "hotelbill: Preis pro Uebernachtung: ungueltige Eingabe \"" +
           std::string(40, '9') +
           "...\": zu lang, erlaubt sind hoechstens 1000 Bytes\n"},
      // Its first 1000 bytes are a price, 1: too long all the same, and the
      // rest of it is no next answer.
      {"too long, a price within the limit", "1." + std::string(1999, '0'),
       kTitle + firstTwo.substr(0, 36) + "\n",
       "hotelbill: Preis pro Uebernachtung: ungueltige Eingabe \"1." +
           std::string(38, '0') +
           "...\": zu lang, erlaubt sind hoechstens 1000 Bytes\n"},
      {"control characters", "\x1b]0;owned\x07", kTitle + firstTwo.substr(0, 36) + "\n",
       "hotelbill: Preis pro Uebernachtung: ungueltige Eingabe "
       "\"\\x1b]0;owned\\x07\": Steuerzeichen nicht erlaubt, erwartet: "
       "Preis wie 12.50\n"},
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
  // Two lines, neither of them wider than 80 columns.
  const std::string comma =
      "Preis pro Fruehstueck: ungueltige Eingabe \"12,50\":\n"
      "Komma statt Dezimalpunkt, erwartet: Preis wie 12.50 - bitte erneut "
      "eingeben\n";
  const std::string letters =
      "Preis pro Fruehstueck: ungueltige Eingabe \"zwoelf\":\n"
      "Buchstaben nicht erlaubt, erwartet: Preis wie 12.50 - bitte erneut "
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
      // An empty line after a complaint gets the prompt again: the
      // dropped line left the input at the start of a line.
      {"an empty line after a bad answer",
       "80\n12,50\n\n12\n" + kWorkedAnswers.substr(6) + "\n",
       kTitle + first + breakfast + breakfast + breakfast + rest, comma},
      // After an empty line the cursor is at the start of a line: a bad
      // answer typed there needs no line ended before its complaint.
      {"a bad answer after an empty line",
       "80\n\n12,50\n12\n" + kWorkedAnswers.substr(6) + "\n",
       kTitle + first + breakfast + breakfast + breakfast + rest, comma},
      // Refused at its 1001st character; the rest of its line goes with it.
      {"an answer too long",
       "80\n" + std::string(1500, '1') + " 5\n12\n" +
           kWorkedAnswers.substr(6) + "\n",
       kTitle + first + breakfast + breakfast + rest,
       "Preis pro Fruehstueck: ungueltige Eingabe \"" + std::string(32, '1') +
           "...\":\nzu lang, erlaubt sind hoechstens 1000 Bytes - bitte "
           "erneut eingeben\n"},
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

// The columns a line takes on a terminal at most: a character beyond ASCII
// is reckoned two, as wide as a terminal may show one.
std::size_t columnsOf(const std::string& line) {
  std::size_t columns = 0;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) ++columns;
    if (byte >= 0xc0) columns += 2;
  }
  return columns;
}

// Its words, each after one blank: what wrapping a text at its blanks
// leaves as it was.
std::string wordsOf(const std::string& text) {
  std::string words;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
    if (end > at) words += (words.empty() ? "" : " ") + text.substr(at, end - at);
    at = end + 1;
  }
  return words;
}

// At a terminal every line of every complaint fits in its columns (80 at
// most, however wide it is), at every prompt and for the longest answer
// that is shown, and names what is wrong. At 80 columns a complaint has
// two lines; on a narrower terminal the same reason, broken between words.
TEST(EntryDialogue, AtATerminalEveryComplaintLineFitsItsColumns) {
  std::vector<std::string> answers;
  for (std::size_t at = 0; at < kWorkedAnswers.size();) {
    const std::size_t end = std::min(kWorkedAnswers.find(' ', at), kWorkedAnswers.size());
    answers.push_back(kWorkedAnswers.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(25u, answers.size());
  std::string euros;
  for (int i = 0; i < 60; ++i) euros += "\xe2\x82\xac";
  const struct {
    std::string answer;
    std::string price;  // the reason's start, for a price and a count
    std::string count;
  } cases[] = {
      {std::string(1500, '1'), "zu lang", "zu lang"},
      {std::string(60, ','), "Komma statt Dezimalpunkt", "Komma nicht"},
      {"1.5" + std::string(60, '5'), "", "Dezimalpunkt nicht"},
      {"1" + std::string(59, 'x'), "Buchstaben", "Buchstaben"},
      {std::string(60, '\x01'), "Steuerzeichen", "Steuerzeichen"},
      {euros, "Sonderzeichen", "Sonderzeichen"},
      {"1" + std::string(59, '-'), "keine gueltige Zahl", "keine gueltige Zahl"},
      {"1e99999", "Betrag zu gross", "Buchstaben"},
      {"-" + std::string(400, '9'), "Betrag zu gross", "Zahl ausserhalb"},
  };
  for (std::size_t prompt = 0; prompt < answers.size(); ++prompt) {
    for (const auto& c : cases) {
      const bool price = prompt < 9;
      const std::string& reason = price ? c.price : c.count;
      if (reason.empty()) continue;  // a price may hold a point
      std::string input;
      for (std::size_t i = 0; i < answers.size(); ++i) {
        if (i == prompt) input += c.answer + "\n";
        input += answers[i] + "\n";
      }
      std::string wholeReason;  // as the 80 columns show it
      for (const std::size_t columns : {std::size_t{80}, std::size_t{52},
                                        std::size_t{33}, std::size_t{20}}) {
        SCOPED_TRACE("prompt " + std::to_string(prompt + 1) + ", " +
                     c.answer.substr(0, 12) + ", " + std::to_string(columns) +
                     " columns");
        const Conversation run = converse(input, true, columns);
        EXPECT_EQ(DialogueEnd::kComplete, run.end);
        // The quote ends the label's part of the complaint.
        const std::size_t quoteEnd = run.err.find("\":\n");
        ASSERT_NE(std::string::npos, quoteEnd);
        const std::string rest = run.err.substr(quoteEnd + 3);
        EXPECT_EQ(0u, wordsOf(rest).find(reason));
        if (columns == 80) {
          EXPECT_EQ(2, std::count(run.err.begin(), run.err.end(), '\n'));
          wholeReason = rest;
        } else {
          EXPECT_EQ(wordsOf(wholeReason), wordsOf(rest));
        }
        for (std::size_t at = 0; at < run.err.size();) {
          const std::size_t end = run.err.find('\n', at);
          const std::string line = run.err.substr(at, end - at);
          EXPECT_LE(columnsOf(line), columns) << line;
          at = end + 1;
        }
      }
    }
  }
}

// At a terminal an empty line gets the prompt again, as a shell does;
// redirected, empty lines are white space like any other.
TEST(EntryDialogue, AtATerminalAnEmptyLineAsksAgain) {
  const std::string first = "Preis pro Uebernachtung ..........: ";
  const std::string breakfast = "Preis pro Fruehstueck ............: ";
  const std::string rest = kPrices.substr(72) + kSeparator + kHeads +
                           kSeparator + kCounts;
  const std::string typed = kWorkedAnswers.substr(6) + "\n";
  const struct {
    const char* name;
    std::string input;
    std::string out;
  } cases[] = {
      {"an empty line first", "\n80\n12 " + typed, kTitle + first + first + breakfast + rest},
      {"two empty lines", "80\n\n\n12 " + typed,
       kTitle + first + breakfast + breakfast + breakfast + rest},
      {"blanks on an empty line", "80\n \t\n12 " + typed,
       kTitle + first + breakfast + breakfast + rest},
      {"empty lines ended by CR", "80\r\r12 " + typed,
       kTitle + first + breakfast + breakfast + rest},
      {"empty lines ended by CR LF", "80\r\n\r\n12 " + typed,
       kTitle + first + breakfast + breakfast + rest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Conversation run = converse(c.input, true);
    EXPECT_EQ(DialogueEnd::kComplete, run.end);
    expectWorkedStay(run);
    EXPECT_EQ(c.out, run.out);
    EXPECT_EQ("", run.err);

    const Conversation redirected = converse(c.input);
    EXPECT_EQ(DialogueEnd::kComplete, redirected.end);
    expectWorkedStay(redirected);
    EXPECT_EQ(kTranscript, redirected.out);
  }
}

// A question whose read its input's check ends (the program continued at
// the terminal, after a stop) is asked again, on the line that the shell
// left; the answers go on where they stood.
TEST(EntryDialogue, AtATerminalAnInterruptedQuestionIsAskedAgain) {
  const std::string first = "Preis pro Uebernachtung ..........: ";
  const std::string breakfast = "Preis pro Fruehstueck ............: ";
  const std::string rest = kPrices.substr(72) + kSeparator + kHeads +
                           kSeparator + kCounts;
  const struct {
    std::size_t at;
    std::string out;
  } cases[] = {
      {0, kTitle + first + first + breakfast + rest},
      {3, kTitle + first + breakfast + breakfast + rest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    MemoryInput memoryIn("80\n12 " + kWorkedAnswers.substr(6) + "\n", 3);
    memoryIn.memory.interruptAt = c.at;
    memoryIn.buffer.endInterruptedReadsWhen(memory_descriptors::continued);
    MemoryOutput out;
    MemoryOutput err;
    DialogueContext context{memoryIn.buffer, out.buffer, err.buffer, true};
    Conversation run{};
    run.end = runEntryDialogue(context, run.tariff, run.party, run.usage);
    EXPECT_EQ(DialogueEnd::kComplete, run.end);
    expectWorkedStay(run);
    EXPECT_EQ(c.out, out.written());
    EXPECT_EQ("", err.written());
  }
}

// At a terminal the message that the input ended stands on one line when
// it fits in 80 columns, and on two when not, to the column: the shortest
// labels before ten answers and from ten on, and the one line of exactly
// 80.
TEST(EntryDialogue, AtATerminalTheEndOfTheInputBreaksPast80Columns) {
  const struct {
    std::size_t answers;  // given before the input ends
    std::string message;
  } cases[] = {
      {6, "hotelbill: Preis pro Film: Eingabe vorzeitig beendet\n"
          "(6 von 25 Antworten gelesen)\n"},  // 81 columns on one line
      {10, "hotelbill: Anzahl Kinder: Eingabe vorzeitig beendet\n"
           "(10 von 25 Antworten gelesen)\n"},  // 81
      {21, "hotelbill: Anzahl Filme: Eingabe vorzeitig beendet "
           "(21 von 25 Antworten gelesen)\n"},  // 80
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::string input;
    std::size_t at = 0;
    for (std::size_t i = 0; i < c.answers; ++i) {
      const std::size_t end = kWorkedAnswers.find(' ', at);
      input += kWorkedAnswers.substr(at, end - at) + "\n";
      at = end + 1;
    }
    const Conversation run = converse(input, true);
    EXPECT_EQ(DialogueEnd::kInputFailed, run.end);
    EXPECT_EQ(c.message, run.err);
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
    DialogueContext context{in.buffer, out.buffer, err.buffer, atTerminal};
    Tariff tariff;
    Party party;
    Usage usage;
    EXPECT_EQ(DialogueEnd::kReadFailed,
              runEntryDialogue(context, tariff, party, usage));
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
      "Preis pro Mittagessen: ungueltige Eingabe \"x\":\n"
      "Buchstaben nicht erlaubt, erwartet: Preis wie 12.50 - bitte erneut "
      "eingeben\n"
      "hotelbill: Preis pro Mittagessen: Eingabe vorzeitig beendet\n"
      "(2 von 25 Antworten gelesen)\n",
      run.err);
  EXPECT_EQ(80, run.tariff.overnight);
  EXPECT_EQ(12, run.tariff.breakfast);
}

// What a dialogue read into, and where it left the cursor.
struct Stay {
  Cursor cursor = Cursor::kLineStart;
  Tariff tariff;
  Party party;
  Usage usage;
};

// The dialogue, redirected, over buffers the test has set up.
DialogueEnd talk(InputBuffer& in, OutputBuffer& out, Stay& stay) {
  MemoryOutput err;
  DialogueContext context{in, out, err.buffer, false};
  const DialogueEnd end =
      runEntryDialogue(context, stay.tariff, stay.party, stay.usage);
  stay.cursor = context.cursor;
  EXPECT_EQ("", err.written()) << "the program says why";
  return end;
}

// How many words text holds.
std::size_t wordsIn(std::string_view text) {
  std::size_t words = 0;
  bool inWord = false;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  return words;
}

// How many prompts the dialogue wrote in whole, of those in out.
std::size_t promptsIn(const std::string& out) {
  std::size_t prompts = 0;
  // After the title, whose ": " is no prompt's.
  for (std::size_t at = out.find(": ", kTitle.size()); at != std::string::npos;
       at = out.find(": ", at + 1)) {
    ++prompts;
  }
  return prompts;
}

// Standard output failing for good after any byte of the dialogue: the
// dialogue stops at the first prompt it cannot show, with what was
// written before the failure written and no answer read for it.
TEST(EntryDialogue, AnOutputThatFailsAfterAnyByteEndsTheDialogue) {
  for (std::size_t fail = 0; fail <= kTranscript.size(); ++fail) {
    SCOPED_TRACE("output fails after " + std::to_string(fail) + " bytes");
    MemoryInput in(kWorkedAnswers + "\n");
    MemoryOutput out;
    out.memory.failAfter = fail;
    out.memory.failError = ENOSPC;
    Stay stay;
    const DialogueEnd end = talk(in.buffer, out.buffer, stay);
    EXPECT_EQ(kTranscript.substr(0, fail), out.memory.output);
    if (fail == kTranscript.size()) {
      EXPECT_EQ(DialogueEnd::kComplete, end);
      continue;
    }
    ASSERT_EQ(DialogueEnd::kOutputFailed, end);
    EXPECT_EQ(ENOSPC, out.buffer.writeError());
    // Every prompt written in whole was answered, and nothing more read.
    EXPECT_EQ(25 - promptsIn(kTranscript.substr(0, fail)),
              wordsIn(in.buffer.unread()))
        << in.buffer.unread();
  }
}

// Standard input failing for good after any byte of the answers: the
// answers whose end was read are stored, the one cut short is not, and
// the dialogue asks nothing more.
TEST(EntryDialogue, AnInputThatFailsAfterAnyByteEndsTheDialogue) {
  const std::string answers = kWorkedAnswers + "\n";
  for (std::size_t fail = 0; fail <= answers.size(); ++fail) {
    SCOPED_TRACE("input fails after " + std::to_string(fail) + " bytes");
    MemoryInput in(answers);
    in.memory.failAfter = fail;
    in.memory.failError = EIO;
    MemoryOutput out;
    Stay stay;
    const DialogueEnd end = talk(in.buffer, out.buffer, stay);
    // The answers a blank or the line end followed within what was read.
    const std::string read = answers.substr(0, fail);
    const std::size_t complete =
        wordsIn(read) -
        (read.empty() || read.back() == ' ' || read.back() == '\n' ? 0 : 1);
    if (complete == 25) {
      EXPECT_EQ(DialogueEnd::kComplete, end);
      EXPECT_EQ(kTranscript, out.written());
      continue;
    }
    EXPECT_EQ(DialogueEnd::kReadFailed, end);
    EXPECT_EQ(EIO, in.buffer.readError());
    EXPECT_EQ(complete + 1, promptsIn(out.written())) << out.written();
  }
}

// A read or a write interrupted by a signal, or not ready, at any call of
// the dialogue, changes nothing of the transcript or the answers.
TEST(EntryDialogue, AnInterruptedOrUnreadyCallAnywhereChangesNothing) {
  const Conversation clean = converse(kWorkedAnswers);
  for (const bool interrupted : {true, false}) {
    for (int every = 2; every <= 80; ++every) {
      SCOPED_TRACE(std::string(interrupted ? "EINTR" : "EAGAIN") +
                   " at every call number " + std::to_string(every));
      MemoryInput in(kWorkedAnswers, 5);  // several reads an answer
      MemoryOutput out;
      out.memory.piece = 11;              // several writes a prompt
      (interrupted ? in.memory.interruptEvery : in.memory.notReadyEvery) = every;
      (interrupted ? out.memory.interruptEvery : out.memory.notReadyEvery) = every;
      Stay stay;
      EXPECT_EQ(DialogueEnd::kComplete, talk(in.buffer, out.buffer, stay));
      EXPECT_EQ(kTranscript, out.written());
      EXPECT_EQ(clean.tariff.parasolRental, stay.tariff.parasolRental);
      EXPECT_EQ(clean.party.children, stay.party.children);
      EXPECT_EQ(clean.usage.parasolDays, stay.usage.parasolDays);
      EXPECT_EQ(clean.usage.nightsAdults, stay.usage.nightsAdults);
    }
  }
}

TEST(EntryDialogue, StopsWhenAPromptCannotBeWritten) {
  MemoryInput memoryIn(kWorkedAnswers);
  InputBuffer& in = memoryIn.buffer;
  OutputBuffer out(-1);  // every write fails
  MemoryOutput err;
  Tariff tariff;
  Party party;
  Usage usage;
  DialogueContext context{in, out, err.buffer, false};
  EXPECT_EQ(DialogueEnd::kOutputFailed,
            runEntryDialogue(context, tariff, party, usage));
  EXPECT_EQ(kWorkedAnswers, in.unread()) << "no answer was read";
}

}  // namespace
