#include "e2e/process_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The bytes of the file at path, or none where it cannot be read.
std::string readWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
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
    finished.coreDumped = WCOREDUMP(status);
  }
}

std::string readFixture(const std::string& name) {
  return readWhole(std::string(FIXTURES_DIR) + "/" + name);
}

namespace {

struct OwnedPipe {
  Owned read;
  Owned write;

  bool open() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    read.reset(ends[0]);
    write.reset(ends[1]);
    return true;
  }
};

// A file in TMPDIR that is gone when this is.
class ScratchFile {
 public:
  ScratchFile() = default;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }

  // Makes the file with the bytes of text; false if it could not.
  bool make(const std::string& text) {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr ? tmp : "/tmp") +
                       "/hotelbill-test-XXXXXX";
    const Owned file(mkstemp(name.data()));
    if (file.get() < 0) return false;
    path_ = name;
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t wrote =
          write(file.get(), text.data() + done, text.size() - done);
      if (wrote <= 0) return false;
      done += static_cast<std::size_t>(wrote);
    }
    return true;
  }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The descriptors a detached run is given; -1 where it has none.
struct Standard {
  int input = -1;
  int out = -1;   // where the output goes, unless the start says otherwise
  int err = -1;
};

// Starts command in a new session with the standard descriptors as start
// and given say.
pid_t spawnDetached(const std::vector<std::string>& command,
                    const RunStart& start, const Standard& given) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string& setting : start.environment) {
    const std::size_t equals = setting.find('=');
    setenv(setting.substr(0, equals).c_str(),
           setting.substr(equals + 1).c_str(), 1);
  }
  setsid();  // a new session has no controlling terminal
  signal(SIGPIPE, SIG_DFL);  // as a shell would start it
  if (given.input >= 0) {
    dup2(given.input, STDIN_FILENO);
  } else {
    close(STDIN_FILENO);
  }
  switch (start.output) {
    case Output::kPipe:
    case Output::kBrokenPipe:
    case Output::kFullNonBlockingPipe:
      dup2(given.out, STDOUT_FILENO);
      break;
    case Output::kLimitedFile: {
      dup2(given.out, STDOUT_FILENO);
      // The soft limit alone, as `ulimit -S -f` sets it: a hard one could
      // not be lifted again without CAP_SYS_RESOURCE, and the coverage
      // build lifts it to write its counts.
      rlimit fileSize{};
      getrlimit(RLIMIT_FSIZE, &fileSize);
      fileSize.rlim_cur =
          std::min(static_cast<rlim_t>(start.outputLimit), fileSize.rlim_max);
      setrlimit(RLIMIT_FSIZE, &fileSize);
      signal(SIGXFSZ, SIG_IGN);
      break;
    }
    case Output::kDevFull: {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, STDOUT_FILENO);
      break;
    }
    case Output::kClosed:
      close(STDOUT_FILENO);
      break;
  }
  dup2(given.err, STDERR_FILENO);
  closefrom(STDERR_FILENO + 1);
  // A library preloaded into the program (faketime's, under reprotest)
  // opens files of its own before main, and takes the lowest descriptors
  // free: a closed standard input or output would be that file by the time
  // the program looks. Such a run is about a closed descriptor, so it runs
  // without the preload.
  if (given.input < 0 || start.output == Output::kClosed) {
    unsetenv("LD_PRELOAD");
  }
  if (!start.refusedAround.empty() && !refuseAround(start.refusedAround)) _exit(126);
  execCommand(command);
}

// Reads the program's standard output and error until both end or the
// deadline passes, then collects its status. A slow reader takes 256 bytes
// at a time, with a pause after each. The caller closes out and err.
struct OutputEnds {
  int out;
  int err;
};

void collect(pid_t pid, OutputEnds ends, Clock::time_point deadline,
             Finished& finished, bool slow = false) {
  pollfd streams[2] = {{ends.out, POLLIN, 0}, {ends.err, POLLIN, 0}};
  std::string* texts[2] = {&finished.out, &finished.err};
  int open = (ends.out >= 0 ? 1 : 0) + (ends.err >= 0 ? 1 : 0);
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

}  // namespace

namespace {

// A run that could not start: says on the test's standard error what was
// missing and why, so that the failure it makes tells it.
Finished notStarted(const Finished& finished, const char* what) {
  std::fprintf(stderr, "the run could not start: %s: %s\n", what, std::strerror(errno));
  return finished;
}

}  // namespace

Finished runDetached(const RunStart& start) {
  Finished finished;
  std::vector<std::string> command =
      start.command.empty() ? programCommand() : start.command;
  command.insert(command.end(), start.arguments.begin(), start.arguments.end());

  ScratchFile inputFile;
  Owned input;
  if (!start.noInput) {
    if (start.inputFile.empty() && !inputFile.make(start.input)) {
      return notStarted(finished, "the input file");
    }
    const std::string& path =
        start.inputFile.empty() ? inputFile.path() : start.inputFile;
    input.reset(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) return notStarted(finished, path.c_str());
  }
  OwnedPipe out;
  OwnedPipe err;
  if (!out.open() || !err.open()) return notStarted(finished, "a pipe");
  ScratchFile outputFile;
  Owned output;
  if (start.output == Output::kLimitedFile) {
    if (!outputFile.make("")) return notStarted(finished, "the output file");
    output.reset(open(outputFile.path().c_str(), O_WRONLY | O_CLOEXEC));
    if (output.get() < 0) return notStarted(finished, "the output file");
  }
  if (start.output == Output::kBrokenPipe) out.read.reset();
  const std::size_t filled = start.output == Output::kFullNonBlockingPipe
                                 ? fillNonBlocking(out.write.get())
                                 : 0;

  const pid_t pid = spawnDetached(
      command, start,
      {input.get(),
       start.output == Output::kLimitedFile ? output.get() : out.write.get(),
       err.write.get()});
  input.reset();
  output.reset();
  out.write.reset();
  err.write.reset();
  if (pid < 0) return notStarted(finished, "the program's process");
  collect(pid, {out.read.get(), err.read.get()}, Clock::now() + start.limit,
          finished, filled > 0);
  finished.out.erase(0, filled);
  if (start.output == Output::kLimitedFile) {
    finished.out = readWhole(outputFile.path());
    normaliseLineEnds(finished.out);
  }
  return finished;
}

Finished runDetached(const std::string& input) {
  RunStart start;
  start.input = input;
  return runDetached(start);
}

PipedRun startPiped(bool nonBlocking) {
  // A program that ends early must not take the test down with it.
  signal(SIGPIPE, SIG_IGN);
  PipedRun run;
  OwnedPipe in;
  OwnedPipe out;
  OwnedPipe err;
  if (!in.open() || !out.open() || !err.open()) return run;
  if (nonBlocking) fcntl(in.read.get(), F_SETFL, O_NONBLOCK);
  const pid_t pid = spawnDetached(
      programCommand(), RunStart{},
      {in.read.get(), out.write.get(), err.write.get()});
  if (pid < 0) return run;
  run.pid = OwnedProcess(pid);
  run.input = std::move(in.write);
  run.out = std::move(out.read);
  run.err = std::move(err.read);
  return run;
}

void endRun(PipedRun& run) {
  run.pid.end();
  run.input.reset();
  run.out.reset();
  run.err.reset();
}

bool feed(PipedRun& run, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote =
        write(run.input.get(), text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool stillWaitingOn(pid_t pid, const Owned& input) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(2000);
  int queued = 0;
  while (ioctl(input.get(), FIONREAD, &queued) == 0 && queued > 0) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return waitUntilAsleep(pid, std::chrono::milliseconds(millisLeft(deadline)));
}

bool stillWaiting(const PipedRun& run) {
  return stillWaitingOn(run.pid.get(), run.input);
}

bool readMore(PipedRun& run, int timeoutMs) {
  pollfd ready{run.out.get(), POLLIN, 0};
  const int found = poll(&ready, 1, timeoutMs);
  if (found <= 0) return found == 0 || errno == EINTR;
  char chunk[4096];
  const ssize_t got = read(run.out.get(), chunk, sizeof chunk);
  if (got > 0) run.seen.append(chunk, static_cast<std::size_t>(got));
  return got > 0 || (got < 0 && errno == EINTR);
}

Finished waitForEnd(PipedRun& run, std::chrono::milliseconds timeout) {
  Finished finished;
  finished.out = run.seen;
  run.input.reset();
  collect(run.pid.get(), {run.out.get(), run.err.get()},
          Clock::now() + timeout, finished);
  run.pid.reaped();
  endRun(run);
  run.seen.clear();
  return finished;
}
