#include "console/answer_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ios>
#include <istream>
#include <limits>
#include <streambuf>

namespace {

using Traits = std::streambuf::traits_type;

constexpr std::size_t kShownAnswerLength = 40;

// Blank, tab, LF, VT, FF and CR, as one bit each: a run of white space costs
// one comparison and one test per character.
constexpr std::uint64_t kBlanks = (std::uint64_t{1} << ' ') |
                                  (std::uint64_t{1} << '\t') |
                                  (std::uint64_t{1} << '\n') |
                                  (std::uint64_t{1} << '\v') |
                                  (std::uint64_t{1} << '\f') |
                                  (std::uint64_t{1} << '\r');

bool isBlank(int c) {
  return c >= 0 && c <= ' ' &&
         (kBlanks >> static_cast<unsigned>(c) & 1u) != 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSign(char c) { return c == '+' || c == '-'; }

// The position after the run of digits that starts at i.
std::size_t skipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && isDigit(text[i])) ++i;
  return i;
}

bool isPriceText(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && isSign(text[i])) ++i;
  const std::size_t wholeEnd = skipDigits(text, i);
  std::size_t end = wholeEnd;
  bool anyDigit = wholeEnd > i;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fractionEnd = skipDigits(text, end + 1);
    anyDigit = anyDigit || fractionEnd > end + 1;
    end = fractionEnd;
  }
  if (!anyDigit) return false;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    ++end;
    if (end < text.size() && isSign(text[end])) ++end;
    const std::size_t exponentEnd = skipDigits(text, end);
    if (exponentEnd == end) return false;
    end = exponentEnd;
  }
  return end == text.size();
}

// Takes the white space at the front of the input and returns the character
// after it, which stays in the input, or eof. Sets afterLineFeed when the
// white space held a line feed.
int skipBlanks(std::streambuf& input, bool& afterLineFeed) {
  constexpr std::streamsize kLargestChunk = 4096;
  char chunk[kLargestChunk];
  std::streamsize chunkSize = 16;  // grows while the white space goes on
  int c = input.sgetc();           // fills the buffer if it was empty
  while (c != Traits::eof() && isBlank(c)) {
    // The characters the buffer holds are scanned as a block: one character
    // at a time through the buffer's own pointer is several times slower.
    const std::streamsize held = std::min(input.in_avail(), chunkSize);
    if (held <= 0) {  // a buffer that shows nothing: one character at a time
      afterLineFeed = afterLineFeed || c == '\n';
      c = input.snextc();
      continue;
    }
    input.sgetn(chunk, held);
    std::streamsize blanks = 0;
    while (blanks < held && isBlank(chunk[blanks])) {
      afterLineFeed = afterLineFeed || chunk[blanks] == '\n';
      ++blanks;
    }
    // What follows the white space goes back. It came out of the buffer
    // just now, so the buffer still holds it behind its read position.
    for (std::streamsize back = held; back > blanks; --back) input.sungetc();
    chunkSize = std::min(chunkSize * 2, kLargestChunk);
    c = input.sgetc();
  }
  return c;
}

}  // namespace

Word readWord(std::istream& in) {
  Word word;
  // A stream buffer reports a failed read by throwing; no more answers can
  // come from such an input, so it counts as ended.
  try {
    std::streambuf& input = *in.rdbuf();
    int c = skipBlanks(input, word.afterLineFeed);
    if (c == Traits::eof()) return word;
    word.end = WordEnd::kWord;
    while (c != Traits::eof() && !isBlank(c)) {
      if (word.text.size() < kMaxAnswerLength) {
        word.text.push_back(static_cast<char>(c));
      } else {
        word.end = WordEnd::kTooLong;
      }
      c = input.snextc();
    }
  } catch (const std::ios_base::failure&) {
    word.end = WordEnd::kNoWord;
    in.setstate(std::ios_base::badbit);
  }
  return word;
}

void discardLine(std::istream& in) {
  try {
    std::streambuf& input = *in.rdbuf();
    for (int c = input.sbumpc(); c != Traits::eof() && c != '\n';
         c = input.sbumpc()) {
    }
  } catch (const std::ios_base::failure&) {
    in.setstate(std::ios_base::badbit);
  }
}

PriceAnswer parsePrice(std::string_view word) {
  if (!isPriceText(word)) return {0, AnswerError::kMalformed};
  // The text is known to be a plain decimal number, which strtod converts
  // correctly rounded; it never sees "inf", "nan" or hex forms.
  const std::string text(word);
  const double value = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(value)) return {0, AnswerError::kOutOfRange};
  return {value, AnswerError::kNone};
}

CountAnswer parseCount(std::string_view word) {
  std::size_t i = 0;
  const bool negative = i < word.size() && word[i] == '-';
  if (i < word.size() && isSign(word[i])) ++i;
  if (i == word.size()) return {0, AnswerError::kMalformed};

  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t magnitude = 0;
  bool tooLarge = false;
  for (; i < word.size(); ++i) {
    if (!isDigit(word[i])) return {0, AnswerError::kMalformed};
    if (!tooLarge) {
      magnitude = magnitude * 10 + (word[i] - '0');
      tooLarge = magnitude > -kMin;  // stop before the sum could overflow
    }
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (tooLarge || value < kMin || value > kMax) {
    return {0, AnswerError::kOutOfRange};
  }
  return {static_cast<std::int32_t>(value), AnswerError::kNone};
}

std::string quoteAnswer(std::string_view word) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (const char c : word.substr(0, kShownAnswerLength)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e || c == '"' || c == '\\') {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xf];
    } else {
      quoted += c;
    }
  }
  if (word.size() > kShownAnswerLength) quoted += "...";
  quoted += '"';
  return quoted;
}
