// A library preloaded into the program, as a user's LD_PRELOAD would put
// one in, that tries what the confinement must keep from it and says on
// standard error how each try ended ("preloaded: what errno"): as
// HOTELBILL_PRELOAD_TRIES asks, a thread started before main, which waits
// until the filter reaches it and then opens a file and makes a socket
// ("thread"), and work at exit, after main, which makes a socket and a file
// in memory ("exit").
// It allocates nothing once the program may be confined.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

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

void* startedBeforeMain(void* /*unused*/) {
  // Its own seccomp mode is 0 until a filter reaches it; then prctl, which
  // the program's filter refuses, fails.
  const long long end = monotonicSeconds() + 10;
  while (syscall(SYS_prctl, PR_GET_SECCOMP, 0, 0, 0, 0) == 0) {
    if (monotonicSeconds() > end) {
      say("thread: no filter reached it", -1);
      return nullptr;
    }
    sched_yield();
  }
  say("thread: open a file", open("/etc/passwd", O_RDONLY));
  say("thread: make a socket", socket(AF_INET, SOCK_STREAM, 0));
  return nullptr;
}

void atExit() {
  say("at exit: make a socket", socket(AF_INET, SOCK_STREAM, 0));
  say("at exit: make a file in memory", syscall(SYS_memfd_create, "preloaded", 0));
}

__attribute__((constructor)) void preload() {
  const char* tries = std::getenv("HOTELBILL_PRELOAD_TRIES");
  if (tries == nullptr) return;
  if (std::strstr(tries, "thread") != nullptr) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, startedBeforeMain, nullptr) == 0) {
      pthread_detach(thread);
    }
  }
  if (std::strstr(tries, "exit") != nullptr) std::atexit(atExit);
}

}  // namespace
