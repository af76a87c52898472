#include "console/answer_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "console/blank_scan.h"

namespace {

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

}  // namespace

Word readWord(InputBuffer& in, LineFeeds lineFeeds) {
  Word word;
  for (;;) {
    const std::string_view bytes = in.unread();
    if (bytes.empty()) {
      word.end = in.readError() != 0 ? WordEnd::kReadFailed : WordEnd::kNoWord;
      return word;
    }
    const BlankRun blanks = blankRun(
        bytes, lineFeeds == LineFeeds::kNotice && !word.afterLineFeed);
    word.afterLineFeed = word.afterLineFeed || blanks.lineFeed;
    in.take(blanks.length);
    if (blanks.length < bytes.size()) break;
  }
  word.end = WordEnd::kWord;
  for (;;) {
    const std::string_view bytes = in.unread();
    if (bytes.empty()) break;
    const std::size_t length = wordRun(bytes);
    const std::size_t room = kMaxAnswerLength - word.length;
    if (length > room) {
      // One character more than an answer may have: the word is refused
      // here, whatever follows, and nothing more of it is read.
      std::memcpy(word.bytes + word.length, bytes.data(), room);
      word.length = kMaxAnswerLength;
      in.take(room + 1);
      word.end = WordEnd::kTooLong;
      return word;
    }
    std::memcpy(word.bytes + word.length, bytes.data(), length);
    word.length += length;
    in.take(length);
    if (length < bytes.size()) break;
  }
  // A word cut short by a failed read is no answer.
  if (in.readError() != 0) word.end = WordEnd::kReadFailed;
  return word;
}

void discardLine(InputBuffer& in) {
  for (;;) {
    const std::string_view bytes = in.unread();
    const std::size_t lineEnd = bytes.find('\n');
    if (lineEnd != std::string_view::npos) {
      in.take(lineEnd + 1);
      return;
    }
    if (bytes.empty()) return;
    in.take(bytes.size());
  }
}

PriceAnswer parsePrice(std::string_view word) {
  if (word.size() > kMaxAnswerLength) return {0, AnswerError::kTooLong};
  if (!isPriceText(word)) return {0, AnswerError::kMalformed};
  // The text is known to be a plain decimal number, which strtod converts
  // correctly rounded; it never sees "inf", "nan" or hex forms.
  char text[kMaxAnswerLength + 1];
  std::memcpy(text, word.data(), word.size());
  text[word.size()] = '\0';
  const double value = std::strtod(text, nullptr);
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

namespace {

// The length of the UTF-8 sequence that text starts with, if it is one the
// terminal can show as it is: well formed, in its shortest form, and a
// character that prints. 0 otherwise: a control character, a surrogate, a
// character that changes the direction or shape of what follows or shows
// nothing, a noncharacter, a private one, or no UTF-8 at all.
std::size_t printableUtf8(std::string_view text) {
  const auto byte = [&text](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  std::size_t length;
  char32_t c;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    c = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    c = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    c = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0u) != 0x80) return 0;
    c = c << 6 | (byte(i) & 0x3fu);
  }
  const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool unprintable =
      c < shortest[length] || c > 0x10ffff ||
      (c >= 0xd800 && c <= 0xdfff) ||   // surrogates
      c <= 0x9f ||                      // C1 controls
      c == 0xad || c == 0x61c || c == 0x180e ||
      (c >= 0x200b && c <= 0x200f) ||   // zero width, direction marks
      (c >= 0x2028 && c <= 0x202e) ||   // separators, embeddings
      (c >= 0x2060 && c <= 0x206f) ||   // invisible operators, isolates
      (c >= 0xe000 && c <= 0xf8ff) ||   // private use
      (c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffe) == 0xfffe ||
      c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb) ||
      (c >= 0xe0000);                   // tags, private planes
  return unprintable ? 0 : length;
}

}  // namespace

QuotedAnswer quoteAnswer(std::string_view word) {
  static constexpr char kHex[] = "0123456789abcdef";
  QuotedAnswer quoted;
  const auto add = [&quoted](char c) { quoted.bytes[quoted.length++] = c; };
  add('"');
  std::size_t i = 0;
  for (std::size_t shown = 0; shown < kShownAnswerLength && i < word.size();
       ++shown) {
    const char c = word[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7e && c != '"' && c != '\\') {
      add(c);
      ++i;
    } else if (const std::size_t length = printableUtf8(word.substr(i))) {
      for (std::size_t j = 0; j < length; ++j) add(word[i + j]);
      i += length;
    } else {
      add('\\');
      add('x');
      add(kHex[byte >> 4]);
      add(kHex[byte & 0xf]);
      ++i;
    }
  }
  if (i < word.size()) {
    add('.');
    add('.');
    add('.');
  }
  add('"');
  return quoted;
}
