// Pieces shared by the dialogue and the report.
#pragma once

#include <ostream>

// Sets the groups of the dialogue and the report apart.
inline constexpr char separatorLine[] =
    "---------------------------------------------";

// Ends a line: a newline, flushed at once so it reaches the screen.
inline void endLine(std::ostream& out) {
  out << '\n';
  out.flush();
}
