// Runs the built hotelbill as a separate process, the way scripts use it:
// detached from any terminal, answers on standard input, the bill read from
// standard output. Also what the other runners share: the command that
// starts the program under test, waiting for a process with a deadline, and
// the process table.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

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

// Runs the program in a new session, so it has no controlling terminal,
// with the given bytes on standard input.
Finished runDetached(const std::string& input, Output output = Output::kPipe,
                     const Environment& environment = {});

// The same with standard input redirected from a file.
Finished runDetachedOnFile(const std::string& inputPath,
                           Output output = Output::kPipe,
                           const Environment& environment = {});

// The same with another command than the program under test.
Finished runCommandDetached(const std::vector<std::string>& command,
                            const std::string& input);

// The program detached with these arguments and no standard input at all.
Finished runWithArguments(const std::vector<std::string>& arguments,
                          Output output = Output::kPipe);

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

// Replaces the process by the command of words (its first a path); exits
// 127 if it cannot be started.
[[noreturn]] void execCommand(std::vector<std::string> words);

// Milliseconds until deadline, 0 once it has passed.
int millisLeft(Clock::time_point deadline);

// Collects the status of pid into finished, killing it if it has not ended
// by deadline; between looks, pause() lets a little time pass.
void reap(pid_t pid, Clock::time_point deadline, Finished& finished,
          const std::function<void()>& pause = {});

// A process as /proc/PID/stat shows it.
struct ProcessStat {
  std::string name;
  char state = '?';
  long session = -1;
};

struct SessionMember {
  pid_t pid;
  ProcessStat stat;
};

// The processes of the session that leader leads, zombies too.
std::vector<SessionMember> sessionOf(pid_t leader);

// Waits until process pid is in state ('T' stopped, 'S' sleeping, ...) as
// /proc shows it; false on timeout.
bool waitForState(pid_t pid, char state,
                  std::chrono::milliseconds timeout =
                      std::chrono::milliseconds(20000));

// True while process pid has not ended (a zombie has).
bool processExists(pid_t pid);
