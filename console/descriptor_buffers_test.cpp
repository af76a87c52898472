#include "console/descriptor_buffers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/answer_reader.h"
#include "console/memory_buffers.h"

namespace {

struct Seen {
  WordEnd end;
  std::string text;

  bool operator==(const Seen& other) const {
    return end == other.end && text == other.text;
  }
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << static_cast<int>(seen.end) << " \"" << seen.text.substr(0, 20)
             << "\"(" << seen.text.size() << ")";
}

// Every word of in, as redirected input is read.
std::vector<Seen> wordsOf(InputBuffer& in) {
  std::vector<Seen> words;
  for (;;) {
    const Word word = readWord(in, LineEnds::kIgnore);
    words.push_back({word.end, std::string(word.text())});
    if (word.end == WordEnd::kNoWord || word.end == WordEnd::kReadFailed) {
      return words;
    }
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

// The same words come out of the buffer reading a non-blocking pipe written
// in pieces of random size as out of the same bytes in memory, handed out a
// byte at a time.
TEST(InputBuffer, GivesTheSameWordsAsInMemoryWhateverThePieces) {
  if (std::getenv("HOTELBILL_EMULATED") != nullptr) {
    GTEST_SKIP() << "qemu-user now and then spins for ever in a process "
                    "whose second thread (or forked child) writes a pipe";
  }
  std::mt19937 random(20261222);
  for (int round = 0; round < 150; ++round) {
    const std::string text = randomInput(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", " +
                 std::to_string(text.size()) + " bytes");
    MemoryInput expectedIn(text, 1);
    InputBuffer& expected = expectedIn.buffer;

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
    InputBuffer in(ends[0]);
    EXPECT_EQ(wordsOf(expected), wordsOf(in));
    writer.join();
    close(ends[0]);
    EXPECT_EQ(0, in.readError());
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
    InputBuffer in(c.descriptor);
    EXPECT_EQ(WordEnd::kReadFailed, readWord(in, LineEnds::kIgnore).end);
    EXPECT_EQ(c.error, in.readError());
    EXPECT_EQ(WordEnd::kReadFailed, readWord(in, LineEnds::kIgnore).end) << "and stays failed";
  }
}

// Figures once went through the C++ stream library's default rendering of a
// double; the buffer's own must give the same bytes for every double: any
// bit pattern, decimal amounts of every size, values just either side of
// where six significant digits round up or the notation changes, the ends
// of the range, subnormals and zeros.
TEST(OutputBuffer, WritesFiguresAsTheStreamLibraryDid) {
  std::mt19937_64 random(20261222);
  std::vector<double> values = {
      0.0, -0.0, std::numeric_limits<double>::max(),
      std::numeric_limits<double>::min(),
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity()};
  for (int exponent = -330; exponent <= 310; ++exponent) {
    for (const double mantissa : {1.0, 9.999995, 9.9999949999, 9.99999500001,
                                  1.000005, 5.0, 2.5}) {
      const double value = mantissa * std::pow(10.0, exponent);
      values.insert(values.end(), {value, -value, std::nextafter(value, 0.0),
                                   std::nextafter(value, HUGE_VAL)});
    }
  }
  for (int i = 0; i < 300000; ++i) {
    const std::uint64_t pattern = random();
    double value;
    std::memcpy(&value, &pattern, sizeof value);
    if (!std::isnan(value)) values.push_back(value);
    values.push_back(static_cast<double>(static_cast<std::int64_t>(
                         random() % 100000000000)) /
                     std::pow(10.0, static_cast<double>(random() % 12)));
  }
  for (const double value : values) {
    MemoryOutput ours;
    ours.buffer << value;
    std::ostringstream stream;
    stream << value;
    ASSERT_EQ(stream.str(), ours.written()) << std::hexfloat << value;
  }
}

TEST(OutputBuffer, ReportsAFailedWriteAndDropsTheRest) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  OutputBuffer out(full);
  out << "a line\n";
  EXPECT_FALSE(out.flush());
  EXPECT_FALSE(out);
  EXPECT_EQ(ENOSPC, out.writeError());
  out << std::string(2 * OutputBuffer::kSize, 'x');
  EXPECT_FALSE(out.flush()) << "a failed buffer stays failed";
  close(full);
}

// A write that moves nothing and names no error (as a broken device's,
// or a preloaded library's) is a failure, with EIO, at once: tried again,
// it could return nothing for ever. What errno holds then is left from
// before, and says nothing of it: not even an EINTR.
TEST(OutputBuffer, TakesAWriteOfNothingForAFailure) {
  MemoryOutput out;
  out.memory.zeroWrites = 1000;  // then it writes
  errno = EINTR;
  out.buffer << "a line\n";
  EXPECT_FALSE(out.buffer.flush());
  EXPECT_EQ(EIO, out.buffer.writeError());
  EXPECT_EQ(1, out.memory.calls) << "tried again";
  EXPECT_EQ("", out.memory.output);
}

TEST(OutputBuffer, WritesEverythingWhenFlushed) {
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  const std::string text = std::string(OutputBuffer::kSize + 10, 'x') + "\n";
  {
    OutputBuffer out(ends[1]);
    out << text << 1.5 << ' ' << -42 << ' ' << "done";
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(0, out.writeError());
  }
  close(ends[1]);
  std::string got;
  char chunk[4096];
  for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) {
    got.append(chunk, static_cast<std::size_t>(n));
  }
  close(ends[0]);
  EXPECT_EQ(text + "1.5 -42 done", got);
}

// What a descriptor may do to a transfer, through the buffers' seam.
struct Mishap {
  const char* name;
  std::size_t piece;
  int interruptEvery;
  int notReadyEvery;
  std::size_t failAfter;
};

const Mishap kMishaps[] = {
    {"all at once", MemoryDescriptor::kWhole, 0, 0, MemoryDescriptor::kWhole},
    {"a byte at a time", 1, 0, 0, MemoryDescriptor::kWhole},
    {"short transfers of 7 bytes", 7, 0, 0, MemoryDescriptor::kWhole},
    {"every second call interrupted", 1000, 2, 0, MemoryDescriptor::kWhole},
    {"every third call not ready", 1000, 0, 3, MemoryDescriptor::kWhole},
    {"short, interrupted and not ready", 5, 3, 4, MemoryDescriptor::kWhole},
    {"failing after 5000 bytes", 3000, 0, 0, 5000},
    {"failing after 1 byte, in short transfers", 1, 2, 3, 1},
    {"failing at once", MemoryDescriptor::kWhole, 0, 0, 0},
};

void befall(MemoryDescriptor& memory, const Mishap& mishap) {
  memory.piece = mishap.piece;
  memory.interruptEvery = mishap.interruptEvery;
  memory.notReadyEvery = mishap.notReadyEvery;
  memory.failAfter = mishap.failAfter;
  memory.failError = ENOSPC;
}

// Whatever a write does short of failing, every byte arrives, in order;
// once one fails, flush says so with its errno, what had been written
// stays, and the rest is dropped without another try.
TEST(OutputBuffer, DeliversEveryByteInOrderOrSaysWhyNot) {
  std::string text;
  for (int i = 0; text.size() < 3 * OutputBuffer::kSize; ++i) {
    text += "line " + std::to_string(i) + ": " + std::to_string(i * 0.37) + "\n";
  }
  for (const Mishap& mishap : kMishaps) {
    SCOPED_TRACE(mishap.name);
    MemoryOutput out;
    befall(out.memory, mishap);
    // Through the figures' and the texts' ways in, so that the buffer
    // fills and writes by itself too.
    for (int i = 0; i * 100 < static_cast<int>(text.size()); ++i) {
      out.buffer << std::string_view(text).substr(static_cast<std::size_t>(i) * 100, 100);
    }
    const bool flushed = out.buffer.flush();
    if (mishap.failAfter >= text.size()) {
      EXPECT_TRUE(flushed);
      EXPECT_EQ(0, out.buffer.writeError());
      EXPECT_EQ(text, out.memory.output);
      continue;
    }
    EXPECT_FALSE(flushed);
    EXPECT_FALSE(out.buffer);
    EXPECT_EQ(ENOSPC, out.buffer.writeError());
    EXPECT_EQ(text.substr(0, mishap.failAfter), out.memory.output);
    const int calls = out.memory.calls;
    out.buffer << text;
    EXPECT_FALSE(out.buffer.flush()) << "a failed buffer stays failed";
    EXPECT_EQ(calls, out.memory.calls) << "and writes nothing more";
  }
}

extern "C" void noteAlarm(int /*signal*/) {}

// Signals every 5 ms while it lives, through a handler that does not
// restart what it interrupts: every wait of the buffers' is cut short.
struct SignalRain {
  struct sigaction before {};
  SignalRain() {
    struct sigaction note {};
    note.sa_handler = noteAlarm;
    sigemptyset(&note.sa_mask);
    sigaction(SIGALRM, &note, &before);
    const itimerval every5ms{{0, 5000}, {0, 5000}};
    setitimer(ITIMER_REAL, &every5ms, nullptr);
  }
  SignalRain(const SignalRain&) = delete;
  SignalRain& operator=(const SignalRain&) = delete;
  ~SignalRain() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &before, nullptr);
  }
};

// The waits for input that has not come yet, on an empty non-blocking pipe
// and on a terminal left with MIN 0, go on through any number of signals
// until the answer comes.
TEST(InputBuffer, WaitsForInputThroughSignals) {
  if (std::getenv("HOTELBILL_EMULATED") != nullptr) {
    GTEST_SKIP() << "qemu-user now and then spins for ever in a process "
                    "whose second thread (or forked child) writes a pipe";
  }
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "a terminal with MIN 0" : "a non-blocking pipe");
    int readEnd = -1;
    int writeEnd = -1;
    if (terminal) {
      ASSERT_EQ(0, openpty(&writeEnd, &readEnd, nullptr, nullptr, nullptr));
      termios modes;
      ASSERT_EQ(0, tcgetattr(readEnd, &modes));
      modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      modes.c_cc[VMIN] = 0;
      modes.c_cc[VTIME] = 0;
      ASSERT_EQ(0, tcsetattr(readEnd, TCSANOW, &modes));
    } else {
      int ends[2];
      ASSERT_EQ(0, pipe(ends));
      readEnd = ends[0];
      writeEnd = ends[1];
      fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);
    }
    InputBuffer in(readEnd);
    std::thread late([writeEnd] {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      (void)!write(writeEnd, "80 ", 3);
    });
    Word word;
    {
      const SignalRain rain;
      word = readWord(in, LineEnds::kIgnore);
    }
    late.join();
    EXPECT_EQ(WordEnd::kWord, word.end);
    EXPECT_EQ("80", word.text());
    close(readEnd);
    close(writeEnd);
  }
}

// A read interrupted by a signal is read again, unless the reader lets it
// end and the buffer's check then says so: that unread() gives nothing,
// the input goes on, and the next one reads it.
TEST(InputBuffer, EndsAnInterruptedReadOnlyWhereReaderAndCheckSaySo) {
  const struct {
    const char* name;
    Interruption interruption;
    bool check;
    bool ends;
  } cases[] = {
      {"let end, with a check", Interruption::kEnds, true, true},
      {"read again, with a check", Interruption::kReadAgain, true, false},
      {"let end, with no check", Interruption::kEnds, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryInput memoryIn("80 12", 3);
    memoryIn.memory.interruptAt = 3;
    InputBuffer& in = memoryIn.buffer;
    if (c.check) in.endInterruptedReadsWhen(memory_descriptors::continued);
    EXPECT_EQ("80 ", in.unread(c.interruption));
    in.take(3);
    EXPECT_EQ(c.ends ? "" : "12", in.unread(c.interruption));
    EXPECT_EQ(c.ends, in.interrupted());
    EXPECT_EQ(0, in.readError());
    EXPECT_EQ("12", in.unread(c.interruption));
    EXPECT_FALSE(in.interrupted());
  }
}

// Gives nothing the first time, then reads as the system does.
long nothingAtFirst(int descriptor, char* bytes, std::size_t size) {
  static int calls = 0;
  if (calls++ == 0) return 0;
  return readDescriptor(descriptor, bytes, size);
}

// A read that gives nothing is the end of the input on a terminal that
// waits for its MIN bytes, as after a hang-up, though something is typed
// by then: only a terminal with MIN 0 says nothing while nothing is typed.
TEST(InputBuffer, TakesNothingFromATerminalThatWaitsForTheEnd) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
  termios modes;
  ASSERT_EQ(0, tcgetattr(slave, &modes));
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  modes.c_cc[VMIN] = 1;
  ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &modes));
  ASSERT_EQ(3, write(master, "80 ", 3));
  InputBuffer in(slave, nothingAtFirst);
  EXPECT_EQ("", in.unread());
  EXPECT_EQ(0, in.readError());
  close(master);
  close(slave);
}

// Every word of in up to its end, and the end.
std::vector<Seen> allWordsOf(InputBuffer& in) {
  std::vector<Seen> words;
  for (;;) {
    const Word word = readWord(in, LineEnds::kIgnore);
    words.push_back({word.end, std::string(word.text())});
    if (word.end != WordEnd::kWord && word.end != WordEnd::kTooLong) {
      return words;
    }
  }
}

// Whatever a read does short of failing, the reader gets the same words;
// a read that fails, before a word or in the middle of one, gives no word
// but the failure and its errno.
TEST(InputBuffer, GivesEveryWordOrSaysWhyNot) {
  const std::string text =
      "80 12\n18 " + std::string(70000, ' ') + "25 " +
      std::string(999, '4') + "\n\n2.5\t9.9";
  std::vector<Seen> whole;
  {
    MemoryInput in(text);
    whole = allWordsOf(in.buffer);
    ASSERT_EQ(8u, whole.size());  // seven words, then the end
  }
  for (const Mishap& mishap : kMishaps) {
    SCOPED_TRACE(mishap.name);
    MemoryInput in(text);
    befall(in.memory, mishap);
    const std::vector<Seen> words = allWordsOf(in.buffer);
    if (mishap.failAfter >= text.size()) {
      EXPECT_EQ(whole, words);
      EXPECT_EQ(0, in.buffer.readError());
      continue;
    }
    // The words whose end was seen before the failure, then the failure
    // itself: a word that reaches the last byte read may go on.
    const std::string before = text.substr(0, mishap.failAfter);
    std::vector<Seen> expected;
    {
      MemoryInput shortened(before);
      expected = allWordsOf(shortened.buffer);
    }
    expected.pop_back();  // the end of the shortened text
    if (!before.empty() &&
        std::string(" \t\n").find(before.back()) == std::string::npos) {
      expected.pop_back();
    }
    ASSERT_EQ(expected.size() + 1, words.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(expected[i], words[i]) << "word " << i;
    }
    EXPECT_EQ(WordEnd::kReadFailed, words.back().end);
    EXPECT_EQ(ENOSPC, in.buffer.readError());
  }
}

}  // namespace
