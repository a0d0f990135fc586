/*
 * Walks the splash scene through its wait, the permission request, the companion prompt and the
 * choice of the next scene. Local settings and the permission policy steer the path, so a test
 * sets them, shows the splash, steps past its wait and then reads or taps the message box that is
 * up. Held permissions lead straight to the prompt, if it is still due, and then to the guide or
 * the sign-in, in one case by way of a connectivity check. Settings outlive a scene, so loops
 * write them again for each case. Scene timing runs on stepped stage time, while network answers
 * and the link opener need real time, which is why some tests poll the clock.
 */
#include "ShellSceneStage.h"

#include "shell/ShellServices.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/SplashScene.h"

#include <engine/base/Device.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Text.h>

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>

namespace {

using Corvane::PermissionPolicy;
using ::testing::ElementsAre;

class SplashSceneTest : public ShellSceneStage {
protected:
    void SetUp() override {
        ShellSceneStage::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        // With both flags at "1" a test starts as on a first run: the companion prompt is due and
        // the guide comes next.
        AppUtils::setLocalSetting("displayKivHubPrompt", "1");
        AppUtils::setLocalSetting("InfoGuideEnabled", "1");
    }
    void TearDown() override {
        // The opener and the link are set through static calls and belong to no scene, so they are
        // cleared here to keep them out of the next test.
        engine::Device::setUrlOpener("");
        ShellServices::setCompanionAppLink("");
        ShellSceneStage::TearDown();
    }
    void policy(PermissionPolicy p) { Corvane::androidPermissionsManagerGet()->setPolicy(p); }
    // Null once another scene runs, since the first child is then no SplashScene. Tests that call
    // through it do so while the splash is still up.
    SplashScene* splash() const {
        return running() && !running()->getChildren().empty()
                   ? dynamic_cast<SplashScene*>(running()->getChildren().front())
                   : nullptr;
    }
    // Gives an empty string when no box is up, so it can be polled while waiting for one.
    std::string boxText() const {
        Medable::MessageBox* box = messageBox();
        return box && box->getMessageLabel() ? box->getMessageLabel()->getShownText() : "";
    }
    // Past the splash's wait, with the box it leads to up.
    void pastTheSplash() {
        // The first step runs 0.1 s over the wait; the second gives the box or the scene change
        // that follows time to appear.
        stage->step(SplashScene::SPLASH_SECONDS + 0.1f);
        stage->step(0.5f);
    }
};

TEST_F(SplashSceneTest, WithBothPermissionsHeldTheCompanionPromptFollowsTheSplashAndIsShownOnce) {
    policy(PermissionPolicy::Granted);
    show(Scenes::splash());
    EXPECT_EQ(sceneName(), "SplashScene");
    // Together with the 0.15 s step below this brackets the end of the wait: nothing is up after
    // 5.4 s, and the prompt is there by about 5.55 s.
    stage->step(5.4f);
    EXPECT_EQ(messageBox(), nullptr);
    ASSERT_NE(splash(), nullptr);
    // The homepage look is there, but never faded in.
    EXPECT_EQ(splash()->getHomepage()->getOpacity(), 0);
    EXPECT_EQ(AppUtils::getLocalSetting("displayKivHubPrompt"), "1");

    stage->step(0.15f);
    EXPECT_EQ(boxText(), text("APP_MESSAGEBOX_KIVHUB_INSTALLED"));
    EXPECT_THAT(boxButtons(), ElementsAre(text("APP_SKIP_LOWER"), text("APP_GET")));
    // Written as soon as it shows, whatever the player then does.
    EXPECT_EQ(AppUtils::getLocalSetting("displayKivHubPrompt"), "0");
    // Permissions already held are not requested, so no callback was registered.
    EXPECT_FALSE(splash()->isPermissionCallbackSet());
    // The splash logs no event of its own.
    EXPECT_TRUE(analyticsEvents().empty());

    stage->step(0.5f);
    ASSERT_TRUE(tapBoxButton("APP_SKIP_LOWER"));
    stage->step(1.0f);
    // The guide flag is still "1" from SetUp, so skipping the prompt leads to the guide.
    EXPECT_EQ(sceneName(), "GuideInfoScene");

    // The next launch goes straight on.
    show(Scenes::splash());
    pastTheSplash();
    EXPECT_EQ(sceneName(), "GuideInfoScene");
}

TEST_F(SplashSceneTest, EachPermissionAnswerActsOneSecondAfterItCame) {
    struct Case {
        PermissionPolicy policy;
        const char* expectedBox;  // "" when the companion prompt follows
        std::vector<const char*> buttons;
        const char* what;
    };
    const std::vector<Case> cases = {
        {PermissionPolicy::GrantOnRequest, "APP_MESSAGEBOX_KIVHUB_INSTALLED", {"APP_SKIP_LOWER", "APP_GET"}, "granted"},
        {PermissionPolicy::Deny, "APP_PERMISSION_MESSAGE_DENIED", {"APP_RETRY", "APP_EXIT"}, "denied"},
        {PermissionPolicy::DenyNeverAskAgain, "APP_PERMISSION_MESSAGE_NEVER_ASK", {"APP_EXIT"}, "never ask again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Showing the companion prompt writes "0", so the flag is put back for each case.
        AppUtils::setLocalSetting("displayKivHubPrompt", "1");
        policy(c.policy);
        show(Scenes::splash());
        pastTheSplash();
        // Whatever the answer will be, an explaining box with a single OK comes before the
        // request.
        ASSERT_EQ(boxText(), text("APP_PERMISSION_MESSAGE"));
        EXPECT_THAT(boxButtons(), ElementsAre(text("APP_OK")));
        // The callback is in place while the box is still up, before OK sends the request that it
        // answers.
        EXPECT_TRUE(splash()->isPermissionCallbackSet());

        ASSERT_TRUE(tapBoxButton("APP_OK"));
        // Stage time, not wall time: the second of delay is counted in the frames that stepUntil
        // runs.
        const int64_t asked = stage->nowMs();
        ASSERT_TRUE(stepUntil([&] { return boxText() == text(c.expectedBox); }));
        const int64_t waited = stage->nowMs() - asked;
        // The lower bound is the one-second delay; the 300 ms above it leave room for the answer
        // to arrive and for whole frames.
        EXPECT_GE(waited, 1000);
        EXPECT_LE(waited, 1300);
        std::vector<std::string> expectedButtons;
        for (const char* key : c.buttons) expectedButtons.push_back(text(key));
        EXPECT_EQ(boxButtons(), expectedButtons);
    }
    // Exit ends the game.
    stage->step(0.5f);
    // The box of the last case, never ask again, is still up, and Exit is its one button.
    ASSERT_TRUE(tapBoxButton("APP_EXIT"));
    stage->step(0.5f);
    EXPECT_TRUE(engine::Director::getInstance()->isEnded());
}

TEST_F(SplashSceneTest, RetryAsksAgainForBothPermissions) {
    policy(PermissionPolicy::Deny);
    show(Scenes::splash());
    pastTheSplash();
    ASSERT_TRUE(tapBoxButton("APP_OK"));
    ASSERT_TRUE(stepUntil([&] { return boxText() == text("APP_PERMISSION_MESSAGE_DENIED"); }));
    stage->step(0.5f);
    // Changed between the refusal and the retry, so the second request gets a different answer
    // from the first.
    policy(PermissionPolicy::GrantOnRequest);
    ASSERT_TRUE(tapBoxButton("APP_RETRY"));
    // No second tap on OK comes in between: Retry asks again directly, and a grant goes on to the
    // companion prompt.
    ASSERT_TRUE(stepUntil([&] { return boxText() == text("APP_MESSAGEBOX_KIVHUB_INSTALLED"); }));
    EXPECT_TRUE(Corvane::androidPermissionsManagerCheckPermissionGranted("android.permission.ACCESS_COARSE_LOCATION"));
    EXPECT_TRUE(Corvane::androidPermissionsManagerCheckPermissionGranted("android.permission.WRITE_EXTERNAL_STORAGE"));
}

TEST_F(SplashSceneTest, AnAnswerShortOfResultsOrEmptyGrantsNothing) {
    struct Case {
        // The count is passed apart from the two lists, so the three can disagree.
        int count;
        std::vector<std::string> names;
        std::vector<int> grants;
        bool granted;
        const char* what;
    };
    // A result of 0 means granted and -1 denied, as on Android. It takes a non-empty answer in
    // which the count, the names and the results match and each result is 0; the last two cases
    // hold nothing but zeros and still fail.
    const std::vector<Case> cases = {
        {2, {"a", "b"}, {0, 0}, true, "both granted"},
        {2, {"a", "b"}, {0, -1}, false, "one denied"},
        {0, {}, {}, false, "an empty answer"},
        {2, {"a", "b"}, {0}, false, "fewer results than names"},
        {1, {"a", "b"}, {0}, false, "a count short of the names"},
    };
    for (const Case& c : cases) {
        Corvane::permissionsRequestResult result;
        result.count = c.count;
        result.permissions = c.names;
        result.grantResults = c.grants;
        EXPECT_EQ(SplashScene::allGranted(result), c.granted) << c.what;
    }
}

TEST_F(SplashSceneTest, TheNextSceneIsTheGuideOnFirstRunElseTheSignIn) {
    struct Case {
        const char* guide;
        const char* user;
        const char* prevLoggedIn;
        const char* expected;
        const char* what;
    };
    // The guide flag is looked at first and must be exactly "1", so "1 " with a trailing space
    // counts as off. With the guide off, the last case has both a name and an earlier sign-in and
    // takes the connectivity check.
    const std::vector<Case> cases = {
        {"1", "ann@example.org", "true", "GuideInfoScene", "the guide even for a player who signed in before"},
        {"0", "", "false", "SignInScene", "a new player"},
        {"0", "ann@example.org", "false", "SignInScene", "a name but no earlier sign-in"},
        {"1 ", "", "false", "SignInScene", "the flag must be exactly 1"},
        {"0", "ann@example.org", "true", "SignInScene", "after the connectivity check"},
    };
    policy(PermissionPolicy::Granted);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the prompt off and the permissions held, no box stands between the splash and the
        // next scene.
        AppUtils::setLocalSetting("displayKivHubPrompt", "0");
        AppUtils::setLocalSetting("InfoGuideEnabled", c.guide);
        AppUtils::setLocalSetting("medableUsername", c.user);
        AppUtils::setLocalSetting("HasPrevLoggedIn", c.prevLoggedIn);
        show(Scenes::splash());
        pastTheSplash();
        // The connectivity check answers through the HTTP client; nothing listens on port 9.
        ASSERT_TRUE(stepUntil([&] { return sceneName() != "SplashScene"; }));
        EXPECT_EQ(sceneName(), c.expected);
    }
}

// A cloud address whose network lets nothing back: the port takes connections into its queue and
// never answers a byte, so the secure handshake waits as on a line that drops every packet.
class SilentPort {
public:
    // Binds to port 0 on the loopback address, so the system picks a free port, and listens
    // without accepting. If a step fails the port stays 0, which the test asserts against, and the
    // destructor still closes a socket that was opened.
    SilentPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The order matters: the chosen port can be read back only after the bind. getsockname
        // overwrites the address, whose port was 0 until then.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        // The socket address holds the port in network byte order.
        m_port = ntohs(address.sin_port);
    }
    ~SilentPort() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST_F(SplashSceneTest, TheConnectivityCheckGivesUpWithinTenSecondsOnASilentNetwork) {
    SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    // SetUp has already made an account manager that points at port 9. It is released, and the new
    // address configured, before the next instance is created, in the same order as in SetUp.
    Medable::MedableManager::ReleaseInstance();
    const std::string base = "https://127.0.0.1:" + std::to_string(silent.port());
    Medable::MedableManager::configure(base + "/kivcloud/v2", "test-client", base + "/");
    Medable::MedableManager::GetInstance();
    policy(PermissionPolicy::Granted);
    AppUtils::setLocalSetting("displayKivHubPrompt", "0");
    AppUtils::setLocalSetting("InfoGuideEnabled", "0");
    // A stored name together with "true" below is what sends the splash through the connectivity
    // check.
    AppUtils::setLocalSetting("medableUsername", "ann@example.org");
    AppUtils::setLocalSetting("HasPrevLoggedIn", "true");
    show(Scenes::splash());
    // Steps past the wait alone, without the extra half second of pastTheSplash(), so that timing
    // starts close to the start of the check.
    stage->step(SplashScene::SPLASH_SECONDS + 0.1f);
    ASSERT_EQ(sceneName(), "SplashScene") << "the check is under way";
    // From here the frames follow the clock, as in the game.
    const auto started = std::chrono::steady_clock::now();
    const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    // The 15 s cap lies beyond the 10 s being tested, so a check that hangs fails the expectations
    // below and does not block the run.
    while (sceneName() == "SplashScene" && seconds() < 15) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        // A sixtieth of a second is about the 16 ms just slept, which keeps stage time near the
        // real time that the connection runs on.
        stage->step(1.0f / 60);
    }
    EXPECT_EQ(sceneName(), "SignInScene");
    EXPECT_LT(seconds(), 10.0);
    // The check began before the clock was read, so the measured time comes out slightly short;
    // half a second covers that.
    EXPECT_GE(seconds(), SplashScene::CHECK_PATIENCE_SECONDS - 0.5) << "the check had its time";
}

TEST_F(SplashSceneTest, OnlyTheConnectivityAnswerMovesOn) {
    show(Scenes::splash());
    ASSERT_NE(splash(), nullptr);
    Medable::IMedableListener::MedableResponseObject response;
    response.type = Medable::IMedableListener::CallbackLogin;
    // Handed straight to the scene, with no request and no wait. A login answer leaves the splash
    // where it is.
    splash()->onMedableResponse(response);
    stage->stepFrames(2);
    EXPECT_EQ(sceneName(), "SplashScene");
    // The same object with only its type changed, so the type alone makes the difference.
    response.type = Medable::IMedableListener::CallbackInternetCheck;
    splash()->onMedableResponse(response);
    stage->stepFrames(2);
    EXPECT_EQ(sceneName(), "SignInScene");
}

TEST_F(SplashSceneTest, GetItOpensOnlyAnHttpsCompanionLinkAsOneArgument) {
    const std::filesystem::path opener = dir / "opener.sh";
    const std::filesystem::path opened = dir / "opened.txt";
    {
        std::ofstream script(opener);
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << opened.string() << "'\n";
    }
    // The script has to be executable to be started as a program.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    engine::Device::setUrlOpener(opener.string());
    struct Case {
        const char* link;
        bool opens;
    };
    // One https link, then another scheme, an https link with a space in it, and text that a
    // program would read as an option.
    const std::vector<Case> cases = {
        {"https://example.org/kivhub?from=zindle&x=1", true},
        {"market://details?id=com.corvane.kivcompanion", false},
        {"https://example.org/a b", false},
        {"--help", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // A file left by an earlier case would make this one look as if it had opened its link.
        std::filesystem::remove(opened);
        ShellServices::setCompanionAppLink(c.link);
        AppUtils::setLocalSetting("displayKivHubPrompt", "1");
        show(Scenes::splash());
        pastTheSplash();
        ASSERT_TRUE(tapBoxButton("APP_GET"));
        stage->step(0.5f);
        // The game moves on to the guide whether or not the link was opened.
        EXPECT_EQ(sceneName(), "GuideInfoScene");
        if (c.opens) {
            // The opener works in real time, outside the stepped frames, so its file is polled for
            // up to two seconds.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!std::filesystem::exists(opened) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // The shell creates the file before printf fills it, so the file can exist for a
            // moment with nothing in it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::ifstream in(opened);
            std::string got;
            std::getline(in, got);
            EXPECT_EQ(got, std::string("1|") + c.link);
        } else {
            // There is no event to wait for when nothing should happen, so a fixed pause gives a
            // wrongly started opener time to leave its file.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(std::filesystem::exists(opened));
        }
    }
}

TEST_F(SplashSceneTest, ItsLayoutIsCleanInEachLanguage) {
    // The splash itself; the message boxes over it are the account interface's and are checked there.
    for (const char* language : {"en_GB", "fr_FR", "de_DE"}) {
        SCOPED_TRACE(language);
        // Set before the scene is built, so that its texts are looked up in this language.
        useLanguage(language);
        show(Scenes::splash());
        // One second is well inside the splash's wait, so no message box is part of the layout
        // being checked.
        stage->step(1.0f);
        expectCleanLayout(running(), std::string("splash, ") + language);
    }
}

}  // namespace
