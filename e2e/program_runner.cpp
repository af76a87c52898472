/*
 * Starts the program under test as a child process and reports how it ended and what it wrote.
 * Detached runs put the child in a session without a terminal and gather its output through pipes
 * in collect(). Terminal runs go through forkOnPty(), and whatever the terminal shows is appended
 * to run.screen, which the waiting functions search. Those functions look again and again until a
 * steady-clock deadline, so a change of the system time does not affect them. A piped run has to
 * be ended with finishPiped() and a terminal run with closePty(), which release the process and
 * the descriptors.
 */
#include "e2e/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Limits detached and piped runs; the terminal functions take a timeout from their caller instead.
constexpr std::chrono::milliseconds kRunLimit(20000);

// The words are taken by value so that argv can point into writable strings that live until execv
// replaces the process. PATH is not searched, so the first word must be a path. If execv returns
// it has failed, and _exit leaves with 127, as a shell does for a command not found, without
// running the exit handlers copied from the parent.
[[noreturn]] void execCommand(std::vector<std::string> words) {
  // The extra element stays null and ends the list, as execv requires: two words give three
  // elements.
  std::vector<char*> argv(words.size() + 1, nullptr);
  std::transform(words.begin(), words.end(), argv.begin(),
                 [](std::string& word) { return word.data(); });
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace

// The build's own program unless HOTELBILL_COMMAND names another, such as
// a Windows build under wine.
std::vector<std::string> programCommand() {
  const char* command = std::getenv("HOTELBILL_COMMAND");
  // A variable that is set but empty counts as unset.
  if (command == nullptr || *command == '\0') return {HOTELBILL_EXE};
  std::vector<std::string> words;
  std::istringstream split(command);
  // Splits at white space with no regard for quotes, so "wine /tmp/a.exe" gives two words and a
  // path with a space in it would be cut.
  for (std::string word; split >> word;) words.push_back(word);
  return words;
}

namespace {

[[noreturn]] void execProgram() { execCommand(programCommand()); }

// Windows writes CR LF where the program writes a line feed.
void normaliseLineEnds(std::string& text) {
  // Other builds keep their text untouched, so a stray CR from them stays visible to the tests.
  if (!windowsBuild()) return;
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before a line feed goes: "a\r\nb\rc" becomes "a\nb\rc".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  text = plain;
}

// Rounds down to whole milliseconds and stops at 0, because poll takes a negative timeout as no
// limit: 1.9 ms left gives 1, a deadline already passed gives 0.
int millisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Collects the status of pid, killing it if it has not ended by deadline;
// between looks, pause() lets a little time pass.
void reap(pid_t pid, Clock::time_point deadline, Finished& finished,
          const std::function<void()>& pause = [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }) {
  int status = 0;
  for (;;) {
    // WNOHANG returns at once, so that pause() can run between looks. waitForEnd() uses it to
    // empty the terminal, without which a program blocked on its output would never end.
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    // With no status to collect, finished keeps its defaults: neither exited nor ended by a
    // signal.
    if (got < 0 && errno != EINTR) return;
    if (Clock::now() >= deadline) {
      finished.timedOut = true;
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught or ignored, so this blocking wait ends, and it removes the
      // zombie. The status is still decoded below, so a run can report both timedOut and the
      // signal.
      waitpid(pid, &status, 0);
      break;
    }
    pause();
  }
  if (WIFEXITED(status)) {
    finished.exited = true;
    finished.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    finished.signal = WTERMSIG(status);
  }
}

// Writes input to a new scratch file in TMPDIR and returns its path, or ""
// if it could not be made.
std::string inputFile(const std::string& input) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp != nullptr ? tmp : "/tmp") +
                     "/hotelbill-input-XXXXXX";
  // mkstemp replaces the six X in place, so path holds the real name afterwards.
  const int fd = mkstemp(path.data());
  if (fd < 0) return "";
  std::size_t done = 0;
  while (done < input.size()) {
    // A write may take fewer bytes than offered, so each one starts where the last stopped.
    const ssize_t wrote = write(fd, input.data() + done, input.size() - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  close(fd);
  return path;
}

// Reads whatever master has within timeout and appends it to the screen.
void readScreen(PtyRun& run, int timeoutMs) {
  // Does at most one read of up to 4096 bytes, so callers loop until they have what they want. A
  // timeout of 0 takes only what has already arrived.
  pollfd ready{run.master, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) return;
  char chunk[4096];
  const ssize_t got = read(run.master, chunk, sizeof chunk);
  if (got > 0) run.screen.append(chunk, static_cast<std::size_t>(got));
}

}  // namespace

std::string programCommandLine() {
  std::string line;
  for (const std::string& word : programCommand()) {
    line += (line.empty() ? "" : " ") + word;
  }
  return line;
}

bool windowsBuild() {
  const char* windows = std::getenv("HOTELBILL_WINDOWS");
  return windows != nullptr && *windows != '\0';
}

// Binary mode keeps each byte as stored. A file that cannot be opened gives an empty string.
std::string readFixture(const std::string& name) {
  std::ifstream file(std::string(FIXTURES_DIR) + "/" + name,
                     std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

Finished runDetached(const std::string& input, Output output,
                     const Environment& environment) {
  const std::string path = inputFile(input);
  // A default Finished, with exited false and exitStatus -1, stands for a run that never started.
  if (path.empty()) return Finished{};
  Finished finished = runDetachedOnFile(path, output, environment);
  unlink(path.c_str());
  return finished;
}

namespace {

// Starts the program in a new session with standard input from inputFd,
// standard output as asked (into outPipe when kPipe) and standard error into
// errPipe. The caller keeps the read ends.
pid_t spawnDetached(int inputFd, Output output, const int (&outPipe)[2],
                    const int (&errPipe)[2],
                    const Environment& environment = {}) {
  const pid_t pid = fork();
  // The parent leaves here with the child's pid, or -1 if fork failed; all that follows runs in
  // the child alone.
  if (pid != 0) return pid;
  for (const std::string& setting : environment) {
    // Splits at the first equals sign, so "A=b=c" sets A to "b=c". The setting replaces an
    // inherited one of the same name.
    const std::size_t equals = setting.find('=');
    setenv(setting.substr(0, equals).c_str(),
           setting.substr(equals + 1).c_str(), 1);
  }
  setsid();  // a new session has no controlling terminal
  // An ignored signal stays ignored across exec, and startPiped() ignores SIGPIPE in the test
  // process, so the default has to be put back here.
  signal(SIGPIPE, SIG_DFL);  // as a shell would start it
  // The copy made by dup2 does not carry O_CLOEXEC, so it survives exec while the original does
  // not.
  dup2(inputFd, STDIN_FILENO);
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
      // No descriptor is opened after this, so number 1 is still free at exec.
      close(STDOUT_FILENO);
      break;
  }
  dup2(errPipe[1], STDERR_FILENO);
  // Also closes descriptors of the test process that lack O_CLOEXEC. It must follow the dup2
  // calls, since it closes the originals they copy.
  closefrom(STDERR_FILENO + 1);
  execProgram();
}

// Reads the program's standard output and error until both end or the
// deadline passes, then collects its status. A slow reader takes 256 bytes
// at a time, with a pause after each.
void collect(pid_t pid, int out, int err, Clock::time_point deadline,
             Finished& finished, bool slow = false) {
  // Both streams are watched together, so the program cannot block on one full pipe while the
  // other is being waited for. poll skips a negative descriptor, which is how a broken pipe's
  // missing read end (-1) is left out.
  pollfd streams[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* texts[2] = {&finished.out, &finished.err};
  int open = (out >= 0 ? 1 : 0) + (err >= 0 ? 1 : 0);
  while (open > 0) {
    // Past the deadline the timeout is 0, so only data that is already there keeps the loop going.
    const int ready = poll(streams, 2, millisLeft(deadline));
    if (ready == 0) break;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a closed write end shows as a hang-up, and the read
      // below then returns 0.
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t got =
          read(streams[i].fd, chunk, slow ? 256 : sizeof chunk);
      if (got > 0) {
        texts[i]->append(chunk, static_cast<std::size_t>(got));
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      } else {
        // End of file or a read error retires the stream; with -1 in its place poll no longer
        // reports it.
        streams[i].fd = -1;
        --open;
      }
    }
  }
  // A program can close its output and go on running, so the same deadline applies here too. If
  // the loop stopped at the deadline, a program that has not ended is killed at once.
  reap(pid, deadline, finished);
  // Done on the whole text, because a CR LF pair may be split between two reads.
  normaliseLineEnds(finished.out);
  normaliseLineEnds(finished.err);
  if (out >= 0) close(out);
  close(err);
}

// Makes the write end of a pipe non-blocking and 4 KiB large, and fills it;
// returns how many bytes it took.
std::size_t fillNonBlocking(int writeEnd) {
  // The pipe is shrunk first and made non-blocking before it is filled, as the last write would
  // otherwise block for good. The flag belongs to the open pipe end, so the program sees it on its
  // standard output as well.
  fcntl(writeEnd, F_SETPIPE_SZ, 4096);
  fcntl(writeEnd, F_SETFL, fcntl(writeEnd, F_GETFL) | O_NONBLOCK);
  const std::string filling(4096, '#');
  std::size_t filled = 0;
  for (;;) {
    const ssize_t wrote = write(writeEnd, filling.data(), filling.size());
    // The failed write that ends the loop means the pipe is full. With a capacity of 4096 bytes
    // the first write takes them all, the second fails and the result is 4096.
    if (wrote <= 0) return filled;
    filled += static_cast<std::size_t>(wrote);
  }
}

}  // namespace

Finished runDetachedOnFile(const std::string& path, Output output,
                           const Environment& environment) {
  Finished finished;
  int outPipe[2];
  int errPipe[2];
  const int input = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (input < 0 || pipe2(outPipe, O_CLOEXEC) != 0 ||
      pipe2(errPipe, O_CLOEXEC) != 0) {
    return finished;
  }
  if (output == Output::kBrokenPipe) {
    // Closed before the fork, so the child holds no copy of the read end that would keep the pipe
    // whole.
    close(outPipe[0]);
    outPipe[0] = -1;
  }
  const std::size_t filled =
      output == Output::kFullNonBlockingPipe ? fillNonBlocking(outPipe[1]) : 0;
  const pid_t pid =
      spawnDetached(input, output, outPipe, errPipe, environment);
  close(input);
  // While the parent held a write end, end of file would never come and collect() would wait until
  // its deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) return finished;
  // Filling in the pipe is also what selects the slow reader.
  collect(pid, outPipe[0], errPipe[0], Clock::now() + kRunLimit, finished,
          filled > 0);
  // The filling went in first, so it comes out first: with filled at 4096 the first 4096
  // characters go. For other outputs filled is 0 and nothing is removed.
  finished.out.erase(0, filled);
  return finished;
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
  // Only the read end changes; the write end has flags of its own, so feed() still blocks while
  // the pipe is full.
  if (nonBlocking) fcntl(inPipe[0], F_SETFL, O_NONBLOCK);
  run.pid = spawnDetached(inPipe[0], Output::kPipe, outPipe, errPipe);
  // The child has its own copies. Keeping these ends open would hide the program's end from the
  // test, both when writing to it and when reading from it.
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
    // Since startPiped() ignores SIGPIPE, writing to a program that has gone fails here with EPIPE
    // instead of ending the test.
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool waitForOutput(PipedRun& run, const std::string& text) {
  const Clock::time_point deadline = Clock::now() + kRunLimit;
  // Searches all output since the start, so text that came during an earlier call is found without
  // reading again.
  while (run.written.find(text) == std::string::npos) {
    pollfd ready{run.out, POLLIN, 0};
    if (poll(&ready, 1, millisLeft(deadline)) <= 0) return false;
    char chunk[4096];
    const ssize_t got = read(run.out, chunk, sizeof chunk);
    // The program closed its output, or the read failed, before text appeared.
    if (got <= 0) return false;
    run.written.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

// Goes through the status file word by word to the number after "VmHWM:", so a line "VmHWM: 5120
// kB" gives 5120. Returns -1 when the file or the line is not there, as after the process has
// ended.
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
  // What waitForOutput() read is no longer in the pipe, so collect() appends the rest to it.
  finished.out = run.written;
  // The program sees end of file on its input from here on, so this has to come before the wait
  // for its end.
  close(run.input);
  collect(run.pid, run.out, run.err, Clock::now() + kRunLimit, finished);
  // collect() has closed out and err. Resetting the numbers keeps a later call from using
  // descriptors that may by then belong to something else.
  run = PipedRun{};
  return finished;
}

namespace {

// Opens count descriptors that an exec'd program inherits, raising the
// limit on open descriptors as far as needed.
void leakDescriptors(int count) {
  rlimit open{};
  getrlimit(RLIMIT_NOFILE, &open);
  // The 64 leave room for descriptors besides the leaked ones: a count of 1000 asks for 1064. The
  // soft limit can only rise as far as the hard one.
  const rlim_t wanted = static_cast<rlim_t>(count) + 64;
  if (open.rlim_cur < wanted) {
    open.rlim_cur = std::min(wanted, open.rlim_max);
    setrlimit(RLIMIT_NOFILE, &open);
  }
  // F_DUPFD takes the lowest free number from 3 up and leaves close-on-exec off, so the copies
  // pass through exec.
  for (int i = 0; i < count; ++i) fcntl(STDIN_FILENO, F_DUPFD, 3);
}

// Forks a child that runs inChild in a new session whose controlling
// terminal is a new pseudo-terminal, on all three standard descriptors.
// Every signal has its default action and none is blocked, as a login
// would leave it, and a signal that dumps core leaves no file.
PtyRun forkOnPty(const std::function<void()>& inChild) {
  PtyRun run;
  if (openpty(&run.master, &run.slave, nullptr, nullptr, nullptr) != 0) {
    return run;
  }
  // Taken before the fork, so the child cannot have changed the modes yet.
  tcgetattr(run.slave, &run.modesBefore);
  run.pid = fork();
  if (run.pid == 0) {
    // Only a session leader without a controlling terminal can acquire one, so setsid comes before
    // TIOCSCTTY.
    setsid();
    ioctl(run.slave, TIOCSCTTY, 0);
    dup2(run.slave, STDIN_FILENO);
    dup2(run.slave, STDOUT_FILENO);
    dup2(run.slave, STDERR_FILENO);
    close(run.master);
    close(run.slave);
    for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    inChild();
    // Reached when inChild returns, as startShell() does if execve fails.
    _exit(127);
  }
  return run;
}

}  // namespace

PtyRun startOnPty(const PtyStart& start) {
  return forkOnPty([&start] {
    // Comes before any input file replaces descriptor 0, so that the flag goes to the terminal.
    // All three standard descriptors share one open terminal, so setting it once covers them.
    if (start.nonBlocking) {
      fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    }
    if (!start.inputFile.empty()) {
      const int in = open(start.inputFile.c_str(), O_RDONLY);
      dup2(in, STDIN_FILENO);
      close(in);
    }
    // Set after forkOnPty() has restored the defaults; an ignored signal stays ignored through
    // exec.
    if (start.ignoredSignal != 0) signal(start.ignoredSignal, SIG_IGN);
    leakDescriptors(start.leakedDescriptors);
    execProgram();
  });
}

PtyRun startCommandOnPty(const std::vector<std::string>& command) {
  return forkOnPty([&command] { execCommand(command); });
}

PtyRun startShell(const std::string& shell) {
  PtyRun run = forkOnPty([&shell] {
    std::string prompt = "PS1=" + kShellPrompt;
    char path[] = "PATH=/usr/bin:/bin";
    char term[] = "TERM=dumb";
    // The shell gets just these settings, so nothing in the tester's environment can alter the
    // prompt the waits look for.
    char* environment[] = {prompt.data(), path, term, nullptr};
    if (shell == "bash") {
      char* argv[] = {const_cast<char*>("bash"),
                      const_cast<char*>("--norc"),
                      const_cast<char*>("--noprofile"),
                      const_cast<char*>("--noediting"),
                      const_cast<char*>("-i"), nullptr};
      execve("/bin/bash", argv, environment);
    } else {
      char* argv[] = {const_cast<char*>(shell.c_str()),
                      const_cast<char*>("-i"), nullptr};
      execve(("/bin/" + shell).c_str(), argv, environment);
    }
  });
  // An interactive shell may set up the terminal before it first prompts, so the modes are taken
  // again then.
  if (run.pid > 0 && waitForPrompt(run, kShellPrompt)) {
    tcgetattr(run.slave, &run.modesBefore);
  }
  return run;
}

bool runInShell(PtyRun& shell, const std::string& line,
                std::chrono::milliseconds timeout) {
  // Noted before typing, because the previous prompt already stands at the end of the screen and
  // would match at once.
  const std::size_t from = shell.screen.size();
  type(shell, line + "\n");
  // The terminal echoes the line, so the new prompt must lie beyond the echo: from 100 with "fg"
  // typed, it cannot start before 102.
  return waitForPrompt(shell, kShellPrompt, from + line.size(), timeout);
}

namespace {

// A process as /proc/PID/stat shows it.
struct ProcessStat {
  std::string name;
  char state = '?';
  long session = -1;
};

bool statOf(const std::string& pid, ProcessStat& stat) {
  std::ifstream file("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(file, line)) return false;
  // "pid (name) state ppid pgrp session ...": the name may hold anything.
  const std::size_t open = line.find('(');
  // Takes the last bracket, since the name may contain some: "12 (a) b) S 1 12 12" gives the name
  // "a) b", state S and session 12.
  const std::size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  stat.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  long parent = 0;
  long group = 0;
  return static_cast<bool>(rest >> stat.state >> parent >> group >>
                           stat.session);
}

struct SessionMember {
  pid_t pid;
  ProcessStat stat;
};

// The processes of the session that leader leads, zombies too.
std::vector<SessionMember> sessionOf(pid_t leader) {
  std::vector<SessionMember> members;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return members;
  while (const dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    ProcessStat stat;
    // Entries of digits alone are processes, which also makes the stol below valid. A process that
    // ends between readdir and statOf() is simply left out.
    if (pid.find_first_not_of("0123456789") == std::string::npos &&
        statOf(pid, stat) && stat.session == leader) {
      members.push_back({static_cast<pid_t>(std::stol(pid)), stat});
    }
  }
  closedir(proc);
  return members;
}

}  // namespace

// Looks at least once, even with a timeout of 0. Linux cuts the command name to 15 characters, so
// a longer name must be given in its cut form. Zombies keep their name and are therefore passed
// over.
pid_t findInSession(const PtyRun& shell, const std::string& name,
                    std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  do {
    const std::vector<SessionMember> members = sessionOf(shell.pid);
    const auto found = std::find_if(
        members.begin(), members.end(), [&name](const SessionMember& member) {
          return member.stat.name == name && member.stat.state != 'Z';
        });
    if (found != members.end()) return found->pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (Clock::now() < deadline);
  return -1;
}

bool waitForState(pid_t pid, char state, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    ProcessStat stat;
    // A process that cannot be read counts as not being in the state yet, so the wait goes on
    // until the timeout.
    if (statOf(std::to_string(pid), stat) && stat.state == state) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool processExists(pid_t pid) {
  ProcessStat stat;
  return statOf(std::to_string(pid), stat) && stat.state != 'Z';
}

bool waitForScreen(PtyRun& run, const std::string& text,
                   std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // Looks at the whole screen since the start, so text shown earlier counts too.
  while (run.screen.find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    readScreen(run, millisLeft(deadline));
  }
  return true;
}

bool waitForPrompt(PtyRun& run, const std::string& text, std::size_t from,
                   std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // The length test comes first: it keeps the subtraction from going below zero and makes the
  // match lie wholly after from. With from 10 and a text of 2, at least 12 characters are needed.
  while (run.screen.size() < from + text.size() ||
         run.screen.compare(run.screen.size() - text.size(), text.size(),
                            text) != 0) {
    if (Clock::now() >= deadline) return false;
    readScreen(run, millisLeft(deadline));
  }
  return true;
}

void waitForStillScreen(PtyRun& run, std::chrono::milliseconds still) {
  for (std::size_t seen = 0; seen != run.screen.size();) {
    // Each pass notes the length and reads once; the loop ends when a pass adds nothing.
    seen = run.screen.size();
    readScreen(run, static_cast<int>(still.count()));
  }
}

bool waitForKeyMode(PtyRun& run, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    termios now;
    // Modes belong to the terminal and not to a descriptor, so what the program sets shows through
    // the test's own slave.
    if (tcgetattr(run.slave, &now) == 0 && (now.c_lflag & ICANON) == 0) {
      // Everything before the wait has been written by now, but the
      // terminal hands it on to master a little later.
      waitForStillScreen(run);
      return true;
    }
    if (Clock::now() >= deadline) return false;
    // Keeps emptying the terminal, so that the program cannot block on its output before it gets
    // to the wait.
    readScreen(run, 2);
  }
}

void type(PtyRun& run, const std::string& keys) {
  // The terminal treats the bytes as typed keys, so with ISIG on a control-C among them raises
  // SIGINT.
  ssize_t wrote = write(run.master, keys.data(), keys.size());
  (void)wrote;
}

Finished waitForEnd(PtyRun& run, std::chrono::milliseconds timeout) {
  Finished finished;
  reap(run.pid, Clock::now() + timeout, finished,
       [&run] { readScreen(run, 2); });
  // The pid has been collected and may be given to another process, so closePty() must not signal
  // it.
  run.pid = -1;
  readScreen(run, 0);
  // The terminal merges standard output and error, so out holds both and err stays empty.
  finished.out = run.screen;
  return finished;
}

bool stillRunning(const PtyRun& run) {
  // waitid succeeds and leaves si_pid at 0 when the child has not ended. WNOWAIT leaves the status
  // in place for waitForEnd() or closePty() to collect.
  siginfo_t info{};
  return run.pid > 0 &&
         waitid(P_PID, static_cast<id_t>(run.pid), &info,
                WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

bool modesRestored(const PtyRun& run) {
  termios now;
  if (tcgetattr(run.slave, &now) != 0) return false;
  const termios& before = run.modesBefore;
  // Compares the flags and control characters one by one; line speeds play no part.
  return now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag &&
         now.c_cflag == before.c_cflag && now.c_lflag == before.c_lflag &&
         std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc) == 0;
}

std::string pendingInput(const PtyRun& run) {
  termios now;
  tcgetattr(run.slave, &now);
  // In line mode a read yields only finished lines, so raw mode is needed to get at a half-typed
  // one. VMIN and VTIME of 0 make the read return 0 on an empty queue instead of waiting. The
  // input is taken out, so a second call does not see it again.
  termios raw = now;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // TCSANOW leaves the queue alone, where TCSAFLUSH would discard the input to be read.
  tcsetattr(run.slave, TCSANOW, &raw);
  std::string pending;
  char chunk[256];
  ssize_t got;
  while ((got = read(run.slave, chunk, sizeof chunk)) > 0) {
    pending.append(chunk, static_cast<std::size_t>(got));
  }
  tcsetattr(run.slave, TCSANOW, &now);
  return pending;
}

void closePty(PtyRun& run) {
  if (run.pid > 0) {
    // Whatever the session still runs, such as a shell's stopped jobs.
    for (const SessionMember& member : sessionOf(run.pid)) {
      kill(member.pid, SIGKILL);
    }
    // Reaches the leader even if /proc could not be listed; the wait below needs it to end.
    kill(run.pid, SIGKILL);
    int status;
    waitpid(run.pid, &status, 0);
    run.pid = -1;
  }
  if (run.master >= 0) close(run.master);
  if (run.slave >= 0) close(run.slave);
  // With the pid and both descriptors at -1, a second call does nothing.
  run.master = run.slave = -1;
}
