// The running program confined: while it waits for its key, the kernel
// shows it without new privileges and under a call filter, and calls put
// into it from outside, by ptrace, fail; the key still ends it, with 0.
#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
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

// True when the program at path is linked dynamically, and so takes what
// LD_PRELOAD names: it has an interpreter (PT_INTERP), the loader.
bool linkedDynamically(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  Elf64_Ehdr header{};
  file.read(reinterpret_cast<char*>(&header), sizeof header);
  if (!file || header.e_ident[EI_CLASS] != ELFCLASS64) return false;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    file.seekg(static_cast<std::streamoff>(header.e_phoff + static_cast<Elf64_Off>(i) * header.e_phentsize));
    file.read(reinterpret_cast<char*>(&segment), sizeof segment);
    if (file && segment.p_type == PT_INTERP) return true;
  }
  return false;
}

// Why a preloaded library's tries cannot be made here, or nullptr.
const char* noPreloadHere() {
  if (!runsNatively()) return "qemu-user and wine confine nothing";
  if (kRefusesNothing) {
    return "a build that counts coverage, or runs under a sanitizer, refuses "
           "nothing, and a sanitizer's run-time must come first";
  }
  if (!linkedDynamically(programCommand().front())) {
    return "a program linked statically takes no preloaded library";
  }
  return nullptr;
}

// Runs the program with the library preloaded, trying what tries names, on
// a pseudo-terminal: it answers the questions and ends the key wait.
// A filter around it refuses the calls refused names.
Finished runPreloadedOnPty(const std::string& tries, const std::string& program,
                           const std::vector<OuterRefusal>& refused = {}) {
  PtyRun run = forkOnPty([&tries, &program, &refused] {
    setenv("LD_PRELOAD", PRELOADED_LIBRARY, 1);
    setenv("HOTELBILL_PRELOAD_TRIES", tries.c_str(), 1);
    if (!refused.empty() && !refuseAround(refused)) _exit(126);
    execCommand({program});
  });
  const char* missed = nullptr;
  if (!waitFor(run, "Preis pro Uebernachtung ..........: ")) {
    missed = "the first question";
  } else if (!waitFor(run, "preloaded: thread: make a socket ")) {
    missed = "the first thread's socket";
  } else {
    type(run, readFixture("worked_bill_one_line.answers") + "\n");
    if (!waitForKeyMode(run)) missed = "the key wait";
  }
  if (missed != nullptr) ADD_FAILURE() << missed << " never came:\n" << run.seen;
  type(run, "x");
  return waitForEnd(run);
}

// Threads that a preloaded library starts before main are confined with
// the program (the filter is installed on every thread), and so is the
// library's work at exit, after main: each try fails, every thread ends,
// and the program still ends as it would have, with 0.
TEST(Confinement, WhatAPreloadedLibraryDoesIsConfinedToo) {
  if (const char* why = noPreloadHere()) GTEST_SKIP() << why;
  const Finished end = runPreloadedOnPty("thread exit", programCommand().front());
  EXPECT_TRUE(end.exited) << end.out;
  EXPECT_EQ(0, end.exitStatus) << end.out;
  EXPECT_NE(std::string::npos, end.out.find("preloaded: thread: open a file 1\r\n")) << end.out;
  EXPECT_NE(std::string::npos, end.out.find("preloaded: thread: make a socket 1\r\n"))
      << end.out;
  EXPECT_NE(std::string::npos, end.out.find("preloaded: at exit: threads ended, first ran "
                                            "confined: "))
      << end.out;
  EXPECT_NE(std::string::npos, end.out.find("preloaded: at exit: make a socket 1\r\n"
                                             "preloaded: at exit: make a file in memory 1\r\n"))
      << end.out;
}

// The program as built, and the build that names its refused calls.
std::vector<std::string> confinedBuilds() {
  std::vector<std::string> builds = {programCommand().front()};
#ifdef HOTELBILL_NAMING_EXE
  builds.emplace_back(HOTELBILL_NAMING_EXE);
#endif
  return builds;
}

// Landlock's version here, or 0.
long landlockAbi() {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U);
  return abi > 0 ? abi : 0;
}

// A run of program, with no terminal, on the worked answers, with the
// library preloaded trying what tries names.
RunStart preloadedRun(const char* program, const std::string& tries) {
  RunStart start;
  start.command = {program};
  start.inputFile = kWorkedAnswersFile;
  start.environment = {std::string("LD_PRELOAD=") + PRELOADED_LIBRARY,
                       "HOTELBILL_PRELOAD_TRIES=" + tries};
  return start;
}

// Where the threads first run only once the program is confined (on one
// processor at a real-time priority, they wait for the main thread to
// wait), the C library registers each with the kernel and gives back its
// stack as it ends under the filter: the threads and the program go on,
// and the bill comes, in the naming build too, which names no call of
// theirs. A refused registration would abort the process; a trapped one,
// with every signal blocked, would end it by SIGSYS. Landlock is left out
// as a kernel without it would: asked on every thread, it would wake the
// threads before the filter is installed.
TEST(Confinement, ThreadsThatFirstRunConfinedStartAndEnd) {
  if (const char* why = noPreloadHere()) GTEST_SKIP() << why;
  for (const std::string& build : confinedBuilds()) {
    SCOPED_TRACE(build);
    const Finished end = runPreloadedOnPty("late thread exit", build,
                                           {{SYS_landlock_create_ruleset, ENOSYS}});
    if (end.out.find("preloaded: late: on one processor at a real-time priority 1\r\n") !=
        std::string::npos) {
      GTEST_SKIP() << "no real-time priority here (EPERM)";
    }
    EXPECT_TRUE(end.exited) << end.out;
    EXPECT_EQ(0, end.exitStatus) << end.out;
    EXPECT_NE(std::string::npos, end.out.find(kWorkedLastLine)) << end.out;
    EXPECT_NE(std::string::npos, end.out.find("preloaded: thread: make a socket 1\r\n"))
        << end.out;
    EXPECT_NE(std::string::npos,
              end.out.find("preloaded: at exit: threads ended, first ran confined: 4 0\r\n"))
        << end.out;
    for (const char* call : {"rseq", "set_robust_list", "madvise"}) {
      EXPECT_EQ(std::string::npos, end.out.find(std::string("refused ") + call)) << end.out;
    }
  }
}

// What a parent left open is closed, the descriptors above a limit it
// lowered after it opened them too. Where the kernel has no close_range
// (before Linux 5.9, or a filter around the program refuses it) and /proc
// is not mounted (a directory cannot be opened), those below the limit are
// closed all the same, and the program runs as it would have: the C
// library's closefrom would abort it before the first question.
TEST(Confinement, ClosesWhatWasLeftOpenWithOrWithoutCloseRange) {
  if (!runsNatively()) GTEST_SKIP() << "qemu-user and wine confine nothing";
  const struct {
    const char* name;
    int limit;
    std::vector<OuterRefusal> refused;
  } cases[] = {
      {"a limit lowered below them", 64, {}},
      {"no close_range nor /proc",
       0,
       {{SYS_close_range, ENOSYS}, {SYS_openat, ENOENT, 2, 0, O_DIRECTORY}}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    PtyStart start{kWorkedAnswersFile};
    start.leakedDescriptors = 200;
    start.descriptorLimit = each.limit;
    start.refusedAround = each.refused;
    PtyRun run = startOnPty(start);
    ASSERT_TRUE(waitForKeyMode(run)) << run.seen;
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), openDescriptorsOf(run.pid.get()));
    expectAKeyEndsTheWait(run);
  }
}

// True when the program under test is of the test's own architecture, so
// that a filter around it names its calls by the numbers the test knows
// (not so an i386 program, which the amd64 kernel runs too).
bool programOfThisArchitecture() {
  return elfKindOf(programCommand().front()) == elfKindOf("/proc/self/exe");
}

// A call that a filter around the program traps in the key wait (ppoll,
// as the key wait alone makes it) ends it by SIGSYS, as it would have
// without the watch, once the terminal has its modes back.
TEST(Confinement, ACallTrappedAroundTheProgramEndsItWithTheModesBack) {
  if (!runsNatively()) GTEST_SKIP() << "qemu-user and wine confine nothing";
  if (!programOfThisArchitecture()) GTEST_SKIP() << "a program of another architecture";
  PtyStart start{kWorkedAnswersFile};
  start.refusedAround = {{SYS_ppoll, kTrapped}};
  PtyRun run = startOnPty(start);
  const Finished end = waitForEnd(run);
  EXPECT_FALSE(end.exited) << end.out;
  EXPECT_EQ(SIGSYS, end.signal) << end.out;
  EXPECT_NE(std::string::npos, end.out.find(kWorkedLastLine)) << end.out;
  EXPECT_TRUE(modesRestored(run));
  endRun(run);
}

// A thread that a preloaded library starts, where the call filter cannot
// be installed (a filter around the program refuses seccomp), still cannot
// open a file: Landlock is asked on every thread at once, where the kernel
// has that (version 8).
TEST(Confinement, LandlockReachesEveryThreadWhereTheFilterCannot) {
  if (const char* why = noPreloadHere()) GTEST_SKIP() << why;
  if (landlockAbi() < 8) GTEST_SKIP() << "Landlock here cannot restrict every thread";
  RunStart start = preloadedRun(programCommand().front().c_str(), "thread files");
  start.refusedAround = {{SYS_seccomp, ENOSYS}, {SYS_prctl, EINVAL, 0, PR_SET_SECCOMP}};
  const Finished end = runDetached(start);
  EXPECT_TRUE(end.exited) << end.err;
  EXPECT_EQ(0, end.exitStatus) << end.err;
  EXPECT_EQ(readFixture("worked_bill.expected"), end.out);
  EXPECT_NE(std::string::npos, end.err.find("preloaded: thread: open a file 13\n")) << end.err;
}

#ifdef HOTELBILL_NAMING_EXE

// The build that names refused calls says which layers took effect, names
// the socket and the file in memory a preloaded library makes at exit,
// lets each fail with EPERM, and carries on: the bill and the status are
// the program's own.
TEST(Confinement, TheNamingBuildNamesARefusedCallAndCarriesOn) {
  if (const char* why = noPreloadHere()) GTEST_SKIP() << why;
  const Finished end = runDetached(preloadedRun(HOTELBILL_NAMING_EXE, "exit"));
  EXPECT_TRUE(end.exited) << end.err;
  EXPECT_EQ(0, end.exitStatus) << end.err;
  EXPECT_EQ(readFixture("worked_bill.expected"), end.out);
  EXPECT_EQ("hotelbill: confined: no new privileges 1, Landlock " +
                std::to_string(landlockAbi()) + ", call filter 1, on every thread 1\n"
                "hotelbill: the call filter refused socket (" + std::to_string(SYS_socket) +
                ")\npreloaded: at exit: make a socket 1\n"
                "hotelbill: the call filter refused memfd_create (" +
                std::to_string(SYS_memfd_create) +
                ")\npreloaded: at exit: make a file in memory 1\n",
            end.err);
}

// A refused call that the headers do not know is named as unknown, and
// one through another architecture's interface as such, never by the
// name this architecture gives its number.
TEST(Confinement, TheNamingBuildNamesNoCallItDoesNotKnow) {
  if (const char* why = noPreloadHere()) GTEST_SKIP() << why;
  const Finished end = runDetached(
      preloadedRun(HOTELBILL_NAMING_EXE, "exit unknown call other architecture"));
  EXPECT_TRUE(end.exited) << end.err;
  EXPECT_EQ(0, end.exitStatus) << end.err;
  EXPECT_NE(std::string::npos,
            end.err.find("hotelbill: the call filter refused an unknown call (5000)\n"
                         "preloaded: at exit: an unknown call 1\n"))
      << end.err;
#ifdef __x86_64__
  EXPECT_NE(std::string::npos,
            end.err.find("hotelbill: the call filter refused a call of another "
                         "architecture (20)\npreloaded: at exit: a call of another "
                         "architecture 1\n"))
      << end.err;
#endif
}

// What the naming build says it installed is what the kernel took: where
// a thread has a filter of its own, or only prctl can install one (a
// filter around the program refuses seccomp), the filter holds for the
// program's own thread alone; where neither can, there is none.
TEST(Confinement, TheNamingBuildSaysWhereTheFilterHolds) {
  if (const char* why = noPreloadHere()) GTEST_SKIP() << why;
  const std::string landlock = std::to_string(landlockAbi());
  const struct {
    const char* tries;
    std::vector<OuterRefusal> refused;
    std::string told;
  } cases[] = {
      {"thread own filter", {}, "Landlock " + landlock + ", call filter 1, on every thread 0"},
      {"", {{SYS_seccomp, ENOSYS}}, "Landlock " + landlock + ", call filter 1, on every thread 0"},
      {"",
       {{SYS_seccomp, ENOSYS}, {SYS_prctl, EINVAL, 0, PR_SET_SECCOMP}},
       "Landlock " + landlock + ", call filter 0, on every thread 0"},
      {"", {{SYS_landlock_create_ruleset, ENOSYS}}, "Landlock 0, call filter 1, on every thread 1"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.told);
    RunStart start = preloadedRun(HOTELBILL_NAMING_EXE, each.tries);
    start.refusedAround = each.refused;
    const Finished end = runDetached(start);
    EXPECT_TRUE(end.exited) << end.err;
    EXPECT_EQ(0, end.exitStatus) << end.err;
    EXPECT_EQ(readFixture("worked_bill.expected"), end.out);
    EXPECT_NE(std::string::npos,
              end.err.find("hotelbill: confined: no new privileges 1, " + each.told + "\n"))
        << end.err;
  }
}

// A call refused while the naming build waits for its key is named, and
// the wait goes on; a SIGSYS that no filter raised (kill -SYS) ends the
// program by its default action, after the terminal has its modes back,
// and names nothing.
TEST(Confinement, TheNamingBuildInTheKeyWait) {
  if (const char* why = noPreloadHere()) GTEST_SKIP() << why;
  PtyRun run = forkOnPty([] {
    setenv("LD_PRELOAD", PRELOADED_LIBRARY, 1);
    setenv("HOTELBILL_PRELOAD_TRIES", "thread key wait", 1);
    const int in = open(kWorkedAnswersFile.c_str(), O_RDONLY);
    dup2(in, STDIN_FILENO);
    close(in);
    execCommand({HOTELBILL_NAMING_EXE});
  });
  ASSERT_TRUE(waitFor(run, "preloaded: in the key wait: make a socket 1\r\n")) << run.seen;
  EXPECT_NE(std::string::npos,
            run.seen.find("hotelbill: the call filter refused socket (" +
                          std::to_string(SYS_socket) + ")\r\n"))
      << run.seen;
  EXPECT_TRUE(stillWaiting(run));
  expectAKeyEndsTheWait(run);

  for (const bool inKeyWait : {false, true}) {
    SCOPED_TRACE(inKeyWait ? "in the key wait" : "at the first question");
    PtyRun killed = startCommandOnPty({HOTELBILL_NAMING_EXE});
    ASSERT_TRUE(waitFor(killed, "Preis pro Uebernachtung ..........: "));
    if (inKeyWait) {
      type(killed, readFixture("worked_bill_one_line.answers") + "\n");
      ASSERT_TRUE(waitForKeyMode(killed));
    }
    kill(killed.pid.get(), SIGSYS);
    const Finished end = waitForEnd(killed);
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(SIGSYS, end.signal);
    EXPECT_TRUE(modesRestored(killed));
    EXPECT_EQ(std::string::npos, end.out.find("refused")) << end.out;
    endRun(killed);
  }
}

#endif

// Where the kernel writes core files itself (a core_pattern that names a
// file, as Debian's "core" does), Landlock keeps a confined program from
// writing one, as the README says; a core_pattern that hands the core to
// a program (|systemd-coredump, say) gets it. A SIGQUIT in the key wait
// ends the program by its default action, after the terminal's modes are
// restored.
TEST(Confinement, ACoreDumpIsWrittenOnlyWhereTheReadmeSays) {
  if (!runsNatively()) GTEST_SKIP() << "qemu-user and wine confine nothing";
  if (kSanitized) {
    GTEST_SKIP() << "AddressSanitizer's run-time turns core dumps off (disable_coredump)";
  }
  rlimit core{};
  getrlimit(RLIMIT_CORE, &core);
  if (core.rlim_max == 0) GTEST_SKIP() << "no core may be dumped here (ulimit -Hc 0)";
  std::ifstream patternFile("/proc/sys/kernel/core_pattern");
  std::string pattern;
  std::getline(patternFile, pattern);
  char folder[] = "/tmp/hotelbill-core-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::vector<std::string> program = programCommand();
  PtyRun run = forkOnPty([&program, &folder] {
    rlimit largest{};
    getrlimit(RLIMIT_CORE, &largest);
    largest.rlim_cur = largest.rlim_max;  // ulimit -c unlimited, where it is
    if (setrlimit(RLIMIT_CORE, &largest) != 0 || chdir(folder) != 0) _exit(125);
    const int in = open(kWorkedAnswersFile.c_str(), O_RDONLY);
    dup2(in, STDIN_FILENO);
    execCommand(program);
  });
  ASSERT_TRUE(waitForKeyMode(run));
  const bool landlockFiles = !kRefusesNothing && statusField(run.pid.get(), "Seccomp") == "2" &&
                             syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) > 0;
  kill(run.pid.get(), SIGQUIT);
  const Finished end = waitForEnd(run);
  EXPECT_EQ(SIGQUIT, end.signal);
  EXPECT_TRUE(modesRestored(run));
  const bool piped = !pattern.empty() && pattern[0] == '|';
  if (piped || !landlockFiles) {
    EXPECT_TRUE(end.coreDumped) << "core_pattern " << pattern;
  } else {
    EXPECT_FALSE(end.coreDumped) << "core_pattern " << pattern;
  }
  std::system(("rm -rf " + std::string(folder)).c_str());
}

// Why this build's programs cannot be run under valgrind here, or nullptr.
const char* noValgrindHere() {
  if (!runsNatively()) return "valgrind runs a native program";
  if (kSanitized) return "a sanitizer's run-time does not run under valgrind";
  // valgrind 3.19 gives up on the DWARF 5 of Clang 14 (DW_FORM_strx1 and
  // its kin) before the program starts.
#ifdef __clang__
  return "Debian 12's valgrind cannot read a Clang build's debug information";
#else
  return access("/usr/bin/valgrind", X_OK) != 0 ? "no valgrind here" : nullptr;
#endif
}

// Under valgrind, which makes the program's calls itself beside calls of
// its own, the program takes no more than no new privileges: it prints the
// bill and ends with status 0 as it would alone.
TEST(Confinement, UnderValgrindTheProgramRunsAsAlone) {
  if (const char* why = noValgrindHere()) GTEST_SKIP() << why;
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

#ifdef HOTELBILL_NAMING_EXE

// Which layers it took there, as the naming build says: no new privileges
// alone.
TEST(Confinement, UnderValgrindTheNamingBuildSaysItTookNoNewPrivilegesAlone) {
  if (const char* why = noValgrindHere()) GTEST_SKIP() << why;
  RunStart start;
  start.inputFile = kWorkedAnswersFile;
  start.command = {"/usr/bin/valgrind", "-q", "--tool=none", HOTELBILL_NAMING_EXE};
  start.limit = std::chrono::milliseconds(60000);
  const Finished end = runDetached(start);
  EXPECT_EQ(0, end.exitStatus) << end.err;
  EXPECT_EQ("hotelbill: confined: no new privileges 1, Landlock 0, call filter 0, "
            "on every thread 0\n",
            end.err);
}

#endif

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

// The address of text, with its terminating NUL, in the memory that
// process pid maps from its own program file (its read-only strings), or
// 0.
std::uint64_t addressInProgram(pid_t pid, const std::string& text) {
  const std::string proc = "/proc/" + std::to_string(pid);
  char exe[4096] = {};
  if (readlink((proc + "/exe").c_str(), exe, sizeof exe - 1) <= 0) return 0;
  std::ifstream maps(proc + "/maps");
  std::ifstream memory(proc + "/mem", std::ios::binary);
  const std::string wanted(text.c_str(), text.size() + 1);
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() < std::strlen(exe) ||
        line.compare(line.size() - std::strlen(exe), std::string::npos, exe) != 0) {
      continue;
    }
    const std::uint64_t from = std::stoull(line, nullptr, 16);
    const std::uint64_t to = std::stoull(line.substr(line.find('-') + 1), nullptr, 16);
    std::string bytes(to - from, '\0');
    memory.clear();
    memory.seekg(static_cast<std::streamoff>(from));
    memory.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (const std::size_t at = bytes.find(wanted); memory && at != std::string::npos) {
      return from + at;
    }
  }
  return 0;
}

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
    // The program's own string, which it opened its terminal with.
    const std::uint64_t ownTty = addressInProgram(run.pid.get(), "/dev/tty");
    ASSERT_NE(0U, ownTty);
    const std::uint64_t code = addressInProgram(run.pid.get(), "\x7f" "ELF") & ~std::uint64_t{4095};
    const std::uint64_t anywhere = 0;
    const std::uint64_t executable = PROT_READ | PROT_EXEC;
    const std::uint64_t privately = MAP_PRIVATE | MAP_ANONYMOUS;
    const std::uint64_t typed = program.put("x");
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
        {"open the terminal by the program's own string", SYS_openat, {atCwd, ownTty, O_RDWR}},
        {"open the terminal by openat2()", SYS_openat2, {atCwd, ownTty, typed, 24}},
        {"make a file in memory", SYS_memfd_create, {typed, 0}},
        {"map memory executable", SYS_mmap, {anywhere, 4096, executable, privately, word(-1), 0}},
        {"make its program's own pages writable", SYS_mprotect, {code, 4096, PROT_READ | PROT_WRITE}},
        {"type into the terminal", SYS_ioctl, {3, TIOCSTI, typed}},
        {"set up io_uring", SYS_io_uring_setup, {4, typed}},
        {"ask another process's group", SYS_getpgid, {word(getpid())}},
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
