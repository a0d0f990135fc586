// Pack sizes from the CDN's catalogue: whatever number it holds, the stored copy must read back at
// the next launch with the same sizes and installed flags.
#include "content/CFDownloadManager.h"
#include "content/LevelManager.h"
#include "content/ZindleDownloadManager.h"
#include "localisation/LanguageManager.h"
#include "shell/ui/AppUtils.h"
#include "storage/DBaseManager.h"
#include "support/TempDir.h"

#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/MainThreadQueue.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class CatalogueSizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance().setWritablePath(dir.path());
        engine::LocalStorage::close();
        engine::LocalStorage::init((dir / Medable::DBaseManager::ms_dbSettingsFile).string());
        // No thumbnail is looked for, and the CDN is nowhere.
        AppUtils::setThumbnailUpdateTime(1);
        ZindleDownloadManager::setCdnBaseUrl("https://127.0.0.1:9");
    }
    void TearDown() override {
        ZindleDownloadManager::ReleaseInstance();
        CFDownloadManager::ReleaseInstance();
        LevelManager::releaseInstance();
        LanguageManager::ReleaseInstance();
        engine::MainThreadQueue::getInstance().clear();
        engine::LocalStorage::close();
    }
    TempDir dir{"catalogue-size"};
};

TEST_F(CatalogueSizeTest, EverySizeSurvivesTheStoredCopy) {
    const struct {
        const char* size;
        float megabytes;
    } cases[] = {
        {"1048576", 1.0f},
        {"1677419", 1677419.0f / 1048576.0f},
        {"0", 0.0f},
        {"8.5e9", 8.5e9f / 1048576.0f},
        {"-1048576", -1.0f},
        {"3.5e44", static_cast<float>(3.5e44 / 1048576.0)},  // still within what the item holds
        {"1e45", 0.0f},                     // beyond it: unknown, not infinite
        {"-1e45", 0.0f},
        {"1e300", 0.0f},
    };
    std::string items;
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (i > 0) items += ",";
        items += R"({"itemUniqueId": "pack)" + std::to_string(i) +
                 R"(", "thumbnailname": "t.png", "downloaded": true, "size": )" + cases[i].size + "}";
    }
    ASSERT_TRUE(LevelManager::getInstance()->parseItemList(R"({"updatetime": 1, "items": [)" + items + "]}"));

    // The next launch reads the stored copy, not the shipped catalogue.
    LevelManager::releaseInstance();
    LevelManager::getInstance()->init();
    const auto& levels = LevelManager::getInstance()->m_levels;
    ASSERT_EQ(levels.size(), std::size(cases));
    for (size_t i = 0; i < levels.size(); ++i) {
        EXPECT_FLOAT_EQ(levels[i]->size, cases[i].megabytes) << cases[i].size;
        EXPECT_TRUE(levels[i]->downloaded) << cases[i].size;
    }
}

}  // namespace
