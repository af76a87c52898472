#include "console/descriptor_buffers.h"

#include <cerrno>

#ifdef _WIN32

#include <io.h>

namespace {

// The run-time library's descriptors in text mode: CR LF is read as a line
// feed, Ctrl-Z then Enter at the console is the end of input, and a line
// feed is written as CR LF.
long readSome(int descriptor, char* bytes, std::size_t size) {
  return _read(descriptor, bytes, static_cast<unsigned>(size));
}

long writeSome(int descriptor, const char* bytes, std::size_t size) {
  return _write(descriptor, bytes, static_cast<unsigned>(size));
}

// Windows descriptors always block: none is ever waited on.
bool waitedUntilReady(int, int, bool) { return false; }

}  // namespace

#else

#include <poll.h>
#include <unistd.h>

namespace {

long readSome(int descriptor, char* bytes, std::size_t size) {
  return read(descriptor, bytes, size);
}

long writeSome(int descriptor, const char* bytes, std::size_t size) {
  return write(descriptor, bytes, size);
}

// After a transfer failed with error: when that only says a non-blocking
// descriptor is not ready, waits until it can be read (or written) and
// returns true. False when the failure is real, or poll itself fails (errno
// then says why). A hang-up or an error also ends the wait: the next
// transfer reports it.
bool waitedUntilReady(int descriptor, int error, bool forWriting) {
  if (error != EAGAIN && error != EWOULDBLOCK) return false;
  pollfd ready{descriptor, static_cast<short>(forWriting ? POLLOUT : POLLIN),
               0};
  for (;;) {
    if (poll(&ready, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

#endif

std::string_view InputBuffer::unread() {
  if (gptr() == egptr()) underflow();
  return {gptr(), static_cast<std::size_t>(egptr() - gptr())};
}

void InputBuffer::take(std::size_t count) {
  setg(eback(), gptr() + count, egptr());
}

InputBuffer::int_type InputBuffer::underflow() {
  while (gptr() == egptr() && !ended_) {
    const long got = readSome(descriptor_, bytes_, kSize);
    if (got > 0) {
      setg(bytes_, bytes_, bytes_ + got);
    } else if (got == 0) {
      ended_ = true;
    } else if (errno == EINTR || waitedUntilReady(descriptor_, errno, false)) {
      // try again
    } else {
      error_ = errno;
      ended_ = true;
    }
  }
  if (gptr() == egptr()) return traits_type::eof();
  return traits_type::to_int_type(*gptr());
}

bool OutputBuffer::drain() {
  const char* next = pbase();
  while (error_ == 0 && next < pptr()) {
    const long wrote =
        writeSome(descriptor_, next, static_cast<std::size_t>(pptr() - next));
    if (wrote > 0) {
      next += wrote;
    } else if (wrote < 0 && (errno == EINTR ||
                             waitedUntilReady(descriptor_, errno, true))) {
      // try again
    } else {
      error_ = wrote < 0 ? errno : EIO;
    }
  }
  // After a failure everything is dropped, as from a stream that failed.
  setp(bytes_, bytes_ + kSize);
  return error_ == 0;
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int OutputBuffer::sync() { return drain() ? 0 : -1; }
