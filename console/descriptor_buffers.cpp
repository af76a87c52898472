#include "console/descriptor_buffers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/lines.h"

namespace {

// What a descriptor is to be ready for.
enum class Transfer { kRead, kWrite };

}  // namespace

#ifdef _WIN32

#include <io.h>

// The run-time library's descriptors in text mode: CR LF is read as a line
// feed, Ctrl-Z then Enter at the console is the end of input, and a line
// feed is written as CR LF.
long readDescriptor(int descriptor, char* bytes, std::size_t size) {
  return _read(descriptor, bytes, static_cast<unsigned>(size));
}

long writeDescriptor(int descriptor, const char* bytes, std::size_t size) {
  return _write(descriptor, bytes, static_cast<unsigned>(size));
}

namespace {

// Windows descriptors always block: none is ever waited on, and a read of
// nothing is always the end.
bool waitedUntilReady(int, Transfer) { return false; }
bool waitedForTyping(int) { return false; }

}  // namespace

// The console's reads end where its Enter does; its Ctrl-Z is the end of
// the input, not the end of a line.
bool InputBuffer::handsOverLines() const { return false; }

bool InputBuffer::handsOverKeys() const { return false; }

std::size_t terminalColumns(int) { return kTerminalColumns; }

#else

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

long readDescriptor(int descriptor, char* bytes, std::size_t size) {
  return read(descriptor, bytes, size);
}

long writeDescriptor(int descriptor, const char* bytes, std::size_t size) {
  return write(descriptor, bytes, size);
}

namespace {

// After a transfer failed, errno saying why: when that only says a
// non-blocking descriptor is not ready, waits until it is ready for the
// transfer and returns true. False when the failure is real, or poll
// itself fails (errno then says why). A hang-up or an error also ends the
// wait: the next transfer reports it.
bool waitedUntilReady(int descriptor, Transfer transfer) {
  // EWOULDBLOCK may be another number than EAGAIN; on Linux it is the same,
  // and its test is never reached.
  // EQUIVALENT_MUTANT('&&' -> '||'): EWOULDBLOCK is EAGAIN on every system
  // built here, so either test reads the same.
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;  // GCOVR_EXCL_BR_LINE
  const short events = transfer == Transfer::kWrite ? POLLOUT : POLLIN;
  // EQUIVALENT_MUTANT(0 -> 1): revents is what poll writes; what it holds
  // before is never read.
  pollfd ready{descriptor, events, 0};
  for (;;) {
    // EQUIVALENT_MUTANT(1 -> 2 #2, '>=' -> '>', 0 -> 1): poll with no time
    // limit (any negative one) returns only once the descriptor is ready, with
    // 1, or fails.
    if (poll(&ready, 1, -1) >= 0) return true;
    // Otherwise poll fails for good: out of memory, or allowed no
    // descriptor at all (RLIMIT_NOFILE lowered to 0).
    if (errno != EINTR) return false;
  }
}

// After a read returned nothing: a terminal in non-canonical mode with MIN
// 0 (as a crashed program may leave it) answers so whenever nothing has
// been typed, which is no end of input. On such a terminal, waits until
// something is typed and returns true; false for any other descriptor, or
// when the terminal has hung up.
bool waitedForTyping(int descriptor) {
  termios modes{};
  // A terminal with MIN above 0 returns nothing only once it has hung up,
  // and then tcgetattr fails first.
  if (tcgetattr(descriptor, &modes) != 0 || (modes.c_lflag & ICANON) != 0 ||
      modes.c_cc[VMIN] != 0) {
    return false;
  }
  // EQUIVALENT_MUTANT(0 -> 1): revents is what poll writes; what it holds
  // before is never read.
  pollfd typed{descriptor, POLLIN, 0};
  // EQUIVALENT_MUTANT('<' -> '<=', 1 -> 2 #2, 0 -> 1): poll with no time limit
  // (any negative one) returns only once the terminal is ready, with 1, or
  // fails.
  while (poll(&typed, 1, -1) < 0) {
    // Otherwise poll fails for good: out of memory, or allowed no
    // descriptor at all (RLIMIT_NOFILE lowered to 0).
    if (errno != EINTR) return false;
  }
  return (typed.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

}  // namespace

bool InputBuffer::handsOverLines() const {
  termios modes{};
  return tcgetattr(descriptor_, &modes) == 0 && (modes.c_lflag & ICANON) != 0;
}

bool InputBuffer::handsOverKeys() const {
  termios modes{};
  return tcgetattr(descriptor_, &modes) == 0 && (modes.c_lflag & ICANON) == 0;
}

std::size_t terminalColumns(int descriptor) {
  winsize size{};
  // A terminal that knows no size (a serial line, say) says 0 columns.
  if (ioctl(descriptor, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return kTerminalColumns;
  }
  return std::clamp<std::size_t>(size.ws_col, kNarrowestColumns, kTerminalColumns);
}

#endif

std::string_view InputBuffer::unread(Interruption interruption) {
  interrupted_ = false;
  while (next_ == end_ && !ended_) {
    // Asked before each read, so that a signal that came just before it is
    // not missed while the read waits.
    if (interruption == Interruption::kEnds && check_ != nullptr &&
        check_(descriptor_)) {
      interrupted_ = true;
      break;
    }
    const long got = read_(descriptor_, bytes_, kSize);
    if (got > 0) {
      next_ = bytes_;
      end_ = bytes_ + got;
    } else if (got == 0) {
      ended_ = !waitedForTyping(descriptor_);
    } else if (errno == EINTR || waitedUntilReady(descriptor_, Transfer::kRead)) {
      // try again
    } else {
      error_ = errno;
      ended_ = true;
    }
  }
  return {next_, static_cast<std::size_t>(end_ - next_)};
}

OutputBuffer& OutputBuffer::operator<<(std::string_view text) {
  while (!text.empty()) {
    if (held_ == kSize) flush();
    const std::size_t room = std::min(kSize - held_, text.size());
    std::memcpy(bytes_ + held_, text.data(), room);
    held_ += room;
    text.remove_prefix(room);
  }
  return *this;
}

OutputBuffer& OutputBuffer::operator<<(int value) {
  // EQUIVALENT_MUTANT(16 -> 17, 16 -> 15): The longest int, -2147483648, takes
  // 12 bytes with its end.
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d", value);
  return *this << std::string_view(text, static_cast<std::size_t>(length));
}

OutputBuffer& OutputBuffer::operator<<(double value) {
  // EQUIVALENT_MUTANT(32 -> 33, 32 -> 31): The longest figure %g writes,
  // -1.23457e+308, takes 14 bytes with its end.
  char text[32];  // "-1.23457e+308" at the longest
  const int length = std::snprintf(text, sizeof text, "%g", value);
  return *this << std::string_view(text, static_cast<std::size_t>(length));
}

bool OutputBuffer::flush() {
  const char* next = bytes_;
  const char* const end = bytes_ + held_;
  while (error_ == 0 && next < end) {
    const long wrote =
        write_(descriptor_, next, static_cast<std::size_t>(end - next));
    // A write of something that returns 0 (a broken device's, or a
    // preloaded library's) is an error too: tried again, it might never
    // move anything.
    if (wrote > 0) {
      next += wrote;
    } else if (wrote < 0 && (errno == EINTR ||
                             waitedUntilReady(descriptor_, Transfer::kWrite))) {
      // try again
    } else {
      error_ = wrote < 0 ? errno : EIO;
    }
  }
  // After a failure everything is dropped, as from a stream that failed.
  held_ = 0;
  return error_ == 0;
}
