// What a build for finding the calls a new C library needs does with a
// call the filter refuses (-DHOTELBILL_CONFINE_DEBUG=ON): the filter traps
// it instead of failing it, and the handler installed here names the call
// on standard error, makes it fail with EPERM as the filter would have,
// and lets the program carry on. The handler asks nothing of the system
// but the write of its line.
#pragma once

// Installs the handler of the trapped calls (SIGSYS).
void nameRefusedCalls();
