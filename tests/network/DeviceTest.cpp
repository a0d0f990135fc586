/*
 * Checks the process-wide state behind Device: the language taken from the locale variables, the
 * counter that keeps the screen on, and the program that opens URLs. These settings outlive a
 * single test, so a guard object restores the locale, while the counter and the opener are set
 * back by hand. The URL test runs a real shell script as the opener and reads back from a log what
 * it was given.
 */
#include <engine/base/Device.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "NetworkTestSupport.h"

namespace {

using engine::Device;
using Language = Device::LanguageType;

// Sets the locale variables for one test and puts the old ones back.
class LocaleEnvironment {
public:
    LocaleEnvironment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // An unset variable is kept apart from an empty one, so the destructor can restore
            // either state exactly. Entries follow the order of kNames.
            m_saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~LocaleEnvironment() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (m_saved[i]) setenv(kNames[i], m_saved[i]->c_str(), 1);
            else unsetenv(kNames[i]);
        }
        // The override is process-wide like the variables and would win over the locale in later
        // tests.
        Device::setLanguageOverride("");
    }
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

private:
    std::vector<std::optional<std::string>> m_saved;
};

TEST(DeviceTest, LanguageComesFromTheLocaleInPosixOrder) {
    struct Case {
        // A null pointer leaves the variable unset; an empty string sets it, which is a case of
        // its own.
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language expected;
        const char* code;
        const char* why;
    };
    const Case cases[] = {
        {nullptr, nullptr, "fr_FR.UTF-8", Language::FRENCH, "fr", "LANG alone"},
        {nullptr, nullptr, "de_CH.UTF-8", Language::GERMAN, "de", "any German region"},
        {nullptr, "de_DE", "fr_FR", Language::GERMAN, "de", "LC_MESSAGES over LANG"},
        {"en_GB.UTF-8", "de_DE", "fr_FR", Language::ENGLISH, "en", "LC_ALL over everything"},
        {nullptr, nullptr, "es_ES.UTF-8", Language::OTHER, "es", "a language the game does not name"},
        {nullptr, nullptr, "C.UTF-8", Language::OTHER, "", "the C locale names no language"},
        {nullptr, nullptr, nullptr, Language::OTHER, "", "nothing set"},
        {"", nullptr, "fr", Language::FRENCH, "fr", "an empty variable is skipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Built anew for each case, so one case's variables are gone before the next one sets its
        // own.
        LocaleEnvironment environment;
        if (c.lcAll) setenv("LC_ALL", c.lcAll, 1);
        if (c.lcMessages) setenv("LC_MESSAGES", c.lcMessages, 1);
        if (c.lang) setenv("LANG", c.lang, 1);
        EXPECT_EQ(Device::getCurrentLanguage(), c.expected);
        EXPECT_EQ(Device::getCurrentLanguageCode(), c.code);
    }
}

TEST(DeviceTest, OverrideWinsUntilCleared) {
    LocaleEnvironment environment;
    setenv("LANG", "fr_FR.UTF-8", 1);
    Device::setLanguageOverride("de_DE.UTF-8");
    EXPECT_EQ(Device::getCurrentLanguage(), Language::GERMAN);
    Device::setLanguageOverride("");
    EXPECT_EQ(Device::getCurrentLanguage(), Language::FRENCH);
}

TEST(DeviceTest, KeepScreenOnCountsAndNeverGoesNegative) {
    ASSERT_EQ(Device::getKeepScreenOnCount(), 0);
    // A new scene switches it on before the old scene's teardown switches it off.
    Device::setKeepScreenOn(true);
    Device::setKeepScreenOn(true);
    Device::setKeepScreenOn(false);
    EXPECT_EQ(Device::getKeepScreenOnCount(), 1);
    Device::setKeepScreenOn(false);
    // One call more than there are holders. Had the count dropped to -1, the next switch-on would
    // give 0 instead of the 1 expected below.
    Device::setKeepScreenOn(false);
    EXPECT_EQ(Device::getKeepScreenOnCount(), 0);
    Device::setKeepScreenOn(true);
    EXPECT_EQ(Device::getKeepScreenOnCount(), 1);
    Device::setKeepScreenOn(false);
}

TEST(DeviceTest, KeepScreenOnHoldsOffTheScreenSaverWhileVideoIsUp) {
    // SDL reads the driver name while video starts, so it must be set first; the dummy driver
    // needs no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Video comes up with the saver held off; the count decides from the first change on.
    Device::applyScreenSaver();
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    Device::setKeepScreenOn(true);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    Device::setKeepScreenOn(true);
    Device::setKeepScreenOn(false);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled()) << "one holder is left";
    Device::setKeepScreenOn(false);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(DeviceTest, OpenUrlPassesTheUrlAsOneArgumentWithoutAShell) {
    TempDir dir;
    const std::string log = dir.path() + "/args.txt";
    const std::string opener = dir.path() + "/opener.sh";
    {
        std::ofstream script(opener);
        // Writes the number of arguments and then the first one, each on its own line, which gives
        // "1" and the URL if nothing was split.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << log << "'\n";
    }
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    Device::setUrlOpener(opener);

    // A shell would run the $(...) part and create the pwned file, and would cut the command at &
    // and ;.
    const std::string url = "https://example.org/a?b=1&c=$(touch " + dir.path() + "/pwned);d";
    ASSERT_TRUE(Device::openURL(url));
    for (int i = 0; i < 200 && !std::filesystem::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The shell creates the log before printf fills it, so the file's existence alone does not
    // mean that its text is there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/pwned"));

    EXPECT_FALSE(Device::openURL("--help")) << "an option-looking URL would steer the opener";
    EXPECT_FALSE(Device::openURL(""));
    Device::setUrlOpener(dir.path() + "/no-such-opener");
    EXPECT_FALSE(Device::openURL("https://example.org"));
    Device::setUrlOpener("");
}

}  // namespace
