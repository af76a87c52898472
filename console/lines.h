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

// The columns a message's lines fit in at a terminal: its width, but no
// more than kTerminalColumns, so that a message keeps on a wide terminal
// the lines it has on one of 80; and no fewer than kNarrowestColumns,
// where a line still holds each word of a message and a shortened quote.
inline constexpr std::size_t kTerminalColumns = 80;
inline constexpr std::size_t kNarrowestColumns = 20;

// The columns of the terminal on descriptor, within the bounds above;
// kTerminalColumns where it is no terminal or does not say.
std::size_t terminalColumns(int descriptor);

// A message's line so far: its parts follow each other after a blank
// where they fit, and a part that does not starts the next line; a part
// wider than a whole line is broken at its blanks. Redirected (columns
// kOneLine), a message stays one line, for the scripts that read it.
struct MessageLine {
  // EQUIVALENT_MUTANT(1 -> 2): One column less than the most there can be is
  // still more than any message takes.
  static constexpr std::size_t kOneLine = static_cast<std::size_t>(-1);
  std::size_t columns = kOneLine;
  std::size_t used = 0;  // the columns written on the line
};

// The line of a message at a terminal of columns, or redirected.
inline MessageLine messageLine(bool atTerminal, std::size_t columns) {
  return {atTerminal ? columns : MessageLine::kOneLine, 0};
}

// Writes text as the next part of line, as wide as its bytes (ASCII).
void writePart(OutputBuffer& out, MessageLine& line, std::string_view text);
