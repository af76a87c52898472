/*
 * Checks the errno texts in two ways: word for word against a table, then as a set that must be
 * complete, printable and free of duplicates. The last part runs writeReason into buffers in
 * memory, once for an errno without a text and once for one with. The errno names stand here
 * without #ifdef, so the test builds only where the platform defines them all.
 */
#include "console/messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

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

}  // namespace
