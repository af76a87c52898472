#include "console/descriptor_buffers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <istream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/answer_reader.h"

namespace {

struct Seen {
  WordEnd end;
  std::string text;
  bool afterLineFeed;

  bool operator==(const Seen& other) const {
    return end == other.end && text == other.text &&
           afterLineFeed == other.afterLineFeed;
  }
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << static_cast<int>(seen.end) << " \"" << seen.text.substr(0, 20)
             << "\"(" << seen.text.size() << ") " << seen.afterLineFeed;
}

// Every word of in, dropping the rest of the line after every third, as the
// dialogue does after a bad answer at a terminal.
std::vector<Seen> wordsOf(std::istream& in) {
  std::vector<Seen> words;
  for (;;) {
    const Word word = readWord(in);
    words.push_back({word.end, word.text, word.afterLineFeed});
    if (word.end == WordEnd::kNoWord || word.end == WordEnd::kReadFailed) {
      return words;
    }
    if (words.size() % 3 == 0) discardLine(in);
  }
}

// Text of runs of white space and of other bytes, some of them longer than
// the input buffer.
std::string randomInput(std::mt19937& random) {
  static constexpr char kBlanks[] = " \t\n\r\v\f";
  static constexpr char kOthers[] = "0123456789.-+eE,x\x01\xff";
  std::string text;
  const int runs = std::uniform_int_distribution<int>(0, 40)(random);
  const int first = std::uniform_int_distribution<int>(0, 1)(random);
  for (int i = first; i < first + runs; ++i) {
    const bool blank = i % 2 == 0;
    const std::size_t length =
        std::uniform_int_distribution<int>(0, 9)(random) == 0
            ? std::uniform_int_distribution<std::size_t>(
                  1, InputBuffer::kSize + 100)(random)
            : std::uniform_int_distribution<std::size_t>(1, 12)(random);
    for (std::size_t j = 0; j < length; ++j) {
      text += blank ? kBlanks[random() % (sizeof kBlanks - 1)]
                    : kOthers[random() % (sizeof kOthers - 1)];
    }
  }
  return text;
}

// The same words come out of the program's own buffer, reading a
// non-blocking pipe written in pieces of random size, as out of a string
// stream read a byte at a time.
TEST(InputBuffer, GivesTheSameWordsAsAStringStreamWhateverThePieces) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 150; ++round) {
    const std::string text = randomInput(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", " +
                 std::to_string(text.size()) + " bytes");
    std::istringstream expected(text);

    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    const unsigned seed = static_cast<unsigned>(random());
    std::thread writer([&text, seed, out = ends[1]] {
      std::mt19937 pieces(seed);
      for (std::size_t done = 0; done < text.size();) {
        const std::size_t piece = std::min(
            text.size() - done,
            std::uniform_int_distribution<std::size_t>(1, 9000)(pieces));
        const ssize_t wrote = write(out, text.data() + done, piece);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
        if (pieces() % 4 == 0) std::this_thread::yield();
      }
      close(out);
    });
    InputBuffer buffer(ends[0]);
    std::istream in(&buffer);
    EXPECT_EQ(wordsOf(expected), wordsOf(in));
    writer.join();
    close(ends[0]);
    EXPECT_EQ(0, buffer.readError());
  }
}

TEST(InputBuffer, ReportsAFailedReadWithItsReason) {
  struct {
    const char* name;
    int descriptor;
    int error;
  } const cases[] = {
      {"folder", open("/", O_RDONLY | O_CLOEXEC), EISDIR},
      {"closed descriptor", 1000, EBADF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputBuffer buffer(c.descriptor);
    std::istream in(&buffer);
    EXPECT_EQ(WordEnd::kReadFailed, readWord(in).end);
    EXPECT_EQ(c.error, buffer.readError());
    EXPECT_EQ(WordEnd::kReadFailed, readWord(in).end) << "and stays failed";
  }
}

TEST(OutputBuffer, ReportsAFailedWriteAndDropsTheRest) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  OutputBuffer buffer(full);
  std::ostream out(&buffer);
  out << "a line" << std::endl;
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(ENOSPC, buffer.writeError());
  out.clear();
  out << std::string(2 * OutputBuffer::kSize, 'x') << std::flush;
  EXPECT_TRUE(out.bad()) << "a failed buffer stays failed";
  close(full);
}

TEST(OutputBuffer, WritesEverythingWhenFlushed) {
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  const std::string text = std::string(OutputBuffer::kSize + 10, 'x') + "\n";
  {
    OutputBuffer buffer(ends[1]);
    std::ostream out(&buffer);
    out << text << 1.5 << std::flush;
    EXPECT_TRUE(out.good());
    EXPECT_EQ(0, buffer.writeError());
  }
  close(ends[1]);
  std::string got;
  char chunk[4096];
  for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) {
    got.append(chunk, static_cast<std::size_t>(n));
  }
  close(ends[0]);
  EXPECT_EQ(text + "1.5", got);
}

}  // namespace
