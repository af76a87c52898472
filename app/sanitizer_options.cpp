// Linked into the program only in a build with the sanitizers. Their leak
// check at exit stops the process from a thread of its own, which the
// confined program can no longer make, and fails for it; and once started
// the program allocates nothing it could leak. Every other check stays.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
