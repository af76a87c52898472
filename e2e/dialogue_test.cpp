// The entry dialogue as the operator meets it at a terminal, and as a script
// meets it with answers that no terminal could hold.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/pseudo_terminal.h"
#include "e2e/worked_bill.h"

namespace {

const std::string kFirstPrompt = "Preis pro Uebernachtung ..........: ";
const std::string kLastPrompt = "Anzahl Tage Sonnenschirm .........: ";

// Types `first` at the waiting first prompt, then the rest of the worked
// answers, each once its prompt is waiting, as an operator would.
void answerWorkedStay(PtyRun& run, const std::string& first) {
  type(run, first + "\n");
  const char* const answers[] = {"12", "18", "25", "4.5", "2.5", "9.9",
                                 "0.2", "6",  "2",  "2",   "7",   "7",
                                 "7",   "7",  "3",  "3",   "7",   "7",
                                 "10",  "12", "2",  "35",  "2",   "5"};
  for (const char* answer : answers) {
    ASSERT_TRUE(waitForPrompt(run, ": ", run.seen.size()))
        << "before " << answer;
    type(run, std::string(answer) + "\n");
  }
}

TEST(DialogueAtTerminal, ShowsThePromptBeforeAnythingIsTyped) {
  PtyRun run = startOnPty();
  EXPECT_TRUE(waitFor(run, "HOTELKOSTENBERECHNUNG SOLMARINELLA: \r\n" +
                                     kFirstPrompt));
  EXPECT_TRUE(stillRunning(run));
  endRun(run);
}

TEST(DialogueAtTerminal, SeveralAnswersOnOneLineAnswerSeveralPrompts) {
  PtyRun run = startOnPty();
  ASSERT_TRUE(waitFor(run, kFirstPrompt));
  type(run, "80 12 18\n");
  // The echoed line end, then the next three prompts without waiting.
  EXPECT_TRUE(waitFor(run,
                            kFirstPrompt + "80 12 18\r\n"
                            "Preis pro Fruehstueck ............: "
                            "Preis pro Mittagessen ............: "
                            "Preis pro Abendessen .............: "));
  endRun(run);
}

TEST(DialogueAtTerminal, AsksAgainAfterAnInvalidAnswerAndBillsTheCorrection) {
  PtyRun run = startOnPty();
  ASSERT_TRUE(waitFor(run, kFirstPrompt));
  type(run, "80,00\n");
  EXPECT_TRUE(waitFor(
      run, kFirstPrompt + "80,00\r\n"
           "Preis pro Uebernachtung: ungueltige Eingabe \"80,00\":\r\n"
           "Komma statt Dezimalpunkt, erwartet: Preis wie 12.50 - bitte "
           "erneut eingeben\r\n" +
               kFirstPrompt));
  answerWorkedStay(run, "80");
  // The bill starts on the line after the echoed last answer.
  EXPECT_TRUE(waitFor(
      run, kLastPrompt + "5\r\n"
           "---------------------------------------------\r\n"
           "Uebernachtungskosten Erwachsene ...: 1120\r\n"));
  EXPECT_TRUE(waitFor(run, kWorkedLastLine + "\r\n"));
  ASSERT_TRUE(waitForKeyMode(run));
  type(run, "k");
  const Finished end = waitForEnd(run);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.exitStatus);
  EXPECT_TRUE(modesRestored(run));
  endRun(run);
}

// Each bad line is echoed and answered by a complaint on the next line,
// and the prompt again; a second bad answer in a row adds no empty line.
TEST(DialogueAtTerminal, TwoInvalidAnswersInARowGetTwoComplaintsAndNoEmptyLine) {
  PtyRun run = startOnPty();
  ASSERT_TRUE(waitFor(run, kFirstPrompt));
  const std::string askAgain = " - bitte erneut eingeben\r\n";
  type(run, "achtzig\n");
  const std::string first = kFirstPrompt + "achtzig\r\n" +
                            "Preis pro Uebernachtung: ungueltige Eingabe "
                            "\"achtzig\":\r\nBuchstaben nicht erlaubt, "
                            "erwartet: Preis wie 12.50" +
                            askAgain + kFirstPrompt;
  ASSERT_TRUE(waitFor(run, first)) << run.seen;
  type(run, "80,- 12\n");
  EXPECT_TRUE(waitFor(run, first + "80,- 12\r\n" +
                                     "Preis pro Uebernachtung: ungueltige "
                                     "Eingabe \"80,-\":\r\nKomma statt "
                                     "Dezimalpunkt, erwartet: Preis wie "
                                     "12.50" +
                                     askAgain + kFirstPrompt))
      << run.seen;
  endRun(run);
}

// An Enter on an empty line gets the prompt again, as a shell does, so the
// operator sees the program waits for an answer.
TEST(DialogueAtTerminal, AnEmptyLineShowsThePromptAgain) {
  PtyRun run = startOnPty();
  ASSERT_TRUE(waitFor(run, kFirstPrompt));
  type(run, "\n");
  ASSERT_TRUE(waitFor(run, kFirstPrompt + "\r\n" + kFirstPrompt));
  type(run, "80\n");
  EXPECT_TRUE(waitFor(run, kFirstPrompt + "\r\n" + kFirstPrompt +
                                     "80\r\nPreis pro Fruehstueck"));
  endRun(run);
}

// However the line of a bad answer ends (LF or CR, or Ctrl-D sending it
// without a line end), it goes with the answer, the prompt comes again at
// once, and the next line typed is the next answer: also on a terminal
// left raw, whose Enter sends CR alone, and whose reads hand over the keys
// as they come, so that the rest of the line is still to come when the
// answer is refused.
TEST(DialogueAtTerminal, TheLineOfABadAnswerEndsAsItWasSent) {
  const struct {
    const char* name;
    bool raw;
    std::string lineEnd;
    bool byKey = false;  // each key once the program has read the one before
  } cases[] = {
      {"LF", false, "\n"},
      {"CR, as Enter sends it", false, "\r"},
      {"Ctrl-D", false, "\x04"},
      {"raw, CR", true, "\r"},
      {"raw, LF", true, "\n"},
      {"raw, CR, typed key by key", true, "\r", true},
      {"raw, LF, typed key by key", true, "\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyStart start;
    start.raw = c.raw;
    PtyRun run = startOnPty(start);
    ASSERT_TRUE(waitFor(run, kFirstPrompt));
    const std::size_t from = run.seen.size();
    const std::string line = "80,00 12 77" + c.lineEnd;
    if (c.byKey) {
      for (const char key : line) {
        ASSERT_TRUE(typeAndWaitTaken(run, std::string(1, key)));
      }
    } else {
      type(run, line);
    }
    // A raw terminal sends LF as it was written.
    std::string askedAgain = "bitte erneut eingeben";
    askedAgain += c.raw ? "\n" : "\r\n";
    askedAgain += kFirstPrompt;
    ASSERT_TRUE(waitFor(run, askedAgain)) << run.seen.substr(from);
    // Once all of the line is taken: asked again, and nothing answered.
    ASSERT_TRUE(stillWaiting(run));
    ASSERT_TRUE(catchUp(run));
    EXPECT_EQ(askedAgain, run.seen.substr(run.seen.size() - askedAgain.size()))
        << run.seen.substr(from);
    // The complaint starts a line of its own, though Ctrl-D ended none.
    const std::size_t complaint =
        run.seen.find("Preis pro Uebernachtung: ungueltige", from);
    ASSERT_NE(std::string::npos, complaint) << run.seen.substr(from);
    EXPECT_NE(std::string::npos, std::string("\r\n").find(run.seen[complaint - 1]))
        << run.seen.substr(from);
    type(run, "80" + c.lineEnd);
    EXPECT_TRUE(waitFor(run, "Preis pro Fruehstueck ............: "))
        << run.seen.substr(from);
    EXPECT_EQ(std::string::npos, run.seen.find("Preis pro Fruehstueck:", from))
        << "the 12 after the bad answer went with it";
    endRun(run);
  }
}

// At a terminal narrower than 80 columns, each line of a complaint fits
// in its width, broken between words; one wider still gets 80 columns.
TEST(DialogueAtTerminal, AComplaintFitsTheTerminalsWidth) {
  const struct {
    unsigned short columns;
    std::size_t most;  // columns a line of the complaint may take
    std::size_t lines;
  } cases[] = {{40, 40, 4}, {20, 20, 9}, {12, 20, 9}, {132, 80, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns");
    PtyStart start;
    start.columns = c.columns;
    PtyRun run = startOnPty(start);
    ASSERT_TRUE(waitFor(run, kFirstPrompt));
    const std::size_t from = run.seen.size();
    type(run, "80,00\n");
    ASSERT_TRUE(waitFor(run, "eingeben\r\n" + kFirstPrompt)) << run.seen.substr(from);
    const std::size_t complaint = run.seen.find("Preis pro", from);
    ASSERT_NE(std::string::npos, complaint);
    const std::size_t end = run.seen.find("eingeben\r\n", complaint) + 8;
    std::size_t lines = 0;
    for (std::size_t at = complaint; at < end; ++lines) {
      const std::size_t lineEnd = std::min(run.seen.find("\r\n", at), end);
      EXPECT_LE(lineEnd - at, c.most) << run.seen.substr(at, lineEnd - at);
      at = lineEnd + 2;
    }
    EXPECT_EQ(c.lines, lines) << run.seen.substr(complaint, end - complaint);
    endRun(run);
  }
}

// Answers from a file while the output is a terminal are a script's,
// whatever the screen: the first bad one ends the run with one line, as
// redirected input always does, and nothing is asked again.
TEST(DialogueAtTerminal, AnswersFromAFileEndAtTheFirstBadOneThoughOnScreen) {
  char name[] = "/tmp/hotelbill-answers-XXXXXX";
  const int file = mkstemp(name);
  ASSERT_GE(file, 0);
  const std::string answers = "80,00\n" + kWorkedAnswers;
  ASSERT_EQ(static_cast<ssize_t>(answers.size()),
            write(file, answers.data(), answers.size()));
  close(file);
  PtyRun run = startOnPty(PtyStart{name});
  const Finished end = waitForEnd(run);
  unlink(name);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(1, end.exitStatus);
  EXPECT_NE(std::string::npos,
            end.out.find(kFirstPrompt + "\r\n"
                         "hotelbill: Preis pro Uebernachtung: ungueltige "
                         "Eingabe \"80,00\": Komma statt Dezimalpunkt, "
                         "erwartet: Preis wie 12.50\r\n"))
      << end.out;
  EXPECT_EQ(end.out.find(kFirstPrompt), end.out.rfind(kFirstPrompt))
      << "asked again";
  endRun(run);
}

TEST(DialogueAtTerminal, CtrlDEndsTheRunWithoutABill) {
  // Also where MIN is 0 on a terminal that stays canonical (stty min 0):
  // there a read of nothing is the end of the input all the same.
  for (const int min : {-1, 0}) {
    SCOPED_TRACE(min < 0 ? "as a terminal starts" : "MIN 0");
    PtyStart start;
    start.min = min;
    PtyRun run = startOnPty(start);
    ASSERT_TRUE(waitFor(run, kFirstPrompt));
    type(run, "80\n");
    ASSERT_TRUE(waitFor(run, "Preis pro Fruehstueck ............: "));
    type(run, "\x04");
    const Finished end = waitForEnd(run);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(1, end.exitStatus);
    EXPECT_NE(std::string::npos,
              end.out.find("Preis pro Fruehstueck ............: \r\n"
                           "hotelbill: Preis pro Fruehstueck: Eingabe "
                           "vorzeitig beendet\r\n(1 von 25 Antworten "
                           "gelesen)\r\n"));
    EXPECT_EQ(std::string::npos, end.out.find("Gesamtkosten"));
    EXPECT_TRUE(modesRestored(run));
    endRun(run);
  }
}

// Answers typed ahead on one line leave the cursor after the last prompt:
// a complaint after the last answer still starts a line of its own.
TEST(DialogueAtTerminal, AComplaintAfterAnswersTypedAheadStartsItsOwnLine) {
  PtyRun run = startOnPty();
  ASSERT_TRUE(waitFor(run, kFirstPrompt));
  type(run, "1e308 0 0 0 0 0 0 0 0  1 0  10 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
  // However loaded the machine, the whole screen is there before the end
  // is looked at.
  EXPECT_TRUE(waitFor(run,
                            kLastPrompt +
                                "\r\nhotelbill: Uebernachtungskosten "
                                "Erwachsene:\r\nBetrag ausserhalb des "
                                "darstellbaren Bereichs\r\n",
                            std::chrono::milliseconds(30000)))
      << run.seen;
  const Finished end = waitForEnd(run, std::chrono::milliseconds(30000));
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(1, end.exitStatus);
  endRun(run);
}

// Terminals that an earlier program left in a state where a read returns
// at once with nothing typed: non-blocking, or non-canonical with MIN 0 (as
// a crashed program may leave it). The dialogue still waits for what is
// typed, and the key wait leaves the modes as they were.
// At a terminal the message for a figure too large to print takes one line
// where it fits in 80 columns and breaks after the figure's name where it
// would not: the two names at the edge, 80 and 81 columns in one line.
TEST(DialogueAtTerminal, AFigureOutOfRangeIsNamedInLinesThatFit) {
  const std::string kMessage = "Betrag ausserhalb des darstellbaren Bereichs";
  const struct {
    std::string answers;
    bool oneLine;  // else each answer typed at its prompt
    std::string shown;
  } cases[] = {
      {"0 0 0 1e308 0 0 0 0 0 0 3 0 0 0 0 0 0 0 1 0 0 0 0 0 0", true,
       "hotelbill: Abendessenkosten Kinder: " + kMessage + "\r\n"},
      {"0 0 1e308 0 0 0 0 0 0 0 3 0 0 0 0 0 1 0 0 0 0 0 0 0 0", true,
       "hotelbill: Mittagessenkosten Kinder:\r\n" + kMessage + "\r\n"},
      {"0 0 1e308 0 0 0 0 0 0 0 3 0 0 0 0 0 1 0 0 0 0 0 0 0 0", false,
       "hotelbill: Mittagessenkosten Kinder:\r\n" + kMessage + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown + (c.oneLine ? " typed on one line" : " one by one"));
    PtyRun run = startOnPty();
    ASSERT_TRUE(waitFor(run, kFirstPrompt));
    if (c.oneLine) {
      type(run, c.answers + "\n");
    } else {
      std::size_t from = 0;
      for (std::size_t to = 0; to != std::string::npos; from = to + 1) {
        to = c.answers.find(' ', from);
        // The first prompt is waiting already; each later one is awaited.
        if (from > 0) {
          ASSERT_TRUE(waitForPrompt(run, ": ", run.seen.size()));
        }
        type(run, c.answers.substr(from, to - from) + "\n");
      }
    }
    const Finished end = waitForEnd(run);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(1, end.exitStatus);
    // The message starts a line of its own: after the last prompt's, or
    // after the last answer's, whose Enter ended it.
    const std::string before =
        c.oneLine ? kLastPrompt + "\r\n" : kLastPrompt + "0\r\n";
    EXPECT_NE(std::string::npos, end.out.find(before + c.shown)) << end.out;
  }
}

// At a raw terminal (no line editing, MIN 1) a read hands over what has
// come so far: an answer that arrives in two pieces is still one answer.
TEST(DialogueAtTerminal, AtARawTerminalAnAnswerInPiecesIsOneAnswer) {
  PtyStart start;
  start.raw = true;
  PtyRun run = startOnPty(start);
  ASSERT_TRUE(waitFor(run, kFirstPrompt));
  ASSERT_TRUE(typeAndWaitTaken(run, "8"));
  type(run, "0\r");
  ASSERT_TRUE(waitFor(run, "Preis pro Fruehstueck ............: "));
  waitForStillScreen(run);
  EXPECT_EQ(std::string::npos, run.seen.find("Preis pro Mittagessen"))
      << run.seen;
  endRun(run);
}

// A raw terminal hung up in the middle of the dialogue (its window closed,
// SIGHUP ignored as after nohup) has ended its input: the run ends without
// a bill and fails.
TEST(DialogueAtTerminal, AHangUpAtARawTerminalEndsTheInput) {
  // At a prompt, or while the rest of a bad answer's line is still to
  // come, which then never does.
  for (const char* typed : {"80\r", "80,00 12"}) {
    SCOPED_TRACE(typed);
    PtyStart start;
    start.raw = true;
    start.ignoredSignal = SIGHUP;
    PtyRun run = startOnPty(start);
    ASSERT_TRUE(waitFor(run, kFirstPrompt));
    ASSERT_TRUE(typeAndWaitTaken(run, typed));
    ASSERT_TRUE(stillWaiting(run));
    run.master.reset();
    const Finished end = waitForEnd(run);
    EXPECT_FALSE(end.timedOut);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(1, end.exitStatus);
    endRun(run);
  }
}

// A terminal whose reads answer at once with nothing typed: non-blocking,
// or non-canonical with MIN 0.
PtyStart answeringAtOnce(bool minZero) {
  PtyStart start;
  start.nonBlocking = !minZero;
  start.minZero = minZero;
  return start;
}

// Should poll itself fail while the program waits for typing at such a
// terminal (here no descriptor may be open any more, RLIMIT_NOFILE lowered
// to 0 on the running program, so that poll refuses even one, once it
// starts again after a stop), the run ends with the reason, and no bill:
// it never waits on blind, nor takes the failure for an answer.
TEST(DialogueAtTerminal, APollThatFailsEndsTheRunWithTheReason) {
  const PtyStart nonBlocking = answeringAtOnce(false);
  const PtyStart minZero = answeringAtOnce(true);
  const struct {
    const char* name;
    PtyStart start;
    std::string said;
  } cases[] = {
      {"non-blocking", nonBlocking,
       "hotelbill: Fehler beim Lesen der Eingabe: Ungueltiges Argument"},
      {"MIN 0", minZero, "hotelbill: Preis pro Uebernachtung: Eingabe vorzeitig beendet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun run = startOnPty(c.start);
    ASSERT_TRUE(waitFor(run, kFirstPrompt));
    ASSERT_TRUE(stillWaiting(run));
    const pid_t pid = run.pid.get();
    rlimit files{};
    ASSERT_EQ(0, prlimit(pid, RLIMIT_NOFILE, nullptr, &files));
    files.rlim_cur = 0;
    ASSERT_EQ(0, prlimit(pid, RLIMIT_NOFILE, &files, nullptr));
    kill(pid, SIGSTOP);
    ASSERT_TRUE(waitForState(pid, 'T'));
    kill(pid, SIGCONT);
    const Finished end = waitForEnd(run);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(1, end.exitStatus);
    EXPECT_NE(std::string::npos, end.out.find(c.said)) << end.out;
    EXPECT_EQ(std::string::npos, end.out.find("Gesamtkosten"));
    endRun(run);
  }
}

TEST(DialogueAtTerminal, WaitsForTypingOnATerminalThatAnswersAtOnce) {
  for (const PtyStart& start : {answeringAtOnce(false), answeringAtOnce(true)}) {
    SCOPED_TRACE(start.minZero ? "MIN 0" : "non-blocking");
    PtyRun run = startOnPty(start);
    ASSERT_TRUE(waitFor(run, kFirstPrompt));
    EXPECT_TRUE(stillWaiting(run)) << "nothing typed yet is no end";
    answerWorkedStay(run, "80");
    EXPECT_TRUE(
        waitFor(run, kWorkedLastLine + "\r\n"));
    ASSERT_TRUE(waitForKeyMode(run));
    type(run, "k");
    const Finished end = waitForEnd(run);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(0, end.exitStatus);
    EXPECT_EQ(std::string::npos, end.out.find("hotelbill:")) << end.out;
    EXPECT_TRUE(modesRestored(run));
    endRun(run);
  }
}

// Answers that come late through a non-blocking pipe are waited for, not
// taken for the end of the input.
TEST(DialogueFromAPipe, WaitsForLateAnswersOnANonBlockingPipe) {
  PipedRun run = startPiped(true);
  ASSERT_TRUE(waitFor(run, kFirstPrompt));
  ASSERT_TRUE(stillWaiting(run)) << "nothing fed yet is no end";
  ASSERT_TRUE(feed(run, kWorkedAnswers));
  const Finished end = waitForEnd(run);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.exitStatus);
  EXPECT_EQ(readFixture("worked_bill.expected"), end.out);
  EXPECT_EQ("", end.err);
}

// Feeds `size` bytes cycling through `fill` in pieces of 1 MiB.
void feedLarge(PipedRun& run, const std::string& fill, std::size_t size) {
  std::string chunk;
  while (chunk.size() < (std::size_t{1} << 20)) chunk += fill;
  chunk.resize(std::size_t{1} << 20);
  for (std::size_t fed = 0; fed < size; fed += chunk.size()) {
    ASSERT_TRUE(feed(run, chunk));
  }
}

// The program's peak memory is read while it is still waiting for input,
// after all but the last pipe-full of a 256 MiB stretch has been read.
constexpr std::size_t k256MiB = std::size_t{256} << 20;
constexpr long kGrowthLimitKiB = 1024;


long baselinePeakKiB() {
  PipedRun run = startPiped();
  feed(run, kWorkedAnswers.substr(0, kWorkedAnswers.size() - 2));  // all but the last
  EXPECT_TRUE(waitFor(run, kLastPrompt));
  const long peak = peakResidentKiB(run.pid.get());
  waitForEnd(run);
  return peak;
}

TEST(DialogueMemory, WhiteSpaceBeforeAnAnswerIsNotHeld) {
  const long baseline = baselinePeakKiB();
  ASSERT_GT(baseline, 0);
  PipedRun run = startPiped();
  feedLarge(run, " \n\t\r\n", k256MiB);
  EXPECT_LT(peakResidentKiB(run.pid.get()) - baseline, kGrowthLimitKiB);
  feed(run, kWorkedAnswers);
  const Finished end = waitForEnd(run);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.exitStatus);
  EXPECT_EQ("", end.err);
}

// An answer that never ends is refused as soon as it is too long, with no
// wait for its end: from /dev/zero, and a price whose digits go on in a
// pipe that stays open.
TEST(DialogueFromAPipe, AnAnswerWithoutEndIsRefusedAtOnce) {
  const std::string refused = "hotelbill: Preis pro Uebernachtung: ungueltige "
                              "Eingabe \"";
  const std::string kTooLong = "zu lang, erlaubt sind hoechstens 1000 Bytes\n";
  {
    SCOPED_TRACE("/dev/zero");
    RunStart start;
    start.inputFile = "/dev/zero";
    start.limit = kAtOnce;
    const Finished end = runDetached(start);
    EXPECT_FALSE(end.timedOut);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(1, end.exitStatus);
    std::string zeros;
    for (int i = 0; i < 40; ++i) zeros += "\\x00";
    EXPECT_EQ(refused + zeros + "...\": " + kTooLong, end.err);
  }
  {
    SCOPED_TRACE("endless digits");
    PipedRun run = startPiped();
    // More than the answer may hold, but less than the pipe holds, so the
    // feed never waits for the program; the pipe stays open.
    ASSERT_TRUE(feed(run, "80" + std::string(4000, '0')));
    const auto deadline = Clock::now() + kAtOnce;
    while (processExists(run.pid.get()) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(processExists(run.pid.get())) << "still reading the answer";
    const Finished end = waitForEnd(run);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(1, end.exitStatus);
    EXPECT_EQ(refused + "80" + std::string(38, '0') + "...\": " + kTooLong,
              end.err);
  }
}

}  // namespace
