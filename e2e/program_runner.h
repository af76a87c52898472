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
  // A non-blocking pipe of 4 KiB, full before the program starts, whose
  // reader then drains it slowly; Finished::out leaves out the filling.
  kFullNonBlockingPipe,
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

// The command that runs the program under test, as a shell would be given
// it: the build's own program unless HOTELBILL_COMMAND names another.
std::string programCommandLine();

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

// With nonBlocking, the program's end of the input pipe is O_NONBLOCK.
PipedRun startPiped(bool nonBlocking = false);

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

// How the program is started on its terminal.
struct PtyStart {
  std::string inputFile;       // if not empty, standard input comes from it
  int ignoredSignal = 0;       // if not 0, set to SIG_IGN, as by nohup
  int leakedDescriptors = 0;   // open descriptors inherited besides 0, 1, 2
  bool nonBlocking = false;    // the terminal's descriptors are O_NONBLOCK
};

// Starts the program on a new pseudo-terminal.
PtyRun startOnPty(const PtyStart& start = {});

// Starts command (its first word a path) on a new pseudo-terminal.
PtyRun startCommandOnPty(const std::vector<std::string>& command);

// The words of the command that runs the program under test.
std::vector<std::string> programCommand();

// Starts an interactive shell ("bash" or "dash") on a new pseudo-terminal,
// as the session leader with job control, its prompt kShellPrompt. Bash
// reads lines without its own line editing, so that the terminal's modes at
// its prompt are its settled modes. modesBefore are the modes at the first
// prompt.
inline const std::string kShellPrompt = "hotelbill-test$ ";
PtyRun startShell(const std::string& shell);

// Types line and a line end at the shell's prompt, then waits for the
// shell's next prompt; false on timeout.
bool runInShell(PtyRun& shell, const std::string& line,
                std::chrono::milliseconds timeout =
                    std::chrono::milliseconds(20000));

// The process of the shell's session whose command name is name, or -1
// when none is found before the timeout.
pid_t findInSession(const PtyRun& shell, const std::string& name,
                    std::chrono::milliseconds timeout =
                        std::chrono::milliseconds(20000));

// Waits until process pid is in state ('T' stopped, 'S' sleeping, ...) as
// /proc shows it; false on timeout.
bool waitForState(pid_t pid, char state,
                  std::chrono::milliseconds timeout =
                      std::chrono::milliseconds(20000));

// True while process pid has not ended (a zombie has).
bool processExists(pid_t pid);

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

// Reads the screen until nothing new has come for a while.
void waitForStillScreen(PtyRun& run, std::chrono::milliseconds still =
                                         std::chrono::milliseconds(100));

// Waits until the terminal is in key mode (no line editing); false on
// timeout.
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
