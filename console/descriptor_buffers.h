// Standard input and output through buffers of the program's own, straight
// over the descriptors, so that the descriptor's state never turns into a
// false end or a false error:
// - a read or write interrupted by a signal is repeated;
// - a non-blocking descriptor that is not ready is waited on with poll until
//   it is, then the transfer is tried again;
// - a read that returns nothing is the end of the input;
// - any other failure is kept with its errno, the buffer then behaves as
//   ended (input) or drops everything (output), and nothing is thrown.
// The input buffer also shows its unread bytes as one block, so a reader can
// scan them in place and take what it has scanned.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string_view>

class InputBuffer : public std::streambuf {
 public:
  static constexpr std::size_t kSize = std::size_t{64} << 10;

  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

  // The bytes are left unset: only what read() has filled is ever looked at.
  // cppcheck-suppress uninitMemberVar
  explicit InputBuffer(int descriptor) : descriptor_(descriptor) {}

  // The bytes read and not yet taken, reading more first when none are
  // left. Empty once the input has ended or failed.
  std::string_view unread();

  // Takes the first count bytes of unread(). REQUIRES: count is at most the
  // size of what unread() returned last.
  void take(std::size_t count);

  // The errno of the read that failed, or 0 while none has.
  int readError() const { return error_; }

 protected:
  int_type underflow() override;

 private:
  int descriptor_;
  int error_ = 0;
  bool ended_ = false;
  char bytes_[kSize];
};

class OutputBuffer : public std::streambuf {
 public:
  static constexpr std::size_t kSize = 4096;

  explicit OutputBuffer(int descriptor) : descriptor_(descriptor) {
    setp(bytes_, bytes_ + kSize);
  }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer() override { drain(); }

  // The errno of the write that failed, or 0 while none has.
  int writeError() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Writes what the buffer holds; false once a write has failed.
  bool drain();

  int descriptor_;
  int error_ = 0;
  char bytes_[kSize];
};
