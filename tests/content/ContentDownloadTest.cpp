// The game's downloads end to end: zindle-cloud serves the CDN folder of the asset build over HTTPS
// and checks every signed URL; the program side is configured as at start-up and driven by the
// main-thread queue.
#include "CloudTestServer.h"

#include "content/CFDownloadManager.h"
#include "content/CFSignedURLs.h"
#include "content/LevelManager.h"
#include "content/ZindleDownloadManager.h"
#include "localisation/LanguageManager.h"
#include "shell/ui/AppUtils.h"
#include "storage/DBaseManager.h"

#include <engine/base/Clock.h>
#include <engine/base/Device.h>
#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/network/Downloader.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The served catalogue carries its own time, so its arrival shows against the shipped copy's.
constexpr int kServedUpdateTime = 1700000500;

// The condition is tested before the first drain, so one that already holds returns true without
// running a single callback. The deadline is looked at between rounds, so a slow callback can
// overrun it; false means the time ran out.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Callbacks posted to the queue run here, on the test's own thread, so listeners and
        // conditions can share plain fields without locks.
        engine::MainThreadQueue::getInstance().drain();
        // A short pause keeps the loop from spinning a whole core while the server and the
        // transfers do their work.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A loopback port with nothing listening on it.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the kernel for a free one at bind; getsockname then writes the number
    // chosen back into the same struct.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname reads this as the room available and overwrites it with the length used, so it
    // has to be set beforehand.
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port is held in network byte order and must be turned round before it can go into a URL.
    return ntohs(address.sin_port);
}

// Binary mode keeps archive bytes as they are, and truncation leaves no tail when the new text is
// shorter. The temporary stream is closed at the end of the statement, so a read that follows sees
// the whole file. The parent folder must exist already.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// What the level selection would hear; it unpacks on a later frame, as after showing its
// installing screen.
class PackListener : public ZindleDownloadInterfaceListener {
public:
    void OnDownloadFinish(const std::string& zip) override { finished.push_back(zip); }
    void OnDownloadProgressChange(int percent, int, int, int) override { progress.push_back(percent); }
    void OnDownloadError(const std::string& message) override { errors.push_back(message); }
    void OnUncompressStart() override {
        ++uncompressStarts;
        // Posting lets the manager finish the call it is in before unpacking begins; the unpacking
        // starts when a later turn of the queue runs this.
        engine::MainThreadQueue::getInstance().post(
            [] { ZindleDownloadManager::GetInstance()->unCompressDownloadedLevel(); });
    }
    void OnUncompressFailed(const std::string& id) override { failed.push_back(id); }
    // A finish, a download error and a failed unpacking each end a download. Progress and the
    // start of unpacking do not, so a wait on this goes on through the unpacking.
    bool settled() const { return !finished.empty() || !errors.empty() || !failed.empty(); }

    std::vector<std::string> finished, errors, failed;
    std::vector<int> progress;
    int uncompressStarts = 0;
};

// Every file transfer's outcome, by identifier.
class FileListener : public ICFDownloadInterfaceListener {
public:
    // The code is the Downloader's kind of failure and internal the detail beneath it: the tests
    // find 403 there for a refused URL and curl's own code for a body cut short.
    struct Error {
        std::string identifier;
        int code;
        int internal;
    };
    void OnDownloadFinish(const std::string& identifier, const std::string&) override { finished.push_back(identifier); }
    void OnDownloadError(const std::string& identifier, int code, int internal, const std::string&) override {
        errors.push_back({identifier, code, internal});
    }
    // Successes and failures both count, so a wait on this also ends when a transfer fails.
    // Transfers may share an identifier: the three thumbnails all report as "1" and add up to 3.
    size_t outcomes(const std::string& identifier) const {
        size_t n = 0;
        for (const auto& id : finished) n += id == identifier ? 1 : 0;
        for (const auto& error : errors) n += error.identifier == identifier ? 1 : 0;
        return n;
    }
    void clear() {
        finished.clear();
        errors.clear();
    }

    std::vector<std::string> finished;
    std::vector<Error> errors;
};

// Gives each test its own server, its own copy of the served files and its own writable folder.
// The managers, the downloader's defaults, the clock and the signing key belong to the whole
// process, so TearDown has to put them back.
class ContentDownloadTest : public ::testing::Test {
protected:
    // The files are copied and the catalogue's time is changed before the server starts, and the
    // program comes up last because its start already asks for the catalogue. A fatal failure here
    // makes gtest skip the test body but still run TearDown.
    void SetUp() override {
        const fs::path built = fs::path(ZINDLE_BINARY_DIR) / "data-cdn/TheZindle";
        ASSERT_TRUE(fs::is_regular_file(built / "itemList/V1/ItemList.json")) << "the zindle_data target builds it";
        served = cloud.cdnFolder();
        // The parent alone is made; the recursive copy creates the last folder itself, so the
        // content of the build folder lands directly in it.
        fs::create_directories(fs::path(served).parent_path());
        fs::copy(built, served, fs::copy_options::recursive);
        serveCatalogueWithTime(kServedUpdateTime);
        ASSERT_TRUE(cloud.start()) << readWholeFile(cloud.serverLog());
        // Taken before startProgram, which builds its own hints from this copy; taken later, it
        // would hold the test's certificate file and TearDown would restore the wrong values.
        savedHints = engine::Downloader::defaultHints();
        startProgram();
    }

    // The managers go first, while the settings they were started with still stand; then the
    // process-wide values are reset so the next test does not inherit a key, a clock or a
    // certificate file.
    void TearDown() override {
        stopProgram();
        engine::Downloader::setDefaultHints(savedHints);
        engine::Clock::setSource({});
        CFSignedURLs::m_cfPrivateKey.clear();
        CFSignedURLs::m_cfKeyId.clear();
    }

    // What start-up does for the downloads, in its order; the catalogue download starts inside.
    void startProgram() {
        // The paths come before the strings and the store, which are found through them. The
        // hints, the key and the CDN address have to be in place before LevelManager::init, since
        // the request it starts is signed and sent with them.
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(std::string(ZINDLE_BINARY_DIR) + "/data");
        files.setSearchPaths({"res", "appLocalisation"});
        files.setWritablePath(program.path());
        engine::Device::setLanguageOverride("en_GB.UTF-8");
        LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
        LanguageManager::GetInstance()->initLanguageManager();
        engine::LocalStorage::init(files.getWritablePath() + Medable::DBaseManager::ms_dbSettingsFile);
        // Copied from the saved hints and not from the current defaults, so a restart does not
        // build on what the run before it had set.
        auto hints = savedHints;
        // The test server's certificate is checked against this file, so HTTPS verification stays
        // switched on during the tests.
        hints.caFile = cloud.caFile();
        // Zero keeps the saved limit. A test that changes stallSeconds must restart the program
        // for the change to count, as it is read nowhere else.
        if (stallSeconds > 0) hints.stallTimeoutSeconds = stallSeconds;
        engine::Downloader::setDefaultHints(hints);
        CFSignedURLs::m_cfPrivateKey = readWholeFile(cloud.privateKeyFile());
        CFSignedURLs::m_cfKeyId = CloudTestServer::kKeyPairId;
        ZindleDownloadManager::setCdnBaseUrl(cloud.baseUrl());
        LevelManager::getInstance()->init();
        // Subscribing after init misses nothing that comes through the queue, because no drain
        // runs between the two.
        filesHeard = CFDownloadManager::GetInstance()->subscribe(&files_);
        packsHeard = ZindleDownloadManager::GetInstance()->subscribe(&packs);
    }

    // Drops every manager, as the end of the process does; what is on disk stays.
    void stopProgram() {
        // The pack manager is released ahead of the file manager, whose transfers it uses.
        ZindleDownloadManager::ReleaseInstance();
        CFDownloadManager::ReleaseInstance();
        LevelManager::releaseInstance();
        LanguageManager::ReleaseInstance();
        // Cleared once the managers are gone, so a callback they had posted cannot run against the
        // next start's objects.
        engine::MainThreadQueue::getInstance().clear();
        engine::LocalStorage::close();
        // Outcomes of the old run must go: with a "0" left over, waitForCatalogue could return
        // after a restart before the new catalogue had come.
        files_.clear();
        packs = PackListener();
    }

    // The server and the files on disk carry over, so what the new run knows of earlier installs
    // comes from its store.
    void restartProgram() {
        stopProgram();
        startProgram();
    }

    // Parses the served catalogue, replaces the time and writes it back, leaving the items as the
    // build made them. The member must exist already, as rapidjson's operator[] does not add it.
    void serveCatalogueWithTime(int updateTime) {
        const fs::path path = fs::path(served) / "itemList/V1/ItemList.json";
        rapidjson::Document document;
        document.Parse(readWholeFile(path.string()).c_str());
        ASSERT_TRUE(document.IsObject());
        document["updatetime"].SetInt(updateTime);
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        writeFile(path, buffer.GetString());
    }

    // Until the catalogue has come (or failed) and no transfer is left running.
    void waitForCatalogue() {
        // Both halves are needed: a task count of 0 says nothing about whether the catalogue's
        // outcome was told, and the outcome alone can come while thumbnails are still on their
        // way. A failed ASSERT leaves this helper but not the calling test.
        ASSERT_TRUE(pumpUntil([&] {
            return files_.outcomes("0") > 0 && CFDownloadManager::GetInstance()->getTaskCount() == 0;
        })) << readWholeFile(cloud.serverLog());
    }

    // Downloads and installs `id` (or fails to), with the level selection's part played by `packs`.
    void downloadPack(const std::string& id) {
        // Assigning a fresh listener empties the records but keeps the object's address, so the
        // subscription made at start-up still reaches it.
        packs = PackListener();
        // Looked up anew for each download, because a restart replaces the LevelManager and its
        // list.
        const LevelManager::Level* level = find(id);
        ASSERT_NE(level, nullptr) << id;
        ZindleDownloadManager::GetInstance()->DownloadZidederirur(*level);
        ASSERT_TRUE(pumpUntil([&] { return packs.settled(); })) << readWholeFile(cloud.serverLog());
    }

    // Gives null for an id that is not in the list, so callers check before using the result.
    static LevelManager::Level* find(const std::string& id) {
        for (auto* level : LevelManager::getInstance()->m_levels) {
            if (level->itemUniqueId == id) return level;
        }
        return nullptr;
    }

    // Pairs of (id, installed), in catalogue order.
    static std::vector<std::pair<std::string, bool>> catalogueState() {
        std::vector<std::pair<std::string, bool>> state;
        for (const auto* level : LevelManager::getInstance()->m_levels) state.emplace_back(level->itemUniqueId, level->downloaded);
        return state;
    }

    // Nothing of the pack is left: no archive, no partial file, no folder.
    void expectNoTraceOf(const std::string& id) const {
        // Covers the archive, its partial file, the unpacked folder and the installed flag. They
        // are EXPECTs, so one failure does not hide the others.
        const fs::path packsDir = fs::path(program.path()) / "Zidederirurs";
        EXPECT_FALSE(fs::exists(packsDir / (id + ".zip"))) << id;
        EXPECT_FALSE(fs::exists(packsDir / (id + ".zip.tmp"))) << id;
        EXPECT_FALSE(fs::exists(packsDir / id)) << id;
        EXPECT_FALSE(LevelManager::getInstance()->isLevelDownloaded(id)) << id;
    }

    // Looked up at the moment of the call, so the text is in the language loaded then.
    static std::string text(const char* key) { return LanguageManager::GetInstance()->getStringForKey(key); }

    CloudTestServer cloud;
    TempDir program;
    int stallSeconds = 0;  // the downloads' stall limit when above 0
    // The folder the server reads from. A test rewrites files here to change what the next request
    // receives.
    std::string served;
    engine::Downloader::Hints savedHints;
    FileListener files_;
    PackListener packs;
    // Declared after the listeners they refer to, so the subscriptions are destroyed before them.
    Subscription filesHeard;
    Subscription packsHeard;
};

TEST_F(ContentDownloadTest, CatalogueThumbnailsAndAPackAreDownloadedInstalledAndKeptOverARestart) {
    const fs::path writable = program.path();
    const fs::path thumbnails = writable / "Zidederirurs/thumbnails";
    const std::vector<std::string> names = {"thumb_vov_ozaz.png", "thumb_mountain.png", "thumb_seaside.png"};
    // Nothing has been drained yet, so a download's outcome cannot have been taken in, and the
    // values here come from the copy in the resources.
    ASSERT_EQ(LevelManager::getInstance()->m_levels.size(), 3u) << "the shipped catalogue, read at launch";
    EXPECT_EQ(LevelManager::getInstance()->m_updateTime, 1700000000);

    waitForCatalogue();
    // The thumbnails share the identifier "1", so the wait is for as many outcomes as there are
    // names, 3 here.
    ASSERT_TRUE(pumpUntil([&] { return files_.outcomes("1") >= names.size(); }));
    EXPECT_TRUE(files_.errors.empty());
    EXPECT_EQ(LevelManager::getInstance()->m_updateTime, kServedUpdateTime) << "the downloaded catalogue took over";
    EXPECT_EQ(catalogueState(), (std::vector<std::pair<std::string, bool>>{
                                    {"vov_ozaz", true}, {"mountain", false}, {"seaside", false}}));
    for (const auto& name : names) {
        EXPECT_EQ(readWholeFile((thumbnails / name).string()), readWholeFile(served + "/" + name)) << name;
    }
    EXPECT_FALSE(fs::exists(writable / "ItemList.json.tmp"));

    downloadPack("mountain");
    EXPECT_EQ(packs.finished, std::vector<std::string>{"Zidederirurs/mountain.zip"});
    EXPECT_TRUE(packs.errors.empty());
    EXPECT_TRUE(packs.failed.empty());
    EXPECT_EQ(packs.uncompressStarts, 1);
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(packs.progress.empty());
    EXPECT_EQ(packs.progress.back(), 100);
    // Equal neighbours pass: the percentage may repeat but must not go down.
    EXPECT_TRUE(std::is_sorted(packs.progress.begin(), packs.progress.end()));
    rapidjson::Document triggers;
    triggers.Parse(readWholeFile((writable / "Zidederirurs/mountain/mountainTriggers.json").string()).c_str());
    EXPECT_FALSE(triggers.HasParseError()) << "the pack's level files are unpacked";
    EXPECT_FALSE(fs::exists(writable / "Zidederirurs/mountain.zip")) << "the archive goes once installed";
    EXPECT_FALSE(fs::exists(writable / "Zidederirurs/mountain.zip.tmp"));
    // An empty id means the manager is free to take the next pack.
    EXPECT_EQ(ZindleDownloadManager::GetInstance()->getCurrentLevelId(), "");

    // A restart reads the stored catalogue: the pack is installed before anything is downloaded.
    fs::remove(thumbnails / "thumb_seaside.png");
    restartProgram();
    // Checked before the queue is drained again, so the served time can only have come from the
    // store and not from a second download.
    EXPECT_EQ(LevelManager::getInstance()->m_updateTime, kServedUpdateTime);
    EXPECT_EQ(catalogueState(), (std::vector<std::pair<std::string, bool>>{
                                    {"vov_ozaz", true}, {"mountain", true}, {"seaside", false}}));
    // The fresh CDN catalogue carries no flags: the installed one is kept through the merge.
    waitForCatalogue();
    EXPECT_TRUE(LevelManager::getInstance()->isLevelDownloaded("mountain"));
    EXPECT_FALSE(LevelManager::getInstance()->isLevelDownloaded("seaside"));
    // One missing thumbnail has every thumbnail fetched again.
    ASSERT_TRUE(pumpUntil([&] { return files_.outcomes("1") >= names.size(); }));
    // The removed seaside picture is among the names, so this fails if it was not fetched again.
    for (const auto& name : names) EXPECT_TRUE(fs::is_regular_file(thumbnails / name)) << name;
}

TEST_F(ContentDownloadTest, RefusedUrlsReachTheListenersAsErrorsAndLeaveNoPack) {
    waitForCatalogue();
    const TempDir keys;
    // A real RSA key, so the signature made with it is well formed and fails for belonging to the
    // wrong key. The folder has to outlive the cases, which read the file when they run.
    const std::string otherKey = keys.path() + "/other.pem";
    ASSERT_EQ(std::system(("openssl genrsa -out '" + otherKey + "' 2048 2>/dev/null").c_str()), 0);
    const std::string rightKey = CFSignedURLs::m_cfPrivateKey;
    // Fixed once so the false clock stands still. Moved back 901 seconds, a URL that is good for
    // 900 seconds ends at realNow minus 1 second, which the server's true clock sees as past.
    const int64_t realNow = engine::Clock::nowMs();

    struct Case {
        const char* what;
        // Changes process-wide state just before the download; the loop undoes it straight
        // afterwards so the cases do not add up.
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"signed with a key the CDN does not know", [&] { CFSignedURLs::m_cfPrivateKey = readWholeFile(otherKey); }},
        {"expired a second ago", [&] { engine::Clock::setSource([realNow] { return realNow - 901 * 1000; }); }},
        {"an unknown key pair", [&] { CFSignedURLs::m_cfKeyId = "APKAUNKNOWNKEYPAIR00"; }},
        {"no signature at all", [&] { CFSignedURLs::m_cfPrivateKey = "not a key"; }},
    };
    // The raw stored text is compared, so a rewrite that changed even one flag would show.
    const std::string before = AppUtils::getLocalSetting("levels");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the errors of earlier cases would add up and the count of 1 below would
        // fail from the second case on.
        files_.clear();
        c.spoil();
        downloadPack("seaside");
        // Restored ahead of the checks, since the ASSERT that follows can leave the test early.
        CFSignedURLs::m_cfPrivateKey = rightKey;
        CFSignedURLs::m_cfKeyId = CloudTestServer::kKeyPairId;
        engine::Clock::setSource({});

        ASSERT_EQ(files_.errors.size(), 1u);
        // Pack transfers report as "3", which sets them apart from the catalogue's "0" and the
        // thumbnails' "1".
        EXPECT_EQ(files_.errors[0].identifier, "3");
        EXPECT_EQ(files_.errors[0].code, engine::Downloader::kErrorRefused);
        EXPECT_EQ(files_.errors[0].internal, 403) << "refused by the CDN";
        // The pack listener receives the sentence for the player, while the code and the status
        // went to the file listener.
        EXPECT_EQ(packs.errors, std::vector<std::string>{text("APP_DOWNLOAD_REFUSED")});
        EXPECT_EQ(packs.uncompressStarts, 0);
        EXPECT_EQ(ZindleDownloadManager::GetInstance()->getCurrentLevelId(), "");
        expectNoTraceOf("seaside");
        EXPECT_EQ(AppUtils::getLocalSetting("levels"), before);
    }
    // Signed properly again, the same pack comes and installs.
    downloadPack("seaside");
    EXPECT_EQ(packs.finished, std::vector<std::string>{"Zidederirurs/seaside.zip"});
    EXPECT_TRUE(LevelManager::getInstance()->isLevelDownloaded("seaside"));
}

TEST_F(ContentDownloadTest, EveryPackFailureIsToldForWhatItIsAndInstallsNothing) {
    waitForCatalogue();
    const std::string before = AppUtils::getLocalSetting("levels");
    const fs::path zip = fs::path(served) / "zips/v1/seaside.zip";
    const std::string whole = readWholeFile(zip.string());
    ASSERT_FALSE(whole.empty());
    const LevelManager::Level* seaside = find("seaside");
    ASSERT_NE(seaside, nullptr);
    // The length and digest are what a damaged archive is measured against, so the two damage
    // cases mean little unless the catalogue agrees with the served file. A SHA-256 digest is 32
    // bytes, hence 64 hex digits.
    EXPECT_EQ(seaside->bytes, static_cast<int64_t>(whole.size())) << "the catalogue gives the archive's length";
    EXPECT_EQ(seaside->sha256.size(), 64u) << "and its digest";
    const std::string port = std::to_string(cloud.port());
    std::string flipped = whole;
    // One bit in the middle changes, 0x61 becoming 0x41 for example, and the length stays the
    // same, so the digest alone can tell. The case with "extra" changes the length as well.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);

    struct Case {
        const char* what;
        std::function<void()> spoil;
        // Key of the sentence the player should read for this failure.
        const char* key;
    };
    // The two gigabytes are 2147483648 bytes, or 2 to the 31st, one more than a signed 32-bit
    // integer holds, so the claim must also survive the size arithmetic.
    const Case cases[] = {
        {"a redirect down to plain http",
         [&] { cloud.admin("/admin/misbehave?mode=redirect&scope=cdn&count=1&redirectTo=http://127.0.0.1:" + port + "/x"); },
         "APP_DOWNLOAD_REDIRECTED"},
        {"a redirect to another host name",
         [&] { cloud.admin("/admin/misbehave?mode=redirect&scope=cdn&count=1&redirectTo=https://localhost:" + port + "/x"); },
         "APP_DOWNLOAD_REDIRECTED"},
        {"a redirect to a local file",
         [&] { cloud.admin("/admin/misbehave?mode=redirect&scope=cdn&count=1&redirectTo=file:///etc/hostname"); },
         "APP_DOWNLOAD_REDIRECTED"},
        {"a claim of two gigabytes",
         [&] { cloud.admin("/admin/misbehave?mode=huge&scope=cdn&count=1&hugeBytes=2147483648"); },
         "APP_DOWNLOAD_TOO_LARGE"},
        {"one byte changed on the way", [&] { writeFile(zip, flipped); }, "APP_DOWNLOAD_DAMAGED"},
        {"bytes added on the way", [&] { writeFile(zip, whole + "extra"); }, "APP_DOWNLOAD_DAMAGED"},
        {"a body at thirty bytes a second",
         [&] {
             // The limit is read at start-up, hence the restart. The new run's catalogue is
             // awaited before the slow mode is set, or the catalogue could take the fault meant
             // for the pack. The limit stays at 3 seconds for the cases after it.
             stallSeconds = 3;
             restartProgram();
             waitForCatalogue();
             cloud.admin("/admin/misbehave?mode=trickle&phase=after&scope=cdn&count=1&trickleBytesPerSecond=30");
         },
         "APP_DOWNLOAD_TIMED_OUT"},
        {"nobody at the CDN's address",
         [&] { CFDownloadManager::GetInstance()->setCloudFrontUrl("https://127.0.0.1:" + std::to_string(closedPort())); },
         "APP_DOWNLOAD_NO_CONNECTION"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        downloadPack("seaside");
        EXPECT_EQ(packs.errors, std::vector<std::string>{text(c.key)});
        // Two empty texts would also compare equal above, so this makes sure there are words to
        // show.
        EXPECT_FALSE(packs.errors.empty() || packs.errors[0].empty());
        EXPECT_EQ(packs.uncompressStarts, 0);
        EXPECT_EQ(ZindleDownloadManager::GetInstance()->getCurrentLevelId(), "");
        expectNoTraceOf("seaside");
        EXPECT_EQ(AppUtils::getLocalSetting("levels"), before);
        // The archive, the server's behaviour and the CDN address are all put back, whichever of
        // them the case had changed, so the next one starts from a working download.
        writeFile(zip, whole);
        cloud.admin("/admin/misbehave?mode=none");
        CFDownloadManager::GetInstance()->setCloudFrontUrl(cloud.baseUrl());
    }
    downloadPack("seaside");
    EXPECT_EQ(packs.finished, std::vector<std::string>{"Zidederirurs/seaside.zip"}) << "the true archive installs";
}

TEST_F(ContentDownloadTest, APartialPackLeftByAProgramThatQuitIsGoneAtTheNextStart) {
    // Lets the first run finish its transfers, so what is found later was planted by the test and
    // not left by a transfer.
    waitForCatalogue();
    stopProgram();
    const fs::path packsDir = fs::path(program.path()) / "Zidederirurs";
    writeFile(packsDir / "mountain.zip.tmp", std::string(525000, 'z'));
    writeFile(packsDir / "seaside.zip", "a whole archive nobody unpacked");
    // A folder inside the folder, so removing it has to be recursive.
    fs::create_directories(packsDir / ".installing-seaside/half");
    startProgram();
    // Looked at without draining the queue, so the cleanup must have happened within the start
    // itself.
    EXPECT_FALSE(fs::exists(packsDir / "mountain.zip.tmp"));
    EXPECT_FALSE(fs::exists(packsDir / "seaside.zip"));
    EXPECT_FALSE(fs::exists(packsDir / ".installing-seaside"));
    EXPECT_TRUE(fs::is_directory(packsDir / "thumbnails"));
    waitForCatalogue();
}

TEST_F(ContentDownloadTest, TamperedUrlsAreRefusedByTheCdn) {
    CFSignedURLs urls;
    // Signs with the key and key id that startProgram stored in the class; the URL set here
    // decides which host the signature covers.
    urls.setCloudFrontURL(cloud.baseUrl());
    const std::string good = urls.getCloudFrontUrl("TheZindle/zips/v1/seaside.zip");
    const std::string otherFile = urls.getCloudFrontUrl("TheZindle/zips/v1/mountain.zip");
    CFSignedURLs otherHost;
    otherHost.setCloudFrontURL("https://localhost:" + std::to_string(cloud.port()));
    const std::string signedForLocalhost = otherHost.getCloudFrontUrl("TheZindle/zips/v1/seaside.zip");
    // "Signature=" is 10 characters long, so this is the index of the first character of the
    // signature itself.
    const size_t signatureAt = good.find("Signature=") + 10;
    const auto query = [](const std::string& url) { return url.substr(url.find('?')); };

    std::string flipped = good;
    // Choosing between 'A' and 'B' guarantees a change whatever stood there.
    flipped[signatureAt + 5] = flipped[signatureAt + 5] == 'A' ? 'B' : 'A';
    std::string laterExpiry = good;
    const size_t expiresAt = good.find("Expires=") + 8;
    // Offset 9 is the last of the ten digits of a Unix time in seconds: 1700000500 would become
    // 1700000509, and a final 9 turns to 8. The signature was made over the old number.
    laterExpiry[expiresAt + 9] = laterExpiry[expiresAt + 9] == '9' ? '8' : '9';
    // The two rows with localhost belong together: a good signature passes whichever name the
    // request uses, and one made over the localhost address fails, so the server checks against
    // its own address and not the name it was asked under.
    const struct {
        const char* what;
        std::string url;
        int status;
    } cases[] = {
        {"as signed", good, 200},
        {"one character of the signature changed", flipped, 403},
        {"the expiry moved", laterExpiry, 403},
        {"the signature of another file", cloud.baseUrl() + "/TheZindle/zips/v1/seaside.zip" + query(otherFile), 403},
        {"the server's own resource, asked for under another host name",
         "https://localhost:" + std::to_string(cloud.port()) + "/TheZindle/zips/v1/seaside.zip" + query(good), 200},
        {"signed for another host name of the same server", signedForLocalhost, 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir into;
        // Uses a downloader of its own, so the answers are the server's and no manager's handling
        // comes between.
        engine::Downloader::Hints hints;
        hints.caFile = cloud.caFile();
        engine::Downloader downloader(hints);
        int status = 0;
        bool done = false;
        // The success callback brings no status, so 200 is written here; for a refusal the
        // internal code holds the HTTP status.
        downloader.onFileTaskSuccess = [&](const engine::DownloadTask&) { status = 200, done = true; };
        downloader.onTaskError = [&](const engine::DownloadTask&, int, int internal, const std::string&) {
            status = internal, done = true;
        };
        // The callbacks are set before the task is created, so its outcome finds them in place.
        downloader.createDownloadFileTask(c.url, into.path() + "/seaside.zip");
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        EXPECT_EQ(status, c.status);
        // A file must exist exactly when the URL was accepted, so a refusal's body is not saved
        // under the archive's name.
        EXPECT_EQ(fs::exists(into.path() + "/seaside.zip"), c.status == 200);
    }
}

TEST_F(ContentDownloadTest, AnInterruptedPackLeavesNothingBehind) {
    waitForCatalogue();
    const std::string before = AppUtils::getLocalSetting("levels");
    // An empty answer would mean the fault was not set up, and the download below would then
    // succeed for the wrong reason.
    ASSERT_FALSE(cloud.admin("/admin/misbehave?mode=truncate&phase=after&count=1&scope=cdn").empty());
    downloadPack("seaside");
    ASSERT_EQ(files_.errors.size(), 1u);
    EXPECT_EQ(files_.errors[0].identifier, "3");
    EXPECT_EQ(files_.errors[0].code, engine::Downloader::kErrorTransfer);
    // Curl gives this code when fewer bytes arrive than the response announced.
    EXPECT_EQ(files_.errors[0].internal, CURLE_PARTIAL_FILE) << "cut off in the middle of the body";
    EXPECT_EQ(packs.errors, std::vector<std::string>{text("APP_DOWNLOAD_BROKE_OFF")});
    EXPECT_EQ(packs.uncompressStarts, 0);
    expectNoTraceOf("seaside");
    EXPECT_EQ(AppUtils::getLocalSetting("levels"), before);

    // The next try starts clean and installs.
    downloadPack("seaside");
    EXPECT_EQ(packs.finished, std::vector<std::string>{"Zidederirurs/seaside.zip"});
    EXPECT_TRUE(fs::is_directory(fs::path(program.path()) / "Zidederirurs/seaside"));
}

TEST_F(ContentDownloadTest, AServedTextThatIsNotACatalogueChangesNothing) {
    waitForCatalogue();
    // Sets a flag that the served catalogue does not carry, so a wrongly accepted text would have
    // something to lose.
    LevelManager::getInstance()->setLevelDownload("mountain", true);
    const auto state = catalogueState();
    const std::string stored = AppUtils::getLocalSetting("levels");
    const char* texts[] = {
        "",  // a body of 0 bytes
        "<html>not json</html>",
        R"({"updatetime": 5})",
        R"({"items": []})",
        R"({"updatetime": 5, "items": "none"})",
        R"({"updatetime": 5, "items": [)",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        writeFile(fs::path(served) / "itemList/V1/ItemList.json", text);
        // The earlier "0" must go, or waitForCatalogue would not wait for the request made next.
        files_.clear();
        ZindleDownloadManager::GetInstance()->downloadItemList();
        waitForCatalogue();
        // The list holds exactly one entry, so no thumbnail was fetched on the strength of a bad
        // text.
        ASSERT_EQ(files_.finished, std::vector<std::string>{"0"}) << "the transfer itself succeeds";
        // The bad text does land in the downloaded file; the list in memory and the stored copy
        // are what must stay untouched.
        EXPECT_EQ(readWholeFile(program.path() + "/ItemList.json"), text);
        EXPECT_EQ(catalogueState(), state);
        EXPECT_EQ(LevelManager::getInstance()->m_updateTime, kServedUpdateTime);
        EXPECT_EQ(AppUtils::getLocalSetting("levels"), stored);
    }
}

// Calls the progress handler directly, with no server and no transfer, so the arithmetic is tested
// by itself.
TEST(ContentProgress, ATransferOfUnknownOrZeroSizeGivesNoPercentage) {
    class Percent : public ICFDownloadInterfaceListener {
    public:
        void OnDownloadProgressChange(int p, int, int expected, int) override {
            percent = p;
            total = expected;
        }
        // No case expects this value, so a first call that went missing would show.
        int percent = -100;
        int total = 0;
    } listener;
    auto* downloads = CFDownloadManager::GetInstance();
    Subscription heard = downloads->subscribe(&listener);
    const engine::DownloadTask task{"0", "https://127.0.0.1:9/x", "/nowhere/x"};
    // The result is cut and not rounded: 199 of 200 is 99.5 and gives 99, so 100 means complete.
    // The last row has byte counts beyond 32 bits.
    const struct {
        int64_t received, expected;
        int percent;
    } cases[] = {
        {10, 0, 0}, {10, -1, 0}, {0, 0, 0}, {50, 200, 25}, {200, 200, 100}, {199, 200, 99},
        {671089, 671089, 100},  // complete, though single-precision arithmetic makes it 99
        {3000000000, 6000000000, 50},
    };
    for (const auto& c : cases) {
        downloads->onProgressChange(task, c.received, c.received, c.expected);
        EXPECT_EQ(listener.percent, c.percent) << c.received << "/" << c.expected;
    }
    // Ends the subscription while the manager still exists, before the manager is released.
    heard.reset();
    CFDownloadManager::ReleaseInstance();
}

}  // namespace
