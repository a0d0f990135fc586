/*
 * Reads a whole session database into a list of entries, oldest first, through one read-only
 * connection. The steps run in a fixed order: find the file, open and key it, see which tables it
 * has, then walk one query row by row. A failure before that query leaves the caller's list as it
 * was and puts the reason in `error`.
 */
#include "storage/SessionArchive.h"

#include "storage/DBaseManager.h"
#include "storage/EventsText.h"
#include "storage/SqlConnection.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened gives the same empty text as an empty one, which the caller takes
// as no events kept.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool SessionArchive::read(const std::string& writableDir, const std::string& password, std::vector<Entry>* sessions,
                          std::string* error) {
    std::string dir = writableDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const std::string dbPath = dir + Medable::DBaseManager::ms_dbFile;
    struct stat info {};
    // Checked apart from opening, so that a missing database is not reported as a wrong password.
    if (::stat(dbPath.c_str(), &info) != 0) {
        *error = "no session database in " + dir;
        return false;
    }
    SqlConnection db;
    if (!db.open(dbPath, SqlConnection::OpenMode::ReadOnly) || password.empty() || !db.key(password)) {
        *error = "wrong password for the session database (nothing was written)";
        return false;
    }
    // Without this table the query still returns a ninth column, a plain NULL, so the column
    // numbers below hold for both forms. The LEFT JOIN keeps sessions that have no kept events.
    const bool keptEvents = db.tableExists("queuedevents");
    SqlConnection::Statement rows =
        db.query(std::string("SELECT s.starttime, s.duration, s.score, s.numrelaxevents, s.numstressevents, "
                             "s.numsteadyevents, s.sessiondata, s.sessionIdMed, ") +
                 (keptEvents ? "q.events FROM sessions s LEFT JOIN queuedevents q ON q.starttime = s.starttime "
                             : "NULL FROM sessions s ") +
                 "ORDER BY s.starttime ASC;");
    sessions->clear();
    while (rows.step()) {
        Entry entry;
        entry.startTime = rows.columnInt(0);
        entry.duration = rows.columnInt(1);
        entry.score = rows.columnInt(2);
        entry.relax = rows.columnInt(3);
        entry.stress = rows.columnInt(4);
        entry.steady = rows.columnInt(5);
        if (!rows.columnIsNull(6)) {
            const std::string length = rows.columnText(6);
            // Text other than these three leaves -1: "2" gives '2' - '0' = 2, while "12" is
            // ignored.
            if (length == "0" || length == "1" || length == "2") entry.sessionLength = length[0] - '0';
        }
        entry.cloudId = rows.columnText(7);
        // Events kept in the database, else in the clear file an older build wrote beside it.
        std::string events = rows.columnIsNull(8) ? std::string() : rows.columnText(8);
        if (events.empty()) events = readFile(dir + std::to_string(entry.startTime) + ".txt");
        if (!events.empty()) entry.events = Medable::EventsText::decode(events);
        sessions->push_back(std::move(entry));
    }
    if (rows.hasFailed() && sessions->empty()) {
        // A key that opens nothing readable reads as a wrong password.
        *error = "wrong password for the session database (nothing was written)";
        return false;
    }
    return true;
}
