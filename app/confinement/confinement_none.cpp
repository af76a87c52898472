// Where there is no Linux kernel to ask, the program runs unconfined.
#include "app/confinement/confinement.h"

void closeInheritedDescriptors() {}

Confinement confineProcess() { return {}; }
