// Escape does what the scene's back item does, on every scene that shows one, and only then.
#include "ShellSceneStage.h"

#include "shell/ui/SceneBase.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/scene/Scene.h>

#include <functional>
#include <string>

namespace {

class EscapeGoesBackTest : public ShellSceneStage {
protected:
    void escape() {
        stage->pressKey(engine::KeyCode::Escape);
        stage->releaseKey(engine::KeyCode::Escape);
        // The way back may fade for a second before it replaces the scene.
        for (int i = 0; i < 90; ++i) stage->step(1.0f / 30);
    }
    SceneBase* layer() const {
        return running() && !running()->getChildren().empty()
                   ? dynamic_cast<SceneBase*>(running()->getChildren().front())
                   : nullptr;
    }
};

TEST_F(EscapeGoesBackTest, EscapeRunsTheBackItemOfEveryScene) {
    struct Case {
        const char* name;
        std::function<engine::Scene*()> factory;
        const char* after;  // the running scene after Escape
        bool asksFirst = false;  // the back item asks before it leaves a filled form
    };
    const Case cases[] = {
        {"options", [] { return Scenes::options(); }, "MainMenuScene"},
        {"help", [] { return Scenes::help(); }, "MainMenuScene"},
        {"guide from the help", [] { return Scenes::guideInfo(false); }, "HelpScene"},
        {"devices", [] { return Scenes::devices(); }, "MainMenuScene"},
        {"level choice", [] { return Scenes::levelSelection(); }, "MainMenuScene"},
        {"statistics", [] { return Scenes::statistics(); }, "MainMenuScene"},
        {"statistics information", [] { return Scenes::statsInfo(); }, "StatisticsScene"},
        {"session results", [] { return Scenes::sessionResults("", false, nullptr); }, "MainMenuScene"},
        {"sign-up", [] { return Scenes::signUp(); }, "SignUpScene", true},
        {"password reset", [] { return Scenes::resetPassword(""); }, "SignInScene"},
        {"verification", [] { return Scenes::verification(false); }, "SignInScene"},
        {"profile", [] { return Scenes::profile(); }, "SignUpScene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.factory());
        const std::string before = sceneName();
        ASSERT_NE(layer(), nullptr) << before << " is built on the scene base";
        escape();
        EXPECT_EQ(sceneName(), c.after) << "from " << before;
        EXPECT_EQ(messageBox() != nullptr, c.asksFirst) << "from " << before;
    }
}

// Scenes without a back item stay where they are: the main menu and the first run's guide.
TEST_F(EscapeGoesBackTest, ScenesWithoutABackItemStay) {
    struct Case {
        const char* name;
        std::function<engine::Scene*()> factory;
    };
    const Case cases[] = {
        {"main menu", [] { return Scenes::mainMenu(); }},
        {"first run's guide", [] { return Scenes::guideInfo(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.factory());
        const std::string before = sceneName();
        escape();
        EXPECT_EQ(sceneName(), before);
    }
}

// A popup over the main menu is the first thing Escape closes.
TEST_F(EscapeGoesBackTest, EscapeClosesTheMainMenusPopupFirst) {
    show(Scenes::mainMenu());
    auto* popup = ZindlePopup::create("a question", nullptr, nullptr, nullptr, engine::TextHAlignment::CENTER);
    ASSERT_NE(popup, nullptr);
    layer()->addChild(popup, 50);
    ASSERT_TRUE(popup->isVisible());
    escape();
    EXPECT_EQ(sceneName(), "MainMenuScene");
    EXPECT_TRUE(popup->getParent() == nullptr || !popup->isVisible()) << "the popup closed";
}

}  // namespace
