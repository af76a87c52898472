// Pieces shared by the dialogue and the report.
#pragma once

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
