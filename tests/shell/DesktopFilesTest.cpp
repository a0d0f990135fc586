// The player's files on a Linux desktop: the XDG folders, an older version's data folder moved
// rather than lost, one copy per data folder, a bounded log, and the keys and process of the
// player's own cloud.
#include "shell/AppConfig.h"
#include "shell/app/CloudKeys.h"
#include "shell/app/DesktopAudio.h"
#include "shell/app/DesktopFolders.h"
#include "shell/app/InstanceLock.h"
#include "shell/app/LocalCloud.h"
#include "shell/app/LogFile.h"
#include "support/TempDir.h"

#include <engine/base/Log.h>

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Reads in binary so the comparisons below see the exact bytes. A file that is missing or can't be
// opened gives an empty string, not an error. A check for known contents therefore fails on a lost
// file, while a check that some text is absent would pass on one.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Keeps only the nine permission bits, so the result compares directly with an octal mode such as
// 0600. When `stat` fails the answer is 0, which matches none of the modes expected here, so a
// missing file fails the check too.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// The lookup of variables is passed in as a function, so the cases don't depend on the environment
// of the machine running the tests.
TEST(DesktopFoldersTest, EachFolderFollowsItsVariableOrItsPlaceUnderHome) {
    struct Case {
        std::map<std::string, std::string> env;
        DesktopFolders expected;
        const char* why;
    };
    const Case cases[] = {
        {{{"HOME", "/home/ann"}},
         {"/home/ann/.config/zindle", "/home/ann/.local/share/zindle", "/home/ann/.cache/zindle",
          "/home/ann/.local/state/zindle", "/home/ann"},
         "nothing set: the usual places"},
        {{{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/k"},
          {"XDG_STATE_HOME", "/s"}},
         {"/c/zindle", "/d/zindle", "/k/zindle", "/s/zindle", "/home/ann"},
         "every variable set"},
        {{{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "relative/share"}, {"XDG_STATE_HOME", ""}},
         {"/home/ann/.config/zindle", "/home/ann/.local/share/zindle", "/home/ann/.cache/zindle",
          "/home/ann/.local/state/zindle", "/home/ann"},
         "a relative or empty path is ignored"},
    };
    for (const auto& c : cases) {
        // A variable missing from the map comes back as an empty string, the same as one set to
        // nothing. The folder code must treat both alike: in the third case the empty
        // XDG_STATE_HOME gives /home/ann/.local/state/zindle, just as an unset one does in the
        // first.
        const DesktopFolders folders = DesktopFolders::fromEnvironment([&](const char* name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? std::string() : it->second;
        });
        EXPECT_EQ(folders.config, c.expected.config) << c.why;
        EXPECT_EQ(folders.data, c.expected.data) << c.why;
        EXPECT_EQ(folders.cache, c.expected.cache) << c.why;
        EXPECT_EQ(folders.state, c.expected.state) << c.why;
    }
}

// Two starts in a row: the first finds only old data and moves it, the second finds data in both
// places and must touch neither.
TEST(DesktopFoldersTest, AnOlderVersionsDataFolderIsMovedAndNeverOverwritesNewData) {
    TempDir home("folders");
    // Only HOME has a value, so the folders fall under the temporary directory; the new data
    // folder is .local/share/zindle inside it. The player's real folders are never involved.
    auto folders = DesktopFolders::fromEnvironment([&](const char* name) {
        return std::string(name) == "HOME" ? home.path() : std::string();
    });
    // The old folder holds a file at its top, a file two folders deep and the settings, so the
    // move has to carry a whole tree and split off the one file that belongs elsewhere.
    fs::create_directories(home.path() + "/.zindle/Zidederirurs/mountain");
    std::ofstream(home.path() + "/.zindle/cacheEnc.db") << "sessions";
    std::ofstream(home.path() + "/.zindle/Zidederirurs/mountain/level.json") << "{}";
    std::ofstream(home.path() + "/.zindle/config.json") << R"({"cloud": {}})";
    // An earlier start of this version may have left the new folder there, empty.
    fs::create_directories(folders.data);

    std::string note;
    // The result is true both when something was moved and, further down, when nothing had to be.
    // Only the note tells the two apart.
    EXPECT_TRUE(folders.moveOldData(&note));
    EXPECT_NE(note.find("moved"), std::string::npos) << note;
    // The empty new folder made above must not count as new data, or the move would be skipped and
    // these sessions would stay behind.
    EXPECT_EQ(readAll(folders.data + "/cacheEnc.db"), "sessions");
    EXPECT_TRUE(fs::exists(folders.data + "/Zidederirurs/mountain/level.json"));
    EXPECT_EQ(readAll(folders.config + "/config.json"), R"({"cloud": {}})") << "the settings go where settings live";
    // The old folder has to be gone after a complete move. Otherwise the next start would find it
    // again and take it for data in both places.
    EXPECT_FALSE(fs::exists(home.path() + "/.zindle"));

    // Data in both places: the new stays as it is and the old is left alone.
    fs::create_directories(home.path() + "/.zindle");
    std::ofstream(home.path() + "/.zindle/cacheEnc.db") << "older";
    // Emptied first, so the check for an empty note proves that the second call wrote nothing, not
    // that the first call's text was overwritten.
    note.clear();
    EXPECT_TRUE(folders.moveOldData(&note));
    EXPECT_TRUE(note.empty()) << note;
    EXPECT_EQ(readAll(folders.data + "/cacheEnc.db"), "sessions");
    EXPECT_EQ(readAll(home.path() + "/.zindle/cacheEnc.db"), "older");
}

// Locks are taken on a folder that doesn't exist yet, so `acquire` has to make it before it can
// create its file there.
TEST(InstanceLockTest, OneHolderPerFolderUntilItLetsGo) {
    TempDir dir("lock");
    const std::string data = dir.path() + "/player";
    {
        // The inner block sets the lifetime: `first` lets go in its destructor at the closing
        // brace, and `later` depends on that.
        InstanceLock first(data);
        ASSERT_TRUE(first.acquire()) << first.error();
        EXPECT_EQ(modeOf(first.path()), 0600u);
        // Both objects live in one process. The lock must therefore belong to the object and not
        // to the process: a POSIX record lock taken with fcntl would let the second one through.
        InstanceLock second(data);
        EXPECT_FALSE(second.acquire());
        // A failed `acquire` has two meanings. An empty error means another copy holds the folder,
        // and a filled one means the lock itself could not be made.
        EXPECT_TRUE(second.error().empty()) << "held, not broken: " << second.error();
        EXPECT_EQ(second.holder(), static_cast<int>(::getpid())) << "the file names the holder";
        EXPECT_FALSE(second.askHolderToRaise()) << "never signals itself";
        // A different folder is free even while the first is held, so two players' data can be
        // open at the same time.
        InstanceLock elsewhere(dir.path() + "/another-player");
        EXPECT_TRUE(elsewhere.acquire());
    }
    InstanceLock later(data);
    EXPECT_TRUE(later.acquire()) << "released with its holder";
}

// The bound applies to each file, and the log keeps one older file beside the current one, with
// ".1" added to its name.
TEST(LogFileTest, TheLogStaysWithinItsBoundAndKeepsTheNewestLines) {
    TempDir dir("log");
    const std::string path = dir.path() + "/state/zindle.log";
    ASSERT_TRUE(LogFile::install(path, "zindle-test", 4096));
    // The texts alone come to at least 7890 bytes with their line ends (10 lines of 18, 90 of 19
    // and 300 of 20). That is more than 4096, so the log has to roll over at least once.
    for (int i = 0; i < 400; ++i) engine::log("line %d of the log", i);
    // Taken down before the files are measured, so that a line logged later can't change them
    // during the checks.
    LogFile::uninstall();
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_LE(fs::file_size(path), 4096u);
    // `file_size` throws when the file is missing, so this line also proves that the older file
    // exists.
    EXPECT_LE(fs::file_size(path + ".1"), 4096u);
    EXPECT_FALSE(fs::exists(path + ".2"));
    EXPECT_NE(readAll(path).find("line 399 of the log"), std::string::npos);
    EXPECT_EQ(readAll(path).find("line 0 of the log"), std::string::npos);
}

// Returns nullptr when the file can't be opened or holds no PEM certificate. Otherwise the caller
// owns the certificate and must give it to `X509_free`.
X509* certFrom(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return nullptr;
    X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return cert;
}

// Follows one key folder through its first start, an unchanged second start and a start after
// files were lost. `ensure` has to find out for itself which of the files can stay.
TEST(CloudKeysTest, MakesPrivateKeysOnceAndRemakesWhatNoLongerBelongs) {
    TempDir dir("keys");
    const std::string folder = dir.path() + "/cloud/keys";
    CloudKeys keys;
    std::string error;
    // Neither the key folder nor its parent exists yet, so `ensure` has to create both levels.
    ASSERT_TRUE(CloudKeys::ensure(folder, &keys, &error)) << error;
    EXPECT_EQ(modeOf(folder), 0700u);
    // The certificates and the public key are held to the same owner-only mode as the private
    // keys, so one rule covers all six files.
    for (const std::string* file : {&keys.caFile, &keys.caKeyFile, &keys.serverCertFile, &keys.serverKeyFile,
                                    &keys.cdnPrivateKeyFile, &keys.cdnPublicKeyFile}) {
        EXPECT_EQ(modeOf(*file), 0600u) << *file;
    }
    EXPECT_TRUE(CloudKeys::serverCertificateGood(keys.caFile, keys.serverCertFile));
    // This header belongs to the PKCS#1 form. A PKCS#8 file starts with "BEGIN PRIVATE KEY" and
    // would fail here, although it can hold the same key.
    EXPECT_NE(readAll(keys.cdnPrivateKeyFile).find("BEGIN RSA PRIVATE KEY"), std::string::npos)
        << "the form the game signs with";

    // A second start keeps everything.
    const std::string ca = readAll(keys.caFile), server = readAll(keys.serverCertFile), cdn = readAll(keys.cdnPrivateKeyFile);
    // The contents are compared, not just the presence of the files: newly generated keys would
    // differ from the saved text even under the same names.
    ASSERT_TRUE(CloudKeys::ensure(folder, &keys, &error)) << error;
    EXPECT_EQ(readAll(keys.caFile), ca);
    EXPECT_EQ(readAll(keys.serverCertFile), server);
    EXPECT_EQ(readAll(keys.cdnPrivateKeyFile), cdn);

    // Another player's authority is no proof for this cloud.
    CloudKeys other;
    ASSERT_TRUE(CloudKeys::ensure(dir.path() + "/other", &other, &error)) << error;
    // The certificate is sound in itself but signed by the first folder's authority, so the check
    // must follow the signature and not stop at a readable file.
    EXPECT_FALSE(CloudKeys::serverCertificateGood(other.caFile, keys.serverCertFile));

    // A lost authority key: a new authority, and a server certificate signed by it.
    fs::remove(keys.caKeyFile);
    // A second, unrelated loss in the same start shows that the two groups of keys are repaired
    // independently of each other.
    fs::remove(keys.cdnPublicKeyFile);
    ASSERT_TRUE(CloudKeys::ensure(folder, &keys, &error)) << error;
    // Without its private key the old authority can sign nothing more, so its certificate has to
    // be replaced as well, and with it the server certificate that depended on it.
    EXPECT_NE(readAll(keys.caFile), ca);
    EXPECT_TRUE(CloudKeys::serverCertificateGood(keys.caFile, keys.serverCertFile));
    EXPECT_EQ(readAll(keys.cdnPrivateKeyFile), cdn) << "the CDN key does not hang on the authority";
    // A public key can be worked out from its private key, so losing the public file alone needs
    // no new pair.
    EXPECT_TRUE(fs::exists(keys.cdnPublicKeyFile));
    X509* cert = certFrom(keys.serverCertFile);
    ASSERT_NE(cert, nullptr);
    // Both functions return 1 for a match, 0 for none and a negative number for an error, hence
    // the comparison with 1 and not a plain truth test. The certificate must carry the address and
    // the name, since a client checks whichever one it connected with.
    EXPECT_EQ(X509_check_ip_asc(cert, "127.0.0.1", 0), 1);
    EXPECT_EQ(X509_check_host(cert, "localhost", 0, 0, nullptr), 1);
    X509_free(cert);
}

// One cloud process passes through several `LocalCloud` objects that share a folder. What one
// object knows about another's process comes from the "running" file there.
TEST(LocalCloudTest, StartsAnswersIsFoundAgainAndStops) {
    TempDir dir("local-cloud");
    LocalCloud::Options options;
    options.dir = dir.path() + "/cloud";
    options.program = ZINDLE_BUILT_CLOUD_EXE;
    options.cdnRoot = ZINDLE_BUILT_CDN_DIR;
    std::string error;
    // Held by pointer so the test can choose when this object goes away, after another one has
    // already stopped its process.
    auto first = std::make_unique<LocalCloud>(options);
    ASSERT_TRUE(first->start(&error)) << error;
    EXPECT_FALSE(first->reused());
    EXPECT_TRUE(LocalCloud::answers(first->port()));
    EXPECT_TRUE(CloudKeys::serverCertificateGood(first->keys().caFile, first->keys().serverCertFile));

    // A game killed without stopping its cloud: the next start finds that one.
    const int pid = first->pid();
    // Noted before the second object appears, so that what it reports can be compared with the
    // process started first.
    const int port = first->port();
    LocalCloud again(options);
    ASSERT_TRUE(again.start(&error)) << error;
    // The same process and port, not merely a working cloud: a second process on the same folder
    // would also answer.
    EXPECT_TRUE(again.reused());
    EXPECT_EQ(again.pid(), pid);
    EXPECT_EQ(again.port(), port);
    // The object that stops the cloud is not the one that started it. Having found it is enough to
    // end the process and remove the state file.
    again.stop();
    EXPECT_FALSE(LocalCloud::answers(port));
    EXPECT_FALSE(fs::exists(options.dir + "/running"));
    first.reset();  // reaps its child

    // A state file naming a process that is no cloud of this folder is not believed.
    std::ofstream(options.dir + "/running") << ::getpid() << ' ' << port << '\n';
    // The file holds a process id and a port. The id written is the test's own, which is certainly
    // alive, so checking that the process exists is not enough: the cloud must also be recognised
    // as this folder's.
    LocalCloud fresh(options);
    ASSERT_TRUE(fresh.start(&error)) << error;
    EXPECT_FALSE(fresh.reused());
    EXPECT_NE(fresh.pid(), static_cast<int>(::getpid()));

    // No program: a plain error, no hang.
    options.dir = dir.path() + "/second";
    // The folder is changed together with the program. In the first folder the cloud just started
    // could be found and reused, and the missing program would never be noticed.
    options.program = dir.path() + "/no-such-zindle-cloud";
    LocalCloud missing(options);
    EXPECT_FALSE(missing.start(&error));
    EXPECT_NE(error.find("not installed"), std::string::npos) << error;
}

// Decides from the environment and the presence of files whether sound is likely, without opening
// a device.
TEST(DesktopAudioTest, ASoundServerACardOrADriverByNameMeansSound) {
    struct Case {
        std::map<std::string, std::string> env;
        std::vector<std::string> paths;
        bool expected;
        const char* why;
    };
    const Case cases[] = {
        {{}, {}, false, "nothing at all: no sound"},
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}}, {"/run/user/1000/pulse/native"}, true, "PulseAudio's socket"},
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}}, {"/run/user/1000/pipewire-0"}, true, "PipeWire's socket"},
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}}, {"/run/user/1000/bus"}, false, "a runtime folder without a sound server"},
        {{{"PULSE_SERVER", "tcp:speaker.lan"}}, {}, true, "a sound server named"},
        {{{"SDL_AUDIODRIVER", "dummy"}}, {}, true, "a driver asked for by name is taken as it is"},
    };
    // Both lookups are answered from the case's own lists, so the result is the same on a build
    // machine without sound as on a desktop with it.
    for (const auto& c : cases) {
        const bool likely = DesktopAudio::deviceLikely(
            [&](const char* name) {
                const auto it = c.env.find(name);
                return it == c.env.end() ? std::string() : it->second;
            },
            [&](const std::string& path) { return std::find(c.paths.begin(), c.paths.end(), path) != c.paths.end(); });
        EXPECT_EQ(likely, c.expected) << c.why;
    }
}

// Only the port changes when the services are moved: scheme, host and path must come through as
// they were written.
TEST(AppConfigLocalCloudTest, EveryServiceMovesToTheLocalCloudKeepingItsPath) {
    AppConfig config;
    std::string error;
    ASSERT_TRUE(AppConfig::parse(R"({"cloud": {"apiBaseUrl": "https://127.0.0.1:48443/kivcloud/v2",
                                                "webPortalUrl": "https://127.0.0.1:48443/portal/", "local": true},
                                     "cdn": {"baseUrl": "https://127.0.0.1:48443"},
                                     "mailingList": {"endpoint": "https://127.0.0.1:48443/mailinglist"}})",
                                 "/", &config, &error))
        << error;
    EXPECT_TRUE(config.cloud.local);
    config.pointAtLocalCloud(39209, "/keys/ca.pem", "/keys/cdn-private.pem");
    EXPECT_EQ(config.cloud.apiBaseUrl, "https://127.0.0.1:39209/kivcloud/v2");
    EXPECT_EQ(config.cloud.webPortalUrl, "https://127.0.0.1:39209/portal/");
    EXPECT_EQ(config.cdn.baseUrl, "https://127.0.0.1:39209");
    EXPECT_EQ(config.mailingList.endpoint, "https://127.0.0.1:39209/mailinglist");
    EXPECT_EQ(config.cloud.caFile, "/keys/ca.pem");
    EXPECT_EQ(config.cdn.privateKeyFile, "/keys/cdn-private.pem");

    AppConfig untouched;
    // The text "yes" is refused and not read as true. The error has to name the setting, so the
    // player can find the wrong line.
    EXPECT_FALSE(AppConfig::parse(R"({"cloud": {"local": "yes"}})", "/", &untouched, &error));
    EXPECT_NE(error.find("local"), std::string::npos) << error;
    ASSERT_TRUE(AppConfig::parse(R"({"cloud": {"apiBaseUrl": "https://cloud.example.org/kivcloud/v2"}})", "/", &untouched,
                                 &error));
    // Leaving the setting out means false, so a configuration that only names an address elsewhere
    // never starts a process here.
    EXPECT_FALSE(untouched.cloud.local) << "a cloud elsewhere is not started";
}

}  // namespace
