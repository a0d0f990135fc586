/*
 * Draws the connection scenes in an off-screen SDL view and measures the result: texts against the
 * screen and one another, sensor names against the room under their tiles, the exit button's
 * pixels against white. eachLanguage sets a language and calls the body, which builds its scene
 * anew so that the texts come in that language. The body then makes one screen visible by hand,
 * without driving a connection to that state, and calls check, which steps frames before it
 * measures the running scene.
 */
#include "ConnectionStage.h"
#include "support/Contrast.h"
#include "support/LayoutCheck.h"
#include "connection/SavedKiv.h"
#include "connection/ui/ConnectToSavedKivScene.h"
#include "connection/ui/DevicesScene.h"
#include "connection/ui/KivChooser.h"
#include "connection/ui/KivConnectionScene.h"
#include "connection/ui/KivWidget.h"
#include "connection/ui/KivNamePopup.h"
#include "connection/ui/KivSprite.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/app/SdlView.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Scene.h>
#include <engine/ui/EditBox.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

// Every screen of the connection scenes drawn in the three languages: no text leaves the screen,
// no two texts overlap. With ZINDLE_SCREENSHOT_DIR set, each is written there as a PNG to look at.
class ConnectionScreensLayoutTest : public ConnectionStage {
protected:
    // Gives the stage a view that really draws, 1024 by 768, because the pixel test and the
    // screenshots need a rendered frame. The cases skip themselves when the director has no view.
    engine::testing::StageOptions options() const override {
        engine::testing::StageOptions o;
        o.viewFactory = [] {
            return std::unique_ptr<engine::View>(engine::SdlView::create("screens", 1024, 768, engine::SdlView::Mode::Offscreen));
        };
        return o;
    }

    // A node's own flag is not enough: it is hidden as well when an ancestor is invisible or fully
    // transparent, so the walk goes up to the root.
    static bool shown(const engine::Node* node) {
        for (; node != nullptr; node = node->getParent()) {
            if (!node->isVisible() || node->getDisplayedOpacity() == 0) return false;
        }
        return true;
    }

    // Converts two opposite corners and sorts them, so the size stays positive even if an ancestor
    // mirrors the node. Corners at (300, 40) and (100, 90) give origin (100, 40) and size 200 by
    // 50.
    static engine::Rect worldBox(const engine::Node* node) {
        const engine::Size size = node->getContentSize();
        const engine::Vec2 a = node->convertToWorldSpace({0, 0});
        const engine::Vec2 b = node->convertToWorldSpace({size.width, size.height});
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    }

    // The root counts as within itself, since the walk starts at the node and not at its parent.
    static bool within(const engine::Node* node, const engine::Node* root) {
        for (; node != nullptr; node = node->getParent()) {
            if (node == root) return true;
        }
        return false;
    }

    // The texts shown now, checked, and the frame written when asked for. With a modal box open,
    // only its own texts count: the screen behind it is covered.
    void check(const std::string& name, const engine::Node* modal = nullptr) {
        // The callers have just changed visibility or texts; these frames let the change be laid
        // out and drawn before anything is measured.
        stage->stepFrames(2);
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        std::vector<engine::Node*> labels = stage->findAll([modal](const engine::Node* n) {
            auto* label = dynamic_cast<const engine::Label*>(n);
            return label != nullptr && !label->getString().empty() && shown(n) && (modal == nullptr || within(n, modal));
        });
        for (size_t i = 0; i < labels.size(); ++i) {
            const engine::Rect box = worldBox(labels[i]);
            const std::string what = name + ": \"" + dynamic_cast<engine::Label*>(labels[i])->getString() + "\"";
            // One unit of slack on all four sides keeps rounding in the box from failing a text
            // that touches the edge.
            EXPECT_GE(box.getMinX(), -1.0f) << what;
            EXPECT_LE(box.getMaxX(), visible.width + 1) << what;
            EXPECT_GE(box.getMinY(), -1.0f) << what;
            EXPECT_LE(box.getMaxY(), visible.height + 1) << what;
            for (size_t j = i + 1; j < labels.size(); ++j) {
                // A label that is the direct child of another belongs to it, so their boxes may
                // lie over each other.
                if (labels[j]->getParent() == labels[i] || labels[i]->getParent() == labels[j]) continue;
                const engine::Rect other = worldBox(labels[j]);
                // Shrinking one box by 2 on each side lets neighbours overlap slightly, as boxes
                // are a little larger than the drawn letters may be. A box from x 100 to 300
                // becomes 102 to 298, so a label starting at 299 passes and one starting at 290 on
                // the same line fails.
                const engine::Rect inner{box.origin.x + 2, box.origin.y + 2, box.size.width - 4, box.size.height - 4};
                EXPECT_FALSE(inner.intersectsRect(other))
                    << what << " overlaps \"" << dynamic_cast<engine::Label*>(labels[j])->getString() << "\"";
            }
        }
        // Besides the texts: nothing spills out of its box, and no button is covered.
        expectCleanLayout(engine::Director::getInstance()->getRunningScene(), name);
        if (const char* dirName = std::getenv("ZINDLE_SCREENSHOT_DIR")) {
            stage->screenshot(std::string(dirName) + "/" + name + ".png");
        }
    }

    // The wizard running, and one of its screens shown alone.
    KivConnectionScene* openWizard() {
        // Empty scenes do for previous and next, since the layout cases never leave the wizard.
        auto* scene = KivConnectionScene::createScene([] { return engine::Scene::create(); },
                                                      [] { return engine::Scene::create(); }, SavedKiv::storeKivID);
        stage->run(scene);
        return dynamic_cast<KivConnectionScene*>(scene->getChildren().at(0));
    }
    // Sets every screen and not just the wanted one, so the result does not depend on which was
    // visible before.
    static void showOnly(KivConnectionScene* wizard, KivConnectionScene::Screen screen) {
        for (int o = 0; o < KivConnectionScene::SCREEN_COUNT; ++o) wizard->getScreen(KivConnectionScene::Screen(o))->setVisible(o == screen);
    }

    // GTEST_SKIP returns from this helper only, not from the test that called it, so the cases
    // make this call their last step. In the same way an ASSERT that fails in the body ends that
    // language, and the next one still runs.
    void eachLanguage(const std::function<void(const std::string&)>& body) {
        if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
        for (const char* language : {"en_GB", "fr_FR", "de_DE"}) {
            SCOPED_TRACE(language);
            // Must come before the body, which builds the scene and with it the texts.
            useLanguage(language);
            body(language);
        }
    }
};

TEST_F(ConnectionScreensLayoutTest, EveryWizardScreen) {
    startSensors(quick({sensor(1, "Kiv Blue"), sensor(2, "Kiv Green")}));
    eachLanguage([&](const std::string& language) {
        KivConnectionScene* wizard = openWizard();
        // The loop runs over the enum's values up to SCREEN_COUNT, so a screen added before that
        // entry is checked with no change here.
        for (int s = 0; s < KivConnectionScene::SCREEN_COUNT; ++s) {
            showOnly(wizard, KivConnectionScene::Screen(s));
            check(language + "-wizard-" + std::to_string(s) + "-" + KivConnectionScene::screenName(KivConnectionScene::Screen(s)));
        }
    });
}

// Under each disc of the chooser the sensor's whole name, up to its 16 characters, on one line
// inside the room it has between the tiles: two names of each language, the widest letters too.
// Only a longer name, which cannot be read even at a smaller size, is cut, and says so with "...".
TEST_F(ConnectionScreensLayoutTest, TheChooserShowsWholeSensorNamesUnderTheDiscs) {
    // The names have the full 16 characters and are plain ASCII, so characters and bytes count the
    // same.
    const std::map<std::string, std::vector<std::string>> names = {
        {"en_GB", {"Living Room Desk", "WWWWWWWWWWWWWWWW"}},
        {"fr_FR", {"Bureau de Claire", "Salle a manger 2"}},
        {"de_DE", {"Wohnzimmertisch2", "Kinderzimmer Kiv"}}};
    std::vector<Corvane::SimulatedKivSensor> sensors;
    std::map<std::string, std::vector<int>> ids;
    // A map is walked in key order, so the ids are 1 and 2 for de_DE, 3 and 4 for en_GB, 5 and 6
    // for fr_FR, whatever the order written above.
    for (const auto& [language, pair] : names) {
        for (const std::string& name : pair) {
            sensors.push_back(sensor(int(sensors.size()) + 1, name));
            // After the push the size equals the id just given: the first sensor is made with 0 +
            // 1 and its id is read back as size 1.
            ids[language].push_back(int(sensors.size()));
        }
    }
    // All six sensors are started once, outside the language loop; each language then puts only
    // its own two into the chooser.
    startSensors(quick(sensors));
    // The label inside the tile's room for its name, on one line and at a readable size.
    auto expectInItsRoom = [](KivWidget* tile) {
        const engine::Label* label = tile->getNameLabel();
        SCOPED_TRACE("shown as \"" + label->getString() + "\"");
        EXPECT_EQ(label->getStringNumLines(), 1);
        // The label may be scaled down to fit its room, but not below 0.6 of its size.
        EXPECT_GE(label->getScaleX(), 0.6f) << "readable";
        const engine::Rect area = tile->nameArea();
        // Label box and name area are compared directly, without the conversion to world space
        // that check makes, and with half a unit of slack.
        const engine::Rect box = label->getBoundingBox();
        EXPECT_GE(box.getMinX(), area.getMinX() - 0.5f);
        EXPECT_LE(box.getMaxX(), area.getMaxX() + 0.5f);
        EXPECT_GE(box.getMinY(), area.getMinY() - 0.5f);
        EXPECT_LE(box.getMaxY(), area.getMaxY() + 0.5f);
    };
    eachLanguage([&](const std::string& language) {
        KivConnectionScene* wizard = openWizard();
        showOnly(wizard, KivConnectionScene::SelectConnectedKiv);
        // The ids were collected in the order of the names, so the tile at index i must show name
        // i.
        wizard->getChooser()->createKivWidgets(ids[language]);
        stage->stepFrames(2);
        for (size_t i = 0; i < names.at(language).size(); ++i) {
            KivWidget* tile = wizard->getChooser()->getKivWidget(int(i));
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->getNameLabel()->getString(), names.at(language)[i]);
            expectInItsRoom(tile);
        }
        // No two names touch, and nothing else on the screen is disturbed.
        check(language + "-wizard-long-sensor-names");

        // This comes after check, so the overlap test and the screenshot see the whole names. The
        // long name is put straight on the tile; no sensor carries it.
        const std::string tooLong = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
        KivWidget* tile = wizard->getChooser()->getKivWidget(0);
        tile->updateKivName(tooLong);
        const std::string cut = tile->getNameLabel()->getString();
        // At least one letter must stand before the dots. The ASSERT also protects the next lines,
        // where size() - 3 would wrap around for a shorter string.
        ASSERT_GT(cut.size(), 3u);
        EXPECT_LT(cut.size(), tooLong.size());
        EXPECT_EQ(cut.substr(cut.size() - 3), "...");
        // rfind with position 0 tries only the start of the string, so 0 means that the text
        // without its dots is a prefix of the full name.
        EXPECT_EQ(tooLong.rfind(cut.substr(0, cut.size() - 3), 0), 0u) << cut << " starts the name";
        expectInItsRoom(tile);
    });
}

// How much of the node's box is drawn at a contrast of 3:1 or more against the white page, 0..1.
double shareSeenOnWhite(const engine::Node* node) {
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    // A failed read gives -1, which can't reach the caller's minimum share and so shows up as a
    // failure.
    if (!engine::Director::getInstance()->getView()->getRenderer()->readPixels(rgba, width, height)) return -1;
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const engine::Rect box = layout_check::worldBox(node);
    int seen = 0;
    int all = 0;
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            // Rows run top to bottom; the design's y runs up.
            const engine::Vec2 at{(px + 0.5f) * visible.width / width, visible.height - (py + 0.5f) * visible.height / height};
            // The centre of the pixel is tested, not its corner. With pixels and design both 1024
            // by 768, pixel (0, 0) stands for the point (0.5, 767.5).
            if (!box.containsPoint(at)) continue;
            // Four bytes to a pixel, row after row; the fourth, alpha, is not used.
            const uint8_t* p = &rgba[(static_cast<size_t>(py) * width + px) * 4];
            ++all;
            // 1.0 is the luminance of the white page, so a pixel counts when it stands out from
            // white, whatever its colour.
            if (contrast_check::ratio(1.0, contrast_check::luminance(p[0], p[1], p[2])) >= 3.0) ++seen;
        }
    }
    // A box with no pixel on the screen gives 0 and not a division by zero.
    return all == 0 ? 0 : static_cast<double>(seen) / all;
}

// The way out is drawn on the wizard's white page so that a player sees it, on every screen.
TEST_F(ConnectionScreensLayoutTest, TheExitButtonIsSeenOnEveryWizardScreen) {
    startSensors(quick({sensor(1, "Kiv Blue")}));
    // shareSeenOnWhite uses the view's renderer, so the case has to stop here without one. In the
    // test body the skip ends the whole case.
    if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
    auto* scene = KivConnectionScene::createScene([] { return engine::Scene::create(); },
                                                  [] { return engine::Scene::create(); }, SavedKiv::storeKivID);
    auto* wizard = dynamic_cast<KivConnectionScene*>(scene->getChildren().at(0));
    stage->run(scene);
    // Looked up once and used for all the screens: the button has to stay up while they are
    // switched under it.
    engine::Node* exit = stage->findByName("exit");
    ASSERT_NE(exit, nullptr);
    for (int s = 0; s < KivConnectionScene::SCREEN_COUNT; ++s) {
        for (int o = 0; o < KivConnectionScene::SCREEN_COUNT; ++o) wizard->getScreen(KivConnectionScene::Screen(o))->setVisible(o == s);
        // The pixels are read back from the drawn frame, so the new screen has to be drawn first.
        stage->stepFrames(2);
        EXPECT_TRUE(layout_check::isShown(exit));
        // The ring and the cross: a tenth of the button's square at least.
        EXPECT_GE(shareSeenOnWhite(exit), 0.1) << KivConnectionScene::screenName(KivConnectionScene::Screen(s));
    }
}

TEST_F(ConnectionScreensLayoutTest, TheSavedSensorScreens) {
    startSensors(quick({sensor(1)}));
    // Without a registered sensor this scene would go on to the wizard and its own screens would
    // not stay up.
    facade()->registerKiv(1);
    eachLanguage([&](const std::string& language) {
        auto* scene = ConnectToSavedKivScene::createScene([] { return engine::Scene::create(); },
                                                          [] { return engine::Scene::create(); }, false);
        auto* layer = dynamic_cast<ConnectToSavedKivScene*>(scene->getChildren().at(0));
        stage->run(scene);
        // Indexed by the value of Screen, so the order here has to follow that enum.
        const char* names[] = {"connecting", "failed", "pairing"};
        for (int s = 0; s < 3; ++s) {
            for (int o = 0; o < 3; ++o) layer->getScreen(ConnectToSavedKivScene::Screen(o))->setVisible(o == s);
            check(language + "-saved-" + names[s]);
        }
    });
}

TEST_F(ConnectionScreensLayoutTest, TheDevicesScreensAndTheNameDialog) {
    auto one = sensor(1, "Kiv Blue");
    one.battery = 15;
    startSensors(quick({one}));
    facade()->registerKiv(1);
    eachLanguage([&](const std::string& language) {
        auto* scene = DevicesScene::createScene();
        auto* devices = dynamic_cast<DevicesScene*>(scene->getChildren().at(0));
        stage->run(scene);
        // Indexed by the value of Layers up to LAYER_COUNT, so a new layer needs its name here in
        // the same position.
        const char* names[] = {"connected", "disconnected", "connecting", "no-sensor"};
        for (int s = 0; s < DevicesScene::LAYER_COUNT; ++s) {
            devices->hideAllLayers();
            devices->getLayer(DevicesScene::Layers(s))->setVisible(true);
            // Nothing connects the sensor in this case, so the text is set by hand to give the
            // label a realistic width.
            if (s == DevicesScene::Connected) devices->getBatteryLabel()->setString("15 %");
            // The test label and the icon are not part of the layers, so hideAllLayers does not
            // settle them. Both are hidden without a sensor, as they are after a delete.
            devices->getTestLabel()->setVisible(s != DevicesScene::NoKiv);
            devices->getKivSprite()->setVisible(s != DevicesScene::NoKiv);
            check(language + "-devices-" + names[s]);
            // The texts beside the icon keep clear of it (a 20-unit margin), however long the
            // language makes them.
            if (s == DevicesScene::NoKiv) continue;
            const engine::Rect image = worldBox(devices->getKivSprite()->getInactiveImage());
            // Grows the image's box by the margin on all sides: one from x 100 to 220 becomes 80
            // to 240.
            const engine::Rect icon(image.getMinX() - 20, image.getMinY() - 20, image.size.width + 40,
                                    image.size.height + 40);
            // Only labels that are direct children of the layer are compared with the icon.
            for (engine::Node* child : devices->getLayer(DevicesScene::Layers(s))->getChildren()) {
                auto* text = dynamic_cast<engine::Label*>(child);
                if (text == nullptr || text->getString().empty()) continue;
                EXPECT_FALSE(worldBox(text).intersectsRect(icon)) << names[s] << ": \"" << text->getString() << "\"";
            }
        }
        devices->hideAllLayers();
        devices->getLayer(DevicesScene::Connected)->setVisible(true);
        devices->getNamePopup()->setCurrentName("Kiv Blue");
        devices->getNamePopup()->setVisible(true);
        // The dialog lies over the connected layer, so only the texts inside it are checked.
        check(language + "-devices-rename", devices->getNamePopup());
        // The name was not changed, so OK brings up a message over the dialog. From here the
        // message is the modal box, and the dialog's own texts no longer count.
        devices->getNamePopup()->okPressed();
        check(language + "-devices-rename-unchanged", devices->getNamePopup()->getMessage());
        // The refusals that give their reason.
        for (const auto& [typed, name] : {std::pair{"Kiv of the Gardens and the Lake", "too-long"},
                                          std::pair{"Kiv Bläu", "characters"}}) {
            // The dialog stays open after a refusal, so the next name can be typed at once. The
            // first has 31 bytes, over the limit of 16; the second has 9 in UTF-8 and is refused
            // for its characters.
            devices->getNamePopup()->getField()->setText(typed);
            devices->getNamePopup()->okPressed();
            check(language + "-devices-rename-" + name, devices->getNamePopup()->getMessage());
        }
    });
}

}  // namespace
