// The program's own confinement, for the C floors: called first in their
// main, so that a floor pays for what the program pays for. A floor has
// no key wait, but the filter is built for the terminal's path all the
// same.
#include "app/confinement.h"
#include "app/key_wait.h"

const char kTerminalPath[] = "/dev/tty";

extern "C" void confineFloor();
extern "C" void confineFloor() { confineProcess(); }
