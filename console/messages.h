// What the program tells its user besides the prompts and the bill's lines:
// the help, the version, why a run failed, and why an answer is refused.
// Every such text is written here, in German and plain ASCII; those that
// name a figure of the program (the tax rate, the surcharge, the number of
// answers, the limits of an answer) are built from the constant that holds
// it. A message on standard error names the program first, but a refusal
// at a terminal, which the operator answers at once.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/answer_reader.h"
#include "console/descriptor_buffers.h"
#include "console/lines.h"

// Writes what --help shows.
void writeHelp(OutputBuffer& out);

// Writes what --version shows.
void writeVersion(OutputBuffer& out);

// Says on err that the program does not know argument, quoted as a refused
// answer is, and where to look: the answers come on standard input (from
// the file argument names, where it is a plain file name), and --help.
void writeUnknownArgument(OutputBuffer& err, std::string_view argument);

// The German reason for errno value error, in plain ASCII; empty for an
// errno that none of the program's reads, writes or opens can meet.
std::string_view reasonFor(int error);

// Writes the reason for error to out; for an errno without one, its
// number ("Fehler Nr. 123").
void writeReason(OutputBuffer& out, int error);

// What could not be done, when a run fails for it; messages.cpp holds a
// text for each, in this order.
enum class Failure {
  kRead,              // standard input could not be read
  kWrite,             // standard output could not be written
  kOpenTerminal,      // the terminal for the closing key could not be opened
};

// Says on err that the run failed, and why: errno value error.
void writeFailure(OutputBuffer& err, Failure failure, int error);

// Says on err that a figure of the bill, named as its line names it, is
// beyond what can be printed. At a terminal, on lines that fit its columns.
void writeOutOfRange(OutputBuffer& err, std::string_view figure,
                     bool atTerminal, std::size_t columns = kTerminalColumns);

// Says on err that the input ended before the answer to the prompt labelled
// label, after answered answers. At a terminal, on lines that fit its
// columns.
void writeEnded(OutputBuffer& err, std::string_view label, int answered,
                bool atTerminal, std::size_t columns = kTerminalColumns);

enum class AnswerKind { kPrice, kCount };

// Why an answer is refused.
enum class Refusal {
  kTooLong,     // it is longer than an answer may be
  kOutOfRange,  // it is beyond the range of its kind
  kMalformed,   // it is no price or count, as misfit says
};

struct RefusedAnswer {
  std::string_view label;  // the label of its prompt
  std::string_view text;   // as it was typed
  AnswerKind kind;
  Refusal refusal;
  Misfit misfit;  // what is wrong with it, when malformed
};

// Says on err why an answer is refused, naming what is wrong with what was
// typed. Redirected, on one line that names the program, for scripts. At
// a terminal, where no prompt, answer and reason would fit on one line, on
// lines that fit its columns: the label and as much of the answer as fits
// (on two lines where the label leaves too little room), then the reason,
// asking for the answer again (two lines of 80 columns at most).
void writeRefusal(OutputBuffer& err, const RefusedAnswer& answer,
                  bool atTerminal, std::size_t columns = kTerminalColumns);
