// The installed program: `cmake --install` into a fresh prefix, then the installed zindle started
// from another folder, with a home of its own, finds its data and settings under the prefix,
// starts the player's own cloud, and plays a first evening through it: a new account, a session
// and its results. The Debian package holds the same files and depends on the shared libraries
// the programs load.
#include "CloudTestServer.h"
#include "ZindleProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Single quotes keep spaces and $ in a path from being read by the shell. The text must not hold a
// single quote itself, which would end the quoting.
std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

bool somethingListensOn(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// The account the demo script is filled with in the first run and the second run signs in with.
// The password is also searched for in files and output, so it has to be a text that would not
// occur there by itself.
constexpr const char* kEmail = "first.evening@example.com";
constexpr const char* kPassword = "Slow4tide4rising";

// Searches on behind the inserted text, so a replacement that contains the searched text is not
// replaced again: turning "a" into "aa" in "a-a" gives "aa-a", goes on at 2 and ends as "aa-aa".
// The searched text must not be empty, as it would match at every position and the loop would not
// end.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// The demo that run.sh plays, with this test's account.
std::string demoScript() {
    const std::string text = readWholeFile(std::string(ZINDLE_SOURCE_DIR) + "/tools/demo/first-session.txt");
    return replaced(replaced(text, "{EMAIL}", kEmail), "{PASSWORD}", kPassword);
}

// The script's last word on standard error.
std::string scriptVerdict(const std::string& log) {
    // The last match counts. The 9 skips ": script " itself, so the next ": " is the one before
    // the verdict: "x: script a.txt: done" gives "done". If either mark is missing the result is
    // empty, and a last line without a line break is taken to its end.
    const size_t at = log.rfind(": script ");
    if (at == std::string::npos) return "";
    const size_t colon = log.find(": ", at + 9);
    return colon == std::string::npos ? "" : log.substr(colon + 2, log.find('\n', colon) - colon - 2);
}

class InstallTest : public ::testing::Test {
protected:
    TempDir dir{"install"};
    std::string prefix() const { return dir.path() + "/prefix"; }
    std::string home() const { return dir.path() + "/home"; }

    // Returns void because ASSERT_EQ leaves the function by a plain return. The order of the
    // redirections sends both output and errors to the log shown on failure.
    void install() {
        const std::string log = dir.path() + "/install.log";
        ASSERT_EQ(std::system(("cmake --install " + shellQuoted(ZINDLE_BINARY_DIR) + " --prefix " + shellQuoted(prefix()) +
                               " >" + shellQuoted(log) + " 2>&1")
                                  .c_str()),
                  0)
            << readWholeFile(log);
    }

    // Runs the installed zindle from an unrelated folder; its output in `name`.log.
    int runInstalled(const std::string& name, const std::vector<std::string>& args, std::string* output) {
        // The working folder lies away from the source tree and the prefix, so data found only by
        // a relative path would not hide an incomplete install.
        const std::string elsewhere = dir.path() + "/elsewhere";
        fs::create_directories(elsewhere);
        fs::create_directories(home());
        ZindleProcess zindle(prefix() + "/bin/zindle", args, headlessEnvironment(home()), elsewhere);
        const std::string out = dir.path() + "/" + name + ".log";
        // -2 marks a program that could not be started; output is then left as it was.
        if (!zindle.start(out)) return -2;
        const int status = zindle.wait(300000);
        *output = readWholeFile(out);
        return status;
    }
};

TEST_F(InstallTest, TheInstalledProgramPlaysAFirstEveningAgainstItsOwnCloud) {
    install();
    for (const char* file :
         {"bin/zindle", "bin/zindle-cloud", "bin/zindle-replay", "share/applications/com.corvane.Zindle.desktop",
          "share/metainfo/com.corvane.Zindle.metainfo.xml", "share/icons/hicolor/scalable/apps/zindle.svg",
          "share/icons/hicolor/48x48/apps/zindle.png", "share/icons/hicolor/256x256/apps/zindle.png",
          "share/zindle/config/zindle.json", "share/zindle/localisation", "share/zindle/spritesheets",
          "share/zindle/cdn/TheZindle/itemList"}) {
        EXPECT_TRUE(fs::exists(fs::path(prefix()) / file)) << file;
    }
    const std::string desktop = readWholeFile(prefix() + "/share/applications/com.corvane.Zindle.desktop");
    // The line breaks on both sides make this a whole line: an absolute path, an added argument or
    // TryExec=zindle does not match.
    EXPECT_NE(desktop.find("\nExec=zindle\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nIcon=zindle\n"), std::string::npos) << desktop;
    // No key travels with the program: each player's are made on the first start.
    for (const auto& entry : fs::recursive_directory_iterator(prefix())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(entry.path().filename().string().find(".pem"), std::string::npos) << entry.path();
    }

    // The script holds the password, so it lies outside home(), which is searched for that text
    // below.
    const std::string script = dir.path() + "/first-session.txt";
    std::ofstream(script) << demoScript();
    const std::string shots = dir.path() + "/shots";
    std::string text;
    const int status = runInstalled("first", {"--headless", "--time-scale", "10", "--script", script, "--screenshots", shots},
                                    &text);
    ASSERT_EQ(status, 0) << scriptVerdict(text) << "\n" << text;
    // Resolves links in the temporary path, since the text is compared letter by letter with the
    // path the program prints.
    const std::string shared = fs::weakly_canonical(prefix() + "/share/zindle").string();
    EXPECT_NE(text.find("configuration from " + shared + "/config/zindle.json"), std::string::npos) << text;
    EXPECT_NE(text.find("data from " + shared + ","), std::string::npos) << text;
    // Every file the game opens is installed, and no text on the way asks for a font of no name.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.find("not found"), std::string::npos) << line;

    // The cloud was the game's own: started by it, with this player's keys, and gone with it.
    std::smatch started;
    // Group 1 is the port, which the test learns only from this line. The match points into text,
    // so text must stay unchanged while started is used.
    ASSERT_TRUE(std::regex_search(text, started, std::regex("the player's own cloud started on https://127\\.0\\.0\\.1:(\\d+)")))
        << text;
    // The program has ended by now, so an open port would mean that its cloud was left running.
    EXPECT_FALSE(somethingListensOn(std::stoi(started[1])));
    const std::string data = home() + "/.local/share/zindle";
    for (const char* key : {"ca.pem", "ca-key.pem", "server.pem", "server-key.pem", "cdn-private.pem", "cdn-public.pem"}) {
        struct stat info {};
        ASSERT_EQ(::stat((data + "/cloud/keys/" + key).c_str(), &info), 0) << key;
        // The mask drops the file type bits: 0100600 becomes 0600, read and write for the owner
        // alone. The public halves are held to the same mode.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << key;
    }
    const std::string cloudLog = readWholeFile(data + "/cloud/cloud.log");
    EXPECT_NE(cloudLog.find("POST /kivcloud/v2/accounts/register 200"), std::string::npos) << cloudLog;
    EXPECT_NE(cloudLog.find("POST /kivcloud/v2/c_kiv_sessions 200"), std::string::npos) << "the session was uploaded\n"
                                                                                            << cloudLog;
    for (const char* shot : {"07-account-made.png", "13-results.png", "15-statistics.png", "index.html"}) {
        EXPECT_TRUE(fs::exists(shots + "/" + shot)) << shot;
    }
    // The log on disk, where a desktop keeps it, holds no password.
    const std::string diskLog = readWholeFile(home() + "/.local/state/zindle/zindle.log");
    EXPECT_NE(diskLog.find("the player's own cloud started"), std::string::npos) << diskLog;
    // Goes through the regular files the run left in the home folder, whatever their type, and
    // searches the raw bytes, so it finds the password where it stands in plain form.
    for (const auto& entry : fs::recursive_directory_iterator(home())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(readWholeFile(entry.path().string()).find(kPassword), std::string::npos) << entry.path();
    }
    EXPECT_EQ(text.find(kPassword), std::string::npos);

    // The next evening: the address of the last sign-in is there already, and the note about the
    // missing keyring is not said again.
    const std::string again = dir.path() + "/again.txt";
    // Runs on the same home() as before, so what the first run stored is still there and the
    // script signs in without typing the address. The pause gives the note time to show before its
    // absence is checked.
    std::ofstream(again) << "wait-scene SignInScene 60\nwait-text \"" << kEmail
                         << "\" 10\nsleep 1\nscreenshot returning\nexpect-no-text @MEDABLE_NOTE_NO_SECRET_SERVICE\n"
                            "tap @MEDABLE_SIGNIN_PASSWORD\ntype \"" << kPassword
                         << "\"\ntap @MEDABLE_SIGNIN_SIGN_IN\nwait-scene MainMenuScene 60\n";
    std::string second;
    ASSERT_EQ(runInstalled("again", {"--headless", "--time-scale", "10", "--script", again, "--screenshots", shots + "/again"},
                           &second),
              0)
        << scriptVerdict(second) << "\n" << second;
    EXPECT_NE(second.find("the player's own cloud started"), std::string::npos) << second;
}

TEST_F(InstallTest, TheDebianPackageDependsOnTheRuntimeLibraries) {
    const std::string out = dir.path() + "/cpack";
    fs::create_directories(out);
    const std::string log = dir.path() + "/cpack.log";
    // cpack puts the package into the current folder by default, hence the cd; the && makes a
    // failed cd count as a failure.
    ASSERT_EQ(std::system(("cd " + shellQuoted(out) + " && cpack --config " + shellQuoted(std::string(ZINDLE_BINARY_DIR) +
                                                                             "/CPackConfig.cmake") +
                           " -G DEB >" + shellQuoted(log) + " 2>&1")
                              .c_str()),
              0)
        << readWholeFile(log);
    std::string deb;
    for (const auto& entry : fs::directory_iterator(out)) {
        // Only the top level is looked at, so files in a working folder of cpack are not taken for
        // the package.
        if (entry.path().extension() == ".deb") deb = entry.path().string();
    }
    ASSERT_FALSE(deb.empty()) << readWholeFile(log);
    const std::string fields = dir.path() + "/fields.txt";
    ASSERT_EQ(std::system(("dpkg-deb -f " + shellQuoted(deb) + " Depends >" + shellQuoted(fields)).c_str()), 0);
    const std::string depends = readWholeFile(fields);
    // Names are found as parts of the text, so version limits and longer names pass as well:
    // libssl3 also matches libssl3t64.
    for (const char* library : {"libsdl2-2.0-0", "libsdl2-ttf-2.0-0", "libsdl2-mixer-2.0-0", "libsdl2-image-2.0-0",
                                "libsqlcipher0", "libssl3", "libcurl4", "libminizip1", "libc6"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    }
    EXPECT_EQ(depends.find("-dev"), std::string::npos) << "a player needs no development package: " << depends;
    const std::string listing = dir.path() + "/contents.txt";
    ASSERT_EQ(std::system(("dpkg-deb -c " + shellQuoted(deb) + " >" + shellQuoted(listing)).c_str()), 0);
    const std::string contents = readWholeFile(listing);
    // dpkg-deb lists paths with a leading "./", so these show that the package installs under
    // /usr; a trailing slash marks a folder.
    for (const char* file : {"./usr/bin/zindle", "./usr/bin/zindle-cloud", "./usr/bin/zindle-replay",
                             "./usr/share/applications/com.corvane.Zindle.desktop",
                             "./usr/share/metainfo/com.corvane.Zindle.metainfo.xml",
                             "./usr/share/icons/hicolor/scalable/apps/zindle.svg",
                             "./usr/share/icons/hicolor/128x128/apps/zindle.png",
                             "./usr/share/zindle/cdn/TheZindle/itemList/", "./usr/share/zindle/config/zindle.json"}) {
        EXPECT_NE(contents.find(file), std::string::npos) << file;
    }
    EXPECT_EQ(contents.find(".pem"), std::string::npos) << "no key in the package";
}

// What a desktop checks of the files that describe the program to it.
TEST(DesktopFilesTest, TheMenuEntryAndTheAppStreamDescriptionValidate) {
    // Checks the files in the source tree, so neither an install nor a package is needed.
    const std::string folder = std::string(ZINDLE_SOURCE_DIR) + "/data/desktop/";
    TempDir dir{"desktop-files"};
    const struct {
        const char* tool;
        std::string command;
    } checks[] = {
        {"desktop-file-validate", "desktop-file-validate " + shellQuoted(folder + "com.corvane.Zindle.desktop")},
        {"appstreamcli", "appstreamcli validate --no-net " + shellQuoted(folder + "com.corvane.Zindle.metainfo.xml")},
    };
    for (const auto& check : checks) {
        const std::string out = dir.path() + "/" + check.tool + ".txt";
        // A missing tool fails here too, as the shell then ends with 127.
        const int status = std::system((check.command + " >" + shellQuoted(out) + " 2>&1").c_str());
        const std::string said = readWholeFile(out);
        EXPECT_EQ(status, 0) << check.tool << ": " << said;
        // desktop-file-validate passes hints with status 0; two main categories is one of them.
        EXPECT_EQ(said.find("more than one main category"), std::string::npos) << said;
        // appstreamcli starts errors with "E: " and warnings with "W: "; searching the text makes
        // a warning fail the test even when the status is 0.
        EXPECT_EQ(said.find("E: "), std::string::npos) << said;
        EXPECT_EQ(said.find("W: "), std::string::npos) << said;
    }
}

}  // namespace
