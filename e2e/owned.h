// What the harness holds of a run: its descriptors and its process. Each
// ends what it holds when it goes, also when a test stops half-way, so a
// run needs no move or destructor code of its own.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <utility>

// A descriptor that closes itself.
class Owned {
 public:
  Owned() = default;
  explicit Owned(int descriptor) : descriptor_(descriptor) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : descriptor_(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~Owned() { reset(); }

  int get() const { return descriptor_; }
  void reset(int descriptor = -1) {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = descriptor;
  }
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_ = -1;
};

// A process the harness started, the leader of a session of its own. When
// it goes, it ends whatever its session still runs, a shell's stopped jobs
// too: hung up first, as a closed terminal window does, so that the
// program ends as it would there (a coverage build writes its counts
// then), and killed if it is still there a moment later.
class OwnedProcess {
 public:
  OwnedProcess() = default;
  explicit OwnedProcess(pid_t pid) : pid_(pid) {}
  OwnedProcess(const OwnedProcess&) = delete;
  OwnedProcess& operator=(const OwnedProcess&) = delete;
  OwnedProcess(OwnedProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)) {}
  OwnedProcess& operator=(OwnedProcess&& other) noexcept {
    if (this != &other) {
      end();
      pid_ = std::exchange(other.pid_, -1);
    }
    return *this;
  }
  ~OwnedProcess() { end(); }

  pid_t get() const { return pid_; }
  // Forgets the process once the test has reaped it.
  void reaped() { pid_ = -1; }
  // Ends the session as above, and forgets the process.
  void end();

 private:
  pid_t pid_ = -1;
};
