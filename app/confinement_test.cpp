// The confinement as the kernel applies it, in a child of the test's own
// that confines itself and then tries what the confined program must not
// do, and what it must still do.
#include "app/confinement.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/key_wait.h"

namespace {

// What the child found: a line for each try, its name and the errno it
// failed with, or 0.
std::string confinedTries() {
  int results[2];
  if (pipe(results) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    // Nothing is allocated once confined: under the sanitizers, an
    // allocation needs a call the filter refuses.
    close(results[0]);
    static char out[2048];
    std::size_t length = 0;
    const auto text = [&](const char* part) {
      while (*part != '\0' && length < sizeof out) out[length++] = *part++;
    };
    const auto number = [&](int value) {
      char digits[16];
      int count = 0;
      do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
      } while (value > 0);
      while (count > 0 && length < sizeof out) out[length++] = digits[--count];
    };
    const auto put = [&](const char* name, long result) {
      text(name);
      text(" ");
      number(result < 0 ? errno : 0);
      text("\n");
    };
    static const char kCopy[] = "/dev/tty";
    const Confinement confinement = confineProcess();
    text("no new privileges ");
    number(confinement.noNewPrivileges);
    text("\nfilter ");
    number(confinement.callFilter);
    text("\nlandlock ");
    number(confinement.landlockAbi > 0);
    text("\n");
    put("open a file", open("/proc/self/status", O_RDONLY));
    put("open the terminal's path by a copy", open(kCopy, O_RDWR));
    put("create a file", open("confined-made", O_WRONLY | O_CREAT | O_EXCL, 0600));
    put("make a socket", socket(AF_UNIX, SOCK_STREAM, 0));
    put("fork", syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
    put("run a program", execl("/bin/true", "true", static_cast<char*>(nullptr)));
    put("signal the parent", kill(getppid(), 0));
    put("signal itself", kill(getpid(), 0));
    const long page = sysconf(_SC_PAGESIZE);
    void* rodata = reinterpret_cast<void*>(
        reinterpret_cast<std::uintptr_t>(kTerminalPath) & ~static_cast<std::uintptr_t>(page - 1));
    put("make the terminal's path writable", mprotect(rodata, static_cast<std::size_t>(page),
                                                   PROT_READ | PROT_WRITE));
    // The terminal itself opens, or fails as it would unconfined: this
    // test may run without one.
    const int tty = open(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
    text(tty >= 0 || errno == ENXIO ? "open the terminal as unconfined\n"
                                    : "open the terminal refused\n");
    const bool written = write(results[1], out, length) == static_cast<ssize_t>(length);
    // Not _exit(), before which AddressSanitizer asks for the signal
    // stack, a call the filter refuses.
    syscall(SYS_exit_group, written ? 0 : 1);
  }
  close(results[1]);
  std::string got;
  char buffer[512];
  ssize_t n;
  while ((n = read(results[0], buffer, sizeof buffer)) > 0) {
    got.append(buffer, static_cast<std::size_t>(n));
  }
  close(results[0]);
  int status = 0;
  waitpid(child, &status, 0);
  unlink("confined-made");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) got += "child failed\n";
  return got;
}

TEST(Confinement, LeavesTheProcessItsOwnDescriptorsAndSignalsAlone) {
  if (std::getenv("HOTELBILL_EMULATED") != nullptr) {
    // qemu-user refuses a guest's filter and Landlock: the program runs
    // unconfined there, as anywhere the kernel has neither.
    const std::string got = confinedTries();
    EXPECT_NE(std::string::npos, got.find("filter 0\n")) << got;
    EXPECT_NE(std::string::npos, got.find("open the terminal as unconfined\n")) << got;
    return;
  }
#ifdef HOTELBILL_COVERAGE
  GTEST_SKIP() << "a build that counts coverage refuses nothing";
#endif
  const std::string eperm = std::to_string(EPERM);
  // Landlock where the kernel has it (LANDLOCK_CREATE_RULESET_VERSION).
  const bool landlock = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) > 0;
  EXPECT_EQ("no new privileges 1\n"
            "filter 1\n"
            "landlock " + std::to_string(landlock) + "\n"
            "open a file " + eperm + "\n"
            "open the terminal's path by a copy " + eperm + "\n"
            "create a file " + eperm + "\n"
            "make a socket " + eperm + "\n"
            "fork " + eperm + "\n"
            "run a program " + eperm + "\n"
            "signal the parent " + eperm + "\n"
            "signal itself 0\n"
            "make the terminal's path writable " + eperm + "\n"
            "open the terminal as unconfined\n",
            confinedTries());
}

TEST(Confinement, AsksLandlockForWhatEachVersionKnows) {
  const struct {
    int abi;
    std::uint64_t files;
    std::uint64_t network;
    std::uint64_t scoped;
    std::uint64_t terminal;
    std::size_t size;
  } cases[] = {
      {0, 0, 0, 0, 0, 0},
      {-1, 0, 0, 0, 0, 0},
      {1, 0x1fff, 0, 0, 0x6, 8},
      {2, 0x3fff, 0, 0, 0x6, 8},
      {3, 0x7fff, 0, 0, 0x6, 8},
      {4, 0x7fff, 0x3, 0, 0x6, 16},
      {5, 0xffff, 0x3, 0, 0x8006, 16},
      {6, 0xffff, 0x3, 0x3, 0x8006, 24},
      {11, 0xffff, 0x3, 0x3, 0x8006, 24},
  };
  for (const auto& c : cases) {
    const LandlockRules rules = landlockRulesFor(c.abi);
    EXPECT_EQ(c.files, rules.handledFiles) << c.abi;
    EXPECT_EQ(c.network, rules.handledNetwork) << c.abi;
    EXPECT_EQ(c.scoped, rules.scoped) << c.abi;
    EXPECT_EQ(c.terminal, rules.terminalRights) << c.abi;
    EXPECT_EQ(c.size, rules.rulesetSize) << c.abi;
  }
}

}  // namespace
