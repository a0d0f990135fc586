/*
 * Checks how the shell turns its start-up input into settings: program arguments into a
 * CommandLine, and JSON into an AppConfig. For the config, locate picks a path among several
 * sources, load takes such a path, and parse takes the text itself together with the folder that
 * relative paths start from. Refused input has to return false and leave a reason in the error
 * string, and a refused parse must not change the config passed in. Files that a test needs to
 * create go into a TempDir.
 */
#include "shell/AppConfig.h"
#include "shell/CommandLine.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

TEST(CommandLineTest, ParsesTheFlagsAndRejectsWhatItDoesNotKnow) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        const char* why;
    };
    const Case cases[] = {
        {{"zindle"}, true, "no flags"},
        {{"zindle", "--headless", "--screenshots", "/tmp/s", "--data-dir=/tmp/d"}, true, "both value forms"},
        {{"zindle", "--bogus"}, false, "an unknown flag"},
        {{"zindle", "--config"}, false, "a value is missing"},
        {{"zindle", "--config="}, false, "an empty value"},
        {{"zindle", "--seconds", "ten"}, false, "not a number"},
        {{"zindle", "--seconds", "-1"}, false, "negative time"},
        {{"zindle", "headless"}, false, "a stray word"},
        {{"zindle", "--kiv-profile", "sleepy"}, false, "an unknown player profile"},
        {{"zindle", "--kiv-profile=mixed", "--replay", "a.kivrec"}, true, "the sensor from the command line"},
        {{"zindle", "--headless", "--script", "journey.txt"}, true, "a player's script"},
        {{"zindle", "--script"}, false, "a script without its file"},
        {{"zindle", "--time-scale", "8"}, true, "game time eight times as fast"},
        {{"zindle", "--time-scale", "0"}, false, "time standing still"},
        {{"zindle", "--time-scale=fast"}, false, "not a factor"},
        {{"zindle", "--sensor", "serial"}, true, "every serial board"},
        {{"zindle", "--sensor=serial:/dev/ttyACM0"}, true, "one port"},
        {{"zindle", "--sensor", "replay:session.csv"}, true, "a recording"},
        {{"zindle", "--sensor", "serial:"}, false, "a port without its path"},
        {{"zindle", "--sensor", "bluetooth"}, true, "heart-rate straps through BlueZ"},
        {{"zindle", "--sensor", "zigbee"}, false, "no such bridge"},
        {{"zindle", "--list-sensors"}, true, "the survey of the ports"},
    };
    // Each row gets a fresh CommandLine and error, so nothing carries over from the row before.
    // The error is compared both ways: a refusal must fill it, and an accepted line must leave it
    // empty.
    for (const auto& c : cases) {
        CommandLine cli;
        std::string error;
        const bool ok = CommandLine::parse(static_cast<int>(c.args.size()), c.args.data(), &cli, &error);
        EXPECT_EQ(ok, c.ok) << c.why;
        EXPECT_EQ(error.empty(), c.ok) << c.why << ": a refusal says why";
    }
    CommandLine cli;
    std::string error;
    const char* args[] = {"zindle", "--headless", "--screenshots", "/tmp/s", "--data-dir=/tmp/d", "--seconds", "2.5"};
    // The count includes the program name: "zindle" and six more words make 7. It has to follow
    // the array when a word is added, since no null pointer ends the list.
    ASSERT_TRUE(CommandLine::parse(7, args, &cli, &error));
    EXPECT_TRUE(cli.headless);
    EXPECT_EQ(cli.screenshotDir, "/tmp/s");
    EXPECT_EQ(cli.dataDir, "/tmp/d");
    EXPECT_DOUBLE_EQ(cli.runSeconds, 2.5);
}

TEST(AppConfigTest, LocateTakesTheFirstSourceInOrder) {
    const TempDir dir("appconfig");
    // An ofstream does not create missing folders, so this one must exist before config.json is
    // written further down. Until then it also provides the case of a user folder without its
    // file.
    fs::create_directories(dir / "user/zindle");
    const std::string shipped = (dir / "shipped.json").string();
    std::ofstream(shipped) << "{}";
    // Neither /cli.json nor /env.json is created here, yet both are returned: a path from the
    // first two sources is taken as given, while the user's file and the shipped one have to
    // exist.
    EXPECT_EQ(AppConfig::locate("/cli.json", "/env.json", (dir / "user").string(), shipped), "/cli.json");
    EXPECT_EQ(AppConfig::locate("", "/env.json", (dir / "user").string(), shipped), "/env.json");
    EXPECT_EQ(AppConfig::locate("", "", (dir / "user").string(), shipped), shipped)
        << "the user's directory counts only when its file exists";
    // Adding the file is the one difference from the call before, so the switch from the shipped
    // path to the user's is due to its existence.
    std::ofstream(dir / "user/zindle/config.json") << "{}";
    EXPECT_EQ(AppConfig::locate("", "", (dir / "user").string(), shipped), (dir / "user/zindle/config.json").string());
    EXPECT_EQ(AppConfig::locate("", "", "", (dir / "none.json").string()), "");
}

TEST(AppConfigTest, ReadsMembersAndResolvesPathsFromTheFilesFolder) {
    AppConfig config;
    std::string error;
    ASSERT_TRUE(AppConfig::parse(R"({"cloud": {"apiBaseUrl": "https://h/kivcloud/v2", "caFile": "../gen/ca.pem"},
        "cdn": {"keyPairId": "K", "privateKeyFile": "/abs/key.pem"},
        "mailingList": {"listIds": ["a", "b"]}, "kiv": {"profile": "calm"}})", "/etc/zindle/config", &config, &error))
        << error;
    EXPECT_EQ(config.cloud.apiBaseUrl, "https://h/kivcloud/v2");
    // The ".." is worked out against the folder given to parse: /etc/zindle/config + ../gen/ca.pem
    // gives /etc/zindle/gen/ca.pem. The absolute key path below passes unchanged.
    EXPECT_EQ(config.cloud.caFile, "/etc/zindle/gen/ca.pem");
    EXPECT_EQ(config.cdn.privateKeyFile, "/abs/key.pem");
    EXPECT_EQ(config.mailingList.listIds, (std::vector<std::string>{"a", "b"}));
    // The kiv section is kept as JSON text and written out again in compact form, so the space
    // after the colon in the input is gone.
    EXPECT_EQ(config.kivJson, R"({"profile":"calm"})");

    struct Bad { const char* text; const char* why; };
    const Bad bad[] = {
        {"not json", "not JSON"},
        {"[1, 2]", "not an object"},
        {R"({"cloud": {"clientKey": 5}})", "a number where a text belongs"},
        {R"({"mailingList": {"listIds": [1]}})", "a number in the list ids"},
    };
    for (const auto& b : bad) {
        AppConfig untouched;
        // A marker value set before the call shows that a refusal leaves earlier settings alone.
        // Clearing the error matters too, as a reason left by the previous row would satisfy the
        // check below.
        untouched.flurryKey = "kept";
        error.clear();
        EXPECT_FALSE(AppConfig::parse(b.text, "/", &untouched, &error)) << b.why;
        EXPECT_FALSE(error.empty()) << b.why;
        EXPECT_EQ(untouched.flurryKey, "kept") << b.why;
    }
    EXPECT_FALSE(AppConfig::load("/no/such/config.json", &config, &error));
    EXPECT_NE(error.find("/no/such/config.json"), std::string::npos);
}

// Peak resident memory of this process, in kilobytes on Linux. It is a high-water mark that does
// not fall when memory is freed, so the difference of two calls shows how far the peak rose in
// between.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(AppConfigTest, AFileNestedTooDeepOrTooLargeIsRefusedWithItsReasonAndNeverReadWhole) {
    const TempDir dir("appconfig-limits");
    struct Case {
        const char* name;
        std::string text;      // written as is, unless `sparseBytes` makes a file of zeros
        uintmax_t sparseBytes;
        const char* reason;
    };
    const int deep = 100000;
    // Opens the kiv object and then 100000 more, which takes deep + 1 closing braces. The text
    // stays well-formed JSON, so its depth is what is left to refuse.
    std::string deepObject = "{\"kiv\":";
    for (int i = 0; i < deep; ++i) deepObject += "{\"a\":";
    deepObject += "1" + std::string(deep + 1, '}');
    const Case cases[] = {
        {"deep-array", "{\"kiv\":" + std::string(deep, '[') + std::string(deep, ']') + "}", 0, "nested"},
        {"deep-object", deepObject, 0, "nested"},
        {"deep-in-kiv", R"({"kiv":{"a":)" + std::string(200, '[') + std::string(200, ']') + "}}", 0, "nested"},
        {"one-gigabyte", "", uintmax_t(1) << 30, "larger"},
    };
    for (const auto& c : cases) {
        const std::string path = (dir / (std::string(c.name) + ".json")).string();
        if (c.sparseBytes) {
            // resize_file needs an existing file, so an empty one is created and closed first. It
            // is then extended to 2^30 bytes that read as zeros, without a gigabyte being built in
            // memory here.
            std::ofstream(path).close();
            fs::resize_file(path, c.sparseBytes);
        } else {
            std::ofstream(path, std::ios::binary) << c.text;
        }
        // Taken after the file is written, so that the memory used for preparing it is not charged
        // to load.
        const long before = peakKilobytes();
        AppConfig config;
        std::string error;
        EXPECT_FALSE(AppConfig::load(path, &config, &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        // Half the gigabyte: room for a sanitizer's own memory, none for the file read whole.
        EXPECT_LT(peakKilobytes() - before, 512L * 1024) << c.name << ": the file is not read whole";
    }
    AppConfig config;
    std::string error;
    // A path too long for the file system is still a path: made absolute as written, never a crash.
    const std::string longName(5000, 'k');
    ASSERT_TRUE(AppConfig::parse(R"({"cdn": {"privateKeyFile": "../)" + longName + R"("}})", "/etc/zindle", &config, &error))
        << error;
    // The "../" still removes "zindle" from the base folder, although the name of 5000 characters
    // is beyond what Linux accepts in a path.
    EXPECT_EQ(config.cdn.privateKeyFile, "/etc/" + longName);
    EXPECT_TRUE(AppConfig::parse(R"({"kiv":{"a":[[[[1]]]]}})", "/", &config, &error)) << "ordinary nesting is kept";
    EXPECT_EQ(config.kivJson, R"({"a":[[[[1]]]]})");
}

TEST(AppConfigTest, TheShippedDefaultsLoad) {
    AppConfig config;
    std::string error;
    ASSERT_TRUE(AppConfig::load(std::string(ZINDLE_SOURCE_DIR) + "/data/config/zindle.json", &config, &error)) << error;
    // rfind with position 0 tests for a prefix, so the port and the rest of the address may change
    // without breaking this test.
    EXPECT_EQ(config.cloud.apiBaseUrl.rfind("https://127.0.0.1:", 0), 0u) << "the defaults point at zindle-cloud";
    EXPECT_FALSE(config.cdn.keyPairId.empty());
}

}  // namespace
