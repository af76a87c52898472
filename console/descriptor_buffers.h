// Standard input and output through buffers of the program's own, straight
// over the descriptors, with no stream library between: no locale, no
// formatting layers, nothing set up before main. So that the descriptor's
// state never turns into a false end or a false error:
// - a read or write interrupted by a signal is repeated; but where a
//   reader lets its reads be interrupted (Interruption::kEnds), the
//   buffer's interrupt check is asked before each read, the repeated one
//   too, and when it says so, unread() returns nothing and interrupted()
//   says why;
// - a non-blocking descriptor that is not ready, or a terminal in
//   non-canonical mode with MIN 0 that has nothing typed yet, is waited on
//   with poll until it is, then the transfer is tried again;
// - any other read that returns nothing is the end of the input;
// - any other failure is kept with its errno, the buffer then behaves as
//   ended (input) or drops everything (output), and nothing is thrown.
// The input buffer shows its unread bytes as one block, so a reader can
// scan them in place and take what it has scanned. Each buffer moves its
// bytes through one transfer function, the system's read or write unless
// it is given another: that is the tests' seam, through which they hand
// the buffers bytes in memory and make a transfer short, interrupted, not
// ready or failed, so that the retry and error paths here are the ones
// they run.
#pragma once

#include <cstddef>
#include <string_view>

// A transfer moves up to size bytes, as read() and write() do: it returns
// how many it moved, 0 at the end of the input, or -1 with errno set.
using ReadFunction = long (*)(int descriptor, char* bytes, std::size_t size);
using WriteFunction = long (*)(int descriptor, const char* bytes,
                               std::size_t size);

// Asked before a read of descriptor that the reader lets be interrupted:
// true ends the reading there (InputBuffer::interrupted).
using InterruptCheck = bool (*)(int descriptor);

// What unread() does with a read that a signal interrupts.
enum class Interruption {
  kReadAgain,  // reads again
  kEnds,       // asks the buffer's interrupt check, if it has one
};

// The system's own transfers.
long readDescriptor(int descriptor, char* bytes, std::size_t size);
long writeDescriptor(int descriptor, const char* bytes, std::size_t size);

class InputBuffer {
 public:
  // EQUIVALENT_MUTANT(64 -> 63, 64 -> 65, 10 -> 9, 10 -> 11): Only how much one
  // transfer may move: what is read and written, and when each line is flushed,
  // stay the same; the benchmark's peak memory is what it changes.
  static constexpr std::size_t kSize = std::size_t{64} << 10;

  // The bytes are left unset: only what read() has filled is ever looked at.
  // cppcheck-suppress uninitMemberVar
  explicit InputBuffer(int descriptor, ReadFunction read = readDescriptor)
      : descriptor_(descriptor), read_(read) {}

  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

  // The bytes read and not yet taken, reading more first when none are
  // left. Empty once the input has ended or failed, or when the interrupt
  // check, asked as interruption lets it, ended the reading.
  std::string_view unread(Interruption interruption = Interruption::kReadAgain);

  // Reads that a reader lets be interrupted end when check says so; none
  // does while no check is given.
  void endInterruptedReadsWhen(InterruptCheck check) { check_ = check; }

  // True when the last unread() returned nothing because the interrupt
  // check said so: the input goes on.
  bool interrupted() const { return interrupted_; }

  // The bytes read and not yet taken, without reading more.
  std::string_view buffered() const {
    return {next_, static_cast<std::size_t>(end_ - next_)};
  }

  // Takes the first count bytes of unread(). REQUIRES: count is at most the
  // size of what unread() or buffered() returned last.
  void take(std::size_t count) { next_ += count; }

  // The errno of the read that failed, or 0 while none has.
  int readError() const { return error_; }

  // True when the descriptor is a terminal that hands over whole lines (in
  // canonical mode): each read then ends with a line end, or where Ctrl-D
  // sent what was typed without one.
  bool handsOverLines() const;

  // True when the descriptor is a terminal that hands over keys as they
  // come (not in canonical mode: left raw, say): what has been read of a
  // line may be followed by more of it.
  bool handsOverKeys() const;

 private:
  int descriptor_;
  ReadFunction read_;
  InterruptCheck check_ = nullptr;
  const char* next_ = nullptr;  // the unread bytes run from next_ to end_
  const char* end_ = nullptr;
  int error_ = 0;
  bool ended_ = false;
  bool interrupted_ = false;
  char bytes_[kSize];
};

class OutputBuffer {
 public:
  // EQUIVALENT_MUTANT(4096 -> 4097, 4096 -> 4095): Only how much one transfer
  // may move: what is read and written, and when each line is flushed, stay the
  // same; the benchmark's peak memory is what it changes.
  static constexpr std::size_t kSize = 4096;

  // cppcheck-suppress uninitMemberVar
  explicit OutputBuffer(int descriptor, WriteFunction write = writeDescriptor)
      : descriptor_(descriptor), write_(write) {}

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
  int descriptor_;
  WriteFunction write_;
  std::size_t held_ = 0;
  int error_ = 0;
  char bytes_[kSize];
};
