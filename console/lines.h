// Pieces shared by the dialogue and the report.
#pragma once

#include <ostream>
#include <string_view>

// Sets the groups of the dialogue and the report apart.
inline constexpr char separatorLine[] =
    "---------------------------------------------";

// Ends a line: a newline, flushed at once so it reaches the screen.
inline void endLine(std::ostream& out) {
  out << '\n';
  out.flush();
}

// Writes text as a whole line; returns false once out has failed.
inline bool writeLine(std::ostream& out, std::string_view text) {
  out << text;
  endLine(out);
  return static_cast<bool>(out);
}
