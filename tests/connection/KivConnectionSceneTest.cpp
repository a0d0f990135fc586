#include "ConnectionStage.h"
#include "connection/SavedKiv.h"
#include "connection/ui/KivChooser.h"
#include "connection/ui/KivConnectionScene.h"
#include "connection/ui/KivWidget.h"

#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Button.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Screen = KivConnectionScene::Screen;
using Screens = std::vector<Screen>;
using Ids = std::vector<int>;
constexpr Screen S = KivConnectionScene::Starting;
constexpr Screen D = KivConnectionScene::Discovery;
constexpr Screen C = KivConnectionScene::Connecting;
constexpr Screen DONE = KivConnectionScene::ConnectionComplete;
constexpr Screen FAILED = KivConnectionScene::ConnectionFailed;
constexpr Screen SEVERAL = KivConnectionScene::MultipleKivsFound;
constexpr Screen SELECT = KivConnectionScene::SelectConnectedKiv;
constexpr Screen NONE_SELECTED = KivConnectionScene::NoKivSelected;
constexpr Screen PAIRING = KivConnectionScene::KivPairing;
constexpr Screen NONE_FOUND = KivConnectionScene::NoKivsFound;
constexpr Screen RETRY_PAIRING = KivConnectionScene::NoKivsRetryPairing;

std::string names(const Screens& screens) {
    std::string out;
    for (Screen s : screens) out += std::string(out.empty() ? "" : ", ") + KivConnectionScene::screenName(s);
    return out;
}

// The wizard opened from a "previous" scene, going on to a "next" one, with the simulated sensors
// of each case; the player taps the buttons of the screen shown.
class KivConnectionSceneTest : public ConnectionStage {
protected:
    static Scenes::Factory marker(const std::string& name) {
        return [name] {
            auto* scene = engine::Scene::create();
            scene->setName(name);
            return scene;
        };
    }

    void open(const Corvane::SimulatedKivBridgeSettings& settings) {
        startSensors(settings);
        auto* scene = KivConnectionScene::createScene(marker("previous"), marker("next"), SavedKiv::storeKivID);
        wizard = dynamic_cast<KivConnectionScene*>(scene->getChildren().at(0));
        ASSERT_NE(wizard, nullptr);
        stage->run(scene);
    }

    bool showing(Screen screen) {
        return waitFor([&] { return wizard->getShownScreen() == screen; });
    }

    // The button of the shown screen with that text (or the exit button for "exit").
    engine::ui::Button* button(const char* key) const {
        if (std::string(key) == "exit") return dynamic_cast<engine::ui::Button*>(wizard->getChildByName("exit"));
        for (engine::Node* child : wizard->getScreen(wizard->getShownScreen())->getChildren()) {
            auto* b = dynamic_cast<engine::ui::Button*>(child);
            if (b != nullptr && b->getTitleText() == text(key)) return b;
        }
        return nullptr;
    }

    void tap(const char* key) {
        engine::ui::Button* b = button(key);
        ASSERT_NE(b, nullptr) << key << " on " << KivConnectionScene::screenName(wizard->getShownScreen());
        ASSERT_TRUE(stage->tap(b)) << key;
        stage->stepFrames(1);
    }

    // Leaves by Next or exit and waits for the scene that follows; the wizard is gone after it.
    void leaveBy(const char* key, const std::string& expected) {
        shown = wizard->getShownScreens();
        tap(key);
        ASSERT_TRUE(waitFor([&] { return running() == expected; })) << running();
        wizard = nullptr;
        settle();
    }

    // Lets late events (disconnects of the run) arrive.
    void settle() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
        while (std::chrono::steady_clock::now() < until) {
            stage->stepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    static std::string running() {
        engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
        return scene == nullptr ? "" : scene->getName();
    }

    static std::string counter(KivConnectionScene* w) { return w->getCounterLabel()->getString(); }
    std::string of(int i, int n) const { return std::to_string(i) + " " + text("KIV_CONN_OF") + " " + std::to_string(n); }

    void expectEnd(const Screens& screens, const Ids& saved, const Ids& model) {
        EXPECT_EQ(names(shown), names(screens));
        EXPECT_EQ(registered(), saved);
        EXPECT_EQ(SavedKiv::storedKivID(), saved.empty() ? 0 : saved.front()) << "\"kivid\"";
        EXPECT_EQ(modelIds(), model) << "the relaxation model holds the saved sensor alone";
        EXPECT_TRUE(facade()->isSuspendEnabled()) << "the suspend flag is back on after the wizard";
    }

    static Corvane::SimulatedKivSensor pairing(int id) {
        auto s = sensor(id);
        s.needsPairing = true;
        return s;
    }
    static Corvane::SimulatedKivSensor failing(int id) {
        auto s = sensor(id);
        s.failsToConnect = true;
        return s;
    }

    KivConnectionScene* wizard = nullptr;
    Screens shown;
};

TEST_F(KivConnectionSceneTest, OpensOnTheStartingScreenWithTheExitButtonAndSuspendOff) {
    open(quick({sensor(1)}));
    EXPECT_EQ(wizard->getShownScreen(), S);
    int visible = 0;
    for (int s = 0; s < KivConnectionScene::SCREEN_COUNT; ++s) visible += wizard->getScreen(Screen(s))->isVisible();
    EXPECT_EQ(visible, 1);
    EXPECT_TRUE(button("exit")->isVisible());
    EXPECT_FALSE(facade()->isSuspendEnabled()) << "while the wizard runs its connections reach the model";
}

TEST_F(KivConnectionSceneTest, OneSensorIsConnectedAndSaved) {
    open(quick({sensor(1)}));
    tap("KIV_CONN_START");
    ASSERT_TRUE(showing(DONE));
    leaveBy("KIV_CONN_NEXT", "next");
    expectEnd({S, D, C, DONE}, {1}, {1});
}

TEST_F(KivConnectionSceneTest, ASensorNeedingPairingConnectsAfterTheGuide) {
    open(quick({pairing(1)}));
    tap("KIV_CONN_START");
    ASSERT_TRUE(showing(PAIRING));
    tap("KIV_CONN_YES");
    ASSERT_TRUE(showing(DONE));
    leaveBy("KIV_CONN_NEXT", "next");
    expectEnd({S, D, C, PAIRING, C, DONE}, {1}, {1});
}

// A failing sensor, and one whose connect is refused on the spot (no event follows), both reach
// the failed screen; OK tries again; exit leaves with nothing saved.
TEST_F(KivConnectionSceneTest, AFailingSensorShowsTheFailedScreenAgainUntilThePlayerLeaves) {
    auto refused = sensor(1);
    refused.refusesConnect = "false";
    for (const auto& one : {failing(1), refused}) {
        SCOPED_TRACE(one.refusesConnect.empty() ? "fails" : "refused on the spot");
        open(quick({one}));
        tap("KIV_CONN_START");
        ASSERT_TRUE(showing(FAILED));
        tap("KIV_CONN_OK");
        ASSERT_TRUE(waitFor([&] { return wizard->getShownScreens().size() == 6; }));
        leaveBy("exit", "previous");
        expectEnd({S, D, C, FAILED, C, FAILED}, {}, {});
        TearDown();
        SetUp();
    }
}

TEST_F(KivConnectionSceneTest, OfTwoSensorsTheOneThatConnectsIsOfferedAndSaved) {
    open(quick({sensor(1), failing(2)}));
    tap("KIV_CONN_START");
    ASSERT_TRUE(showing(SEVERAL));
    tap("KIV_CONN_NEXT");
    ASSERT_EQ(wizard->getShownScreen(), SELECT);
    EXPECT_EQ(counter(wizard), of(1, 2)) << "the failed sensor counts in the run";
    EXPECT_EQ(wizard->getChooser()->getNumberOfKivs(), 1);
    tap("KIV_CONN_YES");
    ASSERT_TRUE(showing(DONE));
    leaveBy("KIV_CONN_NEXT", "next");
    expectEnd({S, D, C, SEVERAL, SELECT, DONE}, {1}, {1});
}

// Both fail: the retry-pairing screen, whose OK starts a fresh discovery that fails the same way.
TEST_F(KivConnectionSceneTest, TwoFailingSensorsLeadToRetryPairingAndAFreshDiscovery) {
    open(quick({failing(1), failing(2)}));
    tap("KIV_CONN_START");
    ASSERT_TRUE(showing(RETRY_PAIRING));
    tap("KIV_CONN_OK");
    ASSERT_TRUE(waitFor([&] { return wizard->getShownScreens().size() == 7; }));
    leaveBy("exit", "previous");
    expectEnd({S, D, C, RETRY_PAIRING, D, C, RETRY_PAIRING}, {}, {});
}

// Two sensors on the table: the player holds the second. The first tile stays dark; "No" moves
// to the second, whose light comes up within 0.3 s of its next output; "Yes" saves it.
TEST_F(KivConnectionSceneTest, OfTwoConnectedSensorsThePlayerPicksTheOneTheyHold) {
    open(quick({sensor(1, "Kiv Blue"), sensor(2, "Kiv Green")}));
    tap("KIV_CONN_START");
    ASSERT_TRUE(showing(SEVERAL));
    tap("KIV_CONN_NEXT");
    ASSERT_EQ(wizard->getShownScreen(), SELECT);
    EXPECT_EQ(counter(wizard), of(1, 2));
    Corvane::KivInputHook::of(Corvane::KivSdk::kivGetBridge())->holdSensor(2, true);
    KivWidget* first = wizard->getChooser()->getKivWidget(0);
    EXPECT_EQ(first->getNameLabel()->getString(), "Kiv Blue");
    settle();
    stage->step(0.5f);
    EXPECT_EQ(first->getLight()->getOpacity(), 0) << "holding another sensor does nothing to this tile";

    bridge()->clearJournal();
    tap("KIV_CONN_NO");
    EXPECT_EQ(counter(wizard), of(2, 2));
    EXPECT_EQ(wizard->getChooser()->getCurrentKivID(), 2);
    const auto journal = bridge()->journal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "stopStream 1"), journal.end()) << "the first sensor's stream stops";
    KivWidget* second = wizard->getChooser()->getKivWidget(1);
    ASSERT_TRUE(waitFor([&] { return second->getLight()->getOpacity() > 0; })) << "an output of the held sensor";
    const int64_t lit = stage->nowMs();
    ASSERT_TRUE(waitFor([&] { return second->getLight()->getOpacity() == 255; }));
    EXPECT_LE(stage->nowMs() - lit, 300 + 17);

    tap("KIV_CONN_YES");
    ASSERT_TRUE(showing(DONE));
    leaveBy("KIV_CONN_NEXT", "next");
    expectEnd({S, D, C, SEVERAL, SELECT, DONE}, {2}, {2});
}

// A sensor whose name is too long to be read back still counts and is offered, under a name made
// from its id: the player holding it picks it, instead of the other being registered unasked.
TEST_F(KivConnectionSceneTest, ASensorWhoseNameCannotBeReadIsOfferedUnderAFallbackName) {
    open(quick({sensor(1, "Kiv Blue"), sensor(2, "Kiv of the Gardens")}));
    Corvane::KivInputHook::of(Corvane::KivSdk::kivGetBridge())->holdSensor(2, true);
    tap("KIV_CONN_START");
    ASSERT_TRUE(showing(SEVERAL));
    tap("KIV_CONN_NEXT");
    ASSERT_EQ(wizard->getShownScreen(), SELECT);
    EXPECT_EQ(counter(wizard), of(1, 2));
    tap("KIV_CONN_NO");
    EXPECT_EQ(wizard->getChooser()->getCurrentKivID(), 2);
    EXPECT_EQ(wizard->getChooser()->getKivWidget(1)->getNameLabel()->getString(), "Kiv 2");
    tap("KIV_CONN_YES");
    ASSERT_TRUE(showing(DONE));
    leaveBy("KIV_CONN_NEXT", "next");
    expectEnd({S, D, C, SEVERAL, SELECT, DONE}, {2}, {2});
}

// "No" on the last tile: none is theirs. Recheck shows the first again; Search again with no
// refusal starts a new discovery.
TEST_F(KivConnectionSceneTest, NoOnTheLastTileThenRecheckAndSearchAgain) {
    open(quick({sensor(1), sensor(2)}));
    tap("KIV_CONN_START");
    ASSERT_TRUE(showing(SEVERAL));
    tap("KIV_CONN_NEXT");
    tap("KIV_CONN_NO");
    tap("KIV_CONN_NO");
    ASSERT_EQ(wizard->getShownScreen(), NONE_SELECTED);
    tap("KIV_CONN_BTN_RECHECK");
    ASSERT_EQ(wizard->getShownScreen(), SELECT);
    EXPECT_EQ(counter(wizard), of(1, 2));
    EXPECT_EQ(wizard->getChooser()->getCurrentKivID(), 1);
    tap("KIV_CONN_NO");
    tap("KIV_CONN_NO");
    tap("KIV_CONN_BTN_SEARCH_AGAIN");
    ASSERT_TRUE(waitFor([&] { return wizard->getShownScreens().size() == 11; }));
    EXPECT_EQ(names(wizard->getShownScreens()),
              names({S, D, C, SEVERAL, SELECT, NONE_SELECTED, SELECT, NONE_SELECTED, D, C, SEVERAL}));
}

// Both connected sensors go away before "Next": nothing to pick, the no-sensor screen says so.
TEST_F(KivConnectionSceneTest, EverySensorLostBeforeNextShowsNoSensorSelected) {
    open(quick({sensor(1), sensor(2)}));
    tap("KIV_CONN_START");
    ASSERT_TRUE(showing(SEVERAL));
    facade()->disconnectKiv(1);
    facade()->disconnectKiv(2);
    settle();
    tap("KIV_CONN_NEXT");
    EXPECT_EQ(wizard->getShownScreen(), NONE_SELECTED);
    leaveBy("exit", "previous");
    expectEnd({S, D, C, SEVERAL, NONE_SELECTED}, {}, {});
}

// The wizard never asks about Bluetooth: off, discovery finds nothing; on again, Retry works.
TEST_F(KivConnectionSceneTest, WithBluetoothOffNothingIsFoundUntilItIsOn) {
    auto settings = quick({sensor(1)});
    settings.bluetoothOn = false;
    open(settings);
    tap("KIV_CONN_START");
    ASSERT_TRUE(showing(NONE_FOUND));
    Corvane::KivInputHook::of(Corvane::KivSdk::kivGetBridge())->setBluetoothOn(true);
    tap("KIV_CONN_RETRY");
    ASSERT_TRUE(showing(DONE));
    leaveBy("KIV_CONN_NEXT", "next");
    expectEnd({S, D, NONE_FOUND, D, C, DONE}, {1}, {1});
}

// Exit on the complete screen lets the chosen sensor go, but it stays the saved one.
TEST_F(KivConnectionSceneTest, ExitAfterSuccessKeepsTheSavedSensor) {
    open(quick({sensor(1)}));
    tap("KIV_CONN_START");
    ASSERT_TRUE(showing(DONE));
    leaveBy("exit", "previous");
    expectEnd({S, D, C, DONE}, {1}, {1});
    bool connected = true;
    facade()->isKivConnected(1, connected);
    EXPECT_FALSE(connected);
}

}  // namespace

namespace {

// Exit with two sensors connected: their disconnects arrive after the wizard has gone, when the
// hub no longer removes them; the model must not keep them as if they were the player's.
TEST_F(KivConnectionSceneTest, ExitWhileSensorsAreConnectedLeavesTheModelEmpty) {
    open(quick({sensor(1), sensor(2)}));
    tap("KIV_CONN_START");
    ASSERT_TRUE(showing(SEVERAL));
    ASSERT_EQ(modelIds(), (Ids{1, 2}));
    leaveBy("exit", "previous");
    expectEnd({S, D, C, SEVERAL}, {}, {});
}

}  // namespace
