// The program's own confinement, for the C floors: called first in their
// main, so that a floor pays for what the program pays for: the inherited
// descriptors closed, the terminal opened (and closed again, since a floor
// has no key wait), and the three layers.
#include <fcntl.h>
#include <unistd.h>

#include "app/confinement/confinement.h"

extern "C" void confineFloor();
extern "C" void confineFloor() {
  closeInheritedDescriptors();
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  confineProcess();
  if (tty >= 0) close(tty);
}
