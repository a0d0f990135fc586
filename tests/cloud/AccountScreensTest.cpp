// Every account screen drawn off screen in each language, with the texts it shows kept on the
// screen, and the pictures written for a person to look at (build dir, "account-screens/").
#include "AccountSceneStage.h"
#include "support/LayoutCheck.h"
#include "support/TempDir.h"

#include "cloud/ui/CountryPicker.h"
#include "cloud/ui/DatePicker.h"
#include "cloud/ui/ProfileScene.h"
#include "cloud/ui/RemoteSignOutScene.h"
#include "cloud/ui/ResetPasswordScene.h"
#include "cloud/ui/SignUpScene.h"
#include "cloud/ui/VerificationScene.h"

#include <engine/app/View.h>
#include <engine/app/SdlView.h>
#include <engine/ui/ScrollView.h>
#include <engine/ui/Text.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// The same constant is typed into the password boxes and searched for in every shown text, so it
// must not be a word that a caption could contain.
constexpr const char* kThrowAwayPassword = "Harbour-violet-7";

// Each test runs once per language. A test brings a screen on stage and then calls check() with a
// name, which measures what is on show and writes the picture under that name.
class AccountScreensTest : public DrawnAccountScreens {
protected:
    // The base class must run first: stopped() is asked only after it, and an early return there
    // leaves dir empty.
    void SetUp() override {
        DrawnAccountScreens::SetUp();
        if (stopped()) return;
        dir = std::string(ZINDLE_BINARY_DIR) + "/account-screens";
        // mkdir makes one level at a time, so the parent folder comes before the language folder.
        // The results are not looked at, because a folder left by an earlier run makes mkdir fail
        // and serves just as well.
        mkdir(dir.c_str(), 0755);
        dir += "/" + language();
        mkdir(dir.c_str(), 0755);
    }
    // True for the same node and for an ancestor on either side, hence the two walks to the root.
    // A control and the label inside it may both report a text, and their boxes naturally cover
    // each other.
    static bool related(const engine::Node* a, const engine::Node* b) {
        for (const engine::Node* n = a; n; n = n->getParent()) {
            if (n == b) return true;
        }
        for (const engine::Node* n = b; n; n = n->getParent()) {
            if (n == a) return true;
        }
        return false;
    }
    // Two opposite corners are converted rather than the size being copied, so the scale and
    // position of every parent are counted in. The result is the true box only for nodes that are
    // not rotated.
    static engine::Rect worldBox(const engine::Node* node) {
        const engine::Size size = node->getContentSize();
        const engine::Vec2 low = node->convertToWorldSpace({0, 0});
        const engine::Vec2 high = node->convertToWorldSpace({size.width, size.height});
        return {low.x, low.y, high.x - low.x, high.y - low.y};
    }
    // Every text shown lies on the screen, no two of them overlap, and none shows the password.
    void check(const std::string& name) {
        SCOPED_TRACE(name);
        // Frames for 0.3 s run before anything is measured, so the boxes and the picture show the
        // screen after that time and not its first frame.
        stage->step(0.3f);
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        std::vector<engine::Node*> texts;
        for (engine::Node* node : stage->findAll([](const engine::Node* n) { return !n->getShownText().empty(); })) {
            // Hidden ones, and list entries clipped by their list, are not on show.
            bool shown = true;
            // The walk begins at the node itself and goes up to the root, because a node can be
            // flagged visible while one of its parents is hidden. One hidden node or one scroll
            // view on the way is enough to leave the text out.
            for (const engine::Node* n = node; n; n = n->getParent()) {
                shown = shown && n->isVisible() && !dynamic_cast<const engine::ui::ScrollView*>(n);
            }
            if (!shown) continue;
            EXPECT_EQ(node->getShownText().find(kThrowAwayPassword), std::string::npos) << "the password shows";
            const engine::Size size = node->getContentSize();
            const engine::Vec2 low = node->convertToWorldSpace({0, 0});
            const engine::Vec2 high = node->convertToWorldSpace({size.width, size.height});
            // One unit of slack on each side lets a text that touches the edge pass despite
            // rounding: a left edge at -0.6 is accepted, one at -1.5 is reported.
            EXPECT_GE(low.x, -1.0f) << node->getShownText();
            EXPECT_GE(low.y, -1.0f) << node->getShownText();
            EXPECT_LE(high.x, visible.width + 1) << node->getShownText();
            EXPECT_LE(high.y, visible.height + 1) << node->getShownText();
            texts.push_back(node);
        }
        // Only what is on top counts: a box's texts cover the screen's, which is fine.
        const bool boxShown = std::any_of(texts.begin(), texts.end(), [](const engine::Node* n) {
            // A text belongs to a box when it or any of its parents has a local z-order of 5000 or
            // more. A single such text switches off the overlap comparison for the whole screen,
            // while the bounds checks above have already been made.
            for (const engine::Node* p = n; p; p = p->getParent()) {
                if (p->getLocalZOrder() >= 5000) return true;
            }
            return false;
        });
        for (size_t i = 0; i < texts.size() && !boxShown; ++i) {
            // Starting at i + 1 compares each pair once and never a text with itself.
            for (size_t j = i + 1; j < texts.size(); ++j) {
                // A field's invalid marker sits on its frame by design.
                if (related(texts[i], texts[j]) || texts[i]->getShownText() == "!" || texts[j]->getShownText() == "!") {
                    continue;
                }
                engine::Rect a = worldBox(texts[i]);
                engine::Rect b = worldBox(texts[j]);
                // Two boxes are apart when one ends before the other begins on either axis, with
                // an overlap of one unit allowed. If a ends at x = 100, b may begin at 99, since
                // 100 <= 99 + 1; beginning at 98 it counts as overlapping, unless the two are
                // apart vertically.
                const bool apart = a.getMaxX() <= b.getMinX() + 1 || b.getMaxX() <= a.getMinX() + 1 ||
                                   a.getMaxY() <= b.getMinY() + 1 || b.getMaxY() <= a.getMinY() + 1;
                EXPECT_TRUE(apart) << "\"" << texts[i]->getShownText() << "\" overlaps \"" << texts[j]->getShownText()
                                   << "\"";
            }
        }
        // Unlike the pair loop, this also runs while a box is open. The name and language go along
        // so that a failure tells which picture to look at.
        expectCleanLayout(engine::Director::getInstance()->getRunningScene(), name + ", " + language());
        for (const std::string& problem : peeksFromBehindThePanel()) ADD_FAILURE() << problem;
        // The checks before this one do not end the function when they fail, so the picture is
        // written for a faulty screen too, which is when it is needed most.
        EXPECT_TRUE(stage->screenshot(dir + "/" + name + ".png"));
    }
    // What is drawn before the panel sits either wholly behind it or clear of it: a picture the
    // opaque panel cuts shows only its ends, poking out above and below the form.
    std::vector<std::string> peeksFromBehindThePanel() const {
        std::vector<std::string> problems;
        const engine::Node* panel = stage->findByName("accountPanel");
        // A screen without a panel, or with a hidden one, has nothing to peek out from behind and
        // gives an empty list.
        if (!panel || !layout_check::isShown(panel)) return problems;
        const engine::Rect panelBox = layout_check::worldBox(panel);
        std::vector<engine::Node*> drawn;
        engine::Director::getInstance()->appendNodesInDrawOrder(drawn);
        for (const engine::Node* node : drawn) {
            // Nodes come in draw order, so everything from the panel onwards is painted over it
            // and cannot be cut by it.
            if (node == panel) break;
            // Parents of the panel enclose it and may well be larger. Colour layers are exempt
            // too, whatever their size.
            if (!layout_check::isShown(node) || !layout_check::draws(node) || layout_check::isAncestor(node, panel) ||
                dynamic_cast<const engine::LayerColor*>(node)) {
                continue;
            }
            const engine::Rect box = layout_check::worldBox(node);
            if (!layout_check::intersection(box, panelBox)) continue;
            const float s = layout_check::kSlack;
            // Reached only by nodes that touch the panel, so sticking out on any one side means
            // being cut. For a panel from x = 100 to 500, a picture from 80 to 300 is reported as
            // long as the slack is below 20.
            if (box.getMinX() < panelBox.getMinX() - s || box.getMaxX() > panelBox.getMaxX() + s ||
                box.getMinY() < panelBox.getMinY() - s || box.getMaxY() > panelBox.getMaxY() + s) {
                problems.push_back(layout_check::describe(node) + " pokes out from behind the panel");
            }
        }
        return problems;
    }
    std::string dir;
};

TEST_P(AccountScreensTest, EveryAccountScreenFitsAndHidesThePassword) {
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    // Before anything is typed the sign-in button is disabled, and still readable.
    check("sign-in-empty");
    typeInto("emailBox", "ann@example.org");
    typeInto("passwordBox", kThrowAwayPassword);
    check("sign-in");

    // From here on each scene is created directly instead of being reached through buttons, so a
    // fault in the navigation does not hide the later screens.
    stage->run(Medable::SignUpScene::createScene());
    typeInto("emailBox", "ann@example.org");
    typeInto("firstNameBox", "Ann");
    typeInto("passwordBox", kThrowAwayPassword);
    check("sign-up");
    // An assertion rather than an expectation: without the tap the next picture would show the
    // plain sign-up form under the picker's name.
    ASSERT_TRUE(stage->tap(named("prefixButton")));
    check("sign-up-prefix-picker");
    {
        // The picker of a country list that could not be read says so.
        TempDir broken("countries");
        std::filesystem::create_directories(broken.path() + "/medable/res");
        // The text breaks off inside a string, so it is no valid JSON. The folder repeats the path
        // of the real list and is added to the search paths, so that this file is found in its
        // place.
        std::ofstream(broken.path() + "/medable/res/countries.json") << "{\"countries\": [{\"name\": \"Alb";
        engine::FileUtils::getInstance().addSearchPath(broken.path(), true);
        // A new scene is made after the search path has changed, so the picker opened next belongs
        // to a form built with the broken list in place.
        stage->run(Medable::SignUpScene::createScene());
        ASSERT_TRUE(stage->tap(named("prefixButton")));
        check("sign-up-prefix-picker-unreadable");
        // The normal paths return before the temporary folder goes out of scope, and the profile
        // screen below is built with the real files again.
        engine::FileUtils::getInstance().setSearchPaths(ZindleApplication::searchPaths());
    }

    // UserInfo is shared, so the country is set before the profile scene is created and is there
    // while the scene builds itself.
    Medable::UserInfo::getInstance()->phoneCountryCode = "DE";
    stage->run(Medable::ProfileScene::createScene());
    check("profile");
    auto* profile = dynamic_cast<Medable::ProfileScene*>(named("ProfileSceneImpl"));
    profile->getDatePicker()->setVisible(true);
    // The arguments are day, month, year. 29 February exists in 1996 because it is a leap year, so
    // the picker has to show a day that most years lack.
    profile->getDatePicker()->setSelectedDate(29, 2, 1996);
    check("profile-date-picker");

    stage->run(Medable::VerificationScene::createScene(false));
    check("verification");
    stage->run(Medable::ResetPasswordScene::createScene("ann@example.org"));
    check("reset-password");
    stage->run(Medable::RemoteSignOutScene::createScene());
    check("remote-sign-out");
}

// The values are used as folder names for the pictures as well, so each language keeps its own
// set.
INSTANTIATE_TEST_SUITE_P(Languages, AccountScreensTest, ::testing::Values("en_GB", "fr_FR", "de_DE"));

// Scripts and tests reach the main controls of each account screen by these names.
class AccountControlNamesTest : public AccountSceneStage {
protected:
    // These tests only look at controls on the screens, so no cloud process is started for them.
    bool startCloud() const override { return false; }
};

TEST_F(AccountControlNamesTest, TheMainControlsOfEachScreenCarryTheirNames) {
    localAvailable = false;
    sharedAvailable = false;
    struct Case {
        const char* screen;
        // A function and not a finished scene, so that each scene is built only when its turn
        // comes in the loop.
        std::function<engine::Scene*()> create;
        std::vector<const char*> names;
    };
    const std::vector<Case> cases = {
        {"sign-in", [] { return Medable::SignInScene::createScene(); },
         {"emailBox", "passwordBox", "signInButton", "signUpButton", "forgotPasswordButton", "revealButton"}},
        {"sign-up", [] { return Medable::SignUpScene::createScene(); },
         {"emailBox", "firstNameBox", "passwordBox", "confirmBox", "prefixButton", "phoneBox", "legalsCheckBox",
          "continueButton", "backButton"}},
        {"profile", [] { return Medable::ProfileScene::createScene(); },
         {"locationButton", "dobButton", "genderMale", "genderFemale", "backButton", "skipButton", "submitButton"}},
        {"verification", [] { return Medable::VerificationScene::createScene(false); },
         {"codeBox", "confirmButton", "resendButton", "backButton"}},
        {"reset-password", [] { return Medable::ResetPasswordScene::createScene(""); },
         {"emailBox", "resetButton", "backButton", "okButton"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        stage->run(c.create());
        // The first name of each list doubles as the sign that the screen is up, so it has to be a
        // control that appears on its own. The remaining names are expectations, so one run
        // reports all that are missing.
        ASSERT_TRUE(stepUntil([&] { return named(c.names.front()) != nullptr; }));
        for (const char* name : c.names) {
            EXPECT_NE(named(name), nullptr) << name;
        }
    }
}

}  // namespace

// The light grey of a disabled button holds a dark caption: white on it can hardly be read.
// Typing valid input brings the white caption of the enabled button back, and clearing it the dark one.
TEST_F(AccountControlNamesTest, ADisabledButtonShowsItsCaptionDarkAndAnEnabledOneWhite) {
    localAvailable = false;
    sharedAvailable = false;
    showSignIn();
    ASSERT_TRUE(stepUntil([&] { return named("emailBox") != nullptr; }));
    auto* button = dynamic_cast<engine::ui::Button*>(named("signInButton"));
    ASSERT_NE(button, nullptr);
    // The colour is read afresh at each call, so the same lambda serves before and after typing.
    // The parts are widened to int so that a failure prints numbers and not characters.
    const auto caption = [&] {
        const engine::Color3B c = button->getTitleColor();
        return std::vector<int>{c.r, c.g, c.b};
    };
    const std::vector<int> dark = {78, 88, 100};
    const std::vector<int> white = {255, 255, 255};
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(caption(), dark);
    typeInto("emailBox", "ann@example.org");
    typeInto("passwordBox", "abcd");
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(caption(), white);
    // Each "\b" takes one character off, which leaves "ab" of "abcd". The button goes off although
    // the box is not empty, so the shortest accepted password has three or four characters.
    typeInto("passwordBox", "\b\b");
    ASSERT_FALSE(button->isEnabled());
    EXPECT_EQ(caption(), dark);
}
