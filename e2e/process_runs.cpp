#include "e2e/process_runs.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kRunLimit(20000);

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Windows writes CR LF where the program writes a line feed.
void normaliseLineEnds(std::string& text) {
  if (!windowsBuild()) return;
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  text = plain;
}

// Writes input to a new scratch file in TMPDIR and returns its path, or ""
// if it could not be made.
std::string inputFile(const std::string& input) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp != nullptr ? tmp : "/tmp") +
                     "/hotelbill-input-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return "";
  std::size_t done = 0;
  while (done < input.size()) {
    const ssize_t wrote = write(fd, input.data() + done, input.size() - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  close(fd);
  return path;
}

}  // namespace

void execCommand(std::vector<std::string> words) {
  std::vector<char*> argv(words.size() + 1, nullptr);
  std::transform(words.begin(), words.end(), argv.begin(),
                 [](std::string& word) { return word.data(); });
  execv(argv[0], argv.data());
  _exit(127);
}

std::vector<std::string> nativeCommand() { return {HOTELBILL_EXE}; }

std::vector<std::string> programCommand() {
  const char* command = std::getenv("HOTELBILL_COMMAND");
  if (command == nullptr || *command == '\0') return nativeCommand();
  std::vector<std::string> words;
  std::istringstream split(command);
  for (std::string word; split >> word;) words.push_back(word);
  return words;
}

std::string programCommandLine() {
  std::string line;
  for (const std::string& word : programCommand()) {
    line += (line.empty() ? "" : " ") + word;
  }
  return line;
}

std::string programName() {
  const std::string path = programCommand().front();
  // The kernel keeps the first 15 bytes of a command's name.
  return path.substr(path.rfind('/') + 1).substr(0, 15);
}

bool windowsBuild() { return isSet("HOTELBILL_WINDOWS"); }

bool emulatedBuild() { return programName().compare(0, 5, "qemu-") == 0; }

int millisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void reap(pid_t pid, Clock::time_point deadline, Finished& finished,
          const std::function<void()>& pause) {
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return;
    if (Clock::now() >= deadline) {
      finished.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (pause) {
      pause();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (WIFEXITED(status)) {
    finished.exited = true;
    finished.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    finished.signal = WTERMSIG(status);
  }
}

std::string readFixture(const std::string& name) {
  std::ifstream file(std::string(FIXTURES_DIR) + "/" + name,
                     std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

namespace {

// Starts command in a new session with standard input from inputFd,
// standard output as asked (into outPipe when kPipe) and standard error into
// errPipe. The caller keeps the read ends.
pid_t spawnDetached(const std::vector<std::string>& command, int inputFd,
                    Output output, const int (&outPipe)[2],
                    const int (&errPipe)[2],
                    const Environment& environment = {}) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string& setting : environment) {
    const std::size_t equals = setting.find('=');
    setenv(setting.substr(0, equals).c_str(),
           setting.substr(equals + 1).c_str(), 1);
  }
  setsid();  // a new session has no controlling terminal
  signal(SIGPIPE, SIG_DFL);  // as a shell would start it
  if (inputFd >= 0) {
    dup2(inputFd, STDIN_FILENO);
  } else {
    close(STDIN_FILENO);
  }
  switch (output) {
    case Output::kPipe:
    case Output::kBrokenPipe:
    case Output::kFullNonBlockingPipe:
      dup2(outPipe[1], STDOUT_FILENO);
      break;
    case Output::kDevFull: {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, STDOUT_FILENO);
      break;
    }
    case Output::kClosed:
      close(STDOUT_FILENO);
      break;
  }
  dup2(errPipe[1], STDERR_FILENO);
  closefrom(STDERR_FILENO + 1);
  execCommand(command);
}

// Reads the program's standard output and error until both end or the
// deadline passes, then collects its status. A slow reader takes 256 bytes
// at a time, with a pause after each.
void collect(pid_t pid, int out, int err, Clock::time_point deadline,
             Finished& finished, bool slow = false) {
  pollfd streams[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* texts[2] = {&finished.out, &finished.err};
  int open = (out >= 0 ? 1 : 0) + (err >= 0 ? 1 : 0);
  while (open > 0) {
    const int ready = poll(streams, 2, millisLeft(deadline));
    if (ready == 0) break;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t got =
          read(streams[i].fd, chunk, slow ? 256 : sizeof chunk);
      if (got > 0) {
        texts[i]->append(chunk, static_cast<std::size_t>(got));
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      } else {
        streams[i].fd = -1;
        --open;
      }
    }
  }
  reap(pid, deadline, finished);
  normaliseLineEnds(finished.out);
  normaliseLineEnds(finished.err);
  if (out >= 0) close(out);
  close(err);
}

// Makes the write end of a pipe non-blocking and 4 KiB large, and fills it;
// returns how many bytes it took.
std::size_t fillNonBlocking(int writeEnd) {
  fcntl(writeEnd, F_SETPIPE_SZ, 4096);
  fcntl(writeEnd, F_SETFL, fcntl(writeEnd, F_GETFL) | O_NONBLOCK);
  const std::string filling(4096, '#');
  std::size_t filled = 0;
  for (;;) {
    const ssize_t wrote = write(writeEnd, filling.data(), filling.size());
    if (wrote <= 0) return filled;
    filled += static_cast<std::size_t>(wrote);
  }
}

// Runs command detached on the file at path, or with no standard input
// when path is empty.
Finished runOnFile(const std::vector<std::string>& command,
                   const std::string& path, Output output,
                   const Environment& environment) {
  Finished finished;
  int outPipe[2];
  int errPipe[2];
  const int input = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if ((input < 0 && !path.empty()) || pipe2(outPipe, O_CLOEXEC) != 0 ||
      pipe2(errPipe, O_CLOEXEC) != 0) {
    return finished;
  }
  if (output == Output::kBrokenPipe) {
    close(outPipe[0]);
    outPipe[0] = -1;
  }
  const std::size_t filled =
      output == Output::kFullNonBlockingPipe ? fillNonBlocking(outPipe[1]) : 0;
  const pid_t pid =
      spawnDetached(command, input, output, outPipe, errPipe, environment);
  if (input >= 0) close(input);
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) return finished;
  collect(pid, outPipe[0], errPipe[0], Clock::now() + kRunLimit, finished,
          filled > 0);
  finished.out.erase(0, filled);
  return finished;
}

// Runs command detached with the bytes of input on standard input, from a
// file that is gone afterwards.
Finished runOnInput(const std::vector<std::string>& command,
                    const std::string& input, Output output,
                    const Environment& environment) {
  const std::string path = inputFile(input);
  if (path.empty()) return Finished{};
  Finished finished = runOnFile(command, path, output, environment);
  unlink(path.c_str());
  return finished;
}

}  // namespace

Finished runDetached(const std::string& input, Output output,
                     const Environment& environment) {
  return runOnInput(programCommand(), input, output, environment);
}

Finished runDetachedOnFile(const std::string& path, Output output,
                           const Environment& environment) {
  return runOnFile(programCommand(), path, output, environment);
}

Finished runWithArguments(const std::vector<std::string>& arguments,
                          Output output) {
  std::vector<std::string> command = programCommand();
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runOnFile(command, "", output, {});
}

Finished runCommandDetached(const std::vector<std::string>& command,
                            const std::string& input) {
  return runOnInput(command, input, Output::kPipe, {});
}

PipedRun startPiped(bool nonBlocking) {
  // A program that ends early must not take the test down with it.
  signal(SIGPIPE, SIG_IGN);
  PipedRun run;
  int inPipe[2];
  int outPipe[2];
  int errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 ||
      pipe2(errPipe, O_CLOEXEC) != 0) {
    return run;
  }
  if (nonBlocking) fcntl(inPipe[0], F_SETFL, O_NONBLOCK);
  run.pid = spawnDetached(programCommand(), inPipe[0], Output::kPipe, outPipe,
                          errPipe);
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  run.input = inPipe[1];
  run.out = outPipe[0];
  run.err = errPipe[0];
  return run;
}

bool feed(PipedRun& run, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote =
        write(run.input, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool waitForOutput(PipedRun& run, const std::string& text) {
  const Clock::time_point deadline = Clock::now() + kRunLimit;
  while (run.written.find(text) == std::string::npos) {
    pollfd ready{run.out, POLLIN, 0};
    if (poll(&ready, 1, millisLeft(deadline)) <= 0) return false;
    char chunk[4096];
    const ssize_t got = read(run.out, chunk, sizeof chunk);
    if (got <= 0) return false;
    run.written.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

long peakResidentKiB(const PipedRun& run) {
  std::ifstream status("/proc/" + std::to_string(run.pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  return -1;
}

Finished finishPiped(PipedRun& run) {
  Finished finished;
  finished.out = run.written;
  close(run.input);
  collect(run.pid, run.out, run.err, Clock::now() + kRunLimit, finished);
  run = PipedRun{};
  return finished;
}

namespace {

bool statOf(const std::string& pid, ProcessStat& stat) {
  std::ifstream file("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(file, line)) return false;
  // "pid (name) state ppid pgrp session ...": the name may hold anything.
  const std::size_t open = line.find('(');
  const std::size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  stat.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  long parent = 0;
  long group = 0;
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
    if (pid.find_first_not_of("0123456789") == std::string::npos &&
        statOf(pid, stat) && stat.session == leader) {
      members.push_back({static_cast<pid_t>(std::stol(pid)), stat});
    }
  }
  closedir(proc);
  return members;
}

bool waitForState(pid_t pid, char state, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    ProcessStat stat;
    if (statOf(std::to_string(pid), stat) && stat.state == state) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool processExists(pid_t pid) {
  ProcessStat stat;
  return statOf(std::to_string(pid), stat) && stat.state != 'Z';
}

