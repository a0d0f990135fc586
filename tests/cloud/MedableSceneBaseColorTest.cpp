#include "AccountUiStage.h"

#include "cloud/ui/AccountUiScale.h"
#include "cloud/ui/BusyBox.h"
#include "cloud/ui/MedableSceneBaseColor.h"
#include "cloud/ui/UIConfig.h"

#include <engine/app/Director.h>
#include <engine/scene/Scene.h>

namespace {

// An account scene that counts its frames, which only run when the layer's own onEnter ran.
class CountingAccountScene : public Medable::MedableSceneBaseColor {
public:
    static engine::Scene* createScene(int* frames) {
        auto* layer = new CountingAccountScene();
        layer->m_frames = frames;
        layer->initWithColor(Medable::UIConfig::ColorSceneBk);
        layer->autorelease();
        auto* scene = engine::Scene::create();
        scene->addChild(layer);
        return scene;
    }
    void onEnter() override {
        MedableSceneBaseColor::onEnter();
        scheduleUpdate();
    }
    void update(float) override { ++*m_frames; }
    engine::Size visible() const { return visibleSize; }

private:
    int* m_frames = nullptr;
};

class MedableSceneBaseColorTest : public AccountUiStage {};

TEST_F(MedableSceneBaseColorTest, AccountSceneRunsAtTheAccountScaleAndHandsTheGameItsOwn) {
    int frames = 0;
    stage->run(CountingAccountScene::createScene(&frames));
    stage->stepFrames(3);
    EXPECT_GE(frames, 3);
    EXPECT_FLOAT_EQ(contentScale(), 2.0f);

    float scaleForGame = 0;
    Medable::MedableSceneBaseCommon::replaceWithExternalScene([&] {
        scaleForGame = contentScale();
        return engine::Scene::create();
    });
    EXPECT_FLOAT_EQ(scaleForGame, 1.0f);
    stage->stepFrames(2);
    EXPECT_FLOAT_EQ(contentScale(), 1.0f);
    EXPECT_EQ(Medable::AccountUiScale::liveCount(), 0);
}

TEST_F(MedableSceneBaseColorTest, GameBusyBoxOutlivedByTheSignInSceneLeavesTheAccountScale) {
    // A note post on the results scene needs a sign-in while its busy box is still up.
    auto* busy = Medable::BusyBox::create("Posting", nullptr);
    scene->addChild(busy);
    int frames = 0;
    stage->run(CountingAccountScene::createScene(&frames));
    stage->stepFrames(2);
    // The old scene and its box are gone; the sign-in scene still needs 2.0.
    EXPECT_EQ(Medable::AccountUiScale::liveCount(), 1);
    EXPECT_FLOAT_EQ(contentScale(), 2.0f);
    Medable::MedableSceneBaseCommon::replaceWithExternalScene([] { return engine::Scene::create(); });
    stage->stepFrames(2);
    EXPECT_FLOAT_EQ(contentScale(), 1.0f);
}

}  // namespace
