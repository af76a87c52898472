// Whole runs of the built program with an answer file on standard input and
// no terminal: the exact bytes it writes, and how it fails.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "e2e/process_runs.h"
#include "e2e/worked_bill.h"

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
      // Credits times nothing: every figure a zero with a sign, printed 0.
      {"negative_zero.answers", "negative_zero.expected", {}},
  };
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.answers);
    RunStart start;
    start.input = readFixture(c.answers);
    start.environment = c.environment;
    const Finished end = runDetached(start);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(0, end.exitStatus);
    EXPECT_EQ(readFixture(c.expected), end.out);
    EXPECT_EQ("", end.err);
  }
}

// Answers for a random bill: prices of the kinds an operator types, in
// cents and tenths, whole or with an exponent, credits among them, and now
// and then one at the ends of the double range; counts mostly small, some
// negative, some at the ends of 32 bits.
std::string randomAnswers(std::mt19937_64& random) {
  const auto below = [&random](std::uint64_t n) {
    return static_cast<long long>(random() % n);
  };
  static const char* const kExtremes[] = {"1e300", "-2.5e200", "4.9e-324",
                                          "2.2250738585072014e-308", "-0",
                                          "1.7976931348623157e308"};
  std::string answers;
  char word[64];
  for (int price = 0; price < 9; ++price) {
    const long long cents = below(2000000) - (below(8) == 0 ? 1000000 : 0);
    switch (below(16)) {
      case 0:
        std::snprintf(word, sizeof word, "%s", kExtremes[below(6)]);
        break;
      case 1:
        std::snprintf(word, sizeof word, "%lld.%lde%lld", cents / 100,
                      static_cast<long>(below(10)), below(9) - 4);
        break;
      case 2:
        std::snprintf(word, sizeof word, "%lld", cents / 100);
        break;
      default:
        std::snprintf(word, sizeof word, "%s%lld.%02lld", cents < 0 ? "-" : "",
                      (cents < 0 ? -cents : cents) / 100,
                      (cents < 0 ? -cents : cents) % 100);
    }
    answers += word;
    answers += ' ';
  }
  for (int count = 0; count < 16; ++count) {
    long long value = below(40);
    if (below(10) == 0) value = -value;
    if (below(40) == 0) value = below(2) == 0 ? 2147483647 : -2147483648LL;
    if (below(20) == 0) value = below(4294967296LL) - 2147483648LL;
    answers += std::to_string(value) + (count == 1 ? "\n" : " ");
  }
  return answers + "\n";
}

// Another build of the program (another processor's under its emulator, or
// the Windows build) gives every random bill the same bytes, the same
// complaint and the same status as this machine's own build.
TEST(Transcript, RandomBillsMatchTheNativeBuild) {
  if (programCommand() == nativeCommand()) {
    GTEST_SKIP() << "compares the build named by HOTELBILL_COMMAND with this "
                    "one";
  }
  std::mt19937_64 random(20261222);
  const int bills = windowsBuild() ? 60 : 400;
  for (int bill = 0; bill < bills; ++bill) {
    const std::string answers = randomAnswers(random);
    SCOPED_TRACE(answers);
    RunStart nativeStart;
    nativeStart.input = answers;
    nativeStart.command = nativeCommand();
    const Finished native = runDetached(nativeStart);
    const Finished other = runDetached(answers);
    ASSERT_TRUE(native.exited);
    EXPECT_TRUE(other.exited);
    EXPECT_EQ(native.exitStatus, other.exitStatus);
    EXPECT_EQ(native.out, other.out);
    EXPECT_EQ(native.err, other.err);
  }
}

const std::string kWorked = readFixture("worked_bill_one_line.answers");
// The message for a figure too large for a double, which it names.
std::string outOfRange(const std::string& figure) {
  return "hotelbill: " + figure +
         ": Betrag ausserhalb des darstellbaren Bereichs\n";
}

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
       "Komma statt Dezimalpunkt, erwartet: Preis wie 12.50\n"},
      {"early end", kWorked.substr(0, kWorked.size() - 3), Output::kPipe,
       "hotelbill: Anzahl Tage Sonnenschirm: Eingabe vorzeitig beendet "
       "(24 von 25 Antworten gelesen)\n"},
      {"full disk", kWorked, Output::kDevFull,
       "hotelbill: Fehler beim Schreiben der Ausgabe: Kein Platz mehr auf "
       "dem Geraet\n"},
      {"closed output", kWorked, Output::kClosed,
       "hotelbill: Fehler beim Schreiben der Ausgabe: Ungueltiger "
       "Dateideskriptor\n"},
      {"cost line beyond a double",
       "1e308 0 0 0 0 0 0 0 0  1 0  10 0 0 0 0 0 0 0 0 0 0 0 0 0",
       Output::kPipe, outOfRange("Uebernachtungskosten Erwachsene")},
      {"telephone line beyond a double",
       "0 0 0 0 0 0 0 1e308 0  1 0  0 0 0 0 0 0 0 0 0 0 0 10 0 0",
       Output::kPipe, outOfRange("Kosten Telefon")},
      {"net total beyond a double",
       "1e308 0 0 0 0 0 0 0 0  1 1  1 2 0 0 0 0 0 0 0 0 0 0 0 0",
       Output::kPipe, outOfRange("Gesamtkosten (ohne Steuer)")},
      {"taxed total beyond a double",
       "1.7e308 0 0 0 0 0 0 0 0  1 0  1 0 0 0 0 0 0 0 0 0 0 0 0 0",
       Output::kPipe, outOfRange("Gesamtkosten (mit Steuer)")},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    RunStart start;
    start.input = c.input;
    start.output = c.output;
    const Finished end = runDetached(start);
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

// An answer file one answer short, as a script most often gives it: a
// regular file at its end is always ready to read nothing, and that is
// its end, not a terminal waiting to be typed on.
TEST(Transcript, AnAnswerFileThatEndsEarlyFailsAtItsEnd) {
  RunStart start;
  start.inputFile = std::string(FIXTURES_DIR) + "/early_end.answers";
  start.limit = kAtOnce;
  const Finished end = runDetached(start);
  EXPECT_FALSE(end.timedOut) << "it waited at the file's end";
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(1, end.exitStatus);
  EXPECT_EQ("hotelbill: Anzahl Tage Sonnenschirm: Eingabe vorzeitig beendet "
            "(24 von 25 Antworten gelesen)\n",
            end.err);
}

// Output that can take only so many bytes, as a file under `ulimit -f`:
// the write that reaches the limit is cut short, the next one fails, and
// the run says so and fails, wherever in the bill that is.
TEST(Transcript, AWriteThatFailsDuringTheBillEndsTheRunWithTheReason) {
  if (windowsBuild()) GTEST_SKIP() << "wine itself writes files under the limit";
  const std::string bill = readFixture("worked_bill.expected");
  const std::size_t dialogue = bill.find("-----");  // the bill's first line
  ASSERT_NE(std::string::npos, dialogue);
  for (const std::size_t limit :
       {dialogue + 1, dialogue + 100, bill.size() - 1}) {
    SCOPED_TRACE("output limited to " + std::to_string(limit) + " bytes");
    RunStart start;
    start.input = kWorkedAnswers;
    start.output = Output::kLimitedFile;
    start.outputLimit = static_cast<long>(limit);
    const Finished end = runDetached(start);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(1, end.exitStatus);
    EXPECT_EQ(bill.substr(0, limit), end.out);
    EXPECT_EQ("hotelbill: Fehler beim Schreiben der Ausgabe: Datei zu gross\n",
              end.err);
  }
}

// A reader that drains a full non-blocking pipe slowly still gets it all.
TEST(Transcript, WaitsForAFullNonBlockingOutputPipe) {
  RunStart start;
  start.input = kWorkedAnswers;
  start.output = Output::kFullNonBlockingPipe;
  const Finished end = runDetached(start);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.exitStatus);
  EXPECT_EQ(readFixture("worked_bill.expected"), end.out);
  EXPECT_EQ("", end.err);
}

TEST(Transcript, UnreadableInputEndsTheRunWithTheReason) {
  RunStart start;
  start.inputFile = "/";  // reading a folder fails
  const Finished end = runDetached(start);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(1, end.exitStatus);
  EXPECT_EQ("HOTELKOSTENBERECHNUNG SOLMARINELLA: \n"
            "Preis pro Uebernachtung ..........: \n",
            end.out);
  const std::string reason = windowsBuild() ? "" : "Ist ein Verzeichnis\n";
  EXPECT_EQ(0u, end.err.find("hotelbill: Fehler beim Lesen der Eingabe: " +
                             reason))
      << end.err;
}

// The program with these arguments and no standard input at all.
Finished runWithArguments(const std::vector<std::string>& arguments,
                          Output output = Output::kPipe) {
  RunStart start;
  start.noInput = true;
  start.arguments = arguments;
  start.output = output;
  return runDetached(start);
}

// --help and --version answer at once, with no dialogue and no input at
// all, whatever follows them.
TEST(Transcript, HelpAndVersionNeedNoInput) {
  const Finished help = runWithArguments({"--help"});
  EXPECT_TRUE(help.exited);
  EXPECT_EQ(0, help.exitStatus);
  EXPECT_EQ(0u, help.out.find("Aufruf: hotelbill [--help | --version]\n"));
  for (const char* part :
       {"Die 25 Antworten werden von der Standardeingabe",
        "Anzahlen ganzzahlig von -2147483648 bis 2147483647",
        "hoechstens 1000 Bytes", "Rueckgabewert:\n  0  "}) {
    EXPECT_NE(std::string::npos, help.out.find(part)) << part;
  }
  // Windows has no manual pages: its help points to the README beside
  // the program.
  const std::string pointer = windowsBuild()
                                  ? "\nMehr dazu in README.txt neben hotelbill.exe.\n"
                                  : "\nHandbuch: man hotelbill\n";
  EXPECT_EQ(help.out.size() - pointer.size(), help.out.rfind(pointer));
  EXPECT_EQ("", help.err);

  const Finished version = runWithArguments({"--version", "--help", "x"});
  EXPECT_TRUE(version.exited);
  EXPECT_EQ(0, version.exitStatus);
  EXPECT_EQ(0u, version.out.find("hotelbill " HOTELBILL_VERSION "\nCopyright (C) 2026 "))
      << version.out;
  EXPECT_NE(std::string::npos, version.out.find("Lizenz: MIT"));

  // "--" ends the options: with nothing after it, the dialogue begins.
  const Finished dashes = runWithArguments({"--"});
  EXPECT_EQ(1, dashes.exitStatus);
  EXPECT_EQ(0u, dashes.out.find("HOTELKOSTENBERECHNUNG SOLMARINELLA: \n"));
  EXPECT_EQ(0u, dashes.err.find("hotelbill: Fehler beim Lesen der Eingabe: "))
      << dashes.err;

  const Finished full = runWithArguments({"--help"}, Output::kDevFull);
  EXPECT_EQ(1, full.exitStatus);
  EXPECT_EQ(0u, full.err.find("hotelbill: Fehler beim Schreiben der Ausgabe: "))
      << full.err;
}

// An argument the program does not know is refused at once, before any
// prompt, with status 2: a script that names its answer file as an
// argument learns so, rather than wait on a terminal with its prompts in
// its output. The arguments are read in order, as getopt reads them: what
// comes first decides. The refusal quotes the argument as a refused answer
// is quoted, and shows the answers redirected from it where it is a plain
// file name.
TEST(Transcript, RefusesAnArgumentItDoesNotKnow) {
  const std::string program = windowsBuild() ? "hotelbill.exe" : "hotelbill";
  const auto refusal = [&program](const std::string& quoted, const std::string& file) {
    return "hotelbill: unbekanntes Argument \"" + quoted + "\"\nAntworten aus einer Datei: " +
           program + " < " + file + ", Hilfe: " + program + " --help\n";
  };
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"answers.txt"}, refusal("answers.txt", "answers.txt")},
      {{"answers.txt", "--help"}, refusal("answers.txt", "answers.txt")},
      {{"../fixtures/worked_bill.answers"},
       refusal("../fixtures/worked_bill.answers", "../fixtures/worked_bill.answers")},
      {{"--hlep"}, refusal("--hlep", "antworten.txt")},
      {{"--hlep", "--help"}, refusal("--hlep", "antworten.txt")},
      {{"-h"}, refusal("-h", "antworten.txt")},
      {{"-V", "--version"}, refusal("-V", "antworten.txt")},
      {{"--", "--help"}, refusal("--help", "antworten.txt")},
      {{"my answers"}, refusal("my answers", "antworten.txt")},
      {{"a\x1b[2J"}, refusal("a\\x1b[2J", "antworten.txt")},
      {{""}, refusal("", "antworten.txt")},
  };
  for (const auto& c : cases) {
    const Finished end = runWithArguments(c.arguments);
    EXPECT_TRUE(end.exited) << c.arguments.front();
    EXPECT_EQ(2, end.exitStatus) << c.arguments.front();
    EXPECT_EQ("", end.out) << c.arguments.front();
    EXPECT_EQ(c.err, end.err) << c.arguments.front();
  }
  // The same arguments after --help or --version are never looked at.
  for (const char* first : {"--help", "--version"}) {
    for (const char* after : {"answers.txt", "--hlep", "-h"}) {
      const Finished end = runWithArguments({first, after});
      EXPECT_EQ(0, end.exitStatus) << first << " " << after;
      EXPECT_EQ("", end.err) << first << " " << after;
    }
  }
}

// The program's own name is no option, whatever a caller named it:
// started as --version (exec -a), it still makes the bill.
TEST(Transcript, ItsOwnNameIsNoOption) {
  if (windowsBuild()) GTEST_SKIP() << "exec -a names a POSIX program";
  RunStart start;
  start.input = kWorked;
  start.command = {"/bin/bash", "-c", "exec -a --version \"$0\" \"$@\""};
  const std::vector<std::string> program = programCommand();
  start.command.insert(start.command.end(), program.begin(), program.end());
  const Finished end = runDetached(start);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.exitStatus);
  EXPECT_EQ(readFixture("worked_bill.expected"), end.out);
}

TEST(Transcript, AReaderThatLeftEndsTheRun) {
  RunStart start;
  start.input = kWorked;
  start.output = Output::kBrokenPipe;
  const Finished end = runDetached(start);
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
