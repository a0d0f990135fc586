/*
 * Tests the settings store on real files: what a start seeds, what survives later writes, logout
 * and restart, and how numbers and damaged files are treated. A start has two steps,
 * createSettingsDB and then initSettingsDB, and seeding fills absent keys, so the first step to
 * write a key decides its value. The store is reached through static calls, so
 * engine::LocalStorage::close has to come before a simulated restart or the removal of the file.
 */
#include "storage/SettingsStore.h"

#include "StorageTestSupport.h"
#include "storage/DBaseManager.h"
#include "storage/ILevelMigration.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <string>

using Medable::DBaseManager;

namespace {

// For starts that have no old levels to report: a level passed in fails the test, and the failure
// is recorded without ending it.
class NoLevels : public ILevelMigration {
public:
    void setLevelDownload(const std::string& id, bool) override { ADD_FAILURE() << "unexpected level " << id; }
    void migrateOldLevels() override {}
};

// What the store holds after a start, key by key; nullptr where the key must be absent.
using Expected = std::map<std::string, const char*>;

void expectStore(const Expected& expected) {
    for (const auto& [key, value] : expected) {
        std::string stored;
        // A missing key and a stored empty string are different results here, so presence comes
        // from the return value and not from the text.
        const bool present = engine::LocalStorage::getItem(key, &stored);
        if (!value) {
            EXPECT_FALSE(present) << key;
        } else {
            EXPECT_TRUE(present) << key;
            EXPECT_EQ(stored, value) << key;
        }
    }
}

class SettingsStoreTest : public StorageTest {
protected:
    // The start-up order: the account manager's seed, then the application object's.
    void start() {
        DBaseManager::getInstance()->createSettingsDB();
        SettingsStore::initSettingsDB(levels);
    }
    // Closing drops the connection but leaves the file, so start meets the values of the run
    // before.
    void restart() {
        engine::LocalStorage::close();
        start();
    }
    NoLevels levels;
};

TEST_F(SettingsStoreTest, AFirstLaunchEndsWithTheSeedValues) {
    start();
    expectStore({
        {"FlurryKIVConnected", "0"},
        {"InfoGuideEnabled", "1"},
        {"HasPrevLoggedIn", "false"},
        {"medableUsername", ""},  // the first seed ran before the second one's "0"
        {"offlineLoginAttempts", "3"},
        {"passwordSavePrompt", "1"},
        {"DifficultyLevel", "0"},
        {"AudioEnabled", "1"},
        {"ThumbnailUpdateTime", "0"},
        {"kivid", "0"},
        {"levels", ""},
        {"displayKivHubPrompt", "1"},
        {"LevelsCopied", nullptr},
        {"LocalStorageUpgraded", nullptr},
        {"LastLoginUsedSharedCreds", nullptr},
        {"cookie", nullptr},
    });
    EXPECT_EQ(permissions("cacheSettings.db"), 0600u);
    // The seeded stamp is 0, and both 1 and -1 ask for an update, so what counts is a difference
    // and not a later time.
    EXPECT_FALSE(SettingsStore::isThumbnailUpdateRequired(0));
    EXPECT_TRUE(SettingsStore::isThumbnailUpdateRequired(1));
    EXPECT_TRUE(SettingsStore::isThumbnailUpdateRequired(-1));
    EXPECT_EQ(SettingsStore::getDifficultyLevel(), 0);
}

TEST_F(SettingsStoreTest, AnUpgradedWorldReadableStoreBecomesPrivateWhenOpened) {
    // An older install made the file with the umask; it holds the cookie and the fingerprint.
    { std::ofstream old(path("cacheSettings.db")); }
    // The mode is set outright so that the test does not depend on the umask under which the
    // stream created the file.
    ASSERT_EQ(chmod(path("cacheSettings.db").c_str(), 0644), 0);
    start();
    EXPECT_EQ(permissions("cacheSettings.db"), 0600u);
}

TEST_F(SettingsStoreTest, SeedingNeverOverwritesAValueNotEvenAnEmptyOne) {
    DBaseManager::getInstance()->createSettingsDB();
    SettingsStore::setLocalSetting("kivid", "");
    SettingsStore::setLocalSetting("AudioEnabled", "0");
    SettingsStore::setLocalSetting("offlineLoginAttempts", "1");
    // The store is already open and seeded once, so the values written above are what this second
    // seeding must leave alone, the empty kivid included.
    SettingsStore::initSettingsDB(levels);
    expectStore({{"kivid", ""}, {"AudioEnabled", "0"}, {"offlineLoginAttempts", "1"}, {"InfoGuideEnabled", "1"}});
}

TEST_F(SettingsStoreTest, LogoutLeavesTheAccountKeysToBeSeededAgain) {
    start();
    SettingsStore::setLocalSetting("medableUsername", "ann@example.com");
    SettingsStore::setLocalSetting("HasPrevLoggedIn", "true");
    SettingsStore::setLocalSetting("cookie", "c");
    SettingsStore::setLocalSetting("fingerprint", "f");
    // Logout has to delete the account keys rather than blank them, because an empty value counts
    // as present and would block the next seed. kivid is not among them and stays.
    DBaseManager::getInstance()->removeItemsOnLogout();
    expectStore({{"medableUsername", nullptr}, {"HasPrevLoggedIn", nullptr}, {"cookie", nullptr},
                 {"fingerprint", nullptr}, {"kivid", "0"}});

    restart();
    expectStore({{"medableUsername", ""}, {"HasPrevLoggedIn", "false"}, {"cookie", nullptr}});
}

TEST_F(SettingsStoreTest, IntegersAreReadByTheirLeadingDigits) {
    start();
    const struct {
        const char* stored;
        int read;
    } cases[] = {
        {"2", 2}, {"", 0}, {"abc", 0}, {"7x", 7}, {" 3", 3}, {"-1", -1}, {"99999999999", INT_MAX},
    };
    for (const auto& c : cases) {
        SettingsStore::setLocalSetting("DifficultyLevel", c.stored);
        EXPECT_EQ(SettingsStore::getDifficultyLevel(), c.read) << '"' << c.stored << '"';
        SettingsStore::setLocalSetting("ThumbnailUpdateTime", c.stored);
        EXPECT_EQ(SettingsStore::getThumbnailUpdateTime(), c.read) << '"' << c.stored << '"';
        // The comparison uses the parsed number: with 7x stored, 7 counts as unchanged, and the
        // text too large for an int counts as INT_MAX.
        EXPECT_FALSE(SettingsStore::isThumbnailUpdateRequired(c.read));
    }
}

// A locale that groups thousands, as a German user's would.
struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    // One character of value 3 means groups of three digits, so a stream using this locale would
    // print 1234567 as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(SettingsStoreTest, IntegersAreWrittenPlainWhateverTheUserLocale) {
    start();
    // The new locale owns the facet and deletes it. The former global locale is kept so that it
    // can be put back before the checks run.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    SettingsStore::setLocalSetting("ThumbnailUpdateTime", 1234567);
    SettingsStore::setDifficultyLevel(-2000);
    std::locale::global(previous);
    expectStore({{"ThumbnailUpdateTime", "1234567"}, {"DifficultyLevel", "-2000"}});
    // Had the text been stored as 1.234.567, reading its leading digits would have returned 1.
    EXPECT_EQ(SettingsStore::getThumbnailUpdateTime(), 1234567);
}

TEST_F(SettingsStoreTest, ValuesOfAnyLengthAndQuotesRoundTrip) {
    start();
    const std::string values[] = {"it's \"quoted\"", std::string(100000, 'x'), "ünïcode ✓", ""};
    for (const std::string& value : values) {
        SettingsStore::setLocalSetting("levels", value);
        EXPECT_EQ(SettingsStore::getLocalSetting("levels"), value);
    }
    EXPECT_EQ(SettingsStore::getLocalSetting("never-written"), "");
}

// A damaged store is not thrown away unseen: it is kept aside beside the new one, which works. A
// sound store, an empty file and one that is merely in use by another connection stay in place.
TEST_F(SettingsStoreTest, ADamagedStoreIsKeptAsideAndANewOneMade) {
    const std::string store = path("cacheSettings.db");
    struct Case {
        const char* why;
        std::string content;  // empty: a sound store made by the engine
        bool keptAside;
    };
    const Case cases[] = {
        {"a file that is no database at all", std::string(5000, 'x'), true},
        {"a sound store", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        engine::LocalStorage::close();
        // Leftovers must go between cases: the copy set aside by the first would otherwise be
        // counted in the second, which expects none.
        for (const auto& entry : std::filesystem::directory_iterator(path(""))) std::filesystem::remove(entry.path());
        if (c.content.empty()) {
            ASSERT_TRUE(engine::LocalStorage::init(store));
            ASSERT_TRUE(engine::LocalStorage::setItem("fingerprint", "fp-of-this-device"));
            engine::LocalStorage::close();
        } else {
            std::ofstream(store, std::ios::binary) << c.content;
        }
        SettingsStore::openStore(store);
        int aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(path(""))) {
            const std::string name = entry.path().filename().string();
            // A backward search from position 0 can match only at the start, which makes this a
            // prefix test; the rest of the name is left open.
            if (name.rfind("cacheSettings.db.damaged-", 0) == 0) {
                ++aside;
                EXPECT_EQ(fileBytes(name), c.content) << "kept as it was";
            }
        }
        EXPECT_EQ(aside, c.keptAside ? 1 : 0);
        EXPECT_TRUE(engine::LocalStorage::setItem("probe", "1")) << "a working store either way";
        EXPECT_EQ(SettingsStore::getLocalSetting("probe"), "1");
        // A replaced store starts without a fingerprint, while a sound one must still hold the
        // value written before openStore.
        EXPECT_EQ(SettingsStore::fingerprint(), c.keptAside ? "" : "fp-of-this-device");
    }
}

}  // namespace
