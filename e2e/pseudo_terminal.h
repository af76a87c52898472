// The program on a pseudo-terminal that is its controlling terminal, the
// way an operator meets it. The test holds both ends: it types into the
// master side and reads the screen from it, and inspects the terminal's
// modes through the slave side.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/process_runs.h"

// How many assertions of the running test have failed so far.
int failedAssertions();

// A run owns its terminal and its process: when it goes, whatever still
// runs there is ended and both ends are closed (owned.h). Should the test
// have failed while it ran, the screen is shown with the failure.
struct PtyRun {
  Owned master;
  Owned slave;
  OwnedProcess pid;  // declared after the terminal, so ended first
  termios modesBefore{};
  std::string seen;  // the screen: everything read from master so far
  int failuresBefore = failedAssertions();
  // Once the program has ended: all it wrote has been read into seen.
  bool readOut = false;

  PtyRun() = default;
  PtyRun(PtyRun&&) = default;
  PtyRun& operator=(PtyRun&&) = default;
  ~PtyRun();
};

// How the program is started on its terminal.
struct PtyStart {
  std::string inputFile;       // if not empty, standard input comes from it
  int ignoredSignal = 0;       // if not 0, set to SIG_IGN, as by nohup
  int leakedDescriptors = 0;   // open descriptors inherited besides 0, 1, 2
  // If not 0, the soft limit of descriptors, lowered to it once the leaked
  // ones are open, which then lie above it.
  int descriptorLimit = 0;
  bool nonBlocking = false;    // the terminal's descriptors are O_NONBLOCK
  // The terminal is left non-canonical with MIN 0 and TIME 0, as a crashed
  // program may leave it: a read with nothing typed returns nothing at once.
  bool minZero = false;
  // The terminal is left raw, as `stty raw` leaves it: no line editing,
  // Enter sends CR alone, and output is sent as written, LF without CR.
  bool raw = false;
  // If not -1, the terminal's MIN, as `stty min N` leaves it on a terminal
  // that stays canonical: what a read without line editing waits for.
  int min = -1;
  // If not 0, the terminal's width, as a window that wide gives it; a new
  // pseudo-terminal says 0 columns, as if it knew no width.
  unsigned short columns = 0;
  // If not empty, the calls a filter around the program refuses.
  std::vector<OuterRefusal> refusedAround{};
};

// Starts the program on a new pseudo-terminal.
PtyRun startOnPty(const PtyStart& start = {});

// Starts the program with the worked answers redirected from a file, so the
// only thing read from the terminal is the closing key, and waits until it
// waits for that key.
PtyRun startWaitingForKey();

// Starts command (its first word a path) on a new pseudo-terminal.
PtyRun startCommandOnPty(const std::vector<std::string>& command);

// Forks a child that runs inChild in a new session whose controlling
// terminal is a new pseudo-terminal, on all three standard descriptors.
// Every signal has its default action and none is blocked, as a login
// would leave it, and a signal that dumps core leaves no file. setModes, if
// given, changes the terminal's modes first; modesBefore are the changed
// ones.
PtyRun forkOnPty(const std::function<void()>& inChild,
                 const std::function<void(termios&)>& setModes = {});

// Reads more of the screen into seen, waiting up to timeoutMs; false once
// the terminal has hung up, or once the program has ended and all it
// wrote is in seen, so that a wait for more ends at once.
bool readMore(PtyRun& run, int timeoutMs);

// Reads the screen until it ends with text written after the first `from`
// characters, as it does while the program waits for an answer to the
// prompt text; false on timeout.
bool waitForPrompt(PtyRun& run, const std::string& text, std::size_t from = 0,
                   std::chrono::milliseconds timeout =
                       kEventWithin);

// Reads the screen until nothing new has come for a while.
void waitForStillScreen(PtyRun& run, std::chrono::milliseconds still =
                                         std::chrono::milliseconds(100));

// Reads the screen until it holds everything written to the terminal so
// far, however late the terminal hands it on: a mark written behind it has
// come through, and is taken out again. False where no mark can be written
// (the terminal hung up, its output stopped) or none came in time.
bool catchUp(PtyRun& run, std::chrono::milliseconds timeout =
                              kEventWithin);

// Waits until the terminal is in key mode (no line editing, no echo), and
// the screen holds all that came before; false on timeout.
bool waitForKeyMode(PtyRun& run, std::chrono::milliseconds timeout =
                                     kEventWithin);

// Waits until the program waits for a key: in key mode, asleep in a poll
// without a time-out, no signal pending. So it is not inside a key, nor
// on its way back to key mode after a signal; false on timeout.
bool waitForKeyWait(PtyRun& run, std::chrono::milliseconds timeout =
                                     kEventWithin);

void type(PtyRun& run, const std::string& keys);

// Types keys and waits until the program (or reader, a process of the
// terminal's session: the program under a shell) has read them all,
// however busy the machine; false after kEventWithin.
bool typeAndWaitTaken(PtyRun& run, const std::string& keys, pid_t reader = 0);

// Does act (a signal sent, or a key that makes one), then waits until the
// program (or actor) has woken for it and sleeps again with no signal
// pending; false after kEventWithin.
bool actAndWaitActedOn(PtyRun& run, const std::function<void(PtyRun&)>& act,
                       pid_t actor = 0);

// Waits for the program to end, killing it after the timeout.
Finished waitForEnd(PtyRun& run, std::chrono::milliseconds timeout =
                                     std::chrono::milliseconds(5000));

// True while the program has not ended.
bool stillRunning(const PtyRun& run);

// True once the program has taken all that was typed, acted on whatever
// signal came, and sleeps again, waiting: the event that shows a wait
// goes on. False if it ends, or stays busy for 2 s.
bool stillWaiting(const PtyRun& run);

// One plain key ends the wait with status 0 and the modes as they were;
// the run is ended.
void expectAKeyEndsTheWait(PtyRun& run);

// True when the terminal's modes equal those it had before the program ran.
bool modesRestored(const PtyRun& run);

// Whatever is still waiting to be read on the terminal, lines or not.
std::string pendingInput(const PtyRun& run);

// Ends whatever still runs in the terminal's session and closes both ends.
void endRun(PtyRun& run);
