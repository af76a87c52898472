// The POSIX key wait's seams: the terminal's path, the clock, the calls it
// makes of the system, and its restore of the terminal's modes, which its
// tests replace or call on their own to reach every way out of the wait.
// The program itself needs only key_wait.h.
#pragma once

#include "app/terminal/key_wait.h"

#ifndef _WIN32

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>

#include "app/terminal/signal_watch.h"

// The controlling terminal's path, which openTerminal() opens.
extern const char kTerminalPath[];

// Sets a terminal's modes, as tcsetattr() does.
using SetModes = int (*)(int tty, int when, const termios* modes);

// Milliseconds on a clock that no one sets, from an arbitrary start.
long long monotonicMs();

// What the key wait asks of the system: of its terminal, and of the clock.
// By default the system's own calls; a test puts in calls of its own that
// do what real terminals and signals do only by chance (fail, or let a
// signal in between two calls), and so reaches every way out of the wait.
struct KeyWaitSystem {
  pid_t (*foreground)(int tty) = tcgetpgrp;
  int (*getModes)(int tty, termios* modes) = tcgetattr;
  SetModes setModes = tcsetattr;
  ssize_t (*readTerminal)(int tty, void* bytes, std::size_t size) = read;
  // How the wait sleeps until a key comes, with the recorded signals let in.
  int (*waitForInput)(pollfd* fds, nfds_t count, const timespec* timeout,
                      const sigset_t* mask) = ppoll;
  long long (*now)() = monotonicMs;
  // How a stop signal gets its default action before the wait stops by it.
  SetAction setAction = sigaction;
};

// waitForKey(), asking the system through system.
int waitForKey(int terminal, const KeyWaitSystem& system);

enum class Restore {
  kRestored,
  // Another process group has the terminal in the foreground (the shell,
  // or a password prompt): its modes are its own, and are left to it.
  kLeftToForeground,
  // Another program of the same job changed the modes since the wait set
  // them (a pager after it in a pipeline): they are its, and left as they
  // are.
  kChangedByAnother,
  kFailed,
};

// Gives tty the saved modes back, with flushInput also dropping what is
// still typed (the rest of a multi-byte key, say), while it still has the
// modes the wait set (watch.keyModes) and no other process group has it in
// the foreground, or one has taken it as the job stops (watch.stop); and
// tells watch that the terminal has left key mode.
// Tried again for as long as a signal interrupts it; once the watch has an
// ending signal, without waiting for output to drain. SIGTTOU is blocked
// meanwhile, so that a restore the shell takes the terminal from under
// completes rather than stopping the process half-way.
Restore restoreModes(SignalWatch& watch, int tty, const termios& saved,
                     bool flushInput, SetModes setModes = tcsetattr);

#endif
