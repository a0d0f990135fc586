// SessionScene: a session on the built-in "Vov Ozaz", the seasonal landscape that ships with the
// game: winter with snow, then autumn with flowing water, then summer, as the player relaxes.
//
//   engine::Director::getInstance()->replaceScene(Scenes::session());
#pragma once

#include "scapes/ZidederirurTriggerList.h"
#include "scapes/ui/PlaySceneBase.h"

#include <engine/base/Ref.h>
#include <engine/scene/ParticleSystem.h>

class JsonObject;

class SessionScene : public PlaySceneBase {
    ENGINE_CREATABLE;

public:
    static constexpr float LEVEL_WIDTH = 1600.0f;
    static constexpr float LEVEL_HEIGHT = 1200.0f;
    static constexpr int SEASON_WINTER = 10;
    static constexpr int SEASON_AUTUMN = 11;
    static constexpr int SEASON_SUMMER = 12;

    static engine::Scene* createScene();
    static SessionScene* create();

    JsonObject* getRoot() const { return m_root; }
    engine::Sprite* getSky(int season) const;
    engine::ParticleSystem* getSnow() const { return m_snow.get(); }
    engine::ParticleSystem* getWater(int index) const { return m_water[index]; }
    bool isSnowStopped() const { return m_snowStopped; }
    bool isWaterStarted() const { return m_waterStarted; }

protected:
    SessionScene() = default;
    ~SessionScene() override;
    bool init() override;

    void advanceLandscape(float dt) override;
    void afterFrame(float dt) override;
    engine::Scene* newPlayScene() override;
    bool leavesHubAtEnd() const override { return false; }
    bool handlesConnectEvents() const override { return false; }

private:
    void loadJsonLevel();
    void loadLevelResources(JsonObject* object);
    void createParticleEmitters();
    void startSnowParticles();
    void stopSnowParticles();
    void fadeSkyOut(engine::Sprite* sky, engine::Sprite* below);
    void startWaterParticles();

    JsonObject* m_root = nullptr;
    ZidederirurTriggerList m_triggers;
    engine::Sprite* m_skies[3] = {nullptr, nullptr, nullptr};  // summer, autumn, winter
    // The snow leaves the scene by itself once stopped and empty: held so the pointer stays good.
    engine::RefPtr<engine::ParticleSystem> m_snow;
    engine::ParticleSystem* m_water[2] = {nullptr, nullptr};
    bool m_snowStopped = false;
    bool m_waterStarted = false;
    bool m_winterSkyFaded = false;
    bool m_autumnSkyFaded = false;
    double m_lastTriggerPass = 0.0;
};
