// The confinement as the kernel applies it, in a child of the test's own
// that confines itself and then tries what the confined program must not
// do, and what it must still do: the whole of it, and Landlock alone.
#include "app/confinement/confinement.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <ucontext.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/instrumented.h"
#include "app/terminal/key_wait_seams.h"

namespace {

// What a child reports, written into a buffer of its own: once confined,
// an allocation may need a call that the filter refuses (it does under the
// sanitizers).
struct Report {
  char text[2048];
  std::size_t length = 0;

  void put(const char* part) {
    while (*part != '\0' && length < sizeof text) text[length++] = *part++;
  }
  void put(int value) {
    char digits[16];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (count > 0 && length < sizeof text) text[length++] = digits[--count];
  }
  // A try: its name and the errno it failed with, or 0.
  void tried(const char* name, long result) {
    const int error = result < 0 ? errno : 0;
    put(name);
    put(" ");
    put(error);
    put("\n");
  }
};

// Everything that can still be read from descriptor, which is then closed.
std::string readAllOf(int descriptor) {
  std::string got;
  char buffer[512];
  ssize_t n;
  while ((n = read(descriptor, buffer, sizeof buffer)) > 0) {
    got.append(buffer, static_cast<std::size_t>(n));
  }
  close(descriptor);
  return got;
}

// Runs inChild in a child of its own and returns its report.
std::string reportOf(void (*inChild)(Report&)) {
  int results[2];
  if (pipe(results) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(results[0]);
    static Report report;
    inChild(report);
    const bool written = write(results[1], report.text, report.length) ==
                         static_cast<ssize_t>(report.length);
#ifdef HOTELBILL_COVERAGE
    // The counts are written as it ends; nothing is refused them.
    std::exit(written ? 0 : 1);
#else
    // Not _exit(), before which AddressSanitizer asks for the signal
    // stack, a call the filter refuses.
    syscall(SYS_exit_group, written ? 0 : 1);
#endif
  }
  close(results[1]);
  std::string got = readAllOf(results[0]);
  int status = 0;
  waitpid(child, &status, 0);
  unlink("confined-made");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) got += "child failed\n";
  return got;
}

// Tries to connect or bind a new TCP socket (call) to port on the loopback
// address.
void triedTcp(Report& report, const char* name,
              int (*call)(int, const sockaddr*, socklen_t), std::uint16_t port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = htons(port);
  const int tcp = socket(AF_INET, SOCK_STREAM, 0);
  report.tried(name, call(tcp, reinterpret_cast<const sockaddr*>(&local), sizeof local));
}

// Once confined, no path opens, not even the terminal's: it fails as it
// would unconfined only without a controlling terminal (the test may run
// without one).
void openTheTerminal(Report& report) {
  const int tty = open(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
  report.put(tty >= 0 || errno == ENXIO ? "open the terminal as unconfined\n"
                                        : "open the terminal refused\n");
}

// The terminal opened before, as the program opens it, still answers.
void useTheTerminal(Report& report, int tty) {
  termios modes{};
  report.put(tty == -ENXIO || (tty >= 0 && tcgetattr(tty, &modes) == 0)
                 ? "the terminal opened before answers\n"
                 : "the terminal opened before is lost\n");
}

void confinedWhole(Report& report) {
  const int tty = openTerminal();
  const Confinement confinement = confineProcess();
  report.put("no new privileges ");
  report.put(confinement.noNewPrivileges);
  report.put("\nfilter ");
  report.put(confinement.callFilter);
  report.put(" on every thread ");
  report.put(confinement.filterEveryThread);
  report.put("\nlandlock ");
  report.put(confinement.landlockAbi > 0);
  report.put("\n");
  if (!confinement.callFilter) {
    // Unconfined (under qemu-user, say), a fork or a program would
    // succeed, and go on in the test's place.
    useTheTerminal(report, tty);
    return;
  }
  report.tried("open a file", open("/proc/self/status", O_RDONLY));
  report.tried("open the terminal's path", open(kTerminalPath, O_RDWR));
  report.tried("create a file", open("confined-made", O_WRONLY | O_CREAT | O_EXCL, 0600));
  report.tried("make a socket", socket(AF_UNIX, SOCK_STREAM, 0));
  report.tried("make a file in memory", syscall(SYS_memfd_create, "confined", 0));
  report.tried("fork", syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
  report.tried("run a program", execl("/bin/true", "true", static_cast<char*>(nullptr)));
  report.tried("signal the parent", kill(getppid(), 0));
  report.tried("signal itself", kill(getpid(), 0));
  report.tried("ask another process's group", getpgid(getppid()));
  report.tried("ask its own group", getpgid(0));
  const long page = sysconf(_SC_PAGESIZE);
  const char* rodata = kTerminalPath - reinterpret_cast<std::uintptr_t>(kTerminalPath) %
                                          static_cast<std::uintptr_t>(page);
  report.tried("make read-only memory writable",
               mprotect(const_cast<char*>(rodata), static_cast<std::size_t>(page),
                        PROT_READ | PROT_WRITE));
  useTheTerminal(report, tty);
}

// The descriptors open below 64, as a bit each.
std::uint64_t openDescriptors() {
  std::uint64_t open = 0;
  for (int fd = 0; fd < 64; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) open |= std::uint64_t{1} << fd;
  }
  return open;
}

// A UNIX socket file listened on from outside the confinement.
sockaddr_un server{};

void confinedByLandlock(Report& report) {
  // Started with standard input closed, as by `hotelbill <&-`: the
  // ruleset is descriptor 0 while it lasts.
  close(0);

  const std::uint64_t before = openDescriptors();
  if (!forbidNewPrivileges()) report.put("no new privileges refused\n");
  report.put("landlock ");
  report.put(restrictFilesAndNetwork());
  report.put("\n");
  if (openDescriptors() != before) report.put("a descriptor left open\n");
  report.tried("open a file", open("/proc/self/status", O_RDONLY));
  report.tried("create a file", open("confined-made", O_WRONLY | O_CREAT | O_EXCL, 0600));
  report.tried("run a program", execl("/bin/true", "true", static_cast<char*>(nullptr)));
  triedTcp(report, "connect to a TCP port", connect, 1);
  triedTcp(report, "bind a TCP port", bind, 0);
  sockaddr_in discard{};
  discard.sin_family = AF_INET;
  discard.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  discard.sin_port = htons(9);
  report.tried("send a UDP datagram", sendto(socket(AF_INET, SOCK_DGRAM, 0), "x", 1, 0,
                                             reinterpret_cast<const sockaddr*>(&discard),
                                             sizeof discard));
  report.tried("connect to a UNIX socket file", connect(socket(AF_UNIX, SOCK_STREAM, 0),
                                                        reinterpret_cast<const sockaddr*>(&server),
                                                        sizeof server));
  report.tried("signal the parent", kill(getppid(), 0));
  report.tried("signal itself", kill(getpid(), 0));
  openTheTerminal(report);
}

// The Landlock ABI version the kernel offers (LANDLOCK_CREATE_RULESET_VERSION).
int landlockAbi() {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

std::string line(const char* name, int error) {
  return std::string(name) + " " + std::to_string(error) + "\n";
}

TEST(Confinement, LeavesTheProcessItsOwnDescriptorsAndSignalsAlone) {
  if (std::getenv("HOTELBILL_EMULATED") != nullptr) {
    // qemu-user refuses a guest's filter and Landlock, so the program runs
    // unconfined there (its end-to-end runs show it); and it now and then
    // leaves a forked child hanging, as the key wait's races found.
    GTEST_SKIP() << "qemu-user confines nothing, and hangs forked children";
  }
  if (kRefusesNothing) {
    GTEST_SKIP() << "a build that counts coverage, or runs under a sanitizer, "
                    "refuses nothing";
  }
  EXPECT_EQ("no new privileges 1\n"
            "filter 1 on every thread 1\n" +
                line("landlock", landlockAbi() > 0) +
                line("open a file", EPERM) +
                line("open the terminal's path", EPERM) +
                line("create a file", EPERM) + line("make a socket", EPERM) +
                line("make a file in memory", EPERM) +
                line("fork", EPERM) + line("run a program", EPERM) +
                line("signal the parent", EPERM) + line("signal itself", 0) +
                line("ask another process's group", EPERM) +
                line("ask its own group", 0) +
                line("make read-only memory writable", EPERM) +
                "the terminal opened before answers\n",
            reportOf(confinedWhole));
}

// Landlock holds on its own what it covers, as where no filter could be
// installed: every file, the terminal's path too, and from its fourth
// version TCP, from its sixth signals beyond the process, from its ninth
// UNIX socket files.
TEST(Confinement, LandlockAloneClosesFilesAndTcp) {
  const int abi = landlockAbi();
  if (abi == 0) GTEST_SKIP() << "the kernel has no Landlock";
  if (kRefusesNothing) {
    GTEST_SKIP() << "a build that counts coverage, or runs under a sanitizer, "
                    "leaves files open";
  }
  server.sun_family = AF_UNIX;
  std::snprintf(server.sun_path, sizeof server.sun_path, "/tmp/hotelbill-listens-%d",
                static_cast<int>(getpid()));
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(0, bind(listening, reinterpret_cast<const sockaddr*>(&server), sizeof server));
  ASSERT_EQ(0, listen(listening, 1));
  EXPECT_EQ(line("landlock", abi) + line("open a file", EACCES) +
                line("create a file", EACCES) + line("run a program", EACCES) +
                line("connect to a TCP port", abi >= 4 ? EACCES : ECONNREFUSED) +
                line("bind a TCP port", abi >= 4 ? EACCES : 0) +
                line("send a UDP datagram", abi >= 11 ? EACCES : 0) +
                line("connect to a UNIX socket file", abi >= 9 ? EACCES : 0) +
                line("signal the parent", abi >= 6 ? EPERM : 0) +
                line("signal itself", 0) + "open the terminal refused\n",
            reportOf(confinedByLandlock));
  close(listening);
  unlink(server.sun_path);
}

// A call the kernel refuses, by a filter the child installs itself before
// it confines itself: as an old kernel, or qemu-user, answers it.
struct Refused {
  long number;
  int argument = -1;         // the argument that decides, or -1 for none
  std::uint32_t value = 0;   // that argument's value, or the bits it has
  bool bits = false;
  int error = ENOSYS;
};

// The refusals the next child installs, and whether it sets no new
// privileges before it does (without, only a process that may change its
// privileges can install a filter).
std::vector<Refused> refusals;
bool refusedWithNoNewPrivileges = true;

bool refuse(const std::vector<Refused>& calls) {
  std::vector<sock_filter> program;
  const auto op = [&](std::uint16_t code, std::uint32_t k, std::uint8_t jt = 0,
                      std::uint8_t jf = 0) { program.push_back({code, jt, jf, k}); };
  for (const Refused& call : calls) {
    op(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    if (call.argument < 0) {
      op(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call.number), 0, 1);
    } else {
      op(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call.number), 0, 3);
      op(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(
          offsetof(seccomp_data, args) + 8 * static_cast<std::size_t>(call.argument)));
      op(static_cast<std::uint16_t>(BPF_JMP | (call.bits ? BPF_JSET : BPF_JEQ) | BPF_K),
         call.value, 0, 1);
    }
    op(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(call.error));
  }
  op(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return (!refusedWithNoNewPrivileges || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0) &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

void confinedWhereRefused(Report& report) {
  if (!refuse(refusals)) report.put("the test's refusals refused\n");
  const Confinement confinement = confineProcess();
  report.put("no new privileges ");
  report.put(confinement.noNewPrivileges);
  report.put(", landlock ");
  report.put(confinement.landlockAbi > 0);
  report.put(", filter ");
  report.put(confinement.callFilter);
  report.put(" on every thread ");
  report.put(confinement.filterEveryThread);
  report.put("\n");
  if (kRefusesNothing) return;
  report.tried("open a file", open("/proc/self/status", O_RDONLY));
  report.tried("make a socket", socket(AF_INET, SOCK_STREAM, 0));
  report.tried("signal the parent", kill(getppid(), 0));
}

// Where the kernel, or a filter around the program, refuses a layer, the
// program goes on without it, and every other layer holds all the same,
// as the calls it then tries show.
TEST(Confinement, EveryLayerHoldsWhereAnotherIsRefused) {
  if (std::getenv("HOTELBILL_EMULATED") != nullptr) {
    GTEST_SKIP() << "qemu-user refuses every layer itself";
  }
  const int abi = landlockAbi();
  const long setNoNewPrivileges = PR_SET_NO_NEW_PRIVS;
  const long setSeccomp = PR_SET_SECCOMP;
  struct Case {
    const char* refused;
    std::vector<Refused> calls;
    bool landlock;
    bool filter;
    bool everyThread;
  };
  std::vector<Case> cases;
  for (const int error : {EPERM, ENOSYS}) {
    const auto noNewPrivileges = Refused{SYS_prctl, 0, static_cast<std::uint32_t>(setNoNewPrivileges), false, error};
    const auto seccompByPrctl = Refused{SYS_prctl, 0, static_cast<std::uint32_t>(setSeccomp), false, error};
    const auto seccomp = Refused{SYS_seccomp, -1, 0, false, error};
    const auto landlock = Refused{SYS_landlock_create_ruleset, -1, 0, false, error};
    const auto restrict = Refused{SYS_landlock_restrict_self, -1, 0, false, error};
    cases.push_back({"no new privileges, set already", {noNewPrivileges}, abi > 0, true, true});
    cases.push_back({"Landlock", {landlock}, false, true, true});
    // The version is told (flags 1), the ruleset refused (flags 0).
    cases.push_back({"Landlock's ruleset",
                     {Refused{SYS_landlock_create_ruleset, 2, 0, false, error}},
                     false, true, true});
    cases.push_back({"Landlock's restriction", {restrict}, false, true, true});
    cases.push_back({"seccomp", {seccomp, seccompByPrctl}, abi > 0, false, false});
    cases.push_back({"seccomp(), not prctl()", {seccomp}, abi > 0, true, false});
    cases.push_back({"Landlock and seccomp, as qemu-user does",
                     {landlock, seccomp, seccompByPrctl}, false, false, false});
  }
  for (const Case& c : cases) {
    refusals = c.calls;
    refusedWithNoNewPrivileges = true;
    std::string expected = "no new privileges 1, landlock " + std::to_string(c.landlock) +
                           ", filter " + std::to_string(c.filter) + " on every thread " +
                           std::to_string(c.everyThread) + "\n";
    if (!kRefusesNothing) {
      expected += line("open a file", c.filter ? EPERM : c.landlock ? EACCES : 0) +
                  line("make a socket", c.filter ? EPERM : 0) +
                  line("signal the parent", c.filter || (c.landlock && abi >= 6) ? EPERM : 0);
    }
    EXPECT_EQ(expected, reportOf(confinedWhereRefused))
        << c.refused << " refused with " << c.calls.front().error;
  }
  // Without no new privileges, which a filter around the program keeps
  // it from setting: where the process may change its privileges (root),
  // the other two layers hold all the same.
  if (geteuid() != 0) return;
  refusals = {{SYS_prctl, 0, static_cast<std::uint32_t>(setNoNewPrivileges), false, EPERM}};
  refusedWithNoNewPrivileges = false;
  std::string expected = "no new privileges 0, landlock " + std::to_string(abi > 0) +
                         ", filter 1 on every thread 1\n";
  if (!kRefusesNothing) {
    expected += line("open a file", EPERM) + line("make a socket", EPERM) +
                line("signal the parent", EPERM);
  }
  EXPECT_EQ(expected, reportOf(confinedWhereRefused)) << "no new privileges, never set";
  refusedWithNoNewPrivileges = true;
}

#if defined(__x86_64__) || defined(__i386__)

// The Landlock version a child's kernel gives: its question for the
// version is trapped (SECCOMP_RET_TRAP) and answered by the handler, which
// sets the call's result; every other Landlock call goes to the kernel,
// which takes the older versions' rulesets as they are.
int answeredVersion = 0;

void answerVersion([[maybe_unused]] int signal, [[maybe_unused]] siginfo_t* info,
                   void* context) {
  auto* machine = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  machine->uc_mcontext.gregs[REG_RAX] = answeredVersion;
#else
  machine->uc_mcontext.gregs[REG_EAX] = answeredVersion;
#endif
}

void confinedAtAnsweredVersion(Report& report) {
  struct sigaction answer {};
  answer.sa_sigaction = answerVersion;
  answer.sa_flags = SA_SIGINFO;
  sigaction(SIGSYS, &answer, nullptr);
  // What that version's kernel refuses: a ruleset's attributes longer
  // than it knows (E2BIG), and any flag to restrict the process by
  // (EINVAL, before version 7).
  const std::uint32_t known = answeredVersion >= 6 ? 24 : answeredVersion >= 4 ? 16 : 8;
  const std::uint32_t flags = answeredVersion >= 7 ? 0xffff'ffff : 0;
  constexpr std::uint32_t kNumber = offsetof(seccomp_data, nr);
  constexpr std::uint32_t kArg1 = offsetof(seccomp_data, args) + 8;
  constexpr std::uint32_t kArg2 = offsetof(seccomp_data, args) + 16;
  const sock_filter program[] = {
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, kNumber},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 5, SYS_landlock_create_ruleset},
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, kArg2},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, LANDLOCK_CREATE_RULESET_VERSION},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_TRAP},
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, kArg1},
      {BPF_JMP | BPF_JGT | BPF_K, 4, 5, known},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 4, SYS_landlock_restrict_self},
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, kArg1},
      {BPF_JMP | BPF_JSET | BPF_K, 0, 2, ~flags},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | EINVAL},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | E2BIG},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
  };
  const sock_fprog filter{sizeof program / sizeof program[0],
                          const_cast<sock_filter*>(program)};
  if (!forbidNewPrivileges() || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    report.put("the test's trap refused\n");
  }
  report.put("landlock ");
  report.put(restrictFilesAndNetwork());
  report.put("\n");
  report.tried("open a file", open("/proc/self/status", O_RDONLY));
  triedTcp(report, "connect to a TCP port", connect, 1);
  report.tried("signal the parent", kill(getppid(), 0));
  openTheTerminal(report);
}

// Each version is asked for what it knows, and no more: a kernel that
// offers version 1 restricts files alone, version 4 TCP too, version 6
// signals too, version 8 every thread; the terminal's path opens at none.
TEST(Confinement, LandlockHoldsAtEveryVersionTheKernelOffers) {
  if (landlockAbi() < 6) GTEST_SKIP() << "a kernel with Landlock 6 or later answers for older ones";
  if (kRefusesNothing) {
    GTEST_SKIP() << "a build that counts coverage, or runs under a sanitizer, "
                    "leaves files open";
  }
  for (int version = 1; version <= std::min(landlockAbi(), 11); ++version) {
    answeredVersion = version;
    EXPECT_EQ(line("landlock", version) + line("open a file", EACCES) +
                  line("connect to a TCP port", version >= 4 ? EACCES : ECONNREFUSED) +
                  line("signal the parent", version >= 6 ? EPERM : 0) +
                  "open the terminal refused\n",
              reportOf(confinedAtAnsweredVersion))
        << "version " << version;
  }
}

#endif

// An index one past the end of an array, read where nothing can see it
// coming.
int readPastTheEnd() {
  const int values[4] = {1, 2, 3, 4};
  volatile int index = 4;
  // cppcheck-suppress arrayIndexOutOfBounds ; the memory error is the point
  return values[index];
}

// Under a sanitizer, a memory error made once the process is confined is
// reported by name, and the process does not end well: the confinement
// lets the sanitizer's run-time allocate and write its report.
TEST(Confinement, LetsASanitizerReportAMemoryError) {
  if (!kSanitized) GTEST_SKIP() << "for a build with a sanitizer";
  if (std::getenv("HOTELBILL_EMULATED") != nullptr) {
    GTEST_SKIP() << "qemu-user confines nothing, and hangs forked children";
  }
  int errors[2];
  ASSERT_EQ(0, pipe(errors));
  const pid_t child = fork();
  if (child == 0) {
    dup2(errors[1], STDERR_FILENO);
    close(errors[0]);
    close(errors[1]);
    const Confinement confinement = confineProcess();
    if (!confinement.callFilter) _exit(3);
    _exit(readPastTheEnd() == 0 ? 4 : 0);
  }
  close(errors[1]);
  const std::string report = readAllOf(errors[0]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3)
      << "the kernel took no call filter";
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "ended well after a memory error";
  EXPECT_TRUE(report.find("runtime error: index 4 out of bounds") != std::string::npos ||
              report.find("ERROR: AddressSanitizer: ") != std::string::npos)
      << report;
}

TEST(Confinement, AsksLandlockForWhatEachVersionKnows) {
  const struct {
    int abi;
    std::uint64_t files;
    std::uint64_t network;
    std::uint64_t scoped;
    std::uint32_t flags;
    std::size_t size;
  } cases[] = {
      {0, 0, 0, 0, 0, 0},
      {-1, 0, 0, 0, 0, 0},
      {1, 0x1fff, 0, 0, 0, 8},
      {2, 0x3fff, 0, 0, 0, 8},
      {3, 0x7fff, 0, 0, 0, 8},
      {4, 0x7fff, 0x3, 0, 0, 16},
      {5, 0xffff, 0x3, 0, 0, 16},
      {6, 0xffff, 0x3, 0x3, 0, 24},
      {7, 0xffff, 0x3, 0x3, 0, 24},
      {8, 0xffff, 0x3, 0x3, 0x8, 24},
      {9, 0x1ffff, 0x3, 0x3, 0x8, 24},
      {10, 0x1ffff, 0x3, 0x3, 0x8, 24},
      {11, 0x1ffff, 0xf, 0x3, 0x8, 24},
      {12, 0x1ffff, 0xf, 0x3, 0x8, 24},
  };
  for (const auto& c : cases) {
    const LandlockRules rules = landlockRulesFor(c.abi);
    EXPECT_EQ(c.files, rules.handledFiles) << c.abi;
    EXPECT_EQ(c.network, rules.handledNetwork) << c.abi;
    EXPECT_EQ(c.scoped, rules.scoped) << c.abi;
    EXPECT_EQ(c.flags, rules.restrictFlags) << c.abi;
    EXPECT_EQ(c.size, rules.rulesetSize) << c.abi;
  }
}

}  // namespace
