// The running program confined: while it waits for its key, the kernel
// shows it without new privileges and under a call filter, and calls put
// into it from outside, by ptrace, fail; the key still ends it, with 0.
#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "app/instrumented.h"
#include "e2e/process_table.h"
#include "e2e/pseudo_terminal.h"
#include "e2e/worked_bill.h"

namespace {

bool runsNatively() { return !windowsBuild() && !emulatedBuild(); }

TEST(Confinement, TheKernelShowsTheWaitingProgramConfined) {
  if (!runsNatively()) GTEST_SKIP() << "qemu-user and wine confine nothing";
  PtyRun run = startWaitingForKey();
  ASSERT_TRUE(stillWaiting(run));
  const pid_t pid = run.pid.get();
  EXPECT_EQ("1", statusField(pid, "NoNewPrivs"));
  EXPECT_EQ("2", statusField(pid, "Seccomp"));  // a filter
  EXPECT_EQ("1", statusField(pid, "Seccomp_filters"));
  expectAKeyEndsTheWait(run);
}

// The ELF machine and class of the file at path, as one number, or -1.
int elfKindOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  Elf64_Ehdr header{};
  file.read(reinterpret_cast<char*>(&header), sizeof header);
  if (!file || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return -1;
  return header.e_machine * 256 + header.e_ident[EI_CLASS];
}

// Under valgrind, which makes the program's calls itself beside calls of
// its own, the program takes no more than no new privileges: it prints the
// bill and ends with status 0 as it would alone.
TEST(Confinement, UnderValgrindTheProgramRunsAsAlone) {
  if (!runsNatively()) GTEST_SKIP() << "valgrind runs a native program";
  if (kSanitized) GTEST_SKIP() << "a sanitizer's run-time does not run under valgrind";
#ifdef __clang__
  // valgrind 3.19 gives up on the DWARF 5 of Clang 14 (DW_FORM_strx1 and
  // its kin) before the program starts.
  GTEST_SKIP() << "Debian 12's valgrind cannot read a Clang build's debug "
                  "information";
#endif
  if (access("/usr/bin/valgrind", X_OK) != 0) GTEST_SKIP() << "no valgrind here";
  const std::vector<std::string> program = programCommand();
  if (elfKindOf(program.front()) != elfKindOf("/proc/self/exe")) {
    // An i386 program, say, which valgrind runs only with the 32-bit C
    // library's debugging symbols.
    GTEST_SKIP() << "valgrind here runs programs of this machine's own kind";
  }
  RunStart start;
  start.inputFile = kWorkedAnswersFile;
  start.command = {"/usr/bin/valgrind", "-q", "--tool=memcheck"};
  start.command.insert(start.command.end(), program.begin(), program.end());
  start.limit = std::chrono::milliseconds(60000);
  const Finished end = runDetached(start);
  EXPECT_TRUE(end.exited) << end.err;
  EXPECT_EQ(0, end.exitStatus) << end.err;
  EXPECT_EQ(readFixture("worked_bill.expected"), end.out) << end.err;
}

#if defined(__x86_64__)

// A traced program, stopped where it sleeps in a system call, made to run
// other calls there one by one, and then let go to sleep on.
class Injection {
 public:
  explicit Injection(pid_t pid) : pid_(pid) {
    if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0) return;
    attached_ = true;
    int status = 0;
    if (ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
        ptrace(PTRACE_GETREGS, pid, nullptr, &saved_) != 0) {
      return;
    }
    // Stopped on its way out of the call it slept in, whose instruction
    // ends where it stopped.
    errno = 0;
    const long code = ptrace(PTRACE_PEEKTEXT, pid, saved_.rip - 2, nullptr);
    callInstruction_ = saved_.rip - 2;
    ready_ = errno == 0 && (code & 0xffff) == 0x050f;
    scratch_ = (saved_.rsp - 4096) & ~std::uint64_t{15};
  }
  ~Injection() {
    if (!attached_) return;
    if (ready_) ptrace(PTRACE_SETREGS, pid_, nullptr, &saved_);
    ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
  }
  Injection(const Injection&) = delete;
  Injection& operator=(const Injection&) = delete;

  bool ready() const { return ready_; }
  // The call the program slept in.
  unsigned long long sleptIn() const { return saved_.orig_rax; }

  // Copies text into the program's memory, below its stack, and returns
  // its address there.
  std::uint64_t put(const std::string& text) {
    const std::uint64_t at = scratch_;
    std::string bytes = text;
    bytes.resize((text.size() / 8 + 1) * 8, '\0');
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
      long word = 0;
      std::memcpy(&word, bytes.data() + i, 8);
      ptrace(PTRACE_POKEDATA, pid_, at + i, word);
    }
    scratch_ += bytes.size();
    return at;
  }

  // Runs one call in the program; returns what it returned, -errno on
  // failure, or 1 << 40 if it could not be run.
  long long call(long number, std::array<std::uint64_t, 6> args = {}) {
    constexpr long long kNotRun = 1LL << 40;
    if (!ready_) return kNotRun;
    user_regs_struct regs = saved_;
    regs.rip = callInstruction_;
    regs.rax = static_cast<unsigned long long>(number);
    regs.orig_rax = ~0ULL;  // no call of its own to restart on the way back
    regs.rdi = args[0];
    regs.rsi = args[1];
    regs.rdx = args[2];
    regs.r10 = args[3];
    regs.r8 = args[4];
    regs.r9 = args[5];
    int status = 0;
    if (ptrace(PTRACE_SETREGS, pid_, nullptr, &regs) != 0 ||
        ptrace(PTRACE_SINGLESTEP, pid_, nullptr, nullptr) != 0 ||
        waitpid(pid_, &status, 0) != pid_ || !WIFSTOPPED(status) ||
        WSTOPSIG(status) != SIGTRAP || ptrace(PTRACE_GETREGS, pid_, nullptr, &regs) != 0) {
      ready_ = false;
      return kNotRun;
    }
    return static_cast<long long>(regs.rax);
  }

 private:
  pid_t pid_;
  bool attached_ = false;
  bool ready_ = false;
  user_regs_struct saved_{};
  std::uint64_t callInstruction_ = 0;
  std::uint64_t scratch_ = 0;
};

std::uint64_t word(long long value) { return static_cast<std::uint64_t>(value); }

// True when pid runs an x86-64 program, whose calls the injection makes;
// not an i386 one, which the amd64 kernel runs too.
bool runsAmd64Program(pid_t pid) {
  std::ifstream exe("/proc/" + std::to_string(pid) + "/exe", std::ios::binary);
  Elf64_Ehdr header{};
  exe.read(reinterpret_cast<char*>(&header), sizeof header);
  return exe && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
         header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_machine == EM_X86_64;
}

TEST(Confinement, CallsPutIntoTheWaitingProgramFail) {
  if (!runsNatively()) GTEST_SKIP() << "qemu-user and wine confine nothing";
  if (kRefusesNothing) {
    GTEST_SKIP() << "a build that counts coverage, or runs under a sanitizer, "
                    "refuses nothing";
  }
  char folder[] = "/tmp/hotelbill-confined-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::string made = std::string(folder) + "/made";
  const long long refused = -EPERM;

  PtyRun run = startWaitingForKey();
  ASSERT_TRUE(stillWaiting(run));
  if (!runsAmd64Program(run.pid.get())) {
    endRun(run);
    rmdir(folder);
    GTEST_SKIP() << "the calls are put in as an x86-64 program makes them";
  }
  {
    Injection program(run.pid.get());
    ASSERT_TRUE(program.ready());
    EXPECT_EQ(static_cast<unsigned long long>(SYS_ppoll), program.sleptIn());
    const std::uint64_t answers = program.put(kWorkedAnswersFile);
    const std::uint64_t newFile = program.put(made);
    const std::uint64_t tty = program.put("/dev/tty");
    const std::uint64_t shell = program.put("/bin/sh");
    const std::uint64_t atCwd = word(AT_FDCWD);
    const struct {
      const char* what;
      long number;
      std::array<std::uint64_t, 6> args;
    } calls[] = {
        {"open a file", SYS_openat, {atCwd, answers, O_RDONLY}},
        {"open a file by open()", SYS_open, {answers, O_RDONLY}},
        {"open the terminal by a path of its own", SYS_openat, {atCwd, tty, O_RDWR}},
        {"create a file", SYS_openat, {atCwd, newFile, O_WRONLY | O_CREAT | O_EXCL, 0600}},
        {"create a file by creat()", SYS_creat, {newFile, 0600}},
        {"make a socket", SYS_socket, {AF_INET, SOCK_STREAM, 0}},
        {"make a local socket", SYS_socket, {AF_UNIX, SOCK_STREAM, 0}},
        {"run a program", SYS_execve, {shell, 0, 0}},
        {"fork", SYS_fork, {}},
        {"fork by clone()", SYS_clone, {SIGCHLD, 0, 0, 0, 0}},
        {"signal the test", SYS_kill, {word(getpid()), 0}},
    };
    for (const auto& call : calls) {
      EXPECT_EQ(refused, program.call(call.number, call.args)) << call.what;
    }
    // What the program does itself still works.
    EXPECT_EQ(word(run.pid.get()), word(program.call(SYS_getpid)));
  }
  EXPECT_NE(0, access(made.c_str(), F_OK));
  rmdir(folder);
  EXPECT_TRUE(stillWaiting(run));
  expectAKeyEndsTheWait(run);
}

#endif

}  // namespace
