/*
 * Reads the text files under /proc afresh on each call, so an answer is a snapshot that may be out
 * of date as soon as it is returned. One parser of the stat line serves the session listing, the
 * waits and the existence check, and one reader of the status file serves the single-field
 * queries. A process that has gone shows as a file that cannot be read, which callers get as
 * false, -1 or an empty result. The waits repeat such looks with short sleeps until a steady-clock
 * deadline, and look before they check it, so a timeout of 0 means one look.
 */
#include "e2e/process_table.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

bool statOf(const std::string& pid, ProcessStat& stat) {
  std::ifstream file("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(file, line)) return false;
  // "pid (name) state ppid pgrp session ...": the name may hold anything.
  const std::size_t open = line.find('(');
  // The last ')' ends the name, since no later field holds one: "7 (a) b) S 1 7 7" gives the name
  // "a) b" and leaves " S 1 7 7" to parse.
  const std::size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  stat.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  long parent = 0;
  long group = 0;
  // Parent and group are read only to step over them. On failure stat may be partly filled, so it
  // counts only after true.
  return static_cast<bool>(rest >> stat.state >> parent >> group >>
                           stat.session);
}

}  // namespace

std::vector<SessionMember> sessionOf(pid_t leader) {
  std::vector<SessionMember> members;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return members;
  while (const dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    ProcessStat stat;
    // Only all-digit names are processes, which also keeps std::stol below from throwing on names
    // such as "self". One that ends between readdir and this look is left out.
    if (pid.find_first_not_of("0123456789") == std::string::npos &&
        statOf(pid, stat) && stat.session == leader) {
      members.push_back({static_cast<pid_t>(std::stol(pid)), stat});
    }
  }
  closedir(proc);
  return members;
}

bool waitForState(pid_t pid, char state, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    ProcessStat stat;
    // A process that has gone is treated like one in another state: the wait goes on to the
    // deadline.
    if (statOf(std::to_string(pid), stat) && stat.state == state) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

namespace {

// True when /proc/PID/status shows no signal pending, for the thread or
// for the process.
bool noSignalPending(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  std::string value;
  int seen = 0;
  while (status >> key >> value) {
    if (key == "SigPnd:" || key == "ShdPnd:") {
      // The masks are hexadecimal, so one character other than 0 means a pending signal:
      // 0000000000004000 is SIGTERM, number 15.
      if (value.find_first_not_of('0') != std::string::npos) return false;
      ++seen;
    }
    // Drops the rest of the line; the extra word of "State: S (sleeping)" would otherwise be taken
    // for the next key.
    status.ignore(4096, '\n');
  }
  return seen == 2;
}

// True when process pid sleeps in a kernel function whose name holds in, or
// when the kernel does not say where it sleeps.
bool asleepIn(pid_t pid, const char* in) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  if (!std::getline(file, where) || where.empty() || where == "0") return true;
  return where.find(in) != std::string::npos;
}

}  // namespace

bool waitUntilAsleep(pid_t pid, std::chrono::milliseconds timeout,
                     const char* in) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    ProcessStat stat;
    if (!statOf(std::to_string(pid), stat) || stat.state == 'Z') return false;
    // A sleeper with a signal pending is about to wake, so it does not count as settled yet.
    if (stat.state == 'S' && noSignalPending(pid) &&
        (in == nullptr || asleepIn(pid, in))) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool inCallWithoutTimeout(pid_t pid) {
  // "number first second third ...", or "running" while it runs.
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  std::string first;
  std::string second;
  std::string third;
  // Arguments are shown in hexadecimal, so a null one reads exactly 0x0; ppoll takes its time-out
  // there as a pointer, null for none.
  return static_cast<bool>(file >> number >> first >> second >> third) &&
         number != "running" && third == "0x0";
}

long long bytesReadBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

long long sleepsOf(pid_t pid) {
  const std::string sleeps = statusField(pid, "voluntary_ctxt_switches");
  return sleeps.empty() ? -1 : std::stoll(sleeps);
}

bool processExists(pid_t pid) {
  ProcessStat stat;
  return statOf(std::to_string(pid), stat) && stat.state != 'Z';
}

std::string statusField(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string key = field + ":";
  std::string line;
  while (std::getline(status, line)) {
    // The colon is part of key, so a field whose name merely begins with the one asked for does
    // not match.
    if (line.compare(0, key.size(), key) != 0) continue;
    const std::size_t value = line.find_first_not_of(" \t", key.size());
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

long peakResidentKiB(pid_t pid) {
  // As "1404 kB".
  const std::string peak = statusField(pid, "VmHWM");
  // std::stol stops at the space, so "1404 kB" gives 1404.
  return peak.empty() ? -1 : std::stol(peak);
}

std::vector<int> openDescriptorsOf(pid_t pid) {
  std::vector<int> open;
  if (DIR* fds = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (const dirent* entry = readdir(fds)) {
      if (entry->d_name[0] != '.') open.push_back(std::stoi(entry->d_name));
    }
    closedir(fds);
  }
  // readdir promises no order, so the ascending one is made here.
  std::sort(open.begin(), open.end());
  return open;
}
