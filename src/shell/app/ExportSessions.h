// ExportSessions: `zindle --export-sessions FILE` writes every stored session of the player's
// encrypted database to FILE, as CSV (".csv") or JSON (".json"), for a spreadsheet or a script.
//
//   ExportSessions::Result r = ExportSessions::run(writableDir, "sessions.csv", password);
//   if (!r.ok) fprintf(stderr, "zindle: %s\n", r.error.c_str());
//
// The format (one row or object per session, oldest first):
//   start_time_utc   ISO 8601 in UTC, "2026-12-25T08:30:00Z"
//   duration_ms      the session's length in milliseconds, pauses left out
//   score            0..1000, as stored
//   relax_events, stress_events, steady_events   the event counts
//   session_length   "short", "medium" or "long" when the session recorded it, else empty
//   cloud_id         the cloud service's id, empty while the session waits for upload
//   note             the session's note; empty (notes live in the cloud, not on this machine)
//   events           the event timeline when this machine still holds it (sessions waiting for
//                    upload): in CSV "ms:kind" pairs joined by ";", kind 1 relax, 2 stress,
//                    3 steady; in JSON an array of {"ms":..., "kind":...}
#pragma once

#include <string>

namespace ExportSessions {

struct Result {
    bool ok = false;
    int sessions = 0;
    std::string error;
};

// Opens the database in `writableDir` with `password` and writes `outputPath` (through a
// temporary file, so a failure leaves no half-written export). Nothing is written when the
// password is wrong, the database is missing or the file type is unknown.
Result run(const std::string& writableDir, const std::string& outputPath, const std::string& password);

// Reads the password from the terminal without echo (or a line of standard input when it is
// not a terminal); false when none could be read.
bool readPassword(const std::string& prompt, std::string* password);

}  // namespace ExportSessions
