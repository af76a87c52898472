// Standard input and output through buffers of the program's own, straight
// over the descriptors, with no stream library between: no locale, no
// formatting layers, nothing set up before main. So that the descriptor's
// state never turns into a false end or a false error:
// - a read or write interrupted by a signal is repeated;
// - a non-blocking descriptor that is not ready, or a terminal in
//   non-canonical mode with MIN 0 that has nothing typed yet, is waited on
//   with poll until it is, then the transfer is tried again;
// - any other read that returns nothing is the end of the input;
// - any other failure is kept with its errno, the buffer then behaves as
//   ended (input) or drops everything (output), and nothing is thrown.
// The input buffer shows its unread bytes as one block, so a reader can
// scan them in place and take what it has scanned. Either buffer can also
// be given bytes in memory instead of a descriptor: that is how the tests
// feed the dialogue and read back what it wrote.
#pragma once

#include <cstddef>
#include <string_view>

class InputBuffer {
 public:
  static constexpr std::size_t kSize = std::size_t{64} << 10;

  // The bytes are left unset: only what read() has filled is ever looked at.
  // cppcheck-suppress uninitMemberVar
  explicit InputBuffer(int descriptor) : descriptor_(descriptor) {}

  // The bytes of text, which must outlive the buffer, handed out at most
  // piece bytes at a time, as a descriptor hands out what has arrived.
  // cppcheck-suppress uninitMemberVar
  explicit InputBuffer(std::string_view text, std::size_t piece = kSize)
      : memory_(text), piece_(piece == 0 ? 1 : piece) {}

  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

  // The bytes read and not yet taken, reading more first when none are
  // left. Empty once the input has ended or failed.
  std::string_view unread();

  // Takes the first count bytes of unread(). REQUIRES: count is at most the
  // size of what unread() returned last.
  void take(std::size_t count) { next_ += count; }

  // The errno of the read that failed, or 0 while none has.
  int readError() const { return error_; }

 private:
  int descriptor_ = -1;  // -1: the bytes come from memory_
  std::string_view memory_;
  std::size_t piece_ = kSize;
  const char* next_ = nullptr;  // the unread bytes run from next_ to end_
  const char* end_ = nullptr;
  int error_ = 0;
  bool ended_ = false;
  char bytes_[kSize];
};

class OutputBuffer {
 public:
  static constexpr std::size_t kSize = 4096;

  // cppcheck-suppress uninitMemberVar
  explicit OutputBuffer(int descriptor) : descriptor_(descriptor) {}

  // Every flush hands what the buffer holds to keep(to, bytes), and writes
  // nothing to a descriptor.
  using Keep = void (*)(void* to, std::string_view bytes);
  // cppcheck-suppress uninitMemberVar
  OutputBuffer(Keep keep, void* to) : keep_(keep), to_(to) {}

  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer() { flush(); }

  OutputBuffer& operator<<(std::string_view text);
  OutputBuffer& operator<<(char c) { return *this << std::string_view(&c, 1); }
  OutputBuffer& operator<<(const char* text) {
    return *this << std::string_view(text);
  }
  OutputBuffer& operator<<(int value);
  // Six significant digits, as printf's %g writes them in the C locale,
  // which the program never changes.
  OutputBuffer& operator<<(double value);

  // Writes what the buffer holds; false once a write has failed.
  bool flush();

  // True until a write has failed.
  explicit operator bool() const { return error_ == 0; }

  // The errno of the write that failed, or 0 while none has.
  int writeError() const { return error_; }

 private:
  int descriptor_ = -1;
  Keep keep_ = nullptr;  // if set, takes the bytes instead of a descriptor
  void* to_ = nullptr;
  std::size_t held_ = 0;
  int error_ = 0;
  char bytes_[kSize];
};
