/*
 * Checks how a level catalogue is parsed, merged with the installed flags, stored and read back,
 * and how the pack manager reports failures, cleans up and unpacks. No server takes part: the CDN
 * address points at loopback, and the tests call the manager's callbacks themselves to play the
 * part of a transfer. Work that ends on another thread comes back through the main-thread queue,
 * which the tests drain while they wait. The managers, the settings store and the language belong
 * to the whole process, so the order of set-up and release matters throughout.
 */
#include "content/CFDownloadManager.h"
#include "content/LevelManager.h"
#include "content/ZindleDownloadManager.h"
#include "localisation/LanguageManager.h"
#include "shell/ui/AppUtils.h"
#include "support/TempDir.h"
#include "storage/SqlConnection.h"

#include <engine/base/Device.h>
#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/network/Downloader.h>

#include <gtest/gtest.h>

#include "../scapes/ZipFixture.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <fstream>
#include <rapidjson/document.h>

namespace fs = std::filesystem;

namespace {

// Tests the condition before draining, and gives false once the time is up. A test that forgets to
// wait here sees no outcome, because nothing else in these tests runs the queue.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::MainThreadQueue::getInstance().drain();
        // Offers the processor to the unpacking worker between rounds instead of sleeping for a
        // fixed time.
        std::this_thread::yield();
    }
    return true;
}

// A fresh writable directory and settings store for every test; the managers start over too.
class CatalogueTest : public ::testing::Test {
protected:
    // The store is closed before it is opened, so it moves to this test's file even if something
    // had left it open. No manager is created here; the first use in a test does that, with these
    // paths already set.
    void SetUp() override {
        engine::FileUtils::getInstance().setWritablePath(dir.path());
        engine::LocalStorage::close();
        engine::LocalStorage::init((dir / "cacheSettings.db").string());
        // Thumbnails are up to date, so parsing asks the CDN for nothing but the catalogue.
        AppUtils::setThumbnailUpdateTime(7);
        // Transfers that the managers start are aimed at a loopback port, so the tests need no
        // network and supply the outcomes themselves.
        ZindleDownloadManager::setCdnBaseUrl("https://127.0.0.1:9");
    }
    // The managers are released before the queue is cleared, so nothing they posted is left to
    // run, and the store is closed after its users are gone.
    void TearDown() override {
        ZindleDownloadManager::ReleaseInstance();
        CFDownloadManager::ReleaseInstance();
        LevelManager::releaseInstance();
        engine::MainThreadQueue::getInstance().clear();
        engine::LocalStorage::close();
    }
    // The items are pasted in as raw text, commas included, so a test can pass broken entries. The
    // default time of 7 equals the thumbnail time set in SetUp; another value would make the
    // thumbnails look out of date.
    static std::string catalogue(const std::string& items, int updateTime = 7) {
        return R"({"updatetime": )" + std::to_string(updateTime) + R"(, "items": [)" + items + "]}";
    }
    // Asks for the instance at each call and keeps no reference, so it stays right after a test
    // releases the manager to act out a restart.
    LevelManager& levels() { return *LevelManager::getInstance(); }
    // The player's text for a language key, in the language the test reads.
    static std::string message(const char* key) { return LanguageManager::GetInstance()->getStringForKey(key); }

    TempDir dir{"catalogue"};
};

// The game's own strings, in the language given.
void readTheGamesStrings(const std::string& language) {
    // The language manager is released and built again because the override has to be in place
    // before the strings are read. The override outlasts this call, so the caller must take it
    // back.
    auto& files = engine::FileUtils::getInstance();
    files.setDefaultResourceRootPath(std::string(ZINDLE_BINARY_DIR) + "/data");
    files.setSearchPaths({"appLocalisation"});
    engine::Device::setLanguageOverride(language + ".UTF-8");
    LanguageManager::ReleaseInstance();
    LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
    LanguageManager::GetInstance()->initLanguageManager();
}

TEST_F(CatalogueTest, InstalledFlagsFollowTheirRules) {
    // Builds the history for the second parse: "old" appears in both catalogues, "gone" in this
    // one alone.
    ASSERT_TRUE(levels().parseItemList(catalogue(R"(
        {"itemUniqueId": "old", "thumbnailname": "old.png", "downloaded": true},
        {"itemUniqueId": "gone", "thumbnailname": "gone.png", "downloaded": true})")));
    // The entries without a flag are settled by the catalogue before this one, while a flag that
    // is present speaks for itself, and "shipsinapp" outweighs even a false flag.
    ASSERT_TRUE(levels().parseItemList(catalogue(R"(
        {"itemUniqueId": "vovozaz", "thumbnailname": "v.png", "shipsinapp": 1, "downloaded": false},
        "not an item",
        {"itemUniqueId": "old", "thumbnailname": "old.png"},
        {"itemUniqueId": "new", "thumbnailname": "new.png"},
        {"itemUniqueId": "truthy", "thumbnailname": "t.png", "downloaded": 1},
        {"itemUniqueId": "flagged", "thumbnailname": "f.png", "downloaded": true})")));
    struct Row {
        const char* id;
        bool downloaded;
        const char* why;
    };
    // In the order of the catalogue, since the loop compares by index. For "truthy" the number 1
    // is a flag of the wrong type and does not install the item.
    const Row rows[] = {
        {"vovozaz", true, "a built-in item is always installed"},
        {"old", true, "no flag: the previous catalogue's"},
        {"new", false, "no flag and unknown before: not installed"},
        {"truthy", false, "only a JSON true counts"},
        {"flagged", true, "the stored flag"},
    };
    // Six entries go in and the bare string drops out, leaving 5. An ASSERT, because the loop
    // below indexes up to that count.
    ASSERT_EQ(levels().m_levels.size(), 5u) << "the non-object entry is skipped";
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(levels().m_levels[i]->itemUniqueId, rows[i].id) << "catalogue order";
        EXPECT_EQ(levels().m_levels[i]->downloaded, rows[i].downloaded) << rows[i].why;
    }
    // An installed flag goes along with its item when the new catalogue no longer lists it.
    EXPECT_FALSE(levels().isLevelDownloaded("gone"));
    EXPECT_EQ(levels().getAllLevelIDs(), (std::vector<std::string>{"vovozaz", "old", "new", "truthy", "flagged"}));
}

TEST_F(CatalogueTest, TheStoredCopyKeepsItsMemberOrderSizesAndNoStrings) {
    // The members come in another order than they are stored in, with a "langStrings" list
    // besides, so the stored text shows what the writer decides for itself.
    ASSERT_TRUE(levels().parseItemList(R"({"updatetime": 12, "langStrings": [], "items": [
        {"size": 1048576, "itemName": "N", "itemDescription": "D", "itemUniqueId": "lake", "thumbnailname": "l.png",
         "available": 1, "shipsinapp": 0}]})"));
    EXPECT_FLOAT_EQ(levels().m_levels.at(0)->size, 1.0f) << "bytes to megabytes";
    // Compared character by character. The order is the writer's own, "langStrings" is dropped,
    // the size is back in bytes as a decimal number, and a flag is added although the input had
    // none.
    EXPECT_EQ(AppUtils::getLocalSetting("levels"),
              R"({"updatetime":12,"items":[{"itemName":"N","itemDescription":"D","itemUniqueId":"lake","shipsinapp":0,)"
              R"("thumbnailname":"l.png","available":1,"size":1048576.0,"downloaded":false}]})");

    levels().setLevelDownload("nobody", true);
    EXPECT_NE(AppUtils::getLocalSetting("levels").find("\"downloaded\":false"), std::string::npos);
    // Emptied first, so that text found after the next call can only come from a rewrite.
    AppUtils::setLocalSetting("levels", "");
    levels().setLevelDownload("nobody", true);
    EXPECT_FALSE(AppUtils::getLocalSetting("levels").empty()) << "an id not in the catalogue still rewrites it";
    levels().setLevelDownload("lake", true);
    EXPECT_TRUE(levels().isLevelDownloaded("lake"));

    // A restart reads the stored copy back with the flag.
    LevelManager::releaseInstance();
    // The list in memory went with the released manager, so the items and the flag seen below come
    // out of the store.
    levels().init();
    ASSERT_EQ(levels().m_levels.size(), 1u);
    EXPECT_TRUE(levels().m_levels[0]->downloaded);
    // Shows that the store holds bytes: had it held megabytes, the 1.0 would be divided by 1048576
    // again and come back as roughly 0.000001.
    EXPECT_FLOAT_EQ(levels().m_levels[0]->size, 1.0f);
}

TEST_F(CatalogueTest, TextsThatAreNotACatalogueChangeNothing) {
    // One good catalogue first, so that a bad text has a list and a stored copy to spoil.
    ASSERT_TRUE(levels().parseItemList(catalogue(R"({"itemUniqueId": "lake", "thumbnailname": "l.png"})")));
    const std::string stored = AppUtils::getLocalSetting("levels");
    // These fail in turn for not parsing, for a root that is no object, for a missing "items", for
    // a missing "updatetime", and for each of the two with the wrong type.
    const char* bad[] = {
        "", "not json", "[]", R"({"updatetime": 1})", R"({"items": []})", R"({"updatetime": "1", "items": []})",
        R"({"updatetime": 1, "items": {}})",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(levels().parseItemList(text)) << text;
        ASSERT_EQ(levels().m_levels.size(), 1u) << text;
        EXPECT_EQ(AppUtils::getLocalSetting("levels"), stored) << text;
    }
}

TEST_F(CatalogueTest, IdsAndThumbnailsThatAreNotPlainFileNamesAreSkipped) {
    // The id becomes a folder and archive name below "Zidederirurs", so one with a slash, or one
    // that is just dots, could lead out of it. A bad thumbnail name costs the item its place even
    // when the id is good.
    ASSERT_TRUE(levels().parseItemList(catalogue(R"(
        {"itemUniqueId": "", "thumbnailname": "a.png"},
        {"itemUniqueId": "..", "thumbnailname": "a.png"},
        {"itemUniqueId": ".", "thumbnailname": "a.png"},
        {"itemUniqueId": "../../data", "thumbnailname": "a.png"},
        {"itemUniqueId": "ok", "thumbnailname": "../escape.png"},
        {"itemUniqueId": "sp ace", "thumbnailname": "a.png"},
        {"itemUniqueId": "fine-1.2_x", "thumbnailname": "fine.png"})")));
    // Of seven entries the last stays, which shows that letters, digits, '-', '.' and '_' may
    // stand in an id.
    ASSERT_EQ(levels().m_levels.size(), 1u);
    EXPECT_EQ(levels().m_levels[0]->itemUniqueId, "fine-1.2_x");
}

TEST_F(CatalogueTest, TheShippedCatalogueIsReadWhenNothingIsStored) {
    // Points the resources at the test's own folder, so the shipped catalogue read by init is the
    // one written next.
    engine::FileUtils::getInstance().setDefaultResourceRootPath(dir.path());
    // The temporary stream closes at the end of the statement, so the file is complete before init
    // reads it.
    std::ofstream(dir / "ItemListLocal.json") << catalogue(R"({"itemUniqueId": "vovozaz", "thumbnailname": "v.png",
        "shipsinapp": 1})");
    levels().init();
    ASSERT_EQ(levels().m_levels.size(), 1u);
    EXPECT_TRUE(levels().m_levels[0]->downloaded);
    EXPECT_FALSE(AppUtils::getLocalSetting("levels").empty()) << "the catalogue is written to the store";
}

// What a holder of items hears; it reads the new list while the old items are still alive.
class ListWatcher final : public ILevelManagerListener {
public:
    // Stores the complete list of ids at each call, so the number of entries is the number of
    // notifications.
    void OnLevelListChanged() override { ids.push_back(LevelManager::getInstance()->getAllLevelIDs()); }
    std::vector<std::vector<std::string>> ids;
};

TEST_F(CatalogueTest, HostileCataloguesKeepTheListAndListenersHearOfEveryNewOne) {
    ListWatcher watcher;
    Subscription heard = levels().subscribe(&watcher);
    ASSERT_TRUE(levels().parseItemList(catalogue(R"({"itemUniqueId": "vov", "thumbnailname": "v.png", "shipsinapp": 1},
                                                    {"itemUniqueId": "lake", "thumbnailname": "l.png", "downloaded": true})")));
    // One parse gives one notification, and the new ids can already be read from inside it.
    EXPECT_EQ(watcher.ids, (std::vector<std::vector<std::string>>{{"vov", "lake"}}));
    const std::string stored = AppUtils::getLocalSetting("levels");
    // A hundred thousand nested arrays would exhaust the stack of a parser that calls itself for
    // each level. One text leaves them open; the other closes them all and is well-formed JSON.
    std::string deep = R"({"updatetime": 7, "items": [)";
    for (int i = 0; i < 100000; ++i) deep += "[";
    // The first three parse properly but hold no usable item. "thumbnails" and names beginning
    // with ".installing-" are folders the program itself uses beside the packs, so they cannot be
    // level ids.
    const std::string texts[] = {
        catalogue(""),                                                           // no item at all
        catalogue(R"("x", 5, {"itemUniqueId": "thumbnails", "thumbnailname": "t.png"})"),  // nothing usable
        catalogue(R"({"itemUniqueId": ".installing-lake", "thumbnailname": "t.png"})"),
        deep,
        deep + std::string(100000, ']') + "]}",
    };
    for (const auto& text : texts) {
        // The message is cut to 80 characters, as the deep texts run to 100000 and more.
        EXPECT_FALSE(levels().parseItemList(text)) << text.substr(0, 80);
        EXPECT_EQ(levels().getAllLevelIDs(), (std::vector<std::string>{"vov", "lake"}));
        EXPECT_TRUE(levels().isLevelDownloaded("lake"));
        EXPECT_EQ(AppUtils::getLocalSetting("levels"), stored);
    }
    EXPECT_EQ(watcher.ids.size(), 1u) << "nothing changed, nothing told";

    // A pack on disk counts as installed though a new catalogue has no flag and the old no item.
    fs::create_directories(dir / "Zidederirurs/sea");
    // The triggers file is what a real pack has in its folder, here without a download or a flag
    // to vouch for it.
    std::ofstream(dir / "Zidederirurs/sea/seaTriggers.json") << "{}";
    ASSERT_TRUE(levels().parseItemList(catalogue(R"({"itemUniqueId": "sea", "thumbnailname": "s.png"})")));
    EXPECT_TRUE(levels().isLevelDownloaded("sea"));
    EXPECT_EQ(watcher.ids.back(), std::vector<std::string>{"sea"});

    // Deleting checks the id again and never touches the program's own folders.
    fs::create_directories(dir / "Zidederirurs/thumbnails");
    // Refused because the folder is the program's own, although it exists and its name is made of
    // plain letters.
    EXPECT_FALSE(levels().deleteInstalledLevel("thumbnails"));
    EXPECT_FALSE(levels().deleteInstalledLevel(".."));
    EXPECT_TRUE(fs::is_directory(dir / "Zidederirurs/thumbnails"));
    // Takes both the folder and the installed flag, as the two checks after it show.
    EXPECT_TRUE(levels().deleteInstalledLevel("sea"));
    EXPECT_FALSE(fs::exists(dir / "Zidederirurs/sea"));
    EXPECT_FALSE(levels().isLevelDownloaded("sea"));
    heard.reset();
}

// Keeps a record of what it is told and does nothing else. In particular it does not start the
// unpacking, so a test calls unCompressDownloadedLevel itself and can look at the state in
// between.
class RecordingListener : public ZindleDownloadInterfaceListener {
public:
    void OnDownloadFinish(const std::string& zip) override { finished.push_back(zip); }
    void OnDownloadProgressChange(int percent, int, int, int) override { progress.push_back(percent); }
    void OnDownloadError(const std::string& message) override { errors.push_back(message); }
    void OnUncompressStart() override { ++uncompressStarts; }
    void OnUncompressFailed(const std::string& id) override { failed.push_back(id); }
    void OnDownloadFailed(DownloadKind kind, const std::string& id, const std::string& message) override {
        // Recorded first and then handed on to the base class, so overriding this does not cut off
        // whatever the interface itself does with a failure.
        failures.push_back({kind, id, message});
        ZindleDownloadInterfaceListener::OnDownloadFailed(kind, id, message);
    }
    void OnUncompressProgress(const std::string&, int percent) override { unpackProgress.push_back(percent); }

    struct Failure {
        DownloadKind kind;
        std::string id, message;
        // Lets whole lists of failures be compared in one EXPECT_EQ, with kind, id and message all
        // having to match.
        bool operator==(const Failure&) const = default;
    };
    std::vector<Failure> failures;
    std::vector<int> unpackProgress;
    std::vector<std::string> finished, errors, failed;
    std::vector<int> progress;
    int uncompressStarts = 0;
};

TEST_F(CatalogueTest, EveryFailedPackIsToldWhatHappenedInThePlayersLanguage) {
    using engine::Downloader;
    // These codes must differ in their wording too, so a new code needs a text of its own in each
    // of the three languages.
    const int codes[] = {Downloader::kErrorRefused,   Downloader::kErrorTransfer, ZindleDownloadManager::kErrorDamaged,
                         Downloader::kErrorNoConnection, Downloader::kErrorTimedOut, Downloader::kErrorTooLarge,
                         Downloader::kErrorRedirect,  Downloader::kErrorFile,     Downloader::kErrorInvalidArguments};
    ASSERT_TRUE(levels().parseItemList(catalogue(R"({"itemUniqueId": "a", "thumbnailname": "a.png"})")));
    auto* manager = ZindleDownloadManager::GetInstance();
    RecordingListener listener;
    Subscription heard = manager->subscribe(&listener);
    for (const std::string language : {"en_GB", "fr_FR", "de_DE"}) {
        SCOPED_TRACE(language);
        readTheGamesStrings(language);
        std::set<std::string> told;
        for (const int code : codes) {
            listener.errors.clear();
            // Has to succeed for each code, which also shows that the failure before it freed the
            // manager for another pack.
            ASSERT_TRUE(manager->DownloadZidederirur(*levels().m_levels[0]));
            // Plays the end of the transfer by hand. The detail is 0 and the message empty, so the
            // sentence shown must follow from the code alone. The queue is not drained in this
            // loop, so outcomes posted to it stay out of the count.
            manager->OnDownloadError("3", code, 0, "");
            ASSERT_EQ(listener.errors.size(), 1u) << code;
            EXPECT_FALSE(listener.errors[0].empty()) << "code " << code << " shows an empty box";
            EXPECT_EQ(listener.errors[0], message(ZindleDownloadManager::failureKey(code))) << code;
            told.insert(listener.errors[0]);
        }
        // Equal sentences fall together in the set, so two codes sharing a text would give 8
        // instead of 9.
        EXPECT_EQ(told.size(), std::size(codes)) << "each failure has its own words";
    }
    // The override and the loaded strings would otherwise carry over into the tests that follow.
    engine::Device::setLanguageOverride("");
    LanguageManager::ReleaseInstance();
    heard.reset();
}

TEST_F(CatalogueTest, DownloadsErrorsAndTheCleanup) {
    ASSERT_TRUE(levels().parseItemList(catalogue(R"({"itemUniqueId": "a", "thumbnailname": "a.png"},
                                                    {"itemUniqueId": "b", "thumbnailname": "b.png"})")));
    auto* manager = ZindleDownloadManager::GetInstance();
    RecordingListener listener;
    Subscription heard = manager->subscribe(&listener);
    const fs::path packs = dir / "Zidederirurs";
    ASSERT_TRUE(fs::is_directory(packs / "thumbnails"));

    // Asking twice for the pack while it downloads starts one transfer.
    auto* downloads = CFDownloadManager::GetInstance();
    // Other transfers may be under way already, so the pack's is counted as a difference.
    const size_t before = downloads->getTaskCount();
    manager->DownloadZidederirur(*levels().m_levels[0]);
    manager->DownloadZidederirur(*levels().m_levels[0]);
    EXPECT_EQ(downloads->getTaskCount(), before + 1);
    EXPECT_EQ(manager->getCurrentLevelId(), "a");

    // Only the partial files of the packs not being downloaded are removed; "tmp/" is emptied.
    std::ofstream(packs / "a.zip.tmp") << "partial a";
    std::ofstream(packs / "b.zip.tmp") << "partial b";
    fs::create_directories(dir / "tmp/x");
    // Called while "a" is the current pack, which is what spares its partial file.
    manager->cleanupTempFiles();
    EXPECT_TRUE(fs::exists(packs / "a.zip.tmp"));
    EXPECT_FALSE(fs::exists(packs / "b.zip.tmp"));
    EXPECT_TRUE(fs::is_directory(dir / "tmp"));
    EXPECT_FALSE(fs::exists(dir / "tmp/x"));

    // A failed thumbnail or catalogue leaves the running pack alone and never reads as its failure;
    // a failed pack ends it. Each failure says what failed.
    using Kind = ZindleDownloadInterfaceListener::DownloadKind;
    const int noConnection = engine::Downloader::kErrorNoConnection;
    const std::string noConnectionText = message(ZindleDownloadManager::failureKey(noConnection));
    // The identifier tells what failed: "1" is a thumbnail, "0" the catalogue and "3" the pack.
    // The same code is used for the first two, so the identifier alone makes the difference from a
    // pack's failure.
    manager->OnDownloadError("1", noConnection, 7, "couldn't connect");
    manager->OnDownloadError("0", noConnection, 7, "couldn't connect");
    EXPECT_EQ(manager->getCurrentLevelId(), "a");
    EXPECT_TRUE(fs::exists(packs / "a.zip.tmp"));
    EXPECT_TRUE(listener.errors.empty()) << "the pack's listener heard a failure that was not the pack's";
    EXPECT_FALSE(manager->DownloadZidederirur(*levels().m_levels[1])) << "one pack at a time";
    EXPECT_EQ(manager->getCurrentLevelId(), "a");
    // A failure under "3" clears the current id, which is what lets "b" start further down.
    manager->OnDownloadError("3", engine::Downloader::kErrorFile, 2, "disk");
    EXPECT_EQ(manager->getCurrentLevelId(), "");
    const std::string notSaved = message("APP_DOWNLOAD_NOT_SAVED");
    EXPECT_EQ(listener.errors, std::vector<std::string>{notSaved});
    using F = RecordingListener::Failure;
    // In the order they were reported. A thumbnail's failure names no file, the catalogue's gives
    // the file name and the pack's gives the level id.
    EXPECT_EQ(listener.failures, (std::vector<F>{{Kind::Thumbnail, "", noConnectionText},
                                                 {Kind::Catalogue, "ItemList.json", noConnectionText},
                                                 {Kind::Pack, "a", notSaved}}));
    EXPECT_TRUE(manager->DownloadZidederirur(*levels().m_levels[1])) << "the next pack may go now";
    manager->OnDownloadError("3", noConnection, 7, "couldn't connect");
    EXPECT_EQ(listener.errors.back(), noConnectionText);

    // The percentage is passed on as given and not worked out again from the byte counts.
    manager->OnDownloadProgressChange(40, 10, 100, 40);
    EXPECT_EQ(listener.progress, std::vector<int>{40});
    heard.reset();
}

TEST_F(CatalogueTest, UnpackingMarksThePackInstalledOrReportsTheFailure) {
    ASSERT_TRUE(levels().parseItemList(catalogue(R"({"itemUniqueId": "lake", "thumbnailname": "l.png"})")));
    auto* manager = ZindleDownloadManager::GetInstance();
    RecordingListener listener;
    Subscription heard = manager->subscribe(&listener);
    // Makes "lake" the current pack, which the unpacking later works on.
    manager->DownloadZidederirur(*levels().m_levels[0]);
    // Stops the transfer but leaves the current id standing, so the hand-made archive can be
    // reported as its result.
    CFDownloadManager::GetInstance()->cancelDownload();
    std::ofstream(dir / "Zidederirurs/lake.zip") << "not a zip";
    // Called directly, so OnUncompressStart is heard before this returns; the archive is not
    // opened until the test asks for the unpacking.
    manager->OnDownloadFinish("3", (dir / "Zidederirurs/lake.zip").string());
    EXPECT_EQ(listener.uncompressStarts, 1);
    manager->unCompressDownloadedLevel();
    EXPECT_TRUE(listener.failed.empty()) << "the outcome arrives on a later turn of the main thread";
    ASSERT_TRUE(pumpUntil([&] { return !listener.failed.empty(); }));
    EXPECT_FALSE(manager->hasUnpackThread()) << "the worker is joined when its outcome arrives, not left to the exit";
    EXPECT_EQ(listener.failed, std::vector<std::string>{"lake"});
    EXPECT_EQ(manager->getCurrentLevelId(), "") << "a refused pack no longer blocks the next download";
    EXPECT_FALSE(fs::exists(dir / "Zidederirurs/lake.zip")) << "the refused archive goes";
    EXPECT_FALSE(levels().isLevelDownloaded("lake"));

    // A real pack unpacks off the main thread, reports its progress and installs.
    ASSERT_TRUE(manager->DownloadZidederirur(*levels().m_levels[0]));
    // The transfer itself has nowhere to go here: stopped, so only the archive below arrives.
    CFDownloadManager::GetInstance()->cancelDownload();
    // 2 << 20 is 2097152 bytes, filled below from a generator with a fixed seed, so the archive is
    // the same on each run and hardly shrinks when compressed.
    std::string noise(2u << 20, '\0');
    std::mt19937 random(5);
    for (auto& c : noise) c = static_cast<char>(random());  // packs hold images: little to squeeze
    // The entries sit under a folder named after the level id, the layout in which the installed
    // pack is looked for.
    ASSERT_TRUE(testzip::write((dir / "Zidederirurs/lake.zip").string(), {{"lake/lakeTriggers.json", "{}"}, {"lake/big.bin", noise}}));
    manager->OnDownloadFinish("3", (dir / "Zidederirurs/lake.zip").string());
    manager->unCompressDownloadedLevel();
    // The queue has not been drained since the call, so even a worker that is already done has not
    // had its outcome taken in.
    EXPECT_TRUE(manager->isUnpacking());
    EXPECT_FALSE(manager->DownloadZidederirur(*levels().m_levels[0])) << "not again while it unpacks";
    // The failure of the first half is still recorded, so a total of 2 marks the second outcome,
    // whether good or bad; the next check tells which.
    ASSERT_TRUE(pumpUntil([&] { return listener.finished.size() + listener.failed.size() == 2; }));
    // The listener is given the path relative to the writable folder, although the manager was
    // handed the full one.
    EXPECT_EQ(listener.finished, std::vector<std::string>{"Zidederirurs/lake.zip"});
    EXPECT_TRUE(levels().isLevelDownloaded("lake"));
    ASSERT_FALSE(listener.unpackProgress.empty());
    EXPECT_EQ(listener.unpackProgress.back(), 100);
    EXPECT_TRUE(fs::is_regular_file(dir / "Zidederirurs/lake/lakeTriggers.json"));
    EXPECT_EQ(manager->getCurrentLevelId(), "");
    heard.reset();
}

}  // namespace

namespace {

// The install before the cloud kept its installed packs in "cache.db"; the first catalogue read
// after the update marks them installed, once, and the old file goes.
TEST_F(CatalogueTest, APreCloudInstallsPacksAreMarkedInstalledByTheFirstCatalogue) {
    {
        // Kept in a block of its own so the connection is closed before the catalogue is parsed,
        // which reads the file and then deletes it.
        SqlConnection old;
        ASSERT_TRUE(old.open((dir / "cache.db").string(), SqlConnection::OpenMode::CreatePrivate));
        // One row for each case: installed and still listed, listed but not installed, and
        // installed but gone from the catalogue.
        ASSERT_TRUE(old.execute("CREATE TABLE levels(uniquename text, downloaded integer);"
                                "INSERT INTO levels VALUES ('mountain', 1), ('seaside', 0), ('retired', 1);"));
    }
    // No item carries a flag, so an installed "mountain" can only be explained by the old
    // database.
    const std::string items = catalogue(R"(
        {"itemUniqueId": "vovozaz", "thumbnailname": "v.png", "shipsinapp": 1},
        {"itemUniqueId": "mountain", "thumbnailname": "m.png"},
        {"itemUniqueId": "seaside", "thumbnailname": "s.png"})");
    ASSERT_TRUE(levels().parseItemList(items));
    EXPECT_TRUE(levels().isLevelDownloaded("mountain")) << "installed before the update";
    EXPECT_FALSE(levels().isLevelDownloaded("seaside")) << "listed but never installed";
    EXPECT_FALSE(levels().isLevelDownloaded("retired")) << "no longer in the catalogue";
    EXPECT_FALSE(fs::exists(dir / "cache.db")) << "the old file is read once";

    // A restart keeps the flag, and a later catalogue does not take it away.
    LevelManager::releaseInstance();
    // The old file is gone by now, so the flag must have been written to the stored catalogue by
    // the first parse.
    levels().init();
    EXPECT_TRUE(levels().isLevelDownloaded("mountain"));
    // The same text without flags comes again, and the flag now survives through the previous
    // catalogue, as there is no old file left to read.
    ASSERT_TRUE(levels().parseItemList(items));
    EXPECT_TRUE(levels().isLevelDownloaded("mountain"));
    EXPECT_FALSE(levels().isLevelDownloaded("seaside"));
}

}  // namespace
