// The tests' seam into the buffers: descriptors of the tests' own, kept in
// memory and reached through the buffers' transfer functions, so that the
// dialogue, the report and the buffers themselves run their real code on
// bytes in memory. A read hands out the given input, a write keeps what it
// is given, each at most `piece` bytes a call. Either can be made to meet
// what a real descriptor does: a transfer interrupted by a signal (EINTR),
// one that is not ready (EAGAIN), a signal that the buffer's interrupt
// check hears of, and a failure for good, with an errno, once a number of
// bytes have passed. Test code only.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "console/descriptor_buffers.h"

struct MemoryDescriptor {
  static constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

  std::string input;           // what reads hand out, from the start
  std::string output;          // what writes have kept
  std::size_t piece = kWhole;  // the most one transfer moves
  int interruptEvery = 0;      // every Nth call fails with EINTR (N >= 2)
  int notReadyEvery = 0;       // every Nth call fails with EAGAIN (N >= 2)
  // The first call once this many bytes have moved fails with EINTR, as a
  // signal's would, and the signal is recorded for continued().
  std::size_t interruptAt = kWhole;
  bool signalled = false;
  std::size_t failAfter = kWhole;  // bytes moved before every call fails
  int failError = EIO;             // with this errno
  int zeroWrites = 0;  // this many writes first move nothing and return 0
  std::size_t moved = 0;       // bytes read or written so far
  int calls = 0;               // transfers asked for, failed ones included
  int transfers = 0;           // those that moved bytes
};

namespace memory_descriptors {

// Far above any descriptor the process has open: poll() calls it not open,
// tcgetattr() no terminal.
inline constexpr int kFirst = 1 << 24;
inline constexpr int kSlots = 64;
inline MemoryDescriptor* slots[kSlots] = {};

inline int open(MemoryDescriptor& memory) {
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i] == nullptr) {
      slots[i] = &memory;
      return kFirst + i;
    }
  }
  std::abort();
}

inline void close(int descriptor) { slots[descriptor - kFirst] = nullptr; }

// How many bytes the next call on m may move, at most size; -1
// with errno set when it is to fail instead.
inline long allowed(MemoryDescriptor& m, std::size_t size) {
  ++m.calls;
  if (m.moved >= m.interruptAt) {
    m.interruptAt = MemoryDescriptor::kWhole;
    m.signalled = true;
    errno = EINTR;
    return -1;
  }
  if (m.interruptEvery > 1 && m.calls % m.interruptEvery == 0) {
    errno = EINTR;
    return -1;
  }
  if (m.notReadyEvery > 1 && m.calls % m.notReadyEvery == 0) {
    errno = EAGAIN;
    return -1;
  }
  if (m.moved >= m.failAfter) {
    errno = m.failError;
    return -1;
  }
  std::size_t n = size < m.piece ? size : m.piece;
  if (m.failAfter - m.moved < n) n = m.failAfter - m.moved;
  return static_cast<long>(n);
}

// An interrupt check: true once for each interruption at interruptAt.
inline bool continued(int descriptor) {
  MemoryDescriptor& m = *slots[descriptor - kFirst];
  const bool signalled = m.signalled;
  m.signalled = false;
  return signalled;
}

inline long read(int descriptor, char* bytes, std::size_t size) {
  MemoryDescriptor& m = *slots[descriptor - kFirst];
  const long room = allowed(m, size);
  if (room < 0) return room;
  const std::size_t n = m.input.copy(bytes, static_cast<std::size_t>(room),
                                     m.moved);
  m.moved += n;
  if (n > 0) ++m.transfers;
  return static_cast<long>(n);
}

inline long write(int descriptor, const char* bytes, std::size_t size) {
  MemoryDescriptor& m = *slots[descriptor - kFirst];
  if (m.zeroWrites > 0) {
    --m.zeroWrites;
    ++m.calls;
    return 0;
  }
  const long room = allowed(m, size);
  if (room <= 0) return room;
  m.output.append(bytes, static_cast<std::size_t>(room));
  m.moved += static_cast<std::size_t>(room);
  ++m.transfers;
  return room;
}

}  // namespace memory_descriptors

// An input buffer that reads memory.input.
struct MemoryInput {
  MemoryDescriptor memory;
  int descriptor;
  InputBuffer buffer;

  explicit MemoryInput(std::string_view text,
                       std::size_t piece = MemoryDescriptor::kWhole)
      : memory{std::string(text), {}, piece == 0 ? 1 : piece},
        descriptor(memory_descriptors::open(memory)),
        buffer(descriptor, memory_descriptors::read) {}
  MemoryInput(const MemoryInput&) = delete;
  MemoryInput& operator=(const MemoryInput&) = delete;
  ~MemoryInput() { memory_descriptors::close(descriptor); }
};

// An output buffer whose writes append to memory.output.
struct MemoryOutput {
  MemoryDescriptor memory;
  int descriptor;
  OutputBuffer buffer;

  MemoryOutput()
      : descriptor(memory_descriptors::open(memory)),
        buffer(descriptor, memory_descriptors::write) {}
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;
  ~MemoryOutput() {
    buffer.flush();
    memory_descriptors::close(descriptor);
  }

  // Everything written so far, flushed or not.
  const std::string& written() {
    buffer.flush();
    return memory.output;
  }
};
