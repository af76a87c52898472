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
};

struct Word {
  WordEnd end = WordEnd::kNoWord;
  // A line feed was skipped before the word; looked for only when asked.
  bool afterLineFeed = false;
  std::size_t length = 0;
  char bytes[kMaxAnswerLength];  // the first length of them are the word

  std::string_view text() const { return {bytes, length}; }
};

enum class LineFeeds { kNotice, kIgnore };

// Skips white space (blank, tab, LF, CR, VT, FF), then takes characters up to
// the next white space, which stays in the input. Takes no more than
// kMaxAnswerLength + 1 characters of a word, so that an answer without end
// is refused as soon as it is too long. The buffer is scanned in
// place, a block at a time. Line feeds in the skipped white space are
// noticed only when asked for: looking for them costs time on a long run.
Word readWord(InputBuffer& in, LineFeeds lineFeeds = LineFeeds::kNotice);

// Takes the input up to and including the next line feed.
void discardLine(InputBuffer& in);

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

// Most characters of a word shown in a complaint.
inline constexpr std::size_t kShownAnswerLength = 40;

struct QuotedAnswer {
  std::size_t length = 0;
  // Quotes, at most four bytes a character (UTF-8, or \xNN), "...".
  char bytes[2 + 4 * kShownAnswerLength + 3];

  std::string_view text() const { return {bytes, length}; }
};

// The word as it may be shown on a terminal, in double quotes: its first 40
// characters, then "..." if there were more. Printable ASCII and printable
// UTF-8 are shown as typed; the quote, the backslash and every other byte
// (control bytes, escape sequences, invalid UTF-8) are written as \xNN.
QuotedAnswer quoteAnswer(std::string_view word);
