// Whole runs of the built program with an answer file on standard input and
// no terminal: the exact bytes it writes, and how it fails.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "e2e/program_runner.h"

namespace {

struct Golden {
  const char* answers;   // fixture on standard input
  const char* expected;  // fixture that standard output must equal
  Environment environment;
};

TEST(Transcript, MatchesTheExpectedBytes) {
  const Golden cases[] = {
      {"worked_bill.answers", "worked_bill.expected", {}},
      {"worked_bill_one_line.answers", "worked_bill.expected", {}},
      {"worked_bill_crlf.answers", "worked_bill.expected", {}},
      {"worked_bill.answers", "worked_bill.expected",
       {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "LC_NUMERIC=de_DE"}},
      {"all_zero.answers", "all_zero.expected", {}},
      {"negative_amounts.answers", "negative_amounts.expected", {}},
      {"number_formats.answers", "number_formats.expected", {}},
      // Plain double arithmetic would print 117.523 and 129.853 here.
      {"extended_precision.answers", "extended_precision.expected", {}},
  };
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.answers);
    const Finished end =
        runDetached(readFixture(c.answers), Output::kPipe, c.environment);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(0, end.exitStatus);
    EXPECT_EQ(readFixture(c.expected), end.out);
    EXPECT_EQ("", end.err);
  }
}

const std::string kWorked = readFixture("worked_bill_one_line.answers");
const std::string kOutOfRange =
    "hotelbill: Betrag ausserhalb des darstellbaren Bereichs\n";

struct Failure {
  const char* name;
  std::string input;
  Output output;
  std::string err;
};

TEST(Transcript, FailsWithAMessageAndNoBill) {
  const Failure cases[] = {
      {"bad answer", "80 12,50 " + kWorked.substr(6), Output::kPipe,
       "hotelbill: Preis pro Fruehstueck: ungueltige Eingabe \"12,50\": "
       "erwartet wird ein Preis wie 12.50 (Dezimalpunkt, kein Komma)\n"},
      {"early end", kWorked.substr(0, kWorked.size() - 3), Output::kPipe,
       "hotelbill: Anzahl Tage Sonnenschirm: Eingabe vorzeitig beendet "
       "(24 von 25 Antworten gelesen)\n"},
      {"full disk", kWorked, Output::kDevFull,
       "hotelbill: Fehler beim Schreiben der Ausgabe: No space left on "
       "device\n"},
      {"closed output", kWorked, Output::kClosed,
       "hotelbill: Fehler beim Schreiben der Ausgabe: Bad file descriptor\n"},
      {"cost line beyond a double",
       "1e308 0 0 0 0 0 0 0 0  1 0  10 0 0 0 0 0 0 0 0 0 0 0 0 0",
       Output::kPipe, kOutOfRange},
      {"taxed total beyond a double",
       "1.7e308 0 0 0 0 0 0 0 0  1 0  1 0 0 0 0 0 0 0 0 0 0 0 0 0",
       Output::kPipe, kOutOfRange},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    const Finished end = runDetached(c.input, c.output);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(1, end.exitStatus);
    EXPECT_EQ(c.err, end.err);
    EXPECT_EQ(std::string::npos, end.out.find("kosten")) << end.out;
    if (c.output == Output::kPipe) {
      EXPECT_EQ('\n', end.out.empty() ? 0 : end.out.back())
          << "the last prompt's line is ended";
    }
  }
}

// A reader that drains a full non-blocking pipe slowly still gets it all.
TEST(Transcript, WaitsForAFullNonBlockingOutputPipe) {
  const Finished end = runDetached(readFixture("worked_bill.answers"),
                                   Output::kFullNonBlockingPipe);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.exitStatus);
  EXPECT_EQ(readFixture("worked_bill.expected"), end.out);
  EXPECT_EQ("", end.err);
}

TEST(Transcript, UnreadableInputEndsTheRunWithTheReason) {
  const Finished end = runDetachedOnFile("/");  // reading a folder fails
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(1, end.exitStatus);
  EXPECT_EQ("HOTELKOSTENBERECHNUNG SOLMARINELLA: \n"
            "Preis pro Uebernachtung ..........: \n",
            end.out);
  const std::string reason = windowsBuild() ? "" : "Is a directory\n";
  EXPECT_EQ(0u, end.err.find("hotelbill: Fehler beim Lesen der Eingabe: " +
                             reason))
      << end.err;
}

TEST(Transcript, AReaderThatLeftEndsTheRun) {
  const Finished end = runDetached(kWorked, Output::kBrokenPipe);
  if (!windowsBuild()) {
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(SIGPIPE, end.signal);
    return;
  }
  // Windows has no SIGPIPE: the write fails, and the failure is reported.
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(1, end.exitStatus);
  EXPECT_EQ(0u, end.err.find("hotelbill: Fehler beim Schreiben der Ausgabe: "))
      << end.err;
}

}  // namespace
