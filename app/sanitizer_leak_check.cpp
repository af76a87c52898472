// Linked into the program only in a build with the sanitizers. Their leak
// check at exit stops the process from a thread of its own, which the
// confined program can no longer make. Once started the program allocates
// nothing, so the check is made before main instead, where it finds what it
// would find at exit; it is then not made again.
#include <sanitizer/lsan_interface.h>

namespace {

__attribute__((constructor)) void checkLeaksBeforeConfinement() { __lsan_do_leak_check(); }

}  // namespace
