// Pieces shared by the dialogue and the report.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/descriptor_buffers.h"

// Sets the groups of the dialogue and the report apart.
inline constexpr char separatorLine[] =
    "---------------------------------------------";

// A prompt or a report's label with the dots, colon and blanks that pad it
// taken off: "Kosten Telefon" of "Kosten Telefon ....: ".
inline std::string_view labelOf(std::string_view padded) {
  return {padded.data(), padded.find_last_not_of(" .:") + 1};
}

// Ends a line: a newline, flushed at once so it reaches the screen.
inline void endLine(OutputBuffer& out) {
  out << '\n';
  out.flush();
}

// Writes text as a whole line; returns false once out has failed.
inline bool writeLine(OutputBuffer& out, std::string_view text) {
  out << text;
  endLine(out);
  return static_cast<bool>(out);
}

// The columns of a terminal, which each line of a message must fit in.
inline constexpr std::size_t kTerminalColumns = 80;

// What stands between the two parts of a message, as wide as given: a
// blank, or at a terminal a line end where one line would not fit.
// Redirected, a message stays one line, for the scripts that read it.
inline char messageBreak(std::size_t headColumns, std::size_t tailColumns,
                         bool atTerminal) {
  return atTerminal && headColumns + 1 + tailColumns > kTerminalColumns ? '\n'
                                                                        : ' ';
}
