// The statistics scene over 100,000 stored sessions: each swipe reads a page of nine from the
// database and builds the three pages of graphs around it. Printed per swipe: the database read,
// the scene's own build beyond it, and that build as a fraction of the 16.7 ms frame (goal <= 0.25).
#include "BenchGame.h"
#include "localisation/LanguageManager.h"
#include "shell/app/ZindleApplication.h"
#include "stats/ui/StatisticsScene.h"
#include "storage/DBaseManager.h"
#include "storage/SqlConnection.h"

#include <engine/base/Device.h>
#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/Log.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/testing/Stage.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One password creates the database, keys the writing connection and reopens the file, so all
// three uses must agree.
const std::string kPassword = "benchmark password";
constexpr int kSessions = 100000;
constexpr int kSwipes = 10;
constexpr double kFrameMs = 1000.0 / 60;

double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Lets the manager create the database, fills it through a separate connection, then has the
// manager open it again for the scene. Any failing step returns false.
bool fill(const std::string& dir) {
    auto* db = Medable::DBaseManager::getInstance();
    if (!db->createEncryptedDB(kPassword)) return false;
    db->closeEncryptedDB();
    SqlConnection writer;
    // The key comes before the first statement, because an encrypted file cannot be read without
    // it. BEGIN puts all the inserts into one transaction; otherwise SQLite would commit each of
    // the 100,000 rows on its own.
    if (!writer.open(dir + "/" + Medable::DBaseManager::ms_dbFile, SqlConnection::OpenMode::ReadWrite) ||
        !writer.key(kPassword) || !writer.execute("BEGIN;"))
        return false;
    for (int i = 0; i < kSessions; ++i) {
        SqlConnection::Statement row = writer.query(
            "INSERT INTO sessions (sessionIdMed, duration, starttime, numrelaxevents, numstressevents, "
            "numsteadyevents, longestTimeBetweenStress, score, requiresUpload, sessiondata) "
            "VALUES (?, ?, ?, ?, ?, ?, 0, ?, 0, ?);");
        // The row number at the end makes each id unique.
        row.bindText(1, "5a1b2c3d4e5f60718293a4b" + std::to_string(i));
        // Spreads durations over 120000 to 519999: i = 20000 gives 740000 % 400000 = 340000, so
        // 460000. The product peaks near 3.7 million, well inside an int.
        row.bindInt(2, 120000 + (i * 37) % 400000);
        // Start times rise by 600 per row, so the last row is the newest. The largest, 1559999400,
        // still fits a 32-bit int.
        row.bindInt(3, 1500000000 + i * 600);
        row.bindInt(4, 3 + i % 13);
        row.bindInt(5, i % 7);
        row.bindInt(6, i % 5);
        row.bindInt(7, i % 1000);
        row.bindText(8, std::to_string(i % 3));
        if (!row.run()) return false;
    }
    return writer.execute("COMMIT;") && db->openAndDecrypt(kPassword);
}

}  // namespace

int main() {
    // Drops the log lines, so that they neither mix with the results nor cost output time.
    engine::setLogSink([](const std::string&) {});
    const std::string dir = bench::startGameData("statistics", true);
    if (dir.empty()) return 1;
    if (!fill(dir)) {
        std::fprintf(stderr, "could not fill the database\n");
        return 1;
    }

    double queryMs = 0, swipeMs = 0, openMs = 0;
    {
        // The stage lives in this inner block so that it is gone before the data directory is
        // removed.
        engine::testing::Stage stage;
        // Loaded before the clock starts, so the opening time does not include reading these
        // sheets.
        for (const char* sheet : ZindleApplication::gameSheets()) {
            engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet);
        }
        auto start = std::chrono::steady_clock::now();
        stage.run(StatisticsScene::createScene());
        openMs = elapsedMs(start);
        // A missing node and one of another type both end as null here.
        auto* scene = dynamic_cast<StatisticsScene*>(stage.findByName("StatisticsSceneImpl"));
        if (!scene) return 1;
        auto* db = Medable::DBaseManager::getInstance();
        // The scene opens on page 0, so swipe 0 leads to page 1, and the read below asks for that
        // same page.
        for (int swipe = 0; swipe < kSwipes; ++swipe) {
            // The read alone, as the swipe makes it.
            int total = 0, next = 0, prev = 0;
            start = std::chrono::steady_clock::now();
            const auto rows = db->getLastSessionsByPage(StatisticsScene::PAGE_SIZE, swipe + 1, total, next, prev);
            queryMs += elapsedMs(start);
            // A short page would make the read cheaper than the ones being compared, so the run
            // stops instead of averaging it in.
            if (rows.size() != size_t(StatisticsScene::PAGE_SIZE)) return 1;
            // The swipe to the older page: its read and the three pages built.
            start = std::chrono::steady_clock::now();
            scene->OnScrollFinished(ScrollDirectionLeftPage);
            swipeMs += elapsedMs(start);
            // Runs after the clock is read, so drawing the new page is not part of the swipe's
            // time.
            stage.stepFrames(1);
        }
        // Proves that the swipes turned one page each; a swipe that did nothing would pull the
        // mean down unnoticed.
        if (scene->getPage() != kSwipes) {
            std::fprintf(stderr, "swiped to page %d, not %d\n", scene->getPage(), kSwipes);
            return 1;
        }
    }
    std::filesystem::remove_all(dir);

    const double query = queryMs / kSwipes, swipe = swipeMs / kSwipes;
    // The two times come from separate reads, so noise can make the difference negative: a swipe
    // of 3.0 ms against a read of 3.1 ms counts as 0.
    const double build = std::max(0.0, swipe - query);
    std::printf("statistics over %d sessions, %d swipes\n", kSessions, kSwipes);
    std::printf("%-44s %9.3f ms\n", "opening the scene (first page, whole)", openMs);
    std::printf("%-44s %9.3f ms\n", "database read of a page (baseline)", query);
    std::printf("%-44s %9.3f ms\n", "a swipe, whole", swipe);
    std::printf("%-44s %9.3f ms   ratio to the read %.2f\n", "the page build beyond the read", build,
                query > 0 ? build / query : 0.0);
    // A quarter of the frame is about 4.17 ms.
    std::printf("%-44s %9.3f      goal <= 0.25: %s\n", "build / 16.7 ms frame", build / kFrameMs,
                build / kFrameMs <= 0.25 ? "met" : "NOT met");
    return 0;
}
