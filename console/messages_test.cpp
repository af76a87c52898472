#include "console/messages.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "console/memory_buffers.h"

namespace {

// Every errno that reading, writing or opening the terminal can meet has
// a reason of its own, in German and in printable ASCII; any other still
// gets one, its number.
TEST(Reasons, GiveEveryErrorOfTheProgramsPathsAGermanReason) {
  const struct {
    int error;
    const char* reason;
  } known[] = {
      // The operator reads each of these: each says its own error.
      {EPERM, "Vorgang nicht erlaubt"},
      {ENOENT, "Datei oder Verzeichnis nicht vorhanden"},
      {EINTR, "Aufruf durch ein Signal unterbrochen"},
      {EIO, "Ein- oder Ausgabefehler"},
      {ENXIO, "Geraet oder Adresse nicht vorhanden"},
      {EBADF, "Ungueltiger Dateideskriptor"},
      {EAGAIN, "Ressource zur Zeit nicht verfuegbar"},
      {ENOMEM, "Nicht genug Speicher"},
      {EACCES, "Zugriff verweigert"},
      {EBUSY, "Geraet oder Ressource belegt"},
      {ENODEV, "Geraet nicht vorhanden"},
      {ENOTDIR, "Kein Verzeichnis"},
      {EISDIR, "Ist ein Verzeichnis"},
      {EINVAL, "Ungueltiges Argument"},
      {ENFILE, "Zu viele offene Dateien im System"},
      {EMFILE, "Zu viele offene Dateien"},
      {EFBIG, "Datei zu gross"},
      {ENOSPC, "Kein Platz mehr auf dem Geraet"},
      {EROFS, "Dateisystem nur zum Lesen"},
      {EPIPE, "Pipe ohne Leser"},
      {ENAMETOOLONG, "Dateiname zu lang"},
      {ELOOP, "Zu viele Ebenen symbolischer Verweise"},
      {ETXTBSY, "Programmdatei in Benutzung"},
      {EOVERFLOW, "Wert zu gross fuer den Datentyp"},
      {ENOBUFS, "Kein Pufferplatz verfuegbar"},
      {ECONNRESET, "Verbindung von der Gegenseite zurueckgesetzt"},
      {ENOTCONN, "Socket nicht verbunden"},
      {ETIMEDOUT, "Zeitueberschreitung der Verbindung"},
      {EDESTADDRREQ, "Zieladresse fehlt"},
      {EDQUOT, "Speicherkontingent ueberschritten"},
      {ESTALE, "Veralteter Verweis auf eine Datei"},
  };
  for (const auto& k : known) {
    // One side is a string_view, so this compares the characters and not the addresses.
    EXPECT_EQ(k.reason, reasonFor(k.error)) << std::strerror(k.error);
  }
  // Each errno stands here once, under the first group it fits, even if other calls can meet it
  // too. A repeated one would make the set below smaller than this array and fail the size check.
  const int paths[] = {
      // reading
      EISDIR, EIO, EBADF, EINVAL, ENXIO, EOVERFLOW, ENOMEM, ECONNRESET,
      ETIMEDOUT, ENOTCONN, ENOBUFS, ESTALE, EPERM, EACCES, EAGAIN, EINTR,
      // writing
      ENOSPC, EFBIG, EPIPE, EDQUOT, EDESTADDRREQ,
      // opening the terminal
      EMFILE, ENFILE, EBUSY, ENODEV, ENOENT, ENOTDIR, ENAMETOOLONG, ELOOP,
      EROFS, ETXTBSY};
  std::set<std::string> seen;
  for (const int error : paths) {
    const std::string reason(reasonFor(error));
    EXPECT_FALSE(reason.empty()) << std::strerror(error);
    for (const char c : reason) {
      // An umlaut fails whether char is signed or not: its bytes are either negative or above
      // 0x7e. Hence spellings such as "Geraet".
      EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << reason;
    }
    seen.insert(reason);
  }
  // The set drops equal texts, so the sizes agree only if all 31 reasons differ.
  EXPECT_EQ(std::size(paths), seen.size()) << "two errors share a reason";

  // 9999 has no row in the table and so takes the path that writes the number.
  MemoryOutput out;
  writeReason(out.buffer, 9999);
  EXPECT_EQ("Fehler Nr. 9999", out.written());
  // A fresh buffer, because written() returns all the output since the start and would still hold
  // the first text. No newline is expected, as writeReason leaves the line open for its caller.
  MemoryOutput named;
  writeReason(named.buffer, ENOSPC);
  EXPECT_EQ("Kein Platz mehr auf dem Geraet", named.written());
}

// Its lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// A message of two parts stays one line when redirected; at a terminal its
// parts share a line where they fit, and a part wider than the line is
// broken between its words, so that no line is wider than the terminal.
TEST(Messages, FitTheTerminalsColumns) {
  const struct {
    const char* name;
    void (*write)(OutputBuffer&, bool, std::size_t);
    std::vector<std::size_t> lines;  // at 80, 60, 40 and 20 columns
  } cases[] = {
      {"ended", [](OutputBuffer& err, bool atTerminal, std::size_t columns) {
         writeEnded(err, "Anzahl Kinder fuer Fruehstueck", 12, atTerminal, columns);
       }, {2, 2, 3, 6}},
      {"out of range", [](OutputBuffer& err, bool atTerminal, std::size_t columns) {
         writeOutOfRange(err, "Kosten Uebernachtung Erwachsene", atTerminal, columns);
       }, {2, 2, 4, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryOutput redirected;
    c.write(redirected.buffer, false, 20);
    const std::string line = redirected.written();
    ASSERT_EQ(1u, linesOf(line).size()) << line;
    const std::size_t widths[] = {80, 60, 40, 20};
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(std::to_string(widths[i]) + " columns");
      MemoryOutput err;
      c.write(err.buffer, true, widths[i]);
      const std::vector<std::string> lines = linesOf(err.written());
      EXPECT_EQ(c.lines[i], lines.size()) << err.written();
      std::string joined;
      for (const std::string& each : lines) {
        EXPECT_LE(each.size(), widths[i]) << each;
        joined += (joined.empty() ? "" : " ") + each;
      }
      EXPECT_EQ(line, joined + "\n");
    }
  }
}

// The columns of a terminal, within 20 and 80; 80 where it says none, or
// is no terminal.
TEST(Messages, TakeTheTerminalsColumnsWithinTheirBounds) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
  const struct {
    unsigned short columns;
    std::size_t taken;
  } cases[] = {{0, 80}, {1, 20}, {19, 20}, {20, 20}, {21, 21}, {79, 79}, {80, 80},
               {81, 80}, {500, 80}};
  for (const auto& c : cases) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = c.columns;
    ASSERT_EQ(0, ioctl(master, TIOCSWINSZ, &size));
    EXPECT_EQ(c.taken, terminalColumns(slave)) << c.columns;
  }
  close(master);
  close(slave);
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  EXPECT_EQ(80u, terminalColumns(ends[1]));
  close(ends[0]);
  close(ends[1]);
}

// Parts share a line where they fit to the last column, and start the
// next one where they do not; a part wider than a whole line is broken
// between its words, each word going on where it fits.
TEST(Messages, PutEachPartWhereItFits) {
  const struct {
    std::size_t columns;
    std::vector<std::string> parts;
    std::string written;
  } cases[] = {
      {10, {"a", "b", "c"}, "a b c"},
      {10, {"abc", "de", "fgh"}, "abc de fgh"},
      {10, {"abc", "de", "fghi"}, "abc de\nfghi"},
      {3, {"a", "bcd"}, "a\nbcd"},
      {10, {"abcd", "efgh", "ij"}, "abcd efgh\nij"},
      {10, {"abcde", "fghi"}, "abcde fghi"},
      {10, {"abcde", "fghij"}, "abcde\nfghij"},
      {10, {"abcdefghij", "k"}, "abcdefghij\nk"},
      {10, {"ab", "cd ef gh ij kl"}, "ab\ncd ef gh\nij kl"},
      {10, {"ab cd efghijklmn op"}, "ab cd\nefghijklmn\nop"},
      {MessageLine::kOneLine, {"ab", "cd ef"}, "ab cd ef"},
  };
  for (const auto& c : cases) {
    MemoryOutput out;
    MessageLine line{c.columns, 0};
    for (const std::string& part : c.parts) writePart(out.buffer, line, part);
    out.buffer.flush();
    EXPECT_EQ(c.written, out.written()) << c.parts[0];
  }
}

// Where the label leaves room for a quote of a few characters, the quote
// follows it; where not, the quote starts the next line, and may take all
// of it but the colon.
TEST(Messages, PutTheQuoteAfterTheLabelOnlyWhereItShowsEnough) {
  const std::string label = "Preis pro Uebernachtung: ungueltige Eingabe";  // 43
  const struct {
    std::size_t columns;
    const char* typed;
    std::string first;  // the complaint up to the quote's line end
  } cases[] = {
      // 43 columns, a blank, 12 for the quote and a colon: 57.
      {57, "80,00", label + " \"80,00\":\n"},
      {56, "80,00", label + "\n\"80,00\":\n"},
      {57, "12345678901234", label + " \"1234567...\":\n"},
      {79, "1234567890123456789012345678901234567890",
       label + " \"12345678901234567890123456789...\":\n"},
      {20, "1234567890123456789012345",
       "Preis pro\nUebernachtung:\nungueltige Eingabe\n\"12345678901234...\":\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    MemoryOutput err;
    writeRefusal(err.buffer,
                 {"Preis pro Uebernachtung", c.typed, AnswerKind::kPrice,
                  Refusal::kMalformed, Misfit::kComma},
                 true, c.columns);
    EXPECT_EQ(c.first, err.written().substr(0, c.first.size())) << err.written();
  }
}


// An argument refused is shown as the answer file it may have been meant
// for only where it can stand after "< " as it is: letters, digits and
// . _ / + - alone, not first a -. Every other is shown as antworten.txt.
TEST(Messages, NameARefusedArgumentAsAnAnswerFileOnlyWhereItIsPlain) {
  const struct {
    const char* argument;
    bool plain;
  } cases[] = {
      {"az", true},     {"AZ", true},     {"09", true},
      {"a.b_c/d+e-f", true},
      {"`", false},     {"{", false},     {"@", false},
      {"[", false},     {":", false},     {"-x", false},
      {"a b", false},   {"a$b", false},   {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    MemoryOutput err;
    writeUnknownArgument(err.buffer, c.argument);
    const std::string file = c.plain ? c.argument : "antworten.txt";
    EXPECT_NE(std::string::npos, err.written().find("< " + file + ","))
        << err.written();
  }
}

}  // namespace
