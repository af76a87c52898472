// libFuzzer target for the answer reader: splits any input into answers and
// holds each against a second reading of the same rules, the grammar taken
// apart piece by piece and the value as strtod and strtoll give it.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/answer_reader.h"
#include "console/blank_scan.h"
#include "console/memory_buffers.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& word) {
  std::fprintf(stderr, "answer_reader_fuzzer: %s for a word of %zu bytes\n",
               what, word.size());
  std::abort();
}

void check(bool holds, const char* what, const std::string& word) {
  if (!holds) fail(what, word);
}

bool isWhiteSpace(char c) {
  return c != '\0' && std::strchr(" \t\n\r\v\f", c) != nullptr;
}

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

bool allDigits(const std::string& text) {
  return text.find_first_not_of("0123456789") == std::string::npos;
}

std::string withoutSign(const std::string& text) {
  return !text.empty() && (text[0] == '+' || text[0] == '-') ? text.substr(1)
                                                              : text;
}

// Optional sign, decimal digits: "[+-]?[0-9]+".
bool isCount(const std::string& word) {
  const std::string digits = withoutSign(word);
  return !digits.empty() && allDigits(digits);
}

// "[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?", read as a mantissa
// and an optional exponent split at the first e or E.
bool isPrice(const std::string& word) {
  const std::size_t e = word.find_first_of("eE");
  const std::string mantissa = withoutSign(word.substr(0, e));
  if (e != std::string::npos && !isCount(word.substr(e + 1))) return false;
  const std::size_t point = mantissa.find('.');
  const std::string whole = mantissa.substr(0, point);
  const std::string fraction =
      point == std::string::npos ? "" : mantissa.substr(point + 1);
  return allDigits(whole) && allDigits(fraction) &&
         whole.size() + fraction.size() > 0;
}

// A comma is named wherever it stands; otherwise the first character that
// is not allowed, or the order when every one is.
void checkMisfit(const std::string& word, Misfit misfit, const char* allowed) {
  if (word.find(',') != std::string::npos) {
    check(misfit == Misfit::kComma, "comma not named", word);
    return;
  }
  const std::size_t first = word.find_first_not_of(allowed);
  if (first == std::string::npos) {
    check(misfit == Misfit::kOrder, "order not named", word);
    return;
  }
  const auto c = static_cast<unsigned char>(word[first]);
  const Misfit expected = c == '.'                ? Misfit::kPoint
                          : std::isalpha(c) != 0 && c < 0x80 ? Misfit::kLetter
                          : c < 0x20 || c == 0x7f ? Misfit::kControl
                                                  : Misfit::kOther;
  check(misfit == expected, "wrong misfit named", word);
}

void checkPrice(const std::string& word) {
  const PriceAnswer answer = parsePrice(word);
  if (!isPrice(word)) {
    check(answer.error == AnswerError::kMalformed, "price off the grammar",
          word);
    checkMisfit(word, misfitOfPrice(word), "+-.eE0123456789");
    return;
  }
  char* end = nullptr;
  const double expected = std::strtod(word.c_str(), &end);
  check(end == word.c_str() + word.size(), "strtod stops early", word);
  if (!std::isfinite(expected)) {
    check(answer.error == AnswerError::kOutOfRange, "infinite price", word);
    return;
  }
  check(answer.error == AnswerError::kNone, "valid price rejected", word);
  check(bitsOf(expected) == bitsOf(answer.value), "price differs from strtod",
        word);
}

void checkCount(const std::string& word) {
  const CountAnswer answer = parseCount(word);
  if (!isCount(word)) {
    check(answer.error == AnswerError::kMalformed, "count off the grammar",
          word);
    checkMisfit(word, misfitOfCount(word), "+-0123456789");
    return;
  }
  errno = 0;
  const long long expected = std::strtoll(word.c_str(), nullptr, 10);
  const bool inRange = errno != ERANGE && expected >= INT32_MIN &&
                       expected <= INT32_MAX;
  if (!inRange) {
    check(answer.error == AnswerError::kOutOfRange, "count out of range",
          word);
    return;
  }
  check(answer.error == AnswerError::kNone, "valid count rejected", word);
  check(answer.value == expected, "count differs from strtoll", word);
}

void checkQuote(const std::string& word) {
  // Held to a terminal's columns, the quote never takes more.
  for (const std::size_t columns : {std::size_t{5}, std::size_t{24}}) {
    const QuotedAnswer narrow = quoteAnswer(word, columns);
    check(narrow.columns <= columns, "quote wider than its columns", word);
  }
  const std::string quoted(quoteAnswer(word).text());
  check(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"',
        "quote not in quotes", word);
  // Inside the quotes: printable ASCII but the quote, or UTF-8 sequences
  // of two to four bytes, none of them a C1 control.
  for (std::size_t i = 1; i + 1 < quoted.size();) {
    const auto lead = static_cast<unsigned char>(quoted[i]);
    if (lead < 0x80) {
      check(lead >= 0x20 && lead <= 0x7e && lead != '"', "unsafe byte shown",
            word);
      ++i;
      continue;
    }
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    check(lead >= 0xc2 && lead <= 0xf4 && i + length < quoted.size(),
          "unsafe lead byte shown", word);
    for (std::size_t j = 1; j < length; ++j) {
      check((static_cast<unsigned char>(quoted[i + j]) & 0xc0) == 0x80,
            "broken UTF-8 shown", word);
    }
    check(!(lead == 0xc2 && static_cast<unsigned char>(quoted[i + 1]) < 0xa0),
          "C1 control shown", word);
    i += length;
  }
  check(quoted.size() <= 2 + 40 * 4 + 3, "quote too long", word);
}

// The scan's twins against the definition of white space, from each of the
// first 17 bytes of the input: every alignment of the 16-byte steps.
void checkScans(const std::string& bytes) {
  for (std::size_t start = 0; start < bytes.size() && start < 17; ++start) {
    const std::string_view rest = std::string_view(bytes).substr(start);
    std::size_t blanks = 0;
    while (blanks < rest.size() && isWhiteSpace(rest[blanks])) ++blanks;
    std::size_t word = 0;
    while (blanks + word < rest.size() && !isWhiteSpace(rest[blanks + word])) {
      ++word;
    }
    check(blankRunPortable(rest) == blanks, "portable blank run", bytes);
    check(wordRunPortable(rest.substr(blanks)) == word, "portable word run",
          bytes);
#ifdef __SSE2__
    check(blankRunSse2(rest) == blanks, "SSE2 blank run", bytes);
    check(wordRunSse2(rest.substr(blanks)) == word, "SSE2 word run", bytes);
#endif
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  checkScans(input);
  // The input arrives in pieces of 1 to 64 bytes, as from a pipe, so that
  // words and white space cross the ends of the reader's blocks.
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 64;
  MemoryInput memoryIn(input, piece);
  InputBuffer& in = memoryIn.buffer;
  std::vector<std::string> words;
  for (;;) {
    const Word word = readWord(in, LineEnds::kIgnore);
    if (word.end == WordEnd::kNoWord) break;
    words.emplace_back(word.text());
    const std::string text(word.text());
    check(!text.empty() && text.size() <= kMaxAnswerLength, "word size", text);
    for (char c : text) check(!isWhiteSpace(c), "blank in a word", text);
    if (word.end == WordEnd::kTooLong) {
      check(text.size() == kMaxAnswerLength, "long word cut", text);
      continue;
    }
    checkPrice(text);
    checkCount(text);
    checkQuote(text);
  }
  // Read as at a terminal, the same words, between empty lines.
  MemoryInput terminalIn(input, piece);
  std::vector<std::string> terminalWords;
  for (bool lineStart = true;;) {
    const Word word = readWord(terminalIn.buffer, LineEnds::kNotice, lineStart);
    if (word.end == WordEnd::kNoWord) break;
    lineStart = word.end == WordEnd::kEmptyLine;
    if (!lineStart) terminalWords.emplace_back(word.text());
  }
  check(terminalWords == words, "other words at a terminal", input);
  return 0;
}
