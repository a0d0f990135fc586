// Cost of the statistics scene's reads as the history grows: getLastSessionsByPage (a page of 9)
// and getTotalNumSessions on 1,000 and on 100,000 stored sessions, and the ratio between the two
// sizes. The goal is a ratio of at most 3: the cost must not follow the length of the history.
// At 100,000 sessions it also swipes through every page to the oldest and reads that deepest
// page again, against the first page (goal: at most 2 times the first) and against reading it
// the way pages were read before they were found by key, skipping the rows before it.
#include "storage/DBaseManager.h"
#include "storage/SqlConnection.h"

#include <engine/base/FileUtils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string kPassword = "benchmark password";
// Start times go up from here in steps of 600: the largest fill reaches 1500000000 + 99999 * 600 =
// 1559999400, which still fits the int they are bound from.
constexpr int kBaseTime = 1500000000;

double elapsedUs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since).count();
}

// The schema comes from the manager; the rows go in through one transaction of a connection of
// our own, since filling is not what is measured.
bool fill(const std::string& dir, int sessions) {
    // The manager builds the database under the writable path, so this has to be set before any
    // call on it; the writer and reader connections later open the same file under dir.
    engine::FileUtils::getInstance().setWritablePath(dir);
    auto* db = Medable::DBaseManager::getInstance();
    // Both sizes share one folder, so an earlier database has to go first or its rows would add to
    // the count that measure checks.
    db->deleteEncryptedDB();
    if (!db->createEncryptedDB(kPassword)) return false;
    // The manager lets go of the file while the writer fills it. It opens the file again at the
    // end, so the first count measure times comes straight after an opening.
    db->closeEncryptedDB();

    SqlConnection writer;
    if (!writer.open(dir + "/" + Medable::DBaseManager::ms_dbFile, SqlConnection::OpenMode::ReadWrite) ||
        !writer.key(kPassword) || !writer.execute("BEGIN;"))
        return false;
    for (int i = 0; i < sessions; ++i) {
        SqlConnection::Statement row = writer.query(
            "INSERT INTO sessions (sessionIdMed, duration, starttime, numrelaxevents, numstressevents, "
            "numsteadyevents, longestTimeBetweenStress, score, requiresUpload) VALUES (?, ?, ?, ?, ?, ?, 0, ?, 0);");
        // The index at the end gives each session an id of its own.
        row.bindText(1, "5a1b2c3d4e5f60718293a4b" + std::to_string(i));
        row.bindInt(2, 300000 + i % 1000);
        // Not in insertion order, so that the newest-first order has work to do.
        row.bindInt(3, kBaseTime + ((i * 7919) % sessions) * 600);
        row.bindInt(4, i % 13);
        row.bindInt(5, i % 7);
        row.bindInt(6, i % 5);
        row.bindInt(7, i % 1000);
        if (!row.run()) return false;
    }
    if (!writer.execute("COMMIT;")) return false;
    writer.close();
    return db->openAndDecrypt(kPassword);
}

struct Timings {
    double pageUs = 0;
    double totalUs = 0;
    double firstTotalUs = 0;
    double uncachedCountUs = 0;
    // Measured when asked for: every page swiped through, the deepest page read again, and that
    // page read by skipping the rows before it.
    int deepest = 0;
    double swipeUs = 0, deepestUs = 0, skippingUs = 0;
};

Timings measure(const std::string& dir, int sessions, int rounds, bool deepPages) {
    Timings t;
    if (!fill(dir, sessions)) {
        std::fprintf(stderr, "could not fill %d sessions\n", sessions);
        std::exit(1);
    }
    auto* db = Medable::DBaseManager::getInstance();
    auto start = std::chrono::steady_clock::now();
    const int counted = db->getTotalNumSessions();
    t.firstTotalUs = elapsedUs(start);
    if (counted != sessions) {
        std::fprintf(stderr, "counted %d of %d sessions\n", counted, sessions);
        std::exit(1);
    }

    int total = 0, next = 0, prev = 0;
    size_t rows = 0;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) rows += db->getLastSessionsByPage(9, 0, total, next, prev).size();
    t.pageUs = elapsedUs(start) / rounds;
    if (rows != static_cast<size_t>(9) * rounds || total != sessions || next != 1) {
        std::fprintf(stderr, "wrong page: %zu rows, total %d, next %d\n", rows, total, next);
        std::exit(1);
    }

    if (deepPages) {
        // Every page in turn, as a player swiping back through the whole history.
        start = std::chrono::steady_clock::now();
        int page = 0;
        for (; next != -1; ++page) db->getLastSessionsByPage(9, page, total, next, prev);
        t.deepest = page - 1;
        t.swipeUs = elapsedUs(start) / page;
        const size_t expected = static_cast<size_t>(sessions - 9 * t.deepest);
        rows = 0;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) rows += db->getLastSessionsByPage(9, t.deepest, total, next, prev).size();
        t.deepestUs = elapsedUs(start) / rounds;
        if (rows != expected * rounds || next != -1) {
            std::fprintf(stderr, "wrong deepest page: %zu rows, next %d\n", rows, next);
            std::exit(1);
        }
        SqlConnection skipping;
        skipping.open(dir + "/" + Medable::DBaseManager::ms_dbFile, SqlConnection::OpenMode::ReadOnly);
        skipping.key(kPassword);
        const int skipRounds = 20;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < skipRounds; ++i) {
            SqlConnection::Statement old = skipping.query(
                "SELECT sessionIdMed, duration, starttime, numrelaxevents, numsteadyevents, numstressevents, "
                "longestTimeBetweenStress, sessiondata FROM sessions ORDER BY starttime DESC LIMIT 9 OFFSET ?");
            old.bindInt(1, 9LL * t.deepest);
            while (old.step()) {
            }
            SqlConnection::Statement more = skipping.query("SELECT * FROM sessions LIMIT 9 OFFSET ?");
            more.bindInt(1, 9LL * (t.deepest + 1));
            while (more.step()) {
            }
        }
        t.skippingUs = elapsedUs(start) / skipRounds;
    }

    long long sum = 0;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) sum += db->getTotalNumSessions();
    t.totalUs = elapsedUs(start) / rounds;
    if (sum != static_cast<long long>(sessions) * rounds) std::exit(1);

    // For comparison: what counting the table on every call would cost.
    SqlConnection reader;
    reader.open(dir + "/" + Medable::DBaseManager::ms_dbFile, SqlConnection::OpenMode::ReadOnly);
    reader.key(kPassword);
    reader.scalarInt("SELECT COUNT(sessionno) FROM sessions;");
    const int countRounds = 20;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < countRounds; ++i) sum += reader.scalarInt("SELECT COUNT(sessionno) FROM sessions;");
    t.uncachedCountUs = elapsedUs(start) / countRounds;
    db->deleteEncryptedDB();
    return t;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/zindle-bench-paging-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    const int rounds = 2000;

    const Timings small = measure(dir, 1000, rounds, false);
    const Timings large = measure(dir, 100000, rounds, true);
    std::filesystem::remove_all(dir);

    std::printf("%-34s %12s %12s %8s\n", "operation", "1k (us)", "100k (us)", "ratio");
    std::printf("%-34s %12.2f %12.2f %8.2f\n", "getLastSessionsByPage(9, 0)", small.pageUs, large.pageUs,
                large.pageUs / small.pageUs);
    std::printf("%-34s %12.3f %12.3f %8.2f\n", "getTotalNumSessions", small.totalUs, large.totalUs,
                large.totalUs / small.totalUs);
    std::printf("%-34s %12.2f %12.2f %8.2f\n", "first count after opening (once)", small.firstTotalUs,
                large.firstTotalUs, large.firstTotalUs / small.firstTotalUs);
    std::printf("%-34s %12.2f %12.2f %8.2f\n", "COUNT(sessionno) on every call", small.uncachedCountUs,
                large.uncachedCountUs, large.uncachedCountUs / small.uncachedCountUs);
    const double worst = std::max(large.pageUs / small.pageUs, large.totalUs / small.totalUs);
    std::printf("goal: ratio <= 3 for both calls: %s (worst %.2f)\n", worst <= 3.0 ? "met" : "NOT met", worst);
    const double deep = large.deepestUs / large.pageUs;
    std::printf("\nat 100k sessions, pages of 9 (us)\n");
    std::printf("%-34s %12.2f\n", "the first page (baseline)", large.pageUs);
    std::printf("%-34s %12.2f\n", "a page, swiping through them all", large.swipeUs);
    std::printf("%-34s %12.2f   ratio to the first %.2f (goal <= 2: %s)\n", "the deepest page", large.deepestUs, deep,
                deep <= 2.0 ? "met" : "NOT met");
    std::printf("%-34s %12.2f   ratio to the first %.2f\n", "  read by skipping the rows before", large.skippingUs,
                large.skippingUs / large.pageUs);
    return worst <= 3.0 && deep <= 2.0 ? 0 : 2;
}
