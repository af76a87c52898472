/*
 * Turns an errno value into a short German text by searching a constant table, and writes that
 * text, or the bare number where no row matches, to an output buffer. An empty view is the
 * lookup's only sign of a miss, so no row may carry an empty text. The value comes in as an
 * argument; errno itself is not read here.
 */
#include "console/reasons.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace {

// Rows are brace-initialised, so the number must stay first and the text second.
struct Reason {
  int error;
  // cppcheck-suppress unusedStructMember ; read through find_if's result
  const char* text;
};

// What a read of standard input, a write of standard output or error, and
// the open of the terminal can fail with, on Linux and on Windows. Our own
// German for what POSIX calls each error.
constexpr Reason kReasons[] = {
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
#ifdef ELOOP
    {ELOOP, "Zu viele Ebenen symbolischer Verweise"},
#endif
#ifdef ETXTBSY
    {ETXTBSY, "Programmdatei in Benutzung"},
#endif
#ifdef EOVERFLOW
    {EOVERFLOW, "Wert zu gross fuer den Datentyp"},
#endif
#ifdef ENOBUFS
    {ENOBUFS, "Kein Pufferplatz verfuegbar"},
#endif
#ifdef ECONNRESET
    {ECONNRESET, "Verbindung von der Gegenseite zurueckgesetzt"},
#endif
#ifdef ENOTCONN
    {ENOTCONN, "Socket nicht verbunden"},
#endif
#ifdef ETIMEDOUT
    {ETIMEDOUT, "Zeitueberschreitung der Verbindung"},
#endif
#ifdef EDESTADDRREQ
    {EDESTADDRREQ, "Zieladresse fehlt"},
#endif
#ifdef EDQUOT
    {EDQUOT, "Speicherkontingent ueberschritten"},
#endif
#ifdef ESTALE
    {ESTALE, "Veralteter Verweis auf eine Datei"},
#endif
};

}  // namespace

std::string_view reasonFor(int error) {
  // Takes the first match, so rows may stand in any order, but a second row for the same number
  // would never be reached. EIO, for example, stops at the fourth row.
  const auto* const reason =
      std::find_if(std::begin(kReasons), std::end(kReasons),
                   [error](const Reason& r) { return r.error == error; });
  // The end pointer lies past the last row and must not be dereferenced, so this test comes first.
  if (reason == std::end(kReasons)) return {};
  // The view points into a string literal, which lasts for the whole run, so callers may keep it.
  return reason->text;
}

void writeReason(OutputBuffer& out, int error) {
  const std::string_view reason = reasonFor(error);
  // A value of 0 has no row either and gives "Fehler Nr. 0".
  if (reason.empty()) {
    out << "Fehler Nr. " << error;
  } else {
    out << reason;
  }
}
