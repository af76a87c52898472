#include "console/blank_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace {

// What white space is, said once more without the bit table.
bool reallyBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

TEST(BlankScan, KnowsExactlyTheSixWhiteSpaceBytes) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    EXPECT_EQ(reallyBlank(c), isBlank(c)) << "byte " << byte;
    // A run of 40 of the same byte crosses two 16-byte steps.
    const std::string run(40, c);
    const std::size_t blanks = reallyBlank(c) ? run.size() : 0;
    EXPECT_EQ(blanks, blankRunPortable(run)) << "byte " << byte;
    EXPECT_EQ(run.size() - blanks, wordRunPortable(run)) << "byte " << byte;
#ifdef __SSE2__
    EXPECT_EQ(blanks, blankRunSse2(run)) << "byte " << byte;
    EXPECT_EQ(run.size() - blanks, wordRunSse2(run)) << "byte " << byte;
#endif
  }
}

struct Expected {
  std::size_t blanks;
  std::size_t word;  // the run of other bytes after the white space
};

// The run ends, from the definition, a byte at a time.
Expected expectedOf(std::string_view bytes) {
  Expected e{0, 0};
  while (e.blanks < bytes.size() && reallyBlank(bytes[e.blanks])) ++e.blanks;
  while (e.blanks + e.word < bytes.size() &&
         !reallyBlank(bytes[e.blanks + e.word])) {
    ++e.word;
  }
  return e;
}

void expectTwinsAgree(std::string_view bytes) {
  const Expected e = expectedOf(bytes);
  EXPECT_EQ(e.blanks, blankRunPortable(bytes));
#ifdef __SSE2__
  EXPECT_EQ(e.blanks, blankRunSse2(bytes));
#endif
  EXPECT_EQ(e.word, wordRunPortable(bytes.substr(e.blanks)));
#ifdef __SSE2__
  EXPECT_EQ(e.word, wordRunSse2(bytes.substr(e.blanks)));
#endif
}

// Where a run ends, with a line feed at several places in it, at every
// place within and around the 16-byte steps, from every starting alignment.
TEST(BlankScan, TwinsAgreeWhereverARunEnds) {
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t end = 0; end < 70; ++end) {
      for (const std::size_t lineFeedAt : {std::string::npos, std::size_t{0},
                                           end / 2, end ? end - 1 : 0, end}) {
        std::string text(start, 'x');
        text += std::string(end, ' ');
        if (lineFeedAt != std::string::npos) {
          if (lineFeedAt < end) text[start + lineFeedAt] = '\n';
        }
        text += "12\x89\xa0" + std::string(50, '7') + "\t";
        SCOPED_TRACE("start " + std::to_string(start) + ", end " +
                     std::to_string(end) + ", line feed " +
                     std::to_string(lineFeedAt));
        expectTwinsAgree(std::string_view(text).substr(start));
        // A line feed just after the run's first other byte is not in it.
        std::string after = text;
        after[start + end + 1] = '\n';
        expectTwinsAgree(std::string_view(after).substr(start));
      }
    }
  }
}

// Each scan looks at the bytes of its view alone, however many steps it
// takes: the view is held among more of the same bytes, which a look
// before or beyond it would take for part of the run.
TEST(BlankScan, LooksOnlyWithinItsView) {
  const std::string blanks(400, ' ');
  for (std::size_t run = 0; run <= 300; ++run) {
    for (const bool ended : {true, false}) {
      SCOPED_TRACE("a run of " + std::to_string(run) +
                   (ended ? ", then the other kind" : ", to the view's end"));
      const std::string blankView =
          std::string(run, ' ') + (ended ? "x" + std::string(80, ' ') : "");
      std::string held = blanks;
      held += blankView;
      held += blanks;
      const std::string_view view(held.data() + blanks.size(), blankView.size());
      EXPECT_EQ(run, blankRunPortable(view));
      EXPECT_EQ(run, wordRunPortable(std::string(run, 'w') +
                                     (ended ? " " + std::string(80, 'w') : "")));
#ifdef __SSE2__
      EXPECT_EQ(run, blankRunSse2(view));
      const std::string wordView =
          std::string(run, 'w') + (ended ? " " + std::string(80, 'w') : "");
      const std::string words(400, 'w');
      std::string heldWords = words;
      heldWords += wordView;
      heldWords += words;
      EXPECT_EQ(run, wordRunSse2(std::string_view(
                         heldWords.data() + words.size(), wordView.size())));
#endif
    }
  }
}

TEST(BlankScan, TwinsAgreeOnRandomBytes) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text(std::uniform_int_distribution<std::size_t>(0, 200)(random),
                     ' ');
    const bool mostlyBlank = round % 2 == 0;
    for (char& c : text) {
      const unsigned pick = random() % 16;
      c = mostlyBlank && pick < 14 ? " \t\n\v\f\r  \t \n  \r "[pick]
                                   : static_cast<char>(random() % 256);
    }
    expectTwinsAgree(text);
  }
}

}  // namespace
