// The game's screens are drawn in the game's own fonts: no label is made in a font that is not
// shipped, nor in no font at all (which quietly falls back to the system's default face).
#include "ShellSceneStage.h"

#include "cloud/ui/MessageBox.h"
#include "shell/ui/SceneFactories.h"

#include <engine/render/FontCache.h>
#include <engine/scene/Label.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class UISettingsTest : public ShellSceneStage {
protected:
    void TearDown() override {
        engine::setLogSink([](const std::string&) {});
        ShellSceneStage::TearDown();
    }
};

TEST_F(UISettingsTest, EveryShellScreenAsksOnlyForShippedFonts) {
    struct Case {
        const char* what;
        std::function<engine::Scene*()> scene;
        // What the player opens on it before it is looked at.
        std::function<void(engine::testing::Stage&)> open;
    };
    const std::vector<Case> cases = {
        {"main menu", Scenes::mainMenu, {}},
        {"options with the language picker",
         Scenes::options,
         [](engine::testing::Stage& s) { ASSERT_TRUE(s.tap(s.findByName("selectLanguage"))); }},
        {"help", Scenes::help, {}},
        {"guide", [] { return Scenes::guideInfo(true); }, {}},
        {"a message box",
         [] {
             engine::Scene* scene = engine::Scene::create();
             scene->addChild(Medable::MessageBox::create(
                 "A message", {Medable::MessageBox::ButtonInfo("OK", nullptr), Medable::MessageBox::ButtonInfo("No", nullptr)}));
             return scene;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> fontLines;
        // Each name is reported once per run: start from a cache that has reported nothing.
        engine::FontCache::getInstance().clear();
        engine::setLogSink([&fontLines](const std::string& line) {
            if (line.find("fonts:") != std::string::npos) fontLines.push_back(line);
        });
        show(c.scene());
        if (c.open) c.open(*stage);
        stage->stepFrames(2);
        engine::setLogSink([](const std::string&) {});
        EXPECT_TRUE(fontLines.empty()) << fontLines.front();
        for (engine::Node* node : stage->findAll([](const engine::Node* n) { return dynamic_cast<const engine::Label*>(n); })) {
            EXPECT_FALSE(dynamic_cast<engine::Label*>(node)->getFontFile().empty())
                << "\"" << node->getShownText() << "\" has no font";
        }
    }
}

}  // namespace
