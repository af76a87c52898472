// What /proc shows of the processes a test starts: their state, their
// session, their memory.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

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

// Waits until process pid is asleep with no signal pending, as /proc shows
// it: it has acted on whatever came, and waits again; with in, asleep in a
// kernel function whose name holds it ("poll": the key wait's sleep for a
// key, not a wait for output to drain). False once it has ended, or on
// timeout.
bool waitUntilAsleep(pid_t pid, std::chrono::milliseconds timeout =
                                    std::chrono::milliseconds(2000),
                     const char* in = nullptr);

// True when process pid is blocked in a call whose third argument is 0, as
// /proc/PID/syscall shows it: for a poll, one with no time-out (the key
// wait's sleep for a key, not its wait for the rest of one).
bool inCallWithoutTimeout(pid_t pid);

// How many bytes process pid has read so far, from anything (rchar), or -1.
long long bytesReadBy(pid_t pid);

// How often process pid has gone to sleep so far (its voluntary context
// switches), or -1: it grows once the process has woken, for a signal or
// for input, and slept again.
long long sleepsOf(pid_t pid);

// True while process pid has not ended (a zombie has).
bool processExists(pid_t pid);

// What /proc/PID/status shows for field (say "NoNewPrivs"), or "" where it
// shows no such field.
std::string statusField(pid_t pid, const std::string& field);

// The descriptors process pid has open, ascending.
std::vector<int> openDescriptorsOf(pid_t pid);

// The largest resident size process pid has reached so far, or -1.
long peakResidentKiB(pid_t pid);
