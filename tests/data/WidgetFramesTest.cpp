// The built frames of the popup's buttons, the busy box's spokes and the edit field look right in
// the widgets that draw them: measured on the widgets themselves, on a headless stage.
#include "BuiltData.h"

#include "cloud/ui/BusyBox.h"
#include "cloud/ui/UIConfig.h"
#include "shell/app/ZindleApplication.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/render/SpriteFrame.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/render/Texture.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>
#include <engine/ui/Button.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace datacheck;

namespace {

class WidgetFrames : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogSink([](const std::string&) {});
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(builtDataDir());
        files.setSearchPaths(ZindleApplication::searchPaths());
        stage = std::make_unique<engine::testing::Stage>();
        // As at start-up: the game's sheets at the game's scale, the account sheets at theirs.
        for (const char* sheet : ZindleApplication::gameSheets()) loadSheet(sheet);
        Medable::UIConfig::initialize(Medable::UIConfig::Landscape);
        scene = engine::Scene::create();
        stage->run(scene);
    }
    void TearDown() override {
        stage.reset();
        releaseBuiltData();
        engine::setLogSink({});
    }

    static engine::SpriteFrame* frame(const char* name) {
        return engine::SpriteFrameCache::getInstance().getSpriteFrameByName(name);
    }

    // The RGBA pixels of an untrimmed frame, rows top to bottom.
    static std::vector<uint8_t> pixels(engine::SpriteFrame* f) {
        std::vector<uint8_t> rgba;
        const engine::Rect& r = f->getRectInPixels();
        EXPECT_TRUE(f->getTexture()->copyPixels(static_cast<int>(r.origin.x), static_cast<int>(r.origin.y),
                                                static_cast<int>(r.size.width), static_cast<int>(r.size.height),
                                                rgba));
        return rgba;
    }

    std::unique_ptr<engine::testing::Stage> stage;
    engine::Scene* scene = nullptr;
};

TEST_F(WidgetFrames, PopupButtonsStandApartAndHoldTheirLongestTitles) {
    ZindlePopup* popup = ZindlePopup::create("Sure?", [] {}, nullptr, nullptr, engine::TextHAlignment::CENTER);
    scene->addChild(popup);
    std::vector<engine::ui::Button*> buttons;
    for (engine::Node* child : popup->getChildren()) {
        auto* button = dynamic_cast<engine::ui::Button*>(child);
        if (button && button->getPosition().y == ZindlePopup::BUTTON_ROW_Y) buttons.push_back(button);
    }
    ASSERT_EQ(buttons.size(), 2u);
    std::sort(buttons.begin(), buttons.end(),
              [](const auto* a, const auto* b) { return a->getPosition().x < b->getPosition().x; });
    // A clear gap, so the two read as two buttons and a tap near the middle is not ambiguous.
    const engine::Rect left = buttons[0]->getBoundingBox();
    const engine::Rect right = buttons[1]->getBoundingBox();
    EXPECT_GE(right.getMinX() - left.getMaxX(), 16) << "button width " << left.size.width;

    // Every title these images carry, in every language, set on the popup's own button, clears the
    // rounded ends.
    engine::ui::Button* button = buttons[0];
    const float room = button->getContentSize().width - button->getContentSize().height / 2;
    struct Titles {
        const char* file;
        std::vector<std::string> keys;
    };
    const Titles titles[] = {{"appStrings.json", {"APP_OK", "APP_CANCEL"}},
                             {"kivConnectionStrings.json", {"KIV_CONN_CONNECT", "KIV_CONN_SET_UP", "KIV_CONN_CANCEL"}}};
    int measured = 0;
    for (const Titles& t : titles) {
        rapidjson::Document doc = readJson(t.file);
        ASSERT_TRUE(doc.IsObject() && doc.HasMember("langStrings") && doc["langStrings"].IsArray()) << t.file;
        for (const auto& entry : doc["langStrings"].GetArray()) {
            const std::string id = entry["Identifier"].GetString();
            if (std::find(t.keys.begin(), t.keys.end(), id) == t.keys.end()) continue;
            for (const auto& text : entry["StringList"].GetObject()) {
                button->setTitleText(text.value.GetString());
                EXPECT_LE(button->getTitleRenderer()->getContentSize().width, room)
                    << id << " in " << text.name.GetString();
                ++measured;
            }
        }
    }
    EXPECT_EQ(measured, 5 * 3);
}

TEST_F(WidgetFrames, BusySpokesAreThinWhiteBarsThatDoNotTouch) {
    auto* box = Medable::BusyBox::create("Please wait", nullptr);
    ASSERT_NE(box, nullptr);
    scene->addChild(box);
    engine::Sprite* spoke = box->getSpoke(0);
    const float radius = spoke->getParent()->getContentSize().width / 2;
    const float length = spoke->getContentSize().width * spoke->getScaleX();
    const float thickness = spoke->getContentSize().height * spoke->getScaleY();
    ASSERT_GT(radius, 0);
    EXPECT_NEAR(length, 0.55f * radius, 0.01f);
    EXPECT_GE(length, 3 * thickness);
    EXPECT_GE(thickness, 2);
    // At their inner ends, twelve spokes stand 30 degrees apart on a circle of 0.45 r.
    const float innerSpacing = 2 * std::numbers::pi_v<float> * 0.45f * radius / 12;
    EXPECT_LE(thickness, 0.6f * innerSpacing) << "radius " << radius;
    // Stretched only along its length, the bar keeps its ends round instead of flattening them.
    EXPECT_GT(spoke->getScaleX(), 0.5f);
    EXPECT_LT(spoke->getScaleX(), 2.0f);

    // Solid and white along its middle row, so the tint gives exactly the box's colour.
    engine::SpriteFrame* f = frame("ma_busy_indicator.png");
    ASSERT_NE(f, nullptr);
    const std::vector<uint8_t> rgba = pixels(f);
    const int w = static_cast<int>(f->getRectInPixels().size.width);
    const int h = static_cast<int>(f->getRectInPixels().size.height);
    ASSERT_EQ(rgba.size(), static_cast<size_t>(w * h * 4));
    int faint = 0;
    int tinted = 0;
    for (int x = w / 10; x < w - w / 10; ++x) {
        const uint8_t* p = &rgba[static_cast<size_t>(((h / 2) * w + x) * 4)];
        if (p[3] < 230) ++faint;
        if (std::min({p[0], p[1], p[2]}) < 240) ++tinted;
    }
    EXPECT_EQ(faint, 0) << "of " << w << " pixels";
    EXPECT_EQ(tinted, 0) << "of " << w << " pixels";
}

TEST_F(WidgetFrames, EditFieldFrameIsClear) {
    // The field lies on its edit box's own frame, which must show through everywhere.
    engine::SpriteFrame* f = frame("ma_transparent_bkgnd.png");
    ASSERT_NE(f, nullptr);
    const std::vector<uint8_t> rgba = pixels(f);
    ASSERT_FALSE(rgba.empty());
    uint8_t densest = 0;
    for (size_t i = 3; i < rgba.size(); i += 4) densest = std::max(densest, rgba[i]);
    EXPECT_LE(static_cast<int>(densest), 8);
}

}  // namespace
