#include "console/answer_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ios>
#include <istream>
#include <limits>
#include <streambuf>

#include "console/blank_scan.h"
#include "console/descriptor_buffers.h"

namespace {

using Traits = std::streambuf::traits_type;

constexpr std::size_t kShownAnswerLength = 40;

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

// The input as blocks of unread bytes: the program's own buffer shows all it
// holds at once; any other stream buffer one byte at a time.
struct Input {
  std::streambuf& buffer;
  InputBuffer* own;
  char byte = 0;
};

Input inputOf(std::istream& in) {
  std::streambuf& buffer = *in.rdbuf();
  return {buffer, dynamic_cast<InputBuffer*>(&buffer)};
}

// The next unread bytes; empty once the input has ended or failed.
std::string_view unread(Input& input) {
  if (input.own != nullptr) return input.own->unread();
  const int c = input.buffer.sgetc();
  if (c == Traits::eof()) return {};
  input.byte = Traits::to_char_type(c);
  return {&input.byte, 1};
}

// Takes the first count bytes of what unread() returned last.
void take(Input& input, std::size_t count) {
  if (input.own != nullptr) {
    input.own->take(count);
  } else if (count != 0) {
    input.buffer.sbumpc();
  }
}

bool failed(const Input& input) {
  return input.own != nullptr && input.own->readError() != 0;
}

}  // namespace

Word readWord(std::istream& in, LineFeeds lineFeeds) {
  Word word;
  Input input = inputOf(in);
  for (;;) {
    const std::string_view bytes = unread(input);
    if (bytes.empty()) {
      word.end = failed(input) ? WordEnd::kReadFailed : WordEnd::kNoWord;
      return word;
    }
    const BlankRun blanks = blankRun(
        bytes, lineFeeds == LineFeeds::kNotice && !word.afterLineFeed);
    word.afterLineFeed = word.afterLineFeed || blanks.lineFeed;
    take(input, blanks.length);
    if (blanks.length < bytes.size()) break;
  }
  word.end = WordEnd::kWord;
  for (;;) {
    const std::string_view bytes = unread(input);
    if (bytes.empty()) break;
    const std::size_t length = wordRun(bytes);
    const std::size_t room = kMaxAnswerLength - word.text.size();
    word.text.append(bytes.substr(0, std::min(length, room)));
    if (length > room) word.end = WordEnd::kTooLong;
    take(input, length);
    if (length < bytes.size()) break;
  }
  // A word cut short by a failed read is no answer.
  if (failed(input)) word.end = WordEnd::kReadFailed;
  return word;
}

void discardLine(std::istream& in) {
  Input input = inputOf(in);
  for (;;) {
    const std::string_view bytes = unread(input);
    const std::size_t lineEnd = bytes.find('\n');
    if (lineEnd != std::string_view::npos) {
      take(input, lineEnd + 1);
      return;
    }
    if (bytes.empty()) return;
    take(input, bytes.size());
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
