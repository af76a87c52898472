#include "console/answer_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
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
  // EQUIVALENT_MUTANT('<' -> '<='): Looks at the byte after the word only once
  // the word has ended, and then finds no digit after it: the word is no price
  // either way.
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
    // EQUIVALENT_MUTANT('<' -> '<='): Looks at the byte after the word only
    // once the word has ended, and then finds no digit after it: the word is no
    // price either way.
    if (end < text.size() && isSign(text[end])) ++end;
    const std::size_t exponentEnd = skipDigits(text, end);
    if (exponentEnd == end) return false;
    end = exponentEnd;
  }
  return end == text.size();
}

}  // namespace

namespace {

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// After a CR that ended a line, takes the LF of a CR LF, when it is there.
void takeLineFeedAfterCr(InputBuffer& in) {
  const std::string_view bytes = in.buffered();
  if (!bytes.empty() && bytes.front() == '\n') in.take(1);
}

}  // namespace

Word readWord(InputBuffer& in, LineEnds lineEnds, bool lineStart) {
  Word word;
  bool afterCr = false;  // an LF right after a CR ends no second line
  for (;;) {
    const std::string_view bytes = in.unread(Interruption::kEnds);
    if (bytes.empty()) {
      word.end = in.interrupted()        ? WordEnd::kInterrupted
                 : in.readError() != 0 ? WordEnd::kReadFailed
                                       : WordEnd::kNoWord;
      return word;
    }
    const std::size_t blanks = blankRun(bytes);
    if (lineEnds == LineEnds::kNotice) {
      for (std::size_t i = 0; i < blanks; ++i) {
        const char c = bytes[i];
        const bool sameLineEnd = afterCr && c == '\n';
        afterCr = c == '\r';
        if (!isLineEnd(c) || sameLineEnd) continue;
        if (lineStart) {
          in.take(i + 1);
          if (c == '\r') takeLineFeedAfterCr(in);
          word.end = WordEnd::kEmptyLine;
          return word;
        }
        lineStart = true;
        word.afterLineEnd = true;
      }
    }
    in.take(blanks);
    if (blanks < bytes.size()) break;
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
    // A terminal's read that ends in a word ends where Ctrl-D sent the
    // line: so does the word, rather than wait for the next line.
    if (lineEnds == LineEnds::kNotice && in.handsOverLines()) break;
  }
  // A word cut short by a failed read is no answer.
  if (in.readError() != 0) word.end = WordEnd::kReadFailed;
  return word;
}

bool discardRestOfLine(InputBuffer& in) {
  for (;;) {
    const std::string_view bytes = in.buffered();
    const std::size_t lineEnd = bytes.find_first_of("\n\r");
    if (lineEnd != std::string_view::npos) {
      in.take(lineEnd + 1);
      if (bytes[lineEnd] == '\r') takeLineFeedAfterCr(in);
      return true;
    }
    in.take(bytes.size());
    if (!in.handsOverKeys() || in.unread().empty()) return false;
  }
}

PriceAnswer parsePrice(std::string_view word) {
  if (word.size() > kMaxAnswerLength) return {0, AnswerError::kTooLong};
  if (!isPriceText(word)) return {0, AnswerError::kMalformed};
  // The text is known to be a plain decimal number, which strtod converts
  // correctly rounded; it never sees "inf", "nan" or hex forms.
  // SANITIZERS_KILL_MUTANT('+' -> '-', 1 -> 0): Too small by one or two
  // bytes for a price of the longest answer, whose copy then runs past the
  // buffer: the sanitizers' build, which runs the same rows, reports it.
  // EQUIVALENT_MUTANT(1 -> 2): A larger buffer than the longest price needs.
  char text[kMaxAnswerLength + 1];
  std::memcpy(text, word.data(), word.size());
  text[word.size()] = '\0';
  const double value = std::strtod(text, nullptr);
  if (!std::isfinite(value)) return {0, AnswerError::kOutOfRange};
  return {value, AnswerError::kNone};
}

CountAnswer parseCount(std::string_view word) {
  std::size_t i = 0;
  // EQUIVALENT_MUTANT('<' -> '<='): Looks at the byte after an empty word,
  // which then is malformed whatever that byte is.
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
  // Not too large, the magnitude is at most -kMin: only a positive value
  // can be out of range still.
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (tooLarge || value > kMax) return {0, AnswerError::kOutOfRange};
  return {static_cast<std::int32_t>(value), AnswerError::kNone};
}

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The misfit of a malformed word whose characters are all allowed, but
// those that allowed says may stand in an answer of its kind.
template <typename Allowed>
Misfit misfitOf(std::string_view word, Allowed allowed) {
  if (word.find(',') != std::string_view::npos) return Misfit::kComma;
  for (const char c : word) {
    if (allowed(c)) continue;
    const auto byte = static_cast<unsigned char>(c);
    if (c == '.') return Misfit::kPoint;
    if (isAsciiLetter(c)) return Misfit::kLetter;
    // EQUIVALENT_MUTANT('<' -> '<=', 0x20 -> 0x21): The space, the one byte it
    // adds, never stands in a word: white space ends one.
    if (byte < 0x20 || byte == 0x7f) return Misfit::kControl;
    return Misfit::kOther;
  }
  return Misfit::kOrder;
}

}  // namespace

Misfit misfitOfPrice(std::string_view word) {
  return misfitOf(word, [](char c) {
    return isDigit(c) || isSign(c) || c == '.' || c == 'e' || c == 'E';
  });
}

Misfit misfitOfCount(std::string_view word) {
  return misfitOf(word, [](char c) { return isDigit(c) || isSign(c); });
}

namespace {

struct CodePoints {
  char32_t first;
  // cppcheck-suppress unusedStructMember ; read through upper_bound's result
  char32_t last;
};

// In order, apart from one another.
constexpr CodePoints kShownCharacters[] = {
#include "console/shown_characters.inc"
};

// True for a character beyond ASCII that a terminal shows as something: an
// assigned graphic character that is not default-ignorable.
bool shownAsTyped(char32_t c) {
  const CodePoints* const after = std::upper_bound(
      std::begin(kShownCharacters), std::end(kShownCharacters), c,
      [](char32_t code, const CodePoints& range) { return code < range.first; });
  return after != std::begin(kShownCharacters) && c <= (after - 1)->last;
}

// The length of the UTF-8 sequence that text starts with, if it is one the
// terminal can show as it is: well formed, in its shortest form, and a
// character that shows. 0 otherwise: a control or format character, a
// surrogate, a private or unassigned one, one that shows nothing, or no
// UTF-8 at all.
std::size_t printableUtf8(std::string_view text) {
  const auto byte = [&text](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  // EQUIVALENT_MUTANT(0 -> 1): Each branch that goes on sets it; the one that
  // does not returns.
  std::size_t length = 0;
  // EQUIVALENT_MUTANT(0 -> 1): Each branch that goes on sets it; the one that
  // does not returns.
  char32_t c = 0;
  // EQUIVALENT_MUTANT(0xc2 -> 0xc1): C1 leads only the too-long forms of U+0040
  // to U+007F, which the check of the shortest form refuses.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    c = lead & 0x1fu;
  // EQUIVALENT_MUTANT(0xe0 -> 0xdf): DF is taken by the two-byte branch before
  // this one.
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    c = lead & 0x0fu;
  // EQUIVALENT_MUTANT('<=' -> '<', 0xf4 -> 0xf5, 0xf4 -> 0xf3): F4 leads only
  // plane 16 and code points beyond Unicode, F5 only the latter: no character
  // there is shown, so the bytes are escaped either way.
  // EQUIVALENT_MUTANT(0xf0 -> 0xef): EF is taken by the three-byte branch
  // before this one.
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    c = lead & 0x07u;
  } else {
    // EQUIVALENT_MUTANT(statement removed): With no lead byte the length and
    // the code point stay 0, and U+0000 is never shown: what follows gives 0 as
    // the return does.
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0u) != 0x80) return 0;
    c = c << 6 | (byte(i) & 0x3fu);
  }
  // EQUIVALENT_MUTANT(0 -> 1 #1, 0 -> 1 #2): No sequence has a length of 0 or
  // 1: those places are never read.
  // EQUIVALENT_MUTANT(0x80 -> 0x81, 0x80 -> 0x7f): A two-byte form led by C2 or
  // later is U+0080 at least, and U+0080 is a control, never shown: the check
  // lets nothing else through or stops nothing else.
  // EQUIVALENT_MUTANT(0x10000 -> 0xffff): It lets the too-long form of U+FFFF
  // alone through, a noncharacter that is never shown.
  const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  return c >= shortest[length] && shownAsTyped(c) ? length : 0;
}

}  // namespace

namespace {

// How the character at word[i] is shown: its bytes as typed, or its first
// byte as \xNN.
struct Shown {
  std::size_t length;   // bytes of word it stands for
  std::size_t columns;  // on a terminal, at most
  bool escaped;
};

Shown shownAt(std::string_view word, std::size_t i) {
  const char c = word[i];
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte <= 0x7e && c != '"' && c != '\\') {
    return {1, 1, false};
  }
  // Not substr, which could throw: the program links no exception
  // handling, and i is within word.
  if (const std::size_t length =
          printableUtf8({word.data() + i, word.size() - i})) {
    return {length, 2, false};
  }
  return {1, 4, true};
}

}  // namespace

QuotedAnswer quoteAnswer(std::string_view word, std::size_t maxColumns) {
  static constexpr char kHex[] = "0123456789abcdef";
  constexpr std::size_t kQuotes = 2;
  constexpr std::size_t kDots = 3;
  const std::size_t room = maxColumns - kQuotes;
  // All of the word, when its first 40 characters are all and fit; else
  // as much of it as fits with the dots.
  std::size_t end = 0;
  std::size_t columns = 0;
  std::size_t endWithDots = 0;
  std::size_t columnsWithDots = 0;
  for (std::size_t shown = 0; shown < kShownAnswerLength && end < word.size();
       ++shown) {
    const Shown c = shownAt(word, end);
    if (columns + c.columns > room) break;
    end += c.length;
    columns += c.columns;
    if (columns + kDots <= room) {
      endWithDots = end;
      columnsWithDots = columns;
    }
  }
  const bool whole = end == word.size();
  if (!whole) {
    end = endWithDots;
    columns = columnsWithDots + kDots;
  }

  QuotedAnswer quoted;
  const auto add = [&quoted](char c) { quoted.bytes[quoted.length++] = c; };
  add('"');
  for (std::size_t i = 0; i < end;) {
    const Shown c = shownAt(word, i);
    if (c.escaped) {
      const auto byte = static_cast<unsigned char>(word[i]);
      add('\\');
      add('x');
      add(kHex[byte >> 4]);
      add(kHex[byte & 0xf]);
    } else {
      for (std::size_t j = 0; j < c.length; ++j) add(word[i + j]);
    }
    i += c.length;
  }
  if (!whole) {
    add('.');
    add('.');
    add('.');
  }
  add('"');
  quoted.columns = columns + kQuotes;
  return quoted;
}
