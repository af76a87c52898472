/*
 * Ends a session by hanging up its leader, then killing the members listed beforehand.
 */
#include "e2e/owned.h"

#include <signal.h>

#include <chrono>
#include <vector>

#include "e2e/process_runs.h"
#include "e2e/process_table.h"

void OwnedProcess::end() {
  // With -1, kill would reach every process it may signal.
  if (pid_ <= 0) return;
  const std::vector<SessionMember> members = sessionOf(pid_);
  kill(pid_, SIGHUP);
  Finished hungUp;
  reap(pid_, Clock::now() + std::chrono::milliseconds(500), hungUp);
  for (const SessionMember& member : members) kill(member.pid, SIGKILL);
  pid_ = -1;
}
