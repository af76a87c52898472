// Runs the built hotelbill as a separate process, the way scripts use it:
// detached from any terminal, answers on standard input, the bill read from
// standard output. Also what the other runners share: the command that
// starts the program under test, and waiting for a process with a
// deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/outer_filter.h"
#include "e2e/owned.h"
#include "e2e/process_table.h"

using Clock = std::chrono::steady_clock;

// Milliseconds until deadline, 0 once it has passed.
int millisLeft(Clock::time_point deadline);

// Where the program's standard output goes.
enum class Output {
  kPipe,        // a pipe that the runner reads
  kDevFull,     // every write fails: no space left
  kClosed,      // no standard output at all
  kBrokenPipe,  // a pipe whose reader has already gone
  // A non-blocking pipe of 4 KiB, full before the program starts, whose
  // reader then drains it slowly; Finished::out leaves out the filling.
  kFullNonBlockingPipe,
  // A scratch file that may grow to RunStart::outputLimit bytes, and
  // SIGXFSZ ignored, as after `ulimit -f` and `trap '' XFSZ`: the write
  // that reaches the limit is cut short, and the next one fails with
  // EFBIG. Finished::out is what the file holds.
  kLimitedFile,
};

struct Finished {
  bool exited = false;    // ended by exit; exitStatus is valid
  int exitStatus = -1;
  int signal = 0;         // the signal that ended it, if any
  bool coreDumped = false;  // and the kernel wrote its core (WCOREDUMP)
  bool timedOut = false;  // killed by the runner after the deadline
  std::string out;
  std::string err;
};

// True when HOTELBILL_WINDOWS is set: the program under test, named by
// HOTELBILL_COMMAND, is a Windows build run under wine. Its CR LF line ends
// are then read as plain line feeds.
bool windowsBuild();

// True when the program under test is another processor's build, run by
// qemu-user, which keeps some signals for itself.
bool emulatedBuild();

// The words of the command that runs the program under test: the build's
// own program unless HOTELBILL_COMMAND names another (its first word a
// path), such as a Windows build under wine or a cross build under qemu.
std::vector<std::string> programCommand();

// The same as a shell would be given it.
std::string programCommandLine();

// The name the process table shows for the program under test: that of the
// command's first word, which may be an emulator.
std::string programName();

// The build's own program, whatever HOTELBILL_COMMAND says.
std::vector<std::string> nativeCommand();

// Settings added to the program's environment, each NAME=VALUE.
using Environment = std::vector<std::string>;

// How a run is started, detached from any terminal: in a new session, so
// it has no controlling terminal. Standard input is the bytes of input,
// from a scratch file that is gone afterwards, unless another source is
// named.
struct RunStart {
  std::string input;
  std::string inputFile;      // if not empty, standard input is this file
  bool noInput = false;       // no standard input at all
  std::vector<std::string> arguments;  // added to the command's words
  Output output = Output::kPipe;
  // With Output::kLimitedFile: the largest file the program may write.
  long outputLimit = 0;
  Environment environment;
  // If not empty, run this (its first word a path) instead of the program
  // under test.
  std::vector<std::string> command;
  // If not empty, the calls a filter around the program refuses.
  std::vector<OuterRefusal> refusedAround{};
  // How long the run may take before it is killed.
  std::chrono::milliseconds limit = std::chrono::milliseconds(20000);
};

// How long a run that should end "at once" may take, on a busy machine
// too.
inline constexpr std::chrono::milliseconds kAtOnce(2000);

// Runs to the end as start says, killing the run after a time limit.
Finished runDetached(const RunStart& start);

// The same with the bytes of input on standard input and the rest as usual.
Finished runDetached(const std::string& input);

// The program detached as above, reading standard input from a pipe that
// the test writes, so it can be looked at while it still waits for input.
// A run owns its pipes and its process: when it goes, whatever still runs
// is ended and every pipe closed (owned.h).
struct PipedRun {
  Owned input;
  Owned out;
  Owned err;
  OwnedProcess pid;  // declared last, so ended first
  std::string seen;  // standard output read so far
};

// With nonBlocking, the program's end of the input pipe is O_NONBLOCK.
PipedRun startPiped(bool nonBlocking = false);

// Reads more of the program's standard output into seen, waiting up to
// timeoutMs; false once it has ended.
bool readMore(PipedRun& run, int timeoutMs);

// How long a test waits for what must come: long enough for the busiest
// machine, since a wait ends as soon as it comes, and only a test that
// fails waits it out.
inline constexpr std::chrono::milliseconds kEventWithin(30000);

// Reads what the program writes (its standard output, or its terminal's
// screen) until seen holds text; false on timeout, or once it has ended
// without.
template <typename Run>
bool waitFor(Run& run, const std::string& text,
             std::chrono::milliseconds timeout = kEventWithin) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (run.seen.find(text) == std::string::npos) {
    if (Clock::now() >= deadline || !readMore(run, millisLeft(deadline))) {
      return false;
    }
  }
  return true;
}

// Writes all of text to the program's standard input; false if it could not.
bool feed(PipedRun& run, const std::string& text);

// True once process pid has read all that is queued on input (a pipe or a
// terminal it reads) and sleeps again, waiting for more, with no signal
// pending; false if it ends, or stays busy for 2 s.
bool stillWaitingOn(pid_t pid, const Owned& input);

// The same for the program of a piped run, and what was fed to it.
bool stillWaiting(const PipedRun& run);

// Closes the program's standard input and waits for it to end, killing it
// after the timeout.
Finished waitForEnd(PipedRun& run, std::chrono::milliseconds timeout =
                                       std::chrono::milliseconds(20000));

// Ends whatever of the run still runs and closes its pipes.
void endRun(PipedRun& run);

// Reads a fixture file whole.
std::string readFixture(const std::string& name);

// Replaces the process by the command of words (its first a path); exits
// 127 if it cannot be started.
[[noreturn]] void execCommand(std::vector<std::string> words);


// Collects the status of pid into finished, killing it if it has not ended
// by deadline; between looks, pause() lets a little time pass.
void reap(pid_t pid, Clock::time_point deadline, Finished& finished,
          const std::function<void()>& pause = {});
