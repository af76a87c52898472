// What Boost calls in place of a throw, in the build whose working type
// Boost computes (soft_extended.h).
//
// Boost reports what it cannot compute by throwing. The program is built
// without exceptions, so Boost calls one of these instead. The cost rules
// never ask Boost for what it refuses (the highest bit of zero, say), so
// neither is ever reached; if one were, the program would end at once
// rather than print a figure.
#include <boost/throw_exception.hpp>

#include <cstdlib>

namespace boost {

void throw_exception(const std::exception& /*error*/) { std::abort(); }

void throw_exception(const std::exception& /*error*/,
                     const boost::source_location& /*where*/) {
  std::abort();
}

}  // namespace boost
