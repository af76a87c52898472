// What a build for finding the calls a new C library needs does
// (-DHOTELBILL_CONFINE_DEBUG=ON): it says which layers of confinement took
// effect as it starts, and with a call the filter refuses, the filter traps
// it instead of failing it, and the handler installed here names the call
// on standard error, makes it fail with EPERM as the filter would have,
// and lets the program carry on. The handler asks nothing of the system
// but the write of its line.
#pragma once

// Installs the handler of the trapped calls (SIGSYS).
void nameRefusedCalls();

// Says on standard error which layers of confinement took effect.
struct Confinement;
void tellConfinement(const Confinement& confinement);
