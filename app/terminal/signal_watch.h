// The signals of the key wait: which it catches, what their handlers
// record, and the stop that a recorded stop signal asks for.
//
// How the key wait meets signals:
// - Each signal whose default action ends the process is caught while the
//   watch is on. The key wait restores the terminal, then the signal ends
//   the process as it would have, with a core dump where it dumps one.
//   Only KILL and STOP cannot be caught, nor the two real-time signals
//   below SIGRTMIN that the C library keeps for itself.
// - A stop signal (Ctrl-Z, or the terminal's SIGTTIN and SIGTTOU for a job
//   in the background) is recorded; the wait restores the terminal, then
//   stops the process by it (stopUntilContinued).
// - A SIGCONT that comes before the process has stopped cancels the stop,
//   as the kernel cancels a stop signal still pending.
// - A signal the caller ignored stays ignored.
// The handlers only record what came; all else happens in normal code,
// but for the signals that dump core, which a fault in the program itself
// raises too: normal code would never run again, so their handler gives
// the terminal in key mode its modes back itself, with what is safe in a
// handler, before it lets the signal end the process.
#pragma once

#include <signal.h>
#include <termios.h>

#include <csignal>

// How a signal's action is set, as sigaction() sets it.
using SetAction = int (*)(int signal, const struct sigaction* action,
                          struct sigaction* before);

// What the handlers record, and what the watch needs to end.
struct SignalWatch {
  // EQUIVALENT_MUTANT(0 -> 1): startSignalWatch clears the flag before any
  // handler that sets it is in place.
  volatile std::sig_atomic_t ending = 0;     // an ending signal, or 0
  volatile std::sig_atomic_t stop = 0;       // a stop not yet cancelled, or 0
  volatile std::sig_atomic_t continued = 0;  // a SIGCONT came
  // For the core signals' handler: the terminal in key mode, or -1 while
  // it is as it was, and the modes to give it back (enterKeyMode).
  // EQUIVALENT_MUTANT(1 -> 2): Any negative number says the terminal is not in
  // key mode.
  // EQUIVALENT_MUTANT(1 -> 0): Descriptor 0 in its place is standard input:
  // a terminal there never has the zeroed key modes of a watch that has set
  // none yet, and no other file takes modes, so the core signals' handler
  // changes nothing.
  volatile std::sig_atomic_t keyModeTerminal = -1;
  termios modesToRestore{};
  // The modes the wait set: a restore gives the terminal its modes back
  // only while it still has these.
  termios keyModes{};

  sigset_t watched{};            // the signals caught
  // Those of them whose handler records them: blocked while the key wait
  // looks at the watch and let in again as it waits (ppoll), so that none
  // can come unnoticed in between.
  sigset_t recorded{};
  struct sigaction recording{};  // how they are caught
  struct sigaction before[NSIG]{};
};

// Catches every signal the key wait handles, and returns the watch that
// their handlers record into: there is one, since a handler knows no other.
// Handlers do not interrupt each other, and interrupt every call (no
// SA_RESTART): a signal must end the wait, and a change of modes from the
// background that raised SIGTTOU must not be retried.
SignalWatch& startSignalWatch();

// Gives every signal the watch caught the action it had before.
void endSignalWatch(const SignalWatch& watch);

// True once a signal has come that the wait must act on.
bool signalled(const SignalWatch& watch);

// Tells the core signals' handler that tty is in key mode, to be given
// saved should one come; leaveKeyMode() that it is not. The modes are
// stored before the terminal is, so a handler that sees the terminal sees
// them.
void enterKeyMode(SignalWatch& watch, int tty, const termios& saved,
                  const termios& keyModes);
void leaveKeyMode(SignalWatch& watch);

// Stops the process by the stop signal recorded, giving it its default
// action through setAction first, and returns once the process is
// continued; at once when a SIGCONT has cancelled the stop meanwhile, or
// when the process group is orphaned and so cannot be stopped.
void stopUntilContinued(SignalWatch& watch, SetAction setAction);

// Gives signal its default action, and tells what it had before if asked.
// Safe in a handler.
void setDefaultAction(int signal, struct sigaction* before = nullptr,
                      SetAction setAction = sigaction);

// The set of SIGTTOU alone: blocked while modes are restored, so that a
// restore after the shell has taken the terminal back completes instead of
// stopping the process half-way.
sigset_t onlySigttou();

// True when another process group has tty in the foreground: its modes
// are that group's to set. A terminal that is no longer the session's
// (its shell has gone) has no such group. Safe in a handler.
bool heldByAnotherGroup(int tty);

// True while tty has the modes the wait set (watch.keyModes), or when
// they cannot be read. Once another program of the same job has changed
// them (a pager after the program in a pipeline, which sets its own and
// puts back what it found), they are its, and no restore touches them.
// Safe in a handler.
bool stillInKeyModes(const SignalWatch& watch, int tty);
