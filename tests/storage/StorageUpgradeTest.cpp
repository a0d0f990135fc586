/*
 * Tests how data from two older kinds of install reaches the present store. Tables named settings
 * and levels inside cacheSettings.db are carried over during a start, which copies known settings,
 * reports downloaded levels to the catalogue and drops the tables. A separate cache.db is read by
 * migrateOldLevels, which reports its levels and deletes the file. Either copy is made once, even
 * if the old data turns up again; for cache.db the store records this under LEVELS_COPIED_KEY, so
 * start runs first.
 */
#include "storage/LocalStorageUpgrade.h"

#include "StorageTestSupport.h"
#include "storage/SettingsStore.h"
#include "storage/DBUpgrade.h"
#include "storage/DBaseManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using Medable::DBaseManager;

namespace {

// Records what the upgrade tells the catalogue; its migration does what the catalogue's does.
class RecordingCatalogue : public ILevelMigration {
public:
    void setLevelDownload(const std::string& id, bool downloaded) override { marked.emplace_back(id, downloaded); }
    void migrateOldLevels() override {
        if (!DBaseManager::migrateNeccesary()) return;
        for (const std::string& id : DBUpgrade::GetInstance()->getDownloadedLevels()) setLevelDownload(id, true);
        // Deletion comes last, when the levels have been handed on, since the file is their
        // source.
        DBaseManager::deletePreMedableDB();
    }
    std::vector<std::pair<std::string, bool>> marked;
};

class StorageUpgradeTest : public StorageTest {
protected:
    // The tables an intermediate install left in the settings file.
    void writeIntermediateInstall(const std::vector<std::pair<std::string, std::string>>& settings,
                                  const std::vector<std::pair<std::string, int>>& levels) {
        SqlConnection old;
        // ASSERT_TRUE returns from this helper and not from the test that called it, so the caller
        // goes on after a failure here.
        ASSERT_TRUE(old.open(path("cacheSettings.db"), SqlConnection::OpenMode::CreatePrivate));
        // IF NOT EXISTS allows for a file that already has the tables. The unique key with OR
        // REPLACE makes a repeated setting overwrite its row, while a repeated level would add
        // one.
        ASSERT_TRUE(old.execute("CREATE TABLE IF NOT EXISTS settings(key text unique, value text);"
                                "CREATE TABLE IF NOT EXISTS levels(uniquename text, downloaded integer, title text);"));
        for (const auto& [key, value] : settings) {
            SqlConnection::Statement insert = old.query("INSERT OR REPLACE INTO settings VALUES (?, ?);");
            insert.bindText(1, key);
            insert.bindText(2, value);
            ASSERT_TRUE(insert.run());
        }
        for (const auto& [id, downloaded] : levels) {
            SqlConnection::Statement insert = old.query("INSERT INTO levels VALUES (?, ?, 'x');");
            insert.bindText(1, id);
            insert.bindInt(2, downloaded);
            ASSERT_TRUE(insert.run());
        }
    }

    bool oldTableExists(const char* table) {
        SqlConnection reader;
        // Read-only, so that the check cannot create the file. EXPECT_TRUE is used because
        // ASSERT_TRUE cannot appear in a function that returns a value.
        EXPECT_TRUE(reader.open(path("cacheSettings.db"), SqlConnection::OpenMode::ReadOnly));
        return reader.tableExists(table);
    }

    void start() {
        DBaseManager::getInstance()->createSettingsDB();
        // The catalogue enters in this second step, when createSettingsDB has already seeded the
        // store; that is why copied settings have to replace existing values.
        SettingsStore::initSettingsDB(catalogue);
    }

    RecordingCatalogue catalogue;
};

TEST_F(StorageUpgradeTest, AFreshInstallCopiesNothingAndKeepsTheStore) {
    DBaseManager::getInstance()->createSettingsDB();
    // Written between the two steps, this value shows that the second one does not clear or
    // replace a store that has no old tables beside it.
    SettingsStore::setLocalSetting("langCode", "fr_FR");
    SettingsStore::initSettingsDB(catalogue);
    EXPECT_TRUE(catalogue.marked.empty());
    EXPECT_EQ(SettingsStore::getLocalSetting("langCode"), "fr_FR");
    EXPECT_EQ(SettingsStore::getLocalSetting("kivid"), "0");
    EXPECT_FALSE(engine::LocalStorage::getItem(LocalStorageUpgrade::UPGRADED_KEY, nullptr));
    // Looking for old tables that do not exist is normal on a fresh install and must not count as
    // an SQL error.
    EXPECT_EQ(LocalStorageUpgrade::GetInstance()->connection().errorCount(), 0)
        << LocalStorageUpgrade::GetInstance()->connection().lastError();
}

TEST_F(StorageUpgradeTest, AnIntermediateInstallIsCarriedOverOnce) {
    writeIntermediateInstall({{"DifficultyLevel", "2"},
                              {"AudioEnabled", "0"},
                              {"HasPrevLoggedIn", "true"},
                              {"medableUsername", "ann@example.com"},
                              {"passwordSavePrompt", "0"},
                              {"cookie", "md.sid='abc'; md.fingerprint=f"},
                              {"unrelated", "OLDUNCOPIEDSECRET"}},
                             {{"forest", 1}, {"desert", 0}, {"lake", 1}});
    start();

    // Copied values replace the first seed; keys the old table lacks become "" and stay so.
    const std::pair<const char*, const char*> expected[] = {
        {"DifficultyLevel", "2"},
        {"AudioEnabled", "0"},
        {"HasPrevLoggedIn", "true"},
        {"medableUsername", "ann@example.com"},
        {"passwordSavePrompt", "0"},
        {"cookie", "md.sid='abc'; md.fingerprint=f"},
        {"kivid", ""},
        {"offlineLoginAttempts", ""},
        {"InfoGuideEnabled", ""},
        {"FlurryKIVConnected", ""},
        {"displayKivHubPrompt", "1"},  // not carried over: seeded
        {"ThumbnailUpdateTime", "0"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(SettingsStore::getLocalSetting(key), value) << key;
    EXPECT_FALSE(engine::LocalStorage::getItem("unrelated", nullptr));
    // desert has downloaded 0 and is left out; the other two are expected in the order in which
    // they were inserted.
    EXPECT_EQ(catalogue.marked, (std::vector<std::pair<std::string, bool>>{{"forest", true}, {"lake", true}}));
    EXPECT_FALSE(oldTableExists("settings"));
    EXPECT_FALSE(oldTableExists("levels"));
    // The dropped rows do not linger in the file's free pages.
    EXPECT_EQ(fileBytes("cacheSettings.db").find("OLDUNCOPIEDSECRET"), std::string::npos);

    // The next start copies nothing over what the user has changed since.
    SettingsStore::setLocalSetting("kivid", "12");
    engine::LocalStorage::close();
    // Marks from the first start are dropped, so anything in the list afterwards comes from the
    // second.
    catalogue.marked.clear();
    start();
    EXPECT_EQ(SettingsStore::getLocalSetting("kivid"), "12");
    EXPECT_TRUE(catalogue.marked.empty());
}

TEST_F(StorageUpgradeTest, OldTablesThatSurvivedTheirDropAreNotCopiedAgain) {
    writeIntermediateInstall({{"kivid", "1"}}, {{"forest", 1}});
    start();
    ASSERT_EQ(SettingsStore::getLocalSetting("kivid"), "1");
    // The changed value 2 is what a second copy would destroy, since the old table will again say
    // 1.
    SettingsStore::setLocalSetting("kivid", "2");

    // As if the drop had failed: the old tables are back with their old values.
    writeIntermediateInstall({{"kivid", "1"}}, {{"forest", 1}});
    engine::LocalStorage::close();
    catalogue.marked.clear();
    start();
    EXPECT_EQ(SettingsStore::getLocalSetting("kivid"), "2");
    EXPECT_TRUE(catalogue.marked.empty());
    // The copy is skipped but the cleaning up is not: the tables that came back are dropped by
    // this start.
    EXPECT_FALSE(oldTableExists("settings"));
    EXPECT_FALSE(oldTableExists("levels"));
}

TEST_F(StorageUpgradeTest, WithoutASettingsFileNothingHappens) {
    // Called without start, which would create the file by itself and hide whether the upgrade
    // did.
    LocalStorageUpgrade::GetInstance()->doUpgrade(catalogue);
    EXPECT_FALSE(engine::FileUtils::getInstance().isFileExist(path("cacheSettings.db")));
    EXPECT_TRUE(catalogue.marked.empty());
}

TEST_F(StorageUpgradeTest, APreCloudInstallHasItsLevelsMarkedOnceAndItsFileRemoved) {
    {
        SqlConnection old;
        ASSERT_TRUE(old.open(path("cache.db"), SqlConnection::OpenMode::CreatePrivate));
        // The doubled quote is SQL for it's, an id that must come through unchanged. sea is not
        // downloaded and must not be marked.
        ASSERT_TRUE(old.execute("CREATE TABLE levels(uniquename text, downloaded integer);"
                                "INSERT INTO levels VALUES ('mountain', 1), ('sea', 0), ('it''s', 1), ('dune', 1);"));
    }
    start();
    catalogue.migrateOldLevels();
    EXPECT_EQ(catalogue.marked, (std::vector<std::pair<std::string, bool>>{
                                    {"mountain", true}, {"it's", true}, {"dune", true}}));
    EXPECT_EQ(SettingsStore::getLocalSetting(DBUpgrade::LEVELS_COPIED_KEY), "1");
    EXPECT_FALSE(DBaseManager::migrateNeccesary());

    // Had the file survived, a second reading would bring nothing.
    {
        SqlConnection old;
        ASSERT_TRUE(old.open(path("cache.db"), SqlConnection::OpenMode::CreatePrivate));
        // Without IF NOT EXISTS this statement would fail if the first file were still there, so
        // it also confirms the deletion.
        ASSERT_TRUE(old.execute("CREATE TABLE levels(uniquename text, downloaded integer);"
                                "INSERT INTO levels VALUES ('mountain', 1);"));
    }
    // The file does hold a downloaded level, so the empty list comes from the mark left by the
    // first reading.
    EXPECT_TRUE(DBUpgrade::GetInstance()->getDownloadedLevels().empty());
}

TEST_F(StorageUpgradeTest, ReadingAMissingPreCloudFileCreatesNothing) {
    start();
    EXPECT_TRUE(DBUpgrade::GetInstance()->getDownloadedLevels().empty());
    // A missing file has to read as an empty list, without the attempt to open it creating one.
    EXPECT_FALSE(engine::FileUtils::getInstance().isFileExist(path("cache.db")));
}

}  // namespace
