/*
 * Drives a PauseMenu on a running stage, stepping its frames and tapping its items, and checks its
 * status, fades, visible items, callbacks, layout and music switch. The usual path is to create a
 * menu bound to the fixture's listener, open one of its three screens, step past the fade of about
 * 0.7 s and read the nodes back. Nodes are found by shown text or sprite frame across the whole
 * stage, so a case that adds its own menu takes it off again before the next one. Callbacks and
 * volumes land in two vectors that all menus of a test share, so they are cleared between cases.
 */
#include "OverlayStage.h"

#include "platform/audio/AudioPlayerBridge.h"
#include "scapes/ui/PauseMenu.h"
#include "scapes/ui/PauseMenuListener.h"
#include "shell/ui/AppUtils.h"
#include "support/LayoutCheck.h"

#include <engine/app/Director.h>
#include <engine/base/LocalStorage.h>
#include <engine/scene/Label.h>
#include <engine/app/SdlView.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/scene/LayerColor.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Keeps the callbacks in the order they came. Comparing the whole list also catches a doubled or
// an unexpected call, not just a missing one.
class RecordingListener : public PauseMenuListener {
public:
    void OnClose() override { calls.push_back("close"); }
    void OnRestart() override { calls.push_back("restart"); }
    std::vector<std::string> calls;
};

// A music player that only writes down the volumes it is given.
class VolumePlayer : public Corvane::AudioPlayer {
public:
    // The player is handed over as a unique_ptr, out of the test's reach, so it writes to a vector
    // the fixture keeps.
    explicit VolumePlayer(std::vector<float>* volumes) : m_volumes(volumes) {}
    void audioPlayerInitialize(void*) override {}
    void audioPlayerPlayTrack(const std::string&) override {}
    void audioPlayerSetVolume(float volume) override { m_volumes->push_back(volume); }
    void audioPlayerSetCrossfadeDuration(float) override {}
    void audioPlayerCrossfadeTrack(const std::string&) override {}
    void audioPlayerPause() override {}
    void audioPlayerResume() override {}
    void audioPlayerStopHard() override {}
    void audioPlayerStopWithFade(float) override {}
    void audioPlayerCleanup() override {}

private:
    // Not owned: the vector must outlive the player.
    std::vector<float>* m_volumes;
};

// Holds what the menus and the audio player point back to, and finds the menu's nodes without
// access to its members.
class PauseMenuTest : public OverlayStage {
protected:
    // The factory's lambda holds `this` and its player points at `volumes`, so audio is ended and
    // the factory emptied before the fixture goes. This runs for tests that recorded no volumes as
    // well.
    void TearDown() override {
        Corvane::audioPlayerTerminate();
        Corvane::audioPlayerSetFactory({});
        OverlayStage::TearDown();
    }

    // Adds a new menu, still closed, to the current scene at a high z-order, well above the layout
    // test's background at -1. The scene holds the menu, so the pointer is good only until
    // removeFromParent or a new stage.
    PauseMenu* addMenu() {
        PauseMenu* menu = PauseMenu::create(&listener);
        EXPECT_NE(menu, nullptr);
        scene->addChild(menu, 400);
        return menu;
    }
    // The factory is set before audio is initialized, so that the player in use is the recording
    // one. Call this before the taps whose volumes matter.
    void recordVolumes() {
        Corvane::audioPlayerSetFactory([this] { return std::make_unique<VolumePlayer>(&volumes); });
        Corvane::audioPlayerInitialize();
    }

    // The nodes that show this frame of the game's sheets.
    std::vector<engine::Node*> showing(const char* frameName) const {
        const engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance().getSpriteFrameByName(frameName);
        EXPECT_NE(frame, nullptr) << frameName;
        // Matches by frame, not by visibility: hidden nodes are returned too. That lets a test
        // find the one hand of the disconnect screen and then check that it is hidden.
        return stage->findAll([frame](const engine::Node* node) { return node->getDisplayFrame() == frame; });
    }
    // The label is a child of the item that takes the touch, so the item is the label's parent.
    // Gives null when no node shows the text.
    engine::Node* itemOf(const char* key) const {
        engine::Node* label = stage->findByText(text(key));
        return label ? label->getParent() : nullptr;
    }
    // Whether the node and all its ancestors are shown.
    static bool shown(const engine::Node* node) {
        // Looks at the visible flags alone, not at opacity: a menu faded to 0 can still count as
        // shown. A null node passes as shown, because the loop never runs.
        for (; node; node = node->getParent())
            if (!node->isVisible()) return false;
        return true;
    }

    // Menus are given this object's address, so it has to stay in place for as long as one of them
    // can call back.
    RecordingListener listener;
    std::vector<float> volumes;
};

// Pins the length of the fade from both sides: 0.65 s after an open the status is still Opening,
// and by 0.75 s it has settled. A changed fade time means changing these samples and the waits in
// the other tests.
TEST_F(PauseMenuTest, StatusFollowsTheContentsFade) {
    using Step = std::function<void(PauseMenu*)>;
    const Step pause = [](PauseMenu* m) { m->openPause(); };
    const Step disconnect = [](PauseMenu* m) { m->openDisconnect(); };
    const Step resume = [](PauseMenu* m) { m->openResume(); };
    const Step close = [](PauseMenu* m) { m->close(); };
    // One moment on the timeline: wait, then perhaps act, then compare the status. The expected
    // status is the one right after the action.
    struct Sample {
        float after;  // seconds since the previous sample
        // Empty when the sample only reads the status.
        std::optional<Step> then;
        PauseMenu::PauseStatus expected;
    };
    struct Case {
        const char* why;
        std::vector<Sample> samples;
    };
    // In "close overtakes an open" the close comes at 0.35 s. The open's fade ends near 0.7 s, so
    // the sample at 0.75 s reads Open; the close's ends near 1.05 s, so the one at 1.10 s reads
    // Closed. In "open overtakes a close" the close starts at 0.75 s and the resume at 1.10 s, so
    // their ends show at 1.50 s as Closed and at 1.85 s as Reconnecting.
    const std::vector<Case> cases = {
        {"pause screen opens", {{0, pause, PauseMenu::Opening}, {0.65f, {}, PauseMenu::Opening}, {0.1f, {}, PauseMenu::Open}}},
        {"disconnect screen opens", {{0, disconnect, PauseMenu::Opening}, {0.75f, {}, PauseMenu::Open}}},
        {"reconnecting screen opens", {{0, resume, PauseMenu::Opening}, {0.65f, {}, PauseMenu::Opening},
                                       {0.1f, {}, PauseMenu::Reconnecting}}},
        {"open then close", {{0, pause, PauseMenu::Opening}, {0.75f, close, PauseMenu::Closing},
                             {0.65f, {}, PauseMenu::Closing}, {0.1f, {}, PauseMenu::Closed}}},
        // Neither fade is stopped: the open's end reads open while the menu is fading out.
        {"close overtakes an open", {{0, pause, PauseMenu::Opening}, {0.35f, close, PauseMenu::Closing},
                                     {0.4f, {}, PauseMenu::Open}, {0.35f, {}, PauseMenu::Closed}}},
        {"open overtakes a close", {{0, pause, PauseMenu::Opening}, {0.75f, close, PauseMenu::Closing},
                                    {0.35f, resume, PauseMenu::Opening}, {0.4f, {}, PauseMenu::Closed},
                                    {0.35f, {}, PauseMenu::Reconnecting}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PauseMenu* menu = addMenu();
        EXPECT_EQ(menu->getStatus(), PauseMenu::Closed);
        for (size_t i = 0; i < c.samples.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i));
            const Sample& s = c.samples[i];
            // With no wait, not one frame runs before the status is read, so the call itself must
            // have changed it.
            if (s.after > 0) stage->step(s.after);
            if (s.then) (*s.then)(menu);
            EXPECT_EQ(menu->getStatus(), s.expected);
        }
        menu->removeFromParent();
    }
}

// The menu and the content node that holds the title each have their own opacity, and both must
// move in step. Halfway through a 0.7 s fade, at 0.35 s, 255 × 0.5 gives about 128; the tolerance
// of 4 leaves the fade's length only some 0.02 s of play either way.
TEST_F(PauseMenuTest, MenuAndContentFadeTogether) {
    PauseMenu* menu = addMenu();
    engine::Node* title = stage->findByText(text("APP_GAME_PAUSED"));
    ASSERT_NE(title, nullptr);
    engine::Node* content = title->getParent();
    EXPECT_EQ(menu->getOpacity(), 0);
    EXPECT_EQ(content->getOpacity(), 0);
    EXPECT_EQ(title->getDisplayedOpacity(), 0) << "a closed menu shows nothing";

    menu->openPause();
    stage->step(0.35f);
    EXPECT_NEAR(menu->getOpacity(), 128, 4);
    EXPECT_NEAR(content->getOpacity(), 128, 4);
    stage->step(0.4f);
    EXPECT_EQ(menu->getOpacity(), 255);
    EXPECT_EQ(content->getOpacity(), 255);
    EXPECT_EQ(title->getDisplayedOpacity(), 255);

    menu->close();
    stage->step(0.35f);
    EXPECT_NEAR(menu->getOpacity(), 128, 4);
    EXPECT_NEAR(content->getOpacity(), 128, 4);
    stage->step(0.4f);
    EXPECT_EQ(menu->getOpacity(), 0);
    EXPECT_EQ(content->getOpacity(), 0);
}

// Goes through the screens on a single menu without closing it in between, so each open has to set
// the visibility of all the items itself and cannot count on a fresh menu.
TEST_F(PauseMenuTest, EachScreenShowsItsMessageAndItems) {
    struct Case {
        const char* why;
        void (PauseMenu::*open)();
        const char* message;
        bool hand, menuItem, musicItem, restartItem;
    };
    const std::vector<Case> cases = {
        {"pause: hold the Kiv to go on", &PauseMenu::openPause, "APP_PAUSE_HOLD_KIV", true, true, true, true},
        {"disconnect: no restart, no hand", &PauseMenu::openDisconnect, "APP_UNEXPECTED_KIV_DISCON", false, true, true, false},
        {"reconnecting: nothing to tap", &PauseMenu::openResume, "APP_RECONNECTING_KIV", false, false, false, false},
        // Screens follow one another on the same menu; a later open restores what an earlier hid.
        {"pause again after reconnecting", &PauseMenu::openPause, "APP_PAUSE_HOLD_KIV", true, true, true, true},
    };
    PauseMenu* menu = addMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        (menu->*c.open)();
        // Past the end of the fade, so the next open does not overlap this one.
        stage->step(0.8f);
        EXPECT_NE(stage->findByText(text(c.message)), nullptr);
        const auto hands = showing("hand-hold-kiv-paused-game.png");
        // The hand's node is there on each screen, hidden or not. The count proves the right node
        // was found before its visibility is judged.
        ASSERT_EQ(hands.size(), 1u);
        EXPECT_EQ(shown(hands[0]), c.hand);
        EXPECT_EQ(shown(itemOf("APP_MENU")), c.menuItem);
        EXPECT_EQ(shown(itemOf("APP_MUSIC")), c.musicItem);
        EXPECT_EQ(shown(itemOf("APP_RESTART")), c.restartItem);
    }
}

// A tap counts by the status at that moment, not by how the menu looks: each setup leaves the menu
// in one state, then the item's place is tapped once.
TEST_F(PauseMenuTest, ItemsActOnlyWhenFullyOpen) {
    using Setup = std::function<void(PauseMenu*, engine::testing::Stage&)>;
    struct Case {
        const char* why;
        Setup setup;
        const char* tapped;
        std::vector<std::string> expected;
    };
    const auto openFor = [](void (PauseMenu::*open)(), float seconds) -> Setup {
        // Captures by value, since the returned setup runs long after openFor's own arguments are
        // gone.
        return [open, seconds](PauseMenu* m, engine::testing::Stage& s) {
            (m->*open)();
            s.step(seconds);
        };
    };
    // In the last case the close starts at 0.35 s and the tap comes at 0.75 s. The open's end near
    // 0.7 s has set the status back to Open, while the close runs on until about 1.05 s, so the
    // tap still reaches the listener.
    const std::vector<Case> cases = {
        {"menu during the fade-in", openFor(&PauseMenu::openPause, 0.3f), "APP_MENU", {}},
        {"menu once open", openFor(&PauseMenu::openPause, 0.8f), "APP_MENU", {"close"}},
        {"restart once open", openFor(&PauseMenu::openPause, 0.8f), "APP_RESTART", {"restart"}},
        {"restart during the fade-in", openFor(&PauseMenu::openPause, 0.3f), "APP_RESTART", {}},
        {"menu on the disconnect screen", openFor(&PauseMenu::openDisconnect, 0.8f), "APP_MENU", {"close"}},
        {"restart is hidden on the disconnect screen", openFor(&PauseMenu::openDisconnect, 0.8f), "APP_RESTART", {}},
        {"nothing on the reconnecting screen", openFor(&PauseMenu::openResume, 0.8f), "APP_MENU", {}},
        {"a menu never opened", [](PauseMenu*, engine::testing::Stage& s) { s.step(0.8f); }, "APP_MENU", {}},
        {"while fading out",
         [](PauseMenu* m, engine::testing::Stage& s) {
             m->openPause();
             s.step(0.8f);
             m->close();
             s.step(0.3f);
         },
         "APP_MENU", {}},
        {"the open's end reads open during an overlapping close",
         [](PauseMenu* m, engine::testing::Stage& s) {
             m->openPause();
             s.step(0.35f);
             m->close();
             s.step(0.4f);
         },
         "APP_MENU", {"close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        listener.calls.clear();
        PauseMenu* menu = addMenu();
        c.setup(menu, *stage);
        // A tap on the label's centre, whether or not the item is shown: hidden items take no touch.
        engine::Node* label = stage->findByText(text(c.tapped));
        ASSERT_NE(label, nullptr);
        // The result of the tap is left unchecked, because several cases expect that nothing takes
        // it. The listener's list decides.
        stage->tap(engine::testing::Stage::centreOf(label));
        // Time enough for the tap to be handled, yet too short to carry a fade over its end: a tap
        // at 0.3 s is judged by 0.32 s, well before 0.7 s.
        stage->step(0.02f);
        EXPECT_EQ(listener.calls, c.expected);
        menu->removeFromParent();
    }
}

TEST_F(PauseMenuTest, IconsSitAboveTheirLabelsInsideTheTouchArea) {
    struct Case {
        const char* key;
        const char* icon;
        float x;  // share of the visible width
        const char* call;
    };
    // The null call marks the music item, which the menu handles without telling the listener. It
    // comes with the music-on icon, so the case relies on the music setting being on.
    const std::vector<Case> cases = {
        {"APP_MENU", "menu-icon-paused-game.png", 0.3f, "close"},
        {"APP_RESTART", "restart-icon-paused-game.png", 0.5f, "restart"},
        {"APP_MUSIC", "music-on-paused-game.png", 0.7f, nullptr},
    };
    // One open menu serves all three taps. The recording listener does nothing but note the close
    // and the restart, so the menu is still open for the next item.
    PauseMenu* menu = addMenu();
    menu->openPause();
    stage->step(0.8f);
    const float w = engine::Director::getInstance()->getVisibleSize().width;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        listener.calls.clear();
        engine::Node* item = itemOf(c.key);
        ASSERT_NE(item, nullptr);
        EXPECT_FLOAT_EQ(item->getPositionX(), c.x * w);
        EXPECT_FLOAT_EQ(item->getPositionY(), 120);
        const auto icons = showing(c.icon);
        ASSERT_EQ(icons.size(), 1u);
        ASSERT_EQ(icons[0]->getParent(), item);
        const engine::Node* label = stage->findByText(text(c.key));
        EXPECT_FLOAT_EQ(icons[0]->getPositionX(), label->getContentSize().width / 2);
        // In the item's own coordinates the icon stands on the label's top edge. With a label 30
        // high and an icon 80 high, its centre is at 30 + 40 = 70.
        EXPECT_FLOAT_EQ(icons[0]->getPositionY(),
                        label->getContentSize().height + icons[0]->getContentSize().height / 2);
        // The item grew over its icon, so a tap on the icon is a tap on the item.
        const engine::Rect touchArea(engine::Vec2::ZERO, item->getContentSize());
        // The icon's position is relative to the item, so the item's rectangle starts at zero here
        // and not at the item's place on screen.
        EXPECT_TRUE(touchArea.containsPoint(icons[0]->getPosition()));
        ASSERT_TRUE(stage->tap(engine::testing::Stage::centreOf(icons[0])));
        stage->step(0.02f);
        if (c.call) EXPECT_EQ(listener.calls, std::vector<std::string>{c.call});
        else EXPECT_TRUE(listener.calls.empty());
    }
}

// The menu is never opened here: the layout must already be right when the menu is created.
TEST_F(PauseMenuTest, ScreenLayoutFollowsTheVisibleSize) {
    // The narrowest and the widest window shapes the game allows.
    for (const engine::Size frame : {engine::Size{1024, 768}, engine::Size{1792, 768}}) {
        SCOPED_TRACE(std::to_string(frame.width));
        engine::testing::StageOptions options;
        options.frameSize = frame;
        // Starts a new stage for each shape, so a menu of the earlier shape is not among the nodes
        // found. Pointers taken from the old stage must not be used past this call.
        startStage(options);
        PauseMenu* menu = addMenu();
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        // Makes sure that one design unit is one pixel of the frame. At a height of 768 the title
        // then belongs at 576 and the message at 353.28.
        ASSERT_EQ(visible.width, frame.width);

        const engine::Node* title = stage->findByText(text("APP_GAME_PAUSED"));
        const engine::Node* message = stage->findByText(text("APP_PAUSE_HOLD_KIV"));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(message, nullptr);
        EXPECT_FLOAT_EQ(title->getPositionX(), visible.width / 2);
        EXPECT_FLOAT_EQ(title->getPositionY(), 0.75f * visible.height);
        EXPECT_FLOAT_EQ(message->getPositionX(), visible.width / 2);
        EXPECT_FLOAT_EQ(message->getPositionY(), 0.46f * visible.height);
        const auto hands = showing("hand-hold-kiv-paused-game.png");
        ASSERT_EQ(hands.size(), 1u);
        // The hand lies wholly between the message and the title.
        const engine::Rect hand = hands[0]->getBoundingBox();
        EXPECT_FLOAT_EQ(hands[0]->getPositionX(), visible.width / 2);
        EXPECT_GT(hand.getMinY(), message->getBoundingBox().getMaxY());
        EXPECT_LT(hand.getMaxY(), title->getBoundingBox().getMinY());

        // The dimming covers the whole screen, whatever its shape.
        const auto dimming = showing("white.png");
        ASSERT_EQ(dimming.size(), 1u);
        EXPECT_EQ(dimming[0]->getParent(), menu);
        // This is the node's own opacity, 180 of 255, and it holds even though the closed menu
        // around it is at 0.
        EXPECT_EQ(dimming[0]->getOpacity(), 180);
        EXPECT_EQ(dimming[0]->getColor(), engine::Color3B::BLACK);
        const engine::Rect box = dimming[0]->getBoundingBox();
        EXPECT_LE(box.getMinX(), 0);
        EXPECT_LE(box.getMinY(), 0);
        EXPECT_GE(box.getMaxX(), visible.width);
        EXPECT_GE(box.getMaxY(), visible.height);
    }
}

// One tap has to change three things together: the stored setting, the player's volume and the
// icon. A second tap has to turn them round again.
TEST_F(PauseMenuTest, MusicItemSwitchesTheSettingTheVolumeAndTheIcon) {
    const char* on = "music-on-paused-game.png";
    const char* off = "music-off-paused-game.png";
    struct Case {
        const char* why;
        std::optional<std::string> stored;
        const char* iconBefore;
        const char* storedAfter;
        float volumeAfter;
        const char* iconAfter;
    };
    const std::vector<Case> cases = {
        {"never set counts as on", std::nullopt, on, "0", 0.0f, off},
        {"on", "1", on, "0", 0.0f, off},
        {"off", "0", off, "1", 1.0f, on},
        {"anything but \"0\" counts as on", "yes", on, "0", 0.0f, off},
    };
    recordVolumes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.stored) AppUtils::setLocalSetting("AudioEnabled", *c.stored);
        else engine::LocalStorage::removeItem("AudioEnabled");
        volumes.clear();
        PauseMenu* menu = addMenu();
        engine::Node* item = itemOf("APP_MUSIC");
        ASSERT_NE(item, nullptr);
        // Asks for exactly one node with the frame, sitting in this very item, so an old icon left
        // beside the new one is noticed when its own frame is looked for.
        auto iconShows = [&](const char* frame) {
            const auto nodes = showing(frame);
            return nodes.size() == 1 && nodes[0]->getParent() == item;
        };
        EXPECT_TRUE(iconShows(c.iconBefore));

        // Not yet open: the tap changes nothing.
        menu->openPause();
        stage->step(0.3f);
        stage->tap(stage->findByText(text("APP_MUSIC")));
        // Carries the menu from 0.3 s to 0.8 s, past the end of the fade. A tap that was merely
        // put off until the menu opened would show up in the checks below.
        stage->step(0.5f);
        // A key that was never set reads back as an empty string.
        EXPECT_EQ(AppUtils::getLocalSetting("AudioEnabled"), c.stored.value_or(""));
        EXPECT_TRUE(volumes.empty());

        ASSERT_TRUE(stage->tap(stage->findByText(text("APP_MUSIC"))));
        stage->step(0.02f);
        EXPECT_EQ(AppUtils::getLocalSetting("AudioEnabled"), c.storedAfter);
        // Exactly one volume per tap: a repeated call would make the list longer and fail.
        EXPECT_EQ(volumes, std::vector<float>{c.volumeAfter});
        EXPECT_TRUE(iconShows(c.iconAfter));

        // And back again.
        ASSERT_TRUE(stage->tap(stage->findByText(text("APP_MUSIC"))));
        stage->step(0.02f);
        // The way back leads to the opposite of the value just stored, not to the text the case
        // began with: "yes" becomes "0" and then "1".
        EXPECT_EQ(AppUtils::getLocalSetting("AudioEnabled"), std::string(c.storedAfter) == "0" ? "1" : "0");
        EXPECT_EQ(volumes.size(), 2u);
        EXPECT_TRUE(iconShows(c.iconBefore));
        menu->removeFromParent();
    }
}

}  // namespace

namespace {

// Each screen of the menu drawn in the three languages, over a play-like background: the layout
// check finds nothing, and the hand covers no text. With ZINDLE_SCREENSHOT_DIR set, each is
// written there as a PNG.
class PauseMenuLayoutTest : public PauseMenuTest {
protected:
    // Gives the stage a view that really draws, off screen, since text and sprites need their true
    // sizes here. With frames of 0.1 s, the 0.8 s wait below takes about eight of them.
    engine::testing::StageOptions options() const override {
        engine::testing::StageOptions o;
        o.frameTime = 0.1f;  // every frame is drawn in software: few and long ones
        o.viewFactory = [] {
            return std::unique_ptr<engine::View>(engine::SdlView::create("pause", 1024, 768, engine::SdlView::Mode::Offscreen));
        };
        return o;
    }
};

TEST_F(PauseMenuLayoutTest, EveryScreenIsCleanInEveryLanguage) {
    if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
    struct Screen {
        const char* name;
        void (PauseMenu::*open)();
    };
    const Screen screens[] = {{"pause", &PauseMenu::openPause},
                              {"disconnect", &PauseMenu::openDisconnect},
                              {"reconnecting", &PauseMenu::openResume}};
    // Added once and kept behind the menus of all languages and screens.
    scene->addChild(engine::LayerColor::create(engine::Color4B(90, 140, 110, 255)), -1);
    for (const char* language : {"en_GB", "fr_FR", "de_DE"}) {
        engine::Device::setLanguageOverride(std::string(language) + ".UTF-8");
        // The language manager is a singleton, so the old one is released after the override is
        // set and a new one loads the strings. The menus are created only after that, with the new
        // language in place.
        LanguageManager::ReleaseInstance();
        LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
        LanguageManager::GetInstance()->initLanguageManager();
        for (const Screen& screen : screens) {
            const std::string where = std::string(language) + " " + screen.name;
            SCOPED_TRACE(where);
            PauseMenu* menu = addMenu();
            (menu->*screen.open)();
            stage->step(0.8f);
            expectCleanLayout(scene, where);
            const engine::Node* hand = showing("hand-hold-kiv-paused-game.png").front();
            // Only the pause screen shows the hand; on the other two it is hidden and cannot cover
            // a text.
            if (shown(hand)) {
                const engine::Rect handBox = hand->getBoundingBox();
                for (const engine::Node* label : stage->findAll([](const engine::Node* n) {
                         return dynamic_cast<const engine::Label*>(n) && !n->getShownText().empty();
                     })) {
                    // The search also returns labels of hidden items, and these take up no room on
                    // the screen.
                    if (!shown(label)) continue;
                    EXPECT_FALSE(handBox.intersectsRect(layout_check::worldBox(label)))
                        << "the hand covers \"" << label->getShownText() << "\"";
                }
            }
            // Optional output, which no check depends on. The German pause screen, for one,
            // becomes pause-de_DE-pause.png.
            if (const char* dirName = std::getenv("ZINDLE_SCREENSHOT_DIR")) {
                stage->screenshot(std::string(dirName) + "/pause-" + language + "-" + screen.name + ".png");
            }
            // Without this the next round would find two hands, and front() could pick the one of
            // the old menu.
            menu->removeFromParent();
        }
    }
}

}  // namespace
