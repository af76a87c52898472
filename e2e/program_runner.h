// Runs the built hotelbill as a separate process, the way its users do:
// detached from any terminal with answers on standard input, or on a
// pseudo-terminal that the test drives like an operator at a keyboard.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

// Where the program's standard output goes.
enum class Output {
  kPipe,        // a pipe that the runner reads
  kDevFull,     // every write fails: no space left
  kClosed,      // no standard output at all
  kBrokenPipe,  // a pipe whose reader has already gone
};

struct Finished {
  bool exited = false;    // ended by exit; exitStatus is valid
  int exitStatus = -1;
  int signal = 0;         // the signal that ended it, if any
  bool timedOut = false;  // killed by the runner after the deadline
  std::string out;
  std::string err;
};

// True when HOTELBILL_WINDOWS is set: the program under test, named by
// HOTELBILL_COMMAND, is a Windows build run under wine. Its CR LF line ends
// are then read as plain line feeds.
bool windowsBuild();

// Settings added to the program's environment, each NAME=VALUE.
using Environment = std::vector<std::string>;

// Runs the program in a new session, so it has no controlling terminal,
// with the given bytes on standard input.
Finished runDetached(const std::string& input, Output output = Output::kPipe,
                     const Environment& environment = {});

// The same with standard input redirected from a file.
Finished runDetachedOnFile(const std::string& inputPath,
                           Output output = Output::kPipe,
                           const Environment& environment = {});

// The program detached as above, reading standard input from a pipe that
// the test writes, so it can be looked at while it still waits for input.
struct PipedRun {
  pid_t pid = -1;
  int input = -1;
  int out = -1;
  int err = -1;
  std::string written;  // standard output read so far
};

PipedRun startPiped();

// Reads the program's standard output until it contains text.
bool waitForOutput(PipedRun& run, const std::string& text);

// Writes all of text to the program's standard input; false if it could not.
bool feed(PipedRun& run, const std::string& text);

// The largest resident size the running program has reached so far.
long peakResidentKiB(const PipedRun& run);

// Closes the program's standard input and waits for it to end.
Finished finishPiped(PipedRun& run);

// Reads a fixture file whole.
std::string readFixture(const std::string& name);

// The program on a pseudo-terminal that is its controlling terminal. The
// test holds both ends: it types into master and reads the screen from it,
// and inspects the terminal's modes through slave.
struct PtyRun {
  int master = -1;
  int slave = -1;
  pid_t pid = -1;
  termios modesBefore{};
  std::string screen;  // everything read from master so far
};

// Starts the program on a new pseudo-terminal. With a non-empty inputFile,
// standard input comes from that file instead of the terminal.
PtyRun startOnPty(const std::string& inputFile = "");

// Reads the screen until it contains text; false on timeout.
bool waitForScreen(PtyRun& run, const std::string& text,
                   std::chrono::milliseconds timeout =
                       std::chrono::milliseconds(5000));

// Reads the screen until it ends with text written after the first `from`
// characters, as it does while the program waits for an answer to the
// prompt text; false on timeout.
bool waitForPrompt(PtyRun& run, const std::string& text, std::size_t from = 0,
                   std::chrono::milliseconds timeout =
                       std::chrono::milliseconds(5000));

// Waits until the terminal is in key mode (no line editing); false on timeout.
bool waitForKeyMode(PtyRun& run, std::chrono::milliseconds timeout =
                                     std::chrono::milliseconds(5000));

void type(PtyRun& run, const std::string& keys);

// Waits for the program to end, killing it after the timeout.
Finished waitForEnd(PtyRun& run, std::chrono::milliseconds timeout =
                                     std::chrono::milliseconds(5000));

// True while the program has not ended.
bool stillRunning(const PtyRun& run);

// True when the terminal's modes equal those it had before the program ran.
bool modesRestored(const PtyRun& run);

// Whatever is still waiting to be read on the terminal, lines or not.
std::string pendingInput(const PtyRun& run);

void closePty(PtyRun& run);
