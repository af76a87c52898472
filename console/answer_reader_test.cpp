#include "console/answer_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "billing/double_bits.h"
#include "console/memory_buffers.h"

namespace {

const std::string kLongDigits = "0." + std::string(900, '0') + "1e901";

struct PriceCase {
  std::string word;
  AnswerError error;
  double value;
};

TEST(ParsePrice, AcceptsExactlyTheGrammarWithFiniteValues) {
  const double kMax = std::numeric_limits<double>::max();
  const PriceCase cases[] = {
      {"80", AnswerError::kNone, 80},
      {"12.50", AnswerError::kNone, 12.5},
      {"+4.5", AnswerError::kNone, 4.5},
      {"-3", AnswerError::kNone, -3},
      {".5", AnswerError::kNone, 0.5},
      {"5.", AnswerError::kNone, 5},
      {"007.10", AnswerError::kNone, 7.1},
      {"1.5e1", AnswerError::kNone, 15},
      {"1E2", AnswerError::kNone, 100},
      {"2e-1", AnswerError::kNone, 0.2},
      {"2.e+1", AnswerError::kNone, 20},
      {".5e0", AnswerError::kNone, 0.5},
      {"0.1", AnswerError::kNone, 0.1},
      {kLongDigits, AnswerError::kNone, 1},
      {"1e308", AnswerError::kNone, 1e308},
      {"1.7976931348623158e308", AnswerError::kNone, kMax},
      {"4.9e-324", AnswerError::kNone, 0x1p-1074},
      {"1e-400", AnswerError::kNone, 0.0},
      {"-1e-400", AnswerError::kNone, -0.0},
      {"1e309", AnswerError::kOutOfRange, 0},
      {"-1e309", AnswerError::kOutOfRange, 0},
      {"1.7976931348623159e308", AnswerError::kOutOfRange, 0},
      {"1e99999999999999999999", AnswerError::kOutOfRange, 0},
      {"", AnswerError::kMalformed, 0},
      {"+", AnswerError::kMalformed, 0},
      {"-", AnswerError::kMalformed, 0},
      {".", AnswerError::kMalformed, 0},
      {"-.", AnswerError::kMalformed, 0},
      {"e5", AnswerError::kMalformed, 0},
      {".e1", AnswerError::kMalformed, 0},
      {"3e", AnswerError::kMalformed, 0},
      {"1e+", AnswerError::kMalformed, 0},
      {"1e5.5", AnswerError::kMalformed, 0},
      {"12,50", AnswerError::kMalformed, 0},
      {"1,000.00", AnswerError::kMalformed, 0},
      {"80EUR", AnswerError::kMalformed, 0},
      {"1.2.3", AnswerError::kMalformed, 0},
      {"--1", AnswerError::kMalformed, 0},
      {"+-1", AnswerError::kMalformed, 0},
      {"inf", AnswerError::kMalformed, 0},
      {"-infinity", AnswerError::kMalformed, 0},
      {"nan", AnswerError::kMalformed, 0},
      {"0x10", AnswerError::kMalformed, 0},
      {"0x1p3", AnswerError::kMalformed, 0},
      {"1_000", AnswerError::kMalformed, 0},
      {"\xd9\xa1", AnswerError::kMalformed, 0},  // ARABIC-INDIC DIGIT ONE
      {std::string("1\0", 2), AnswerError::kMalformed, 0},
      {"\x1b[31m", AnswerError::kMalformed, 0},
      // One character over the longest answer, valid or not, is refused
      // whole, never read as its first 1000.
      {"1" + std::string(kMaxAnswerLength, '0'), AnswerError::kTooLong, 0},
      {std::string(kMaxAnswerLength - 2, '0') + "12", AnswerError::kNone, 12},
      {std::string(kMaxAnswerLength + 1, 'x'), AnswerError::kTooLong, 0},
  };
  for (const PriceCase& c : cases) {
    SCOPED_TRACE("word \"" + c.word + "\"");
    const PriceAnswer answer = parsePrice(c.word);
    EXPECT_EQ(c.error, answer.error);
    // A refused answer has no value but 0.
    EXPECT_EQ(bits(c.error == AnswerError::kNone ? c.value : 0.0),
              bits(answer.value))
        << answer.value;
  }
}

struct CountCase {
  std::string word;
  AnswerError error;
  std::int32_t value;
};

TEST(ParseCount, AcceptsSignedDecimalIntegersWithin32Bits) {
  const CountCase cases[] = {
      {"0", AnswerError::kNone, 0},
      {"3", AnswerError::kNone, 3},
      {"-3", AnswerError::kNone, -3},
      {"+3", AnswerError::kNone, 3},
      {"-0", AnswerError::kNone, 0},
      {"010", AnswerError::kNone, 10},  // decimal, not octal
      {std::string(980, '0') + "42", AnswerError::kNone, 42},
      {"2147483647", AnswerError::kNone, 2147483647},
      {"-2147483648", AnswerError::kNone, -2147483647 - 1},
      {"2147483648", AnswerError::kOutOfRange, 0},
      {"-2147483649", AnswerError::kOutOfRange, 0},
      {"+4294967296", AnswerError::kOutOfRange, 0},
      {"99999999999999999999999999", AnswerError::kOutOfRange, 0},
      {"", AnswerError::kMalformed, 0},
      {"+", AnswerError::kMalformed, 0},
      {"-", AnswerError::kMalformed, 0},
      {"2.5", AnswerError::kMalformed, 0},
      {"2.", AnswerError::kMalformed, 0},
      {"1e3", AnswerError::kMalformed, 0},
      {"0x10", AnswerError::kMalformed, 0},
      {"3a", AnswerError::kMalformed, 0},
      {"1,000", AnswerError::kMalformed, 0},
      {"--3", AnswerError::kMalformed, 0},
      {"99999999999999999999x", AnswerError::kMalformed, 0},
      {"\xd9\xa1", AnswerError::kMalformed, 0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE("word \"" + c.word + "\"");
    const CountAnswer answer = parseCount(c.word);
    EXPECT_EQ(c.error, answer.error);
    EXPECT_EQ(c.value, answer.value);
  }
  // An empty word is no count, whatever follows it where it is held.
  for (const char* after : {"-", "+", "7"}) {
    EXPECT_EQ(AnswerError::kMalformed,
              parseCount(std::string_view(after).substr(0, 0)).error)
        << after;
  }
}

// Reads every word of in; for each, its end and text.
std::vector<std::string> wordsOf(InputBuffer& in) {
  std::vector<std::string> words;
  for (;;) {
    const Word word = readWord(in, LineEnds::kIgnore);
    if (word.end == WordEnd::kNoWord) break;
    words.push_back((word.end == WordEnd::kTooLong ? "long:" : "") +
                    std::string(word.text()));
  }
  return words;
}

TEST(ReadWord, SplitsAtEveryKindOfWhiteSpace) {
  struct {
    std::string input;
    std::vector<std::string> words;
  } const cases[] = {
      {"", {}},
      {" \t\r\n\v\f", {}},
      {"80", {"80"}},
      {"80 12 18\n", {"80", "12", "18"}},
      {"80\r\n12\r\n", {"80", "12"}},
      {"\n\n\n80\t\t12\v18\f5\r", {"80", "12", "18", "5"}},
      {"12,50 x", {"12,50", "x"}},
      {std::string("a\0b c", 5), {std::string("a\0b", 3), "c"}},
      {std::string(5000, ' ') + "80" + std::string(9000, '\t') + "12 ",
       {"80", "12"}},
      {std::string(1000, 'x') + " y", {std::string(1000, 'x'), "y"}},
      {std::string(1001, 'x') + " y", {"long:" + std::string(1000, 'x'), "y"}},
      // The word is refused at its 1001st character; what follows it is
      // left for whatever reads next.
      {std::string(1003, 'x') + " y",
       {"long:" + std::string(1000, 'x'), "xx", "y"}},
      {std::string(2500, 'x'),
       {"long:" + std::string(1000, 'x'), "long:" + std::string(1000, 'x'),
        std::string(498, 'x')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("input of " + std::to_string(c.input.size()) + " bytes");
    // Whole, and a byte at a time: every word and run of white space
    // crosses the ends of blocks.
    for (const std::size_t piece : {InputBuffer::kSize, std::size_t{1}}) {
      MemoryInput memoryIn(c.input, piece);
      InputBuffer& in = memoryIn.buffer;
      EXPECT_EQ(c.words, wordsOf(in)) << "in pieces of " << piece;
    }
  }
}

TEST(ReadWord, LeavesTheWhiteSpaceAfterAWordInTheInput) {
  MemoryInput memoryIn("  80\n12 13\n14");
  InputBuffer& in = memoryIn.buffer;
  const Word first = readWord(in, LineEnds::kNotice);
  EXPECT_EQ("80", first.text());
  EXPECT_FALSE(first.afterLineEnd);
  EXPECT_EQ('\n', in.unread().front());

  const Word second = readWord(in, LineEnds::kNotice);
  EXPECT_EQ("12", second.text());
  EXPECT_TRUE(second.afterLineEnd);
  discardRestOfLine(in);  // drops " 13\n"
  const Word third = readWord(in, LineEnds::kNotice, true);
  EXPECT_EQ("14", third.text());
  EXPECT_FALSE(third.afterLineEnd);
  EXPECT_EQ(WordEnd::kNoWord, readWord(in, LineEnds::kNotice).end);
}

TEST(ReadWord, NoticesALineFeedAnywhereInALongRunOfWhiteSpace) {
  for (const std::size_t at : {0u, 15u, 16u, 100u, 4095u, 4096u, 8999u}) {
    std::string blanks(9000, ' ');
    blanks[at] = '\n';
    const std::string input = "80" + blanks + "12";
    MemoryInput memoryIn(input, 4096);
    InputBuffer& in = memoryIn.buffer;
    EXPECT_FALSE(readWord(in, LineEnds::kNotice).afterLineEnd);
    const Word second = readWord(in, LineEnds::kNotice);
    EXPECT_EQ("12", second.text());
    EXPECT_TRUE(second.afterLineEnd) << "line feed at " << at;
  }
}

// As at a terminal: each line end in the white space is noticed, LF, CR
// and CR LF alike, and a line with no word on it ends the read; the input
// stands after it. Redirected, line ends are white space like any other.
TEST(ReadWord, StopsAfterAnEmptyLineWhenLineEndsAreNoticed) {
  struct {
    std::string input;
    bool lineStart;
    WordEnd end;
    bool afterLineEnd;
    std::string rest;  // what is left in the input
  } const cases[] = {
      {"\n80", true, WordEnd::kEmptyLine, false, "80"},
      {"\r80", true, WordEnd::kEmptyLine, false, "80"},
      {"\r\n80", true, WordEnd::kEmptyLine, false, "80"},
      {"  \t\n\n80", true, WordEnd::kEmptyLine, false, "\n80"},
      {"\n\n80", false, WordEnd::kEmptyLine, true, "80"},
      {"\r\n\r\n80", false, WordEnd::kEmptyLine, true, "80"},
      {"\r\r80", false, WordEnd::kEmptyLine, true, "80"},
      {"\n\r80", false, WordEnd::kEmptyLine, true, "80"},
      // One line end after the line the last word stood on: no empty line.
      {"\n 80", false, WordEnd::kWord, true, ""},
      {"\r\n80", false, WordEnd::kWord, true, ""},
      {"\r80", false, WordEnd::kWord, true, ""},
      {" \v\f80", true, WordEnd::kWord, false, ""},
      {"80", true, WordEnd::kWord, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input) +
                 (c.lineStart ? " at a line start" : " after a word"));
    MemoryInput memoryIn(c.input);
    const Word word = readWord(memoryIn.buffer, LineEnds::kNotice, c.lineStart);
    EXPECT_EQ(c.end, word.end);
    EXPECT_EQ(c.afterLineEnd, word.afterLineEnd);
    EXPECT_EQ(c.rest, memoryIn.buffer.buffered());

    MemoryInput redirected(c.input);
    const Word ignored = readWord(redirected.buffer, LineEnds::kIgnore, c.lineStart);
    EXPECT_EQ(WordEnd::kWord, ignored.end);
    EXPECT_EQ("80", ignored.text());
    EXPECT_FALSE(ignored.afterLineEnd);
  }
}

// An interruption the input's check hears of ends a read for a word that
// has not begun, after the white space and the line ends taken before it;
// one inside a word reads on, so that no word is cut in two, and the check
// hears of it before the next word.
TEST(ReadWord, EndsAtAnInterruptionOnlyBeforeAWord) {
  const struct {
    std::size_t at;  // the bytes handed over, one a read, before it
    const char* words;
  } cases[] = {
      {0, "(interrupted) 80 12(after a line end) (end)"},
      {1, "80 (interrupted)(after a line end) 12 (end)"},
      {3, "80 (interrupted)(after a line end) 12 (end)"},
      {5, "80 12(after a line end) (end)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    MemoryInput memoryIn("80\n 12", 1);
    memoryIn.memory.interruptAt = c.at;
    memoryIn.buffer.endInterruptedReadsWhen(memory_descriptors::continued);
    std::string words;
    for (WordEnd end = WordEnd::kWord; end != WordEnd::kNoWord;) {
      const Word word = readWord(memoryIn.buffer, LineEnds::kNotice);
      end = word.end;
      if (!words.empty()) words += ' ';
      words += end == WordEnd::kInterrupted ? "(interrupted)"
               : end == WordEnd::kNoWord    ? "(end)"
                                            : std::string(word.text());
      if (word.afterLineEnd) words += "(after a line end)";
      ASSERT_LT(words.size(), 100u);
    }
    EXPECT_EQ(c.words, words);
  }
}

// What a terminal has handed over of a bad answer's line goes with it, and
// nothing more: not the next line, nor, after a line sent with Ctrl-D,
// anything yet to be typed.
TEST(DiscardRestOfLine, TakesWhatWasReadUpToItsLineEndAndNoMore) {
  struct {
    std::string buffered;
    std::string rest;
    bool lineEnd = true;  // whether a line end was taken
  } const cases[] = {
      {" 13\n14\n", "14\n"},
      {" 13\r14\r", "14\r"},
      {" 13\r\n14\r\n", "14\r\n"},
      {"\n", ""},
      {"\r", ""},
      // Sent with Ctrl-D: the line ends where it was read.
      {" 13", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.buffered));
    // The first read hands over "x" and the rest of its line.
    MemoryInput memoryIn("x" + c.buffered + "\nlater", 1 + c.buffered.size());
    InputBuffer& in = memoryIn.buffer;
    ASSERT_EQ("x", readWord(in, LineEnds::kNotice).text());
    const int reads = memoryIn.memory.calls;
    EXPECT_EQ(c.lineEnd, discardRestOfLine(in));
    EXPECT_EQ(c.rest, in.buffered());
    // cppcheck-suppress knownConditionTrueFalse ; discardRestOfLine may read
    EXPECT_EQ(reads, memoryIn.memory.calls) << "nothing more was read";
  }
}

TEST(Misfit, NamesWhatIsWrongWithAMalformedAnswer) {
  struct {
    std::string word;
    Misfit price;
    Misfit count;
  } const cases[] = {
      {"12,50", Misfit::kComma, Misfit::kComma},
      {"3,0", Misfit::kComma, Misfit::kComma},
      {"achtzig,5", Misfit::kComma, Misfit::kComma},
      {"2.5", Misfit::kOrder, Misfit::kPoint},
      {"achtzig", Misfit::kLetter, Misfit::kLetter},
      {"1x", Misfit::kLetter, Misfit::kLetter},
      {"1e5", Misfit::kOrder, Misfit::kLetter},
      {"E", Misfit::kOrder, Misfit::kLetter},
      {"2.5\xe2\x82\xac", Misfit::kOther, Misfit::kPoint},
      {"\xe2\x82\xac" "5", Misfit::kOther, Misfit::kOther},
      {"12%", Misfit::kOther, Misfit::kOther},
      {"1_000", Misfit::kOther, Misfit::kOther},
      {"\x1b[A", Misfit::kControl, Misfit::kControl},
      {std::string("1\0", 2), Misfit::kControl, Misfit::kControl},
      {"1\x7f", Misfit::kControl, Misfit::kControl},
      {"1\x1f", Misfit::kControl, Misfit::kControl},  // the last below space
      {"1A", Misfit::kLetter, Misfit::kLetter},
      {"1Z", Misfit::kLetter, Misfit::kLetter},
      {"1a", Misfit::kLetter, Misfit::kLetter},
      {"1z", Misfit::kLetter, Misfit::kLetter},
      {"1@", Misfit::kOther, Misfit::kOther},  // just before A
      {"1[", Misfit::kOther, Misfit::kOther},  // just after Z
      {"1`", Misfit::kOther, Misfit::kOther},  // just before a
      {"1{", Misfit::kOther, Misfit::kOther},  // just after z
      {"-", Misfit::kOrder, Misfit::kOrder},
      {"1-2", Misfit::kOrder, Misfit::kOrder},
      {"1.2.3", Misfit::kOrder, Misfit::kPoint},
      {"3e", Misfit::kOrder, Misfit::kLetter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.word));
    EXPECT_EQ(c.price, misfitOfPrice(c.word));
    EXPECT_EQ(c.count, misfitOfCount(c.word));
  }
}

std::string repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

TEST(QuoteAnswer, ShowsAtMostFortyPrintableCharacters) {
  struct {
    std::string word;
    std::string shown;
  } const cases[] = {
      {"12,50", "\"12,50\""},
      {"", "\"\""},
      {"say \"hi\"\\", "\"say \\x22hi\\x22\\x5c\""},
      {"\x1b[2J\x07", "\"\\x1b[2J\\x07\""},
      {std::string("\0\x7f", 2), "\"\\x00\\x7f\""},
      // Printable UTF-8 as typed, a character counting once.
      {"Gr\xc3\xbc\xc3\x9f", "\"Gr\xc3\xbc\xc3\x9f\""},
      {"12\xe2\x82\xac", "\"12\xe2\x82\xac\""},        // euro sign
      {"\xf0\x9f\x8f\xa8", "\"\xf0\x9f\x8f\xa8\""},  // hotel
      {std::string(40, 'a'), "\"" + std::string(40, 'a') + "\""},
      {std::string(41, 'a'), "\"" + std::string(40, 'a') + "...\""},
      {std::string(39, 'a') + "\xe2\x82\xac",
       "\"" + std::string(39, 'a') + "\xe2\x82\xac\""},
      {std::string(40, 'a') + "\xe2\x82\xac",
       "\"" + std::string(40, 'a') + "...\""},
      // Forty characters, not bytes: each UTF-8 character, and each byte
      // shown as \xNN, counts once.
      {repeat("\xc3\xa4", 40), "\"" + repeat("\xc3\xa4", 40) + "\""},
      {repeat("\xc3\xa4", 41), "\"" + repeat("\xc3\xa4", 40) + "...\""},
      {std::string(40, '\x01'), "\"" + repeat("\\x01", 40) + "\""},
      {std::string(41, '\x01'), "\"" + repeat("\\x01", 40) + "...\""},
      // Not UTF-8, or not for showing: escaped, byte by byte.
      {"\xe2\x82", "\"\\xe2\\x82\""},                  // cut short
      {"\xc3" "A", "\"\\xc3A\""},                       // no continuation
      {"\xe2\x82" "A", "\"\\xe2\\x82A\""},
      {"\xf0\x9f\x8f" "A", "\"\\xf0\\x9f\\x8fA\""},
      {"\xe0\x80\xaf", "\"\\xe0\\x80\\xaf\""},             // overlong
      {"\xf0\x80\x80\xaf", "\"\\xf0\\x80\\x80\\xaf\""},
      {"\xc0\xaf", "\"\\xc0\\xaf\""},                  // overlong
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},         // surrogate
      {"\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},  // beyond U+10FFFF
      {"\xc2\x9b" "2J", "\"\\xc2\\x9b2J\""},             // C1 escape
      {"\xe2\x80\xae" "05", "\"\\xe2\\x80\\xae05\""},    // right-to-left
      {"\xef\xbb\xbf" "5", "\"\\xef\\xbb\\xbf5\""},      // byte order mark
      {"\xff\xfe", "\"\\xff\\xfe\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.shown, quoteAnswer(c.word).text());
  }
}

// A code point in UTF-8, in its shortest form.
std::string utf8(char32_t c) {
  std::string bytes;
  const auto add = [&bytes](char32_t byte) {
    bytes += static_cast<char>(static_cast<unsigned char>(byte));
  };
  if (c < 0x80) {
    add(c);
  } else if (c < 0x800) {
    add(0xc0 | c >> 6);
    add(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    add(0xe0 | c >> 12);
    add(0x80 | (c >> 6 & 0x3f));
    add(0x80 | (c & 0x3f));
  } else {
    add(0xf0 | c >> 18);
    add(0x80 | (c >> 12 & 0x3f));
    add(0x80 | (c >> 6 & 0x3f));
    add(0x80 | (c & 0x3f));
  }
  return bytes;
}

// The bytes as \xNN, one by one.
std::string escaped(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
  return out;
}

// Beyond ASCII, a character is shown as typed only when it is assigned,
// graphic and not default-ignorable: one of each general category, and
// the ignorable ones among the graphic.
TEST(QuoteAnswer, ShowsOnlyCharactersThatShowAsThemselves) {
  struct {
    char32_t c;
    const char* what;
    bool shown;
  } const cases[] = {
      {0x00c4, "Lu, A with diaeresis", true},
      {0x00e4, "Ll, a with diaeresis", true},
      {0x01c5, "Lt, Dz with caron", true},
      {0x02b0, "Lm, modifier h", true},
      {0x05d0, "Lo, alef", true},
      {0x4e00, "Lo, in a range of like ideographs", true},
      {0x0301, "Mn, combining acute accent", true},
      {0x0903, "Mc, devanagari visarga", true},
      {0x20dd, "Me, combining enclosing circle", true},
      {0x0660, "Nd, arabic-indic zero", true},
      {0x2160, "Nl, roman numeral one", true},
      {0x00b2, "No, superscript two", true},
      {0x00bf, "Po, inverted question mark", true},
      {0x00ab, "Pi, left guillemet", true},
      {0x00d7, "Sm, multiplication sign", true},
      {0x20ac, "Sc, euro sign", true},
      {0x02c2, "Sk, modifier arrowhead", true},
      {0x00a9, "So, copyright sign", true},
      {0x1f3e8, "So, hotel", true},
      {0x00a0, "Zs, no-break space, the first shown", true},
      {0x3000, "Zs, ideographic space", true},
      {0x00ac, "Sm, not sign, before the soft hyphen", true},
      {0x00ae, "So, registered sign, after it", true},
      {0x0085, "Cc, next line", false},
      {0x009f, "Cc, the last C1 control", false},
      {0x00ad, "Cf, soft hyphen", false},
      {0x0600, "Cf, arabic number sign", false},
      {0x0605, "Cf, arabic number mark above", false},
      {0x200b, "Cf, zero width space", false},
      // Either side of a bidi control, which would turn the quote around.
      {0x200a, "Zs, hair space, the end of a run shown", true},
      {0x200f, "Cf, right-to-left mark", false},
      {0x2010, "Pd, hyphen, the start of the next run", true},
      {0x202e, "Cf, right-to-left override", false},
      {0xfeff, "Cf, byte order mark", false},
      {0xe000, "Co, private use", false},
      {0xf0000, "Co, a private plane", false},
      {0x0378, "Cn, unassigned", false},
      {0xfdd0, "Cn, noncharacter", false},
      {0x10ffff, "Cn, the last code point", false},
      {0x2028, "Zl, line separator", false},
      {0x2029, "Zp, paragraph separator", false},
      {0x034f, "Mn but ignorable, grapheme joiner", false},
      {0x115f, "Lo but ignorable, hangul choseong filler", false},
      {0x1160, "Lo but ignorable, hangul jungseong filler", false},
      {0x3164, "Lo but ignorable, hangul filler", false},
      {0xffa0, "Lo but ignorable, halfwidth hangul filler", false},
      {0xfe00, "Mn but ignorable, variation selector 1", false},
      {0xe0100, "Mn but ignorable, variation selector 17", false},
      // The first and the last lead byte of each length.
      {0x0080, "Cc, the first of two bytes", false},
      {0x00a1, "Po, inverted exclamation mark, led by C2", true},
      {0x07ff, "Sc, nko taman sign, the last of two bytes", true},
      {0x0800, "Lo, samaritan alaf, the first of three bytes", true},
      {0xff01, "Po, fullwidth exclamation mark, led by EF", true},
      {0xfffd, "So, replacement character, led by EF", true},
      {0x10000, "Lo, linear b syllable, the first of four bytes", true},
      {0x20000, "Lo, the first of the ideographs of plane 2", true},
      {0x60000, "Cn, led by F1, which plane 2 is not", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = utf8(c.c);
    EXPECT_EQ("\"1" + (c.shown ? bytes : escaped(bytes)) + "\"",
              quoteAnswer("1" + bytes).text());
  }
}

// Bytes that are no UTF-8 as a terminal would read it are written as
// \xNN, every one, also where they would decode to a character that is
// shown: too long a form, or a continuation byte in the lead's place.
TEST(QuoteAnswer, ShowsNoBytesThatAreNoUtf8) {
  const char* const cases[] = {
      "\xc1\xa1",          // 'a' in two bytes
      "\xe0\x9f\xbf",      // U+07FF in three
      "\xf0\x8f\xbf\xbd",  // U+FFFD in four
      "\x80\xa0\x80\x80",  // no lead: as if U+20000
      "\x88\xa0\x80\x80",
      "\xc2",              // a lead cut short
      "\xe0\xa0",
      "\xf0\x90\x80",
      "\xc2\xc2",          // a lead where a continuation belongs
  };
  for (const char* bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    EXPECT_EQ("\"1" + escaped(bytes) + "\"",
              quoteAnswer(std::string("1") + bytes).text());
  }
  // A lead at the word's end is cut short, whatever is held after the word.
  const std::string held = "1\xc3\xa4";
  EXPECT_EQ("\"1\\xc3\"", quoteAnswer(std::string_view(held.data(), 2)).text());
}

// Printable ASCII is shown as typed, from the blank to the tilde, but the
// quote and the backslash; the controls on either side are not.
TEST(QuoteAnswer, ShowsPrintableAsciiAsTyped) {
  const struct {
    const char* word;
    const char* shown;
  } cases[] = {
      {"1\x1f", "\"1\\x1f\""},
      {"1!", "\"1!\""},
      {"1~", "\"1~\""},
      {"1\x7f", "\"1\\x7f\""},
      {"1\"", "\"1\\x22\""},
      {"1\\", "\"1\\x5c\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.shown, quoteAnswer(c.word).text()) << c.word;
  }
}

// Held to a terminal's columns, the quote shows as much as fits with its
// quotes and the dots, reckoning a character beyond ASCII two columns and
// an escaped byte four.
TEST(QuoteAnswer, FitsTheColumnsItIsGiven) {
  struct {
    std::string word;
    std::size_t columns;
    std::string shown;
    std::size_t taken;  // columns of the shown quote
  } const cases[] = {
      {"12,50", 7, "\"12,50\"", 7},
      {"12,505", 7, "\"12...\"", 7},
      {std::string(30, 'a'), 24, "\"" + std::string(19, 'a') + "...\"", 24},
      {std::string(22, 'a'), 24, "\"" + std::string(22, 'a') + "\"", 24},
      {std::string(23, 'a'), 24, "\"" + std::string(19, 'a') + "...\"", 24},
      {"\xc3\xa4\xc3\xa4\xc3\xa4", 8, "\"\xc3\xa4\xc3\xa4\xc3\xa4\"", 8},
      {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4", 8, "\"\xc3\xa4...\"", 7},
      {"\x01\x02", 10, "\"\\x01\\x02\"", 10},
      {"\x01\x02\x03", 10, "\"\\x01...\"", 9},
      {"ab", 5, "\"ab\"", 4},
      {"abcd", 5, "\"...\"", 5},
      {std::string(41, 'a'), 1000, "\"" + std::string(40, 'a') + "...\"", 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.word) + " in " +
                 std::to_string(c.columns) + " columns");
    const QuotedAnswer quoted = quoteAnswer(c.word, c.columns);
    EXPECT_EQ(c.shown, quoted.text());
    EXPECT_EQ(c.taken, quoted.columns);
  }
}

}  // namespace
