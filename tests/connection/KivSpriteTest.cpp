#include "../core/FakeKivBridge.h"
#include "../support/GameStage.h"
#include "connection/ui/KivConnectionUtils.h"
#include "connection/ui/KivSprite.h"
#include "core/KivInterface.h"

#include <engine/base/MainThreadQueue.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>

#include <gtest/gtest.h>

namespace {

constexpr int KIV = 7;

// One connected sensor icon on the stage, fed by a bridge whose output and "held" the test sets.
class KivSpriteTest : public GameStage {
protected:
    void SetUp() override {
        GameStage::SetUp();
        FakeKivBridge::install();
        KivInterface::getInstance(nullptr);
        bridge = FakeKivBridge::current();
        ASSERT_NE(bridge, nullptr);
        sprite = KivSprite::create();
        ASSERT_NE(sprite, nullptr);
        sprite->setFoundKiv("Kiv Blue", KIV);
        sprite->setConnected(true);
        scene->addChild(sprite);
    }
    void TearDown() override {
        stage.reset();
        KivInterface::releaseInstance();
        Corvane::KivSdk::setBridgeFactory({});
        engine::MainThreadQueue::getInstance().clear();
        GameStage::TearDown();
    }

    // One analyser output of the shown sensor: its first value, and whether it is held.
    void output(double first, bool held) {
        bridge->boolAnswer = held;
        AnalyzerOutput carried;
        carried.values[0] = first;
        carried.values[1] = 4.0;
        carried.count = 2;
        sprite->updateStressStatus(KIV, &carried);
    }

    int red() const { return sprite->getRedLight()->getOpacity(); }
    int green() const { return sprite->getGreenLight()->getOpacity(); }
    int group() const { return sprite->getLightGroup()->getOpacity(); }

    FakeKivBridge* bridge = nullptr;
    KivSprite* sprite = nullptr;
};

TEST_F(KivSpriteTest, ConnectingLightsTheAmberLightWithAGlintOfGreen) {
    EXPECT_EQ(green(), 1);
    EXPECT_EQ(sprite->getAmberLight()->getOpacity(), 255);
    EXPECT_EQ(group(), 255);
    EXPECT_EQ(sprite->getActiveImage()->getOpacity(), 255);
    EXPECT_EQ(sprite->getInactiveImage()->getOpacity(), 0);
    sprite->setConnected(false);
    EXPECT_EQ(green(), 0);
    EXPECT_EQ(group(), 0);
    // Not connected, the green image gives way to the pale one.
    EXPECT_EQ(sprite->getActiveImage()->getOpacity(), 0);
    EXPECT_EQ(sprite->getInactiveImage()->getOpacity(), 255);
    // A sensor no longer shown shows neither.
    sprite->toggleFound(false);
    EXPECT_EQ(sprite->getActiveImage()->getOpacity(), 0);
    EXPECT_EQ(sprite->getInactiveImage()->getOpacity(), 0);
    sprite->toggleFound(true);
    sprite->setConnected(true);
    EXPECT_EQ(sprite->getActiveImage()->getOpacity(), 255);
    EXPECT_EQ(sprite->getInactiveImage()->getOpacity(), 0);
}

// A verdict while held flashes its colour at (nearly) full strength within half a second, then
// the flash fades out linearly over 5 s from the output.
TEST_F(KivSpriteTest, AVerdictWhileHeldFlashesItsColourAndFadesOverFiveSeconds) {
    struct Row {
        double first;
        const char* why;
        bool redFlash;
    };
    const Row rows[] = {{2.2, "stress (rising) flashes red", true}, {0.6, "relax (falling) flashes green", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        sprite->setConnected(true);
        output(row.first, true);
        stage->step(0.5f);
        const int flashed = row.redFlash ? red() : green();
        const int other = row.redFlash ? green() : red();
        EXPECT_GE(flashed, 220) << "at 0.5 s the flash is at 0.9 of full";
        EXPECT_EQ(other, 0);
        EXPECT_EQ(group(), 255) << "held: the whole light is up within 0.5 s";
        stage->step(2.0f);
        EXPECT_NEAR(row.redFlash ? red() : green(), 0.5 * 255, 8) << "half way through the fade";
        stage->step(2.6f);
        EXPECT_EQ(row.redFlash ? red() : green(), 0) << "gone 5 s after the output";
    }
}

TEST_F(KivSpriteTest, ASteadyOrEmptyVerdictStartsNoFlash) {
    for (double first : {3.0, 0.0}) {
        output(first, true);
        stage->step(0.5f);
        EXPECT_EQ(red(), 0);
        EXPECT_LE(green(), 1);
        EXPECT_EQ(group(), 255);
    }
}

TEST_F(KivSpriteTest, PutDownTheLightFadesOutWithinHalfASecond) {
    output(2.0, true);
    stage->step(0.5f);
    ASSERT_EQ(group(), 255);
    output(2.0, false);
    stage->step(0.25f);
    EXPECT_GT(group(), 0);
    EXPECT_LT(group(), 255);
    stage->step(0.3f);
    EXPECT_EQ(group(), 0);
}

TEST_F(KivSpriteTest, AnUnreadableOutputOrAnotherSensorLeavesTheLightsAsTheyAre) {
    output(2.0, true);
    stage->step(1.0f);
    const float level = sprite->getLightLevel();
    ASSERT_EQ(level, 1.0f);
    bridge->boolAnswer = false;
    sprite->updateStressStatus(KIV, nullptr);
    AnalyzerOutput other;
    other.count = 1;
    sprite->updateStressStatus(KIV + 1, &other);  // another sensor put down: not this icon's business
    stage->step(0.5f);
    EXPECT_EQ(sprite->getLightLevel(), 1.0f);
}

TEST_F(KivSpriteTest, EveryWayOfAddingAChildResizesTheIcon) {
    const float before = sprite->getContentSize().width;
    auto farAway = [](float x) {
        auto* node = engine::Sprite::create("kiv_light_blue.png");
        node->setPosition(x, 0);
        return node;
    };
    sprite->addChild(farAway(400));
    const float one = sprite->getContentSize().width;
    EXPECT_GT(one, before);
    sprite->addChild(farAway(600), 1);
    const float two = sprite->getContentSize().width;
    EXPECT_GT(two, one);
    sprite->addChild(farAway(800), 1, 5);
    const float three = sprite->getContentSize().width;
    EXPECT_GT(three, two);
    sprite->addChild(farAway(1000), 1, std::string("far"));
    EXPECT_GT(sprite->getContentSize().width, three);
}

TEST_F(KivSpriteTest, TheNameIsCutAfterNineCharacters) {
    sprite->updateKivName("Kiv Blue 123");
    EXPECT_EQ(sprite->getNameLabel()->getString(), "Kiv Blue ...");
    sprite->updateKivName("");
    EXPECT_EQ(sprite->getNameLabel()->getString(), "Kiv Blue ...") << "an empty name keeps the shown one";
}

TEST(KivConnectionUtilsTest, NamesAreCutByCharactersNotBytes) {
    struct Row {
        const char* name;
        const char* shown;
        const char* why;
    };
    const Row rows[] = {
        {"Kiv", "Kiv", "short"},
        {"Kiv Blue1", "Kiv Blue1", "nine characters shown whole"},
        {"Kiv Blue12", "Kiv Blue1...", "ten characters cut to nine"},
        {"Kiv Blue 123", "Kiv Blue ...", "twelve characters"},
        {"Kïv Bläu1", "Kïv Bläu1", "nine characters, eleven bytes: whole"},
        {"Kïv Bläuéé", "Kïv Bläué...", "an accent is never cut in half"},
        {"", "", "empty"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KivConnectionUtils::shortenKivName(row.name), row.shown) << row.why;
    }
}

}  // namespace
