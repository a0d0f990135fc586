// The installed program: `cmake --install` into a fresh prefix, then the installed zindle started
// from another folder finds its data and settings under the prefix, and draws the game headless.
// The Debian package depends on the shared libraries the programs load.
#include "CloudTestServer.h"
#include "ZindleProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {


// Single quotes keep a path with spaces or `$` in it one plain word for the shell. The text itself
// must hold no single quote, which would end the quoting early.
std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

// GoogleTest builds a new fixture for each test, so the two tests never share a prefix, a log or a
// package folder.
class InstallTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string prefix() const { return dir.path() + "/prefix"; }
};

TEST_F(InstallTest, TheInstalledProgramRunsFromAnyFolderOnItsOwnData) {
    const std::string log = dir.path() + "/install.log";
    // Both output streams go to the log, so that a failing install can print its reason here.
    // Nothing below makes sense without an installed tree, hence ASSERT and not EXPECT.
    ASSERT_EQ(std::system(("cmake --install " + shellQuoted(ZINDLE_BINARY_DIR) + " --prefix " + shellQuoted(prefix()) + " >" +
                           shellQuoted(log) + " 2>&1")
                              .c_str()),
              0)
        << readWholeFile(log);
    for (const char* file : {"bin/zindle", "bin/zindle-replay", "share/applications/zindle.desktop",
                             "share/icons/hicolor/scalable/apps/zindle.svg", "share/zindle/config/zindle.json",
                             "share/zindle/localisation", "share/zindle/spritesheets"}) {
        // Files and folders both count as existing, so for the localisation and spritesheets
        // entries this says nothing about what is inside them.
        EXPECT_TRUE(fs::exists(fs::path(prefix()) / file)) << file;
    }
    const std::string desktop = readWholeFile(prefix() + "/share/applications/zindle.desktop");
    // The newlines on both sides make this a match of the whole line: `Exec=/some/build/zindle` or
    // `Exec=zindle --flag` would fail. The command must stay a bare name, found through the PATH.
    EXPECT_NE(desktop.find("\nExec=zindle\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nIcon=zindle\n"), std::string::npos) << desktop;
    // No key travels with the program.
    for (const auto& entry : fs::recursive_directory_iterator(prefix())) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        // The text is looked for anywhere in the name, so `key.pem.bak` fails as well as
        // `key.pem`.
        EXPECT_EQ(name.find(".pem"), std::string::npos) << entry.path();
    }

    // Started from an unrelated folder, with a home of its own: no settings of this machine.
    const std::string home = dir.path() + "/home";
    const std::string elsewhere = dir.path() + "/elsewhere";
    fs::create_directories(home);
    fs::create_directories(elsewhere);
    // The working folder is `elsewhere`, so `../player` means `<dir>/player`, the folder the log
    // is checked for below. Taken from the program's own folder it would be `<prefix>/player`, and
    // that check would fail.
    ZindleProcess zindle(prefix() + "/bin/zindle",
                         {"--headless", "--seconds", "3", "--screenshots", dir.path() + "/shots", "--data-dir",
                          "../player"},
                         headlessEnvironment(home), elsewhere);
    const std::string out = dir.path() + "/zindle.log";
    ASSERT_TRUE(zindle.start(out));
    // The limit is in milliseconds: a minute for a run that is asked to last three seconds.
    ASSERT_EQ(zindle.wait(60000), 0) << readWholeFile(out);
    const std::string text = readWholeFile(out);
    // A temporary folder may be reached through a symbolic link. The expected paths are resolved
    // before they are compared with those in the log.
    const std::string shared = fs::weakly_canonical(prefix() + "/share/zindle").string();
    EXPECT_NE(text.find("configuration from " + shared + "/config/zindle.json"), std::string::npos) << text;
    // The comma closes the path, so a longer one that merely begins with the shared folder does
    // not pass.
    EXPECT_NE(text.find("data from " + shared + ","), std::string::npos) << text;
    EXPECT_NE(text.find("player files in " + fs::weakly_canonical(dir.path() + "/player").string() + "/"),
              std::string::npos)
        << "a folder given relative to the working one is taken as a full path:\n" << text;
    EXPECT_EQ(text.find("not found"), std::string::npos) << "every file the splash needs is installed:\n" << text;
    size_t shots = 0;
    for (const auto& entry : fs::directory_iterator(dir.path() + "/shots")) {
        // A picture counts when it is a PNG of more than 1000 bytes, which leaves out empty and
        // cut-off files. One such picture is enough.
        shots += entry.path().extension() == ".png" && fs::file_size(entry.path()) > 1000 ? 1 : 0;
    }
    EXPECT_GT(shots, 0u);
}

TEST_F(InstallTest, TheDebianPackageDependsOnTheRuntimeLibraries) {
    const std::string out = dir.path() + "/cpack";
    fs::create_directories(out);
    const std::string log = dir.path() + "/cpack.log";
    // cpack is started inside `out`, so the package lands there. The folder is new, so a .deb
    // found in it comes from this run.
    ASSERT_EQ(std::system(("cd " + shellQuoted(out) + " && cpack --config " + shellQuoted(std::string(ZINDLE_BINARY_DIR) +
                                                                             "/CPackConfig.cmake") +
                           " -G DEB >" + shellQuoted(log) + " 2>&1")
                              .c_str()),
              0)
        << readWholeFile(log);
    std::string deb;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() == ".deb") deb = entry.path().string();
    }
    // An empty path means that cpack ended with 0 but left no package; its log then tells more
    // than a failing dpkg-deb would.
    ASSERT_FALSE(deb.empty()) << readWholeFile(log);
    const std::string fields = dir.path() + "/fields.txt";
    ASSERT_EQ(std::system(("dpkg-deb -f " + shellQuoted(deb) + " Depends >" + shellQuoted(fields)).c_str()), 0);
    const std::string depends = readWholeFile(fields);
    for (const char* library : {"libsdl2-2.0-0", "libsdl2-ttf-2.0-0", "libsdl2-mixer-2.0-0", "libsdl2-image-2.0-0",
                                "libsqlcipher0", "libssl3", "libcurl4", "libminizip1", "libc6"}) {
        // A substring is enough, because entries carry version bounds and some distributions add a
        // suffix: `libssl3 (>= 3.0.0)` and `libssl3t64` both satisfy `libssl3`.
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    }
    EXPECT_EQ(depends.find("-dev"), std::string::npos) << "a player needs no development package: " << depends;
    const std::string listing = dir.path() + "/contents.txt";
    // dpkg-deb lists paths as tar does, with a leading `./`, so the names below start with `./usr`
    // where the first test had the prefix.
    ASSERT_EQ(std::system(("dpkg-deb -c " + shellQuoted(deb) + " >" + shellQuoted(listing)).c_str()), 0);
    const std::string contents = readWholeFile(listing);
    for (const char* file : {"./usr/bin/zindle", "./usr/bin/zindle-replay", "./usr/share/applications/zindle.desktop",
                             "./usr/share/zindle/config/zindle.json"}) {
        EXPECT_NE(contents.find(file), std::string::npos) << file;
    }
}

}  // namespace
