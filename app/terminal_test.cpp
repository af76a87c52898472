// The key wait's restore, through its seam, on a pseudo-terminal of the
// test's own: a restore that a signal interrupts must be tried again until
// the terminal has its modes back.
#include "app/terminal.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

struct Setter {
  int interruptions = 0;  // how many calls fail with EINTR first
  int otherFailures = 0;  // how many fail with EIO after those
  int calls = 0;
  int firstWhen = -1;
};
Setter setter;

int interruptedSetter(int tty, int when, const termios* modes) {
  if (setter.calls++ == 0) setter.firstWhen = when;
  if (setter.interruptions > 0) {
    --setter.interruptions;
    errno = EINTR;
    return -1;
  }
  if (setter.otherFailures > 0) {
    --setter.otherFailures;
    errno = EIO;
    return -1;
  }
  return tcsetattr(tty, when, modes);
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(RestoreModes, TriesAgainWhileASignalInterruptsIt) {
  const struct {
    const char* name;
    int interruptions;
    int otherFailures;
    bool flushInput;
    Restore restore;
    int calls;
  } cases[] = {
      {"at once", 0, 0, true, Restore::kRestored, 1},
      {"interrupted once", 1, 0, true, Restore::kRestored, 2},
      {"interrupted five times", 5, 0, false, Restore::kRestored, 6},
      {"failing for another reason", 0, 1, true, Restore::kFailed, 1},
      {"interrupted, then failing", 2, 1, false, Restore::kFailed, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
    termios saved;
    ASSERT_EQ(0, tcgetattr(slave, &saved));
    termios keyMode = saved;
    keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &keyMode));

    setter = {c.interruptions, c.otherFailures, 0, -1};
    EXPECT_EQ(c.restore,
              restoreModes(slave, saved, c.flushInput, interruptedSetter));
    EXPECT_EQ(c.calls, setter.calls);
    EXPECT_EQ(c.flushInput ? TCSAFLUSH : TCSANOW, setter.firstWhen);
    termios now;
    ASSERT_EQ(0, tcgetattr(slave, &now));
    EXPECT_EQ(c.restore == Restore::kRestored, sameModes(saved, now));
    close(master);
    close(slave);
  }
}

}  // namespace
