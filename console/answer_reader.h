// One answer of the dialogue: the next white-space-delimited word of the
// input, and the price or count it stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/descriptor_buffers.h"

// Longest answer that is held; a longer one is rejected as too long.
inline constexpr std::size_t kMaxAnswerLength = 1000;

enum class WordEnd {
  kWord,        // text holds the whole word
  // text holds the word's first kMaxAnswerLength characters; one more was
  // taken, and the rest of the word is left in the input unread.
  kTooLong,
  kNoWord,      // the input ended before a word began
  kReadFailed,  // the input could not be read; text holds nothing to use
  // A line with no word on it was taken, up to and including its line end;
  // only when line ends are noticed.
  kEmptyLine,
  // Before a word began, the input's interrupt check ended the reading
  // (InputBuffer::interrupted): the input goes on.
  kInterrupted,
};

struct Word {
  WordEnd end = WordEnd::kNoWord;
  // A line end was skipped before the word; looked for only when asked.
  bool afterLineEnd = false;
  std::size_t length = 0;
  char bytes[kMaxAnswerLength];  // the first length of them are the word

  std::string_view text() const { return {bytes, length}; }
};

// How white space that holds a line end (LF, CR, or CR LF as one) is read.
enum class LineEnds {
  // As any other white space: redirected input, where looking for line
  // ends would cost time on a long run.
  kIgnore,
  // As a terminal sends lines: a skipped line end is noticed, and a line
  // with no word on it ends the read, as an empty line ends a shell's.
  kNotice,
};

// Skips white space (blank, tab, LF, CR, VT, FF), then takes characters up to
// the next white space, which stays in the input. Takes no more than
// kMaxAnswerLength + 1 characters of a word, so that an answer without end
// is refused as soon as it is too long. The buffer is scanned in place, a
// block at a time. lineStart says whether the input stands at the start of
// a line, for telling an empty line when line ends are noticed: the first
// line end then ends one, and otherwise the first ends the line that stood
// before.
Word readWord(InputBuffer& in, LineEnds lineEnds, bool lineStart = false);

// Takes the rest of the line: up to and including its line end (LF, CR,
// or CR LF). A terminal that hands over whole lines has handed over all of
// it: what has been read ends with its line end, or where Ctrl-D sent the
// line without one, and nothing more is read. One that hands over keys as
// they come (a terminal left raw) is read on until the line end comes, so
// that nothing the operator typed on the line is taken for an answer.
// Returns whether a line end was taken.
bool discardRestOfLine(InputBuffer& in);

enum class AnswerError { kNone, kMalformed, kOutOfRange, kTooLong };

struct PriceAnswer {
  double value = 0;
  AnswerError error = AnswerError::kNone;
};

struct CountAnswer {
  std::int32_t value = 0;
  AnswerError error = AnswerError::kNone;
};

// A price is an optional sign, digits with an optional decimal point (at
// least one digit before or after it) and an optional exponent: e or E, an
// optional sign and digits. Its value is the nearest double to the text and
// must be finite. A word of more than kMaxAnswerLength characters is
// kTooLong, whatever it holds.
PriceAnswer parsePrice(std::string_view word);

// A count is an optional sign and decimal digits within 32 bits.
CountAnswer parseCount(std::string_view word);

// What is wrong with a malformed answer, for telling the operator: a comma
// wherever it stands, as a decimal comma is the likeliest slip; else the
// kind of the first character that no answer of its kind may hold; else
// characters that may stand in it, but not in that order.
enum class Misfit {
  kComma,
  kPoint,      // a decimal point in a count
  kLetter,     // an ASCII letter (but e or E in a price)
  kControl,    // a control character
  kOther,      // any other character: a symbol, or anything beyond ASCII
  kOrder,      // only digits, signs, points or exponents, out of order
};

Misfit misfitOfPrice(std::string_view word);
Misfit misfitOfCount(std::string_view word);

// Most characters of a word shown in a complaint.
inline constexpr std::size_t kShownAnswerLength = 40;

struct QuotedAnswer {
  std::size_t length = 0;
  // The columns it may take on a terminal at most: a character beyond
  // ASCII is reckoned two, as wide as any may be shown.
  // EQUIVALENT_MUTANT(0 -> 1): quoteAnswer sets the columns of every quote it
  // makes.
  std::size_t columns = 0;
  // Quotes, at most four bytes a character (UTF-8, or \xNN), "...".
  // SANITIZERS_KILL_MUTANT('+' -> '-' #2): Too small for the longest quote,
  // 40 escaped characters with the quotes and the dots (165 bytes), whose
  // last bytes then run past the buffer: the sanitizers' build, which runs
  // the same rows, reports it.
  // EQUIVALENT_MUTANT(2 -> 3, 4 -> 5, 3 -> 4): A larger buffer than the longest
  // quote needs.
  // SANITIZERS_KILL_MUTANT(2 -> 1, 3 -> 2): One byte short for the longest
  // quote, 165 bytes: its closing quote goes into the padding at the end of
  // QuotedAnswer, the object's own, which no test sees; the sanitizers'
  // build checks every array's bounds (-fsanitize=bounds-strict), and
  // reports it.
  char bytes[2 + 4 * kShownAnswerLength + 3];

  std::string_view text() const { return {bytes, length}; }
};

// The word as it may be shown on a terminal, in double quotes: its first 40
// characters, or fewer where they would take more than maxColumns columns
// with the quotes, then "..." if there were more. Printable ASCII and
// printable UTF-8 are shown as typed; the quote, the backslash and every
// other byte (control bytes, escape sequences, invalid UTF-8) are written
// as \xNN. REQUIRES: maxColumns is at least 5, for "...".
QuotedAnswer quoteAnswer(std::string_view word,
                         // EQUIVALENT_MUTANT('+' -> '-' #1, 4 -> 5, 2 -> 3, 3 -> 4):
                         // A default that limits nothing either way: every
                         // quote fits in 165 columns, and 2 - 160 + 3 wraps
                         // round to more still.
                         std::size_t maxColumns = 2 + 4 * kShownAnswerLength + 3);
