#include "content/CFDownloadManager.h"
#include "content/LevelManager.h"
#include "content/ZindleDownloadManager.h"
#include "shell/ui/AppUtils.h"
#include "support/TempDir.h"

#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/MainThreadQueue.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <rapidjson/document.h>

namespace fs = std::filesystem;

namespace {

// A fresh writable directory and settings store for every test; the managers start over too.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance().setWritablePath(dir.path());
        engine::LocalStorage::close();
        engine::LocalStorage::init((dir / "cacheSettings.db").string());
        // Thumbnails are up to date, so parsing asks the CDN for nothing but the catalogue.
        AppUtils::setThumbnailUpdateTime(7);
        ZindleDownloadManager::setCdnBaseUrl("https://127.0.0.1:9");
    }
    void TearDown() override {
        ZindleDownloadManager::ReleaseInstance();
        CFDownloadManager::ReleaseInstance();
        LevelManager::releaseInstance();
        engine::MainThreadQueue::getInstance().clear();
        engine::LocalStorage::close();
    }
    static std::string catalogue(const std::string& items, int updateTime = 7) {
        return R"({"updatetime": )" + std::to_string(updateTime) + R"(, "items": [)" + items + "]}";
    }
    LevelManager& levels() { return *LevelManager::getInstance(); }

    TempDir dir{"catalogue"};
};

TEST_F(CatalogueTest, InstalledFlagsFollowTheirRules) {
    ASSERT_TRUE(levels().parseItemList(catalogue(R"(
        {"itemUniqueId": "old", "thumbnailname": "old.png", "downloaded": true},
        {"itemUniqueId": "gone", "thumbnailname": "gone.png", "downloaded": true})")));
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
    const Row rows[] = {
        {"vovozaz", true, "a built-in item is always installed"},
        {"old", true, "no flag: the previous catalogue's"},
        {"new", false, "no flag and unknown before: not installed"},
        {"truthy", false, "only a JSON true counts"},
        {"flagged", true, "the stored flag"},
    };
    ASSERT_EQ(levels().m_levels.size(), 5u) << "the non-object entry is skipped";
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(levels().m_levels[i]->itemUniqueId, rows[i].id) << "catalogue order";
        EXPECT_EQ(levels().m_levels[i]->downloaded, rows[i].downloaded) << rows[i].why;
    }
    EXPECT_FALSE(levels().isLevelDownloaded("gone"));
    EXPECT_EQ(levels().getAllLevelIDs(), (std::vector<std::string>{"vovozaz", "old", "new", "truthy", "flagged"}));
}

TEST_F(CatalogueTest, TheStoredCopyKeepsItsMemberOrderSizesAndNoStrings) {
    ASSERT_TRUE(levels().parseItemList(R"({"updatetime": 12, "langStrings": [], "items": [
        {"size": 1048576, "itemName": "N", "itemDescription": "D", "itemUniqueId": "lake", "thumbnailname": "l.png",
         "available": 1, "shipsinapp": 0}]})"));
    EXPECT_FLOAT_EQ(levels().m_levels.at(0)->size, 1.0f) << "bytes to megabytes";
    EXPECT_EQ(AppUtils::getLocalSetting("levels"),
              R"({"updatetime":12,"items":[{"itemName":"N","itemDescription":"D","itemUniqueId":"lake","shipsinapp":0,)"
              R"("thumbnailname":"l.png","available":1,"size":1048576.0,"downloaded":false}]})");

    levels().setLevelDownload("nobody", true);
    EXPECT_NE(AppUtils::getLocalSetting("levels").find("\"downloaded\":false"), std::string::npos);
    AppUtils::setLocalSetting("levels", "");
    levels().setLevelDownload("nobody", true);
    EXPECT_FALSE(AppUtils::getLocalSetting("levels").empty()) << "an id not in the catalogue still rewrites it";
    levels().setLevelDownload("lake", true);
    EXPECT_TRUE(levels().isLevelDownloaded("lake"));

    // A restart reads the stored copy back with the flag.
    LevelManager::releaseInstance();
    levels().init();
    ASSERT_EQ(levels().m_levels.size(), 1u);
    EXPECT_TRUE(levels().m_levels[0]->downloaded);
    EXPECT_FLOAT_EQ(levels().m_levels[0]->size, 1.0f);
}

TEST_F(CatalogueTest, TextsThatAreNotACatalogueChangeNothing) {
    ASSERT_TRUE(levels().parseItemList(catalogue(R"({"itemUniqueId": "lake", "thumbnailname": "l.png"})")));
    const std::string stored = AppUtils::getLocalSetting("levels");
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
    ASSERT_TRUE(levels().parseItemList(catalogue(R"(
        {"itemUniqueId": "", "thumbnailname": "a.png"},
        {"itemUniqueId": "..", "thumbnailname": "a.png"},
        {"itemUniqueId": ".", "thumbnailname": "a.png"},
        {"itemUniqueId": "../../data", "thumbnailname": "a.png"},
        {"itemUniqueId": "ok", "thumbnailname": "../escape.png"},
        {"itemUniqueId": "sp ace", "thumbnailname": "a.png"},
        {"itemUniqueId": "fine-1.2_x", "thumbnailname": "fine.png"})")));
    ASSERT_EQ(levels().m_levels.size(), 1u);
    EXPECT_EQ(levels().m_levels[0]->itemUniqueId, "fine-1.2_x");
}

TEST_F(CatalogueTest, TheShippedCatalogueIsReadWhenNothingIsStored) {
    engine::FileUtils::getInstance().setDefaultResourceRootPath(dir.path());
    std::ofstream(dir / "ItemListLocal.json") << catalogue(R"({"itemUniqueId": "vovozaz", "thumbnailname": "v.png",
        "shipsinapp": 1})");
    levels().init();
    ASSERT_EQ(levels().m_levels.size(), 1u);
    EXPECT_TRUE(levels().m_levels[0]->downloaded);
    EXPECT_FALSE(AppUtils::getLocalSetting("levels").empty()) << "the catalogue is written to the store";
}

class RecordingListener : public ZindleDownloadInterfaceListener {
public:
    void OnDownloadFinish(const std::string& zip) override { finished.push_back(zip); }
    void OnDownloadProgressChange(int percent, int, int, int) override { progress.push_back(percent); }
    void OnDownloadError(const std::string& message) override { errors.push_back(message); }
    void OnUncompressStart() override { ++uncompressStarts; }
    void OnUncompressFailed(const std::string& id) override { failed.push_back(id); }

    std::vector<std::string> finished, errors, failed;
    std::vector<int> progress;
    int uncompressStarts = 0;
};

TEST_F(CatalogueTest, DownloadsErrorsAndTheCleanup) {
    ASSERT_TRUE(levels().parseItemList(catalogue(R"({"itemUniqueId": "a", "thumbnailname": "a.png"},
                                                    {"itemUniqueId": "b", "thumbnailname": "b.png"})")));
    auto* manager = ZindleDownloadManager::GetInstance();
    RecordingListener listener;
    manager->AddEventListener(&listener);
    const fs::path packs = dir / "Zidederirurs";
    ASSERT_TRUE(fs::is_directory(packs / "thumbnails"));

    // Asking twice for the pack while it downloads starts one transfer.
    auto* downloads = CFDownloadManager::GetInstance();
    const size_t before = downloads->getTaskCount();
    manager->DownloadZidederirur(*levels().m_levels[0]);
    manager->DownloadZidederirur(*levels().m_levels[0]);
    EXPECT_EQ(downloads->getTaskCount(), before + 1);
    EXPECT_EQ(manager->getCurrentLevelId(), "a");

    // Only the partial files of the packs not being downloaded are removed; "tmp/" is emptied.
    std::ofstream(packs / "a.zip.tmp") << "partial a";
    std::ofstream(packs / "b.zip.tmp") << "partial b";
    fs::create_directories(dir / "tmp/x");
    manager->cleanupTempFiles();
    EXPECT_TRUE(fs::exists(packs / "a.zip.tmp"));
    EXPECT_FALSE(fs::exists(packs / "b.zip.tmp"));
    EXPECT_TRUE(fs::is_directory(dir / "tmp"));
    EXPECT_FALSE(fs::exists(dir / "tmp/x"));

    // A failed thumbnail leaves the running pack alone; a failed pack ends it.
    manager->OnDownloadError("1", -3, 7, "couldn't connect");
    EXPECT_EQ(manager->getCurrentLevelId(), "a");
    EXPECT_TRUE(fs::exists(packs / "a.zip.tmp"));
    manager->OnDownloadError("3", -1, 2, "disk");
    EXPECT_EQ(manager->getCurrentLevelId(), "");
    EXPECT_EQ(listener.errors, (std::vector<std::string>{ZindleDownloadManager::ms_timeoutMessage, ""}))
        << "-3 gives the timeout message, other codes none";

    manager->OnDownloadProgressChange(40, 10, 100, 40);
    EXPECT_EQ(listener.progress, std::vector<int>{40});
    manager->RemoveEventListener(&listener);
}

TEST_F(CatalogueTest, UnpackingMarksThePackInstalledOrReportsTheFailure) {
    ASSERT_TRUE(levels().parseItemList(catalogue(R"({"itemUniqueId": "lake", "thumbnailname": "l.png"})")));
    auto* manager = ZindleDownloadManager::GetInstance();
    RecordingListener listener;
    manager->AddEventListener(&listener);
    manager->DownloadZidederirur(*levels().m_levels[0]);
    std::ofstream(dir / "Zidederirurs/lake.zip") << "not a zip";
    manager->OnDownloadFinish("3", (dir / "Zidederirurs/lake.zip").string());
    EXPECT_EQ(listener.uncompressStarts, 1);
    manager->unCompressDownloadedLevel();
    EXPECT_EQ(listener.failed, std::vector<std::string>{"lake"});
    EXPECT_EQ(manager->getCurrentLevelId(), "lake") << "a failed unpack keeps the current id";
    EXPECT_FALSE(levels().isLevelDownloaded("lake"));
    manager->RemoveEventListener(&listener);
}

}  // namespace
