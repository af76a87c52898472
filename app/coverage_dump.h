// In a build that counts coverage (HOTELBILL_COVERAGE), a run that a signal
// ends would lose its counts, which the C library's exit writes: such runs
// write them first. In every other build this is nothing.
#pragma once

#ifdef HOTELBILL_COVERAGE
extern "C" void __gcov_dump();
inline void dumpCoverage() { __gcov_dump(); }
#else
inline void dumpCoverage() {}
#endif
