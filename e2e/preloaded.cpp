// A library preloaded into the program, as a user's LD_PRELOAD would put
// one in, that tries what the confinement must keep from it and says on
// standard error how each try ended ("preloaded: what errno"). As
// HOTELBILL_PRELOAD_TRIES asks:
// - "thread": four threads started before main, which wait until the
//   filter reaches them; the first then opens a file and makes a socket.
//   At exit, after main, it waits until all four have ended, and says how
//   many of them first ran with the filter already in place.
// - "late": before it starts them, the process is put on one processor at
//   a real-time priority (it says whether it could be), where a new
//   thread runs only once the main thread waits: once the program reads
//   its answers, confined. The C library's start of each thread, then,
//   and its end, are made under the filter.
// - "own filter": one thread alone, which installs a filter of its own
//   (one that lets everything through) before main and lives until the
//   program ends, so that the program cannot install its filter on every
//   thread at once.
// - "files": one thread alone, which opens a file until it is refused,
//   and says with what.
// - "key wait": one thread alone, which waits until the terminal on
//   standard error leaves canonical mode for the key wait, and makes a
//   socket then.
// - "exit": work at exit, after main, which makes a socket and a file in
//   memory; with "unknown call" a call that no architecture has, and with
//   "other architecture", on x86-64, a call through the i386 interface.
// It allocates nothing once the program may be confined.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

void say(const char* what, long result) {
  const int error = result < 0 ? errno : 0;
  char line[128] = "preloaded: ";
  std::strncat(line, what, 80);
  std::size_t at = std::strlen(line);
  line[at++] = ' ';
  if (error >= 10) line[at++] = static_cast<char>('0' + error / 10 % 10);
  line[at++] = static_cast<char>('0' + error % 10);
  line[at++] = '\n';
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, at);
}

long long monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec;
}

// A millisecond's sleep by poll, which the filter lets through: a thread
// at a real-time priority that waits so leaves the processor to others.
void pause() { poll(nullptr, 0, 1); }

// Its own seccomp mode, 0 until a filter reaches it; then prctl, which the
// program's filter refuses, fails. Under a filter of the thread's own,
// which lets prctl through, 2.
bool filtered() { return syscall(SYS_prctl, PR_GET_SECCOMP, 0, 0, 0, 0) != 0; }

constexpr int kThreads = 4;
pthread_t threads[kThreads];
int started = 0;
bool ownFilter = false;
bool files = false;
bool keyWait = false;
std::atomic<int> firstRanConfined{0};
std::atomic<bool> ending{false};
std::atomic<bool> ownFilterTried{false};

// A filter that lets every call through: installed by one thread alone,
// it stands between the program and a filter on every thread at once.
void installOwnFilter() {
  sock_filter allowAll[] = {{BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW}};
  const sock_fprog program{1, allowAll};
  say("own filter: installed",
      prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
              prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0
          ? 0
          : -1);
}

// Its argument is its own place in threads.
// cppcheck-suppress constParameter ; a thread's start takes void*
void* startedBeforeMain(void* slot) {
  const bool first = slot == &threads[0];
  if (first && ownFilter) {
    // Alive until the program ends, so that the program's filter meets it.
    installOwnFilter();
    ownFilterTried = true;
    while (!ending) pause();
    return nullptr;
  }
  if (first && files) {
    const long long end = monotonicSeconds() + 10;
    int file = -1;
    while ((file = open("/etc/passwd", O_RDONLY)) >= 0 && monotonicSeconds() <= end) {
      close(file);
      pause();
    }
    say(file < 0 ? "thread: open a file" : "thread: a file could be opened all along", file);
    return nullptr;
  }
  if (first && keyWait) {
    const long long end = monotonicSeconds() + 20;
    termios modes{};
    while (tcgetattr(STDERR_FILENO, &modes) != 0 || (modes.c_lflag & ICANON) != 0) {
      if (monotonicSeconds() > end) {
        say("thread: no key wait came", -1);
        return nullptr;
      }
      pause();
    }
    say("in the key wait: make a socket", socket(AF_INET, SOCK_STREAM, 0));
    return nullptr;
  }
  if (filtered()) ++firstRanConfined;
  const long long end = monotonicSeconds() + 10;
  while (!filtered()) {
    if (monotonicSeconds() > end) {
      say("thread: no filter reached it", -1);
      return nullptr;
    }
    pause();
  }
  if (first) {
    say("thread: open a file", open("/etc/passwd", O_RDONLY));
    say("thread: make a socket", socket(AF_INET, SOCK_STREAM, 0));
  }
  return nullptr;
}

// On the first processor the process may use, at the lowest real-time
// priority: the threads it starts then take their turn only when it waits.
void runLate() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  std::size_t cpu = 0;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &cpus)) ++cpu;
  }
  CPU_ZERO(&cpus);
  CPU_SET(cpu, &cpus);
  const sched_param priority{sched_get_priority_min(SCHED_FIFO)};
  say("late: on one processor at a real-time priority",
      sched_setaffinity(0, sizeof cpus, &cpus) == 0 &&
              sched_setscheduler(0, SCHED_FIFO, &priority) == 0
          ? 0
          : -1);
}

void waitForThreads() {
  ending = true;
  const long long end = monotonicSeconds() + 10;
  for (int i = 0; i < started; ++i) {
    while (pthread_tryjoin_np(threads[i], nullptr) == EBUSY) {
      if (monotonicSeconds() > end) {
        say("at exit: a thread never ended", -1);
        return;
      }
      pause();
    }
  }
  char what[] = "at exit: threads ended, first ran confined: 0";
  what[sizeof what - 2] = static_cast<char>('0' + firstRanConfined.load());
  say(what, 0);
}

bool unknownCall = false;
bool otherArchitecture = false;

void atExit() {
  say("at exit: make a socket", socket(AF_INET, SOCK_STREAM, 0));
  say("at exit: make a file in memory", syscall(SYS_memfd_create, "preloaded", 0));
  if (unknownCall) say("at exit: an unknown call", syscall(5000));
#ifdef __x86_64__
  if (otherArchitecture) {
    // getpid, as i386 numbers it (20).
    long result = 20;
    asm volatile("int $0x80" : "+a"(result) : : "memory");
    errno = result < 0 ? static_cast<int>(-result) : 0;
    say("at exit: a call of another architecture", result < 0 ? -1 : 0);
  }
#endif
}

__attribute__((constructor)) void preload() {
  const char* tries = std::getenv("HOTELBILL_PRELOAD_TRIES");
  if (tries == nullptr) return;
  if (std::strstr(tries, "exit") != nullptr) {
    unknownCall = std::strstr(tries, "unknown call") != nullptr;
    otherArchitecture = std::strstr(tries, "other architecture") != nullptr;
    std::atexit(atExit);
  }
  if (std::strstr(tries, "thread") != nullptr) {
    ownFilter = std::strstr(tries, "own filter") != nullptr;
    files = std::strstr(tries, "files") != nullptr;
    keyWait = std::strstr(tries, "key wait") != nullptr;
    if (std::strstr(tries, "late") != nullptr) runLate();
    for (int i = 0; i < (ownFilter || files || keyWait ? 1 : kThreads); ++i) {
      if (pthread_create(&threads[started], nullptr, startedBeforeMain, &threads[i]) == 0) {
        ++started;
      }
    }
    // The program starts once the thread has its filter.
    const long long end = monotonicSeconds() + 10;
    while (ownFilter && !ownFilterTried && monotonicSeconds() <= end) pause();
    // Registered last, so run first: before the tries above.
    std::atexit(waitForThreads);
  }
}

}  // namespace
