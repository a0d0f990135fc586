// LandscapePreviewScene: the built-in landscape played by the configured sensor, from winter to
// summer as cumulative relaxation rises, with a progress bar and the score at the end. It is what
// `zindle` shows until the menus and the full play scene take over; headless runs use it to write
// screenshots of a real session.
//
//   auto* scene = LandscapePreviewScene::createScene({screenshotDir, 5.0f});
//   engine::Director::getInstance()->runWithScene(scene);
#pragma once

#include "core/IKivInterfaceListener.h"
#include "scapes/ZidederirurTriggerList.h"
#include "shell/ISuspendResumeListener.h"

#include <engine/base/Ref.h>
#include <engine/scene/LayerColor.h>

#include <string>

namespace engine {
class DrawNode;
class Label;
class ParticleSystem;
class Scene;
class Sprite;
}  // namespace engine
class JsonObject;

class LandscapePreviewScene : public engine::LayerColor, public IKivInterfaceListener, public ISuspendResumeListener {
public:
    struct Options {
        std::string screenshotDir;            // empty: no screenshots
        float screenshotEverySeconds = 5.0f;  // of scene time
        float endAfterSeconds = 0.0f;         // 0: run until the window closes
    };

    static engine::Scene* createScene(const Options& options);
    static LandscapePreviewScene* create(const Options& options);
    bool initWithOptions(const Options& options);
    ~LandscapePreviewScene() override;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    float getCumulativeRelaxation() const { return m_cumulativeRelaxation; }
    bool isFinished() const { return m_finished; }
    int getSensorId() const { return m_kivID; }

    // Sensor events, from the listener hub on the main thread.
    void onKivDiscoveryReady(KivResult result) override {}
    void onKivDiscovered(KivResult result) override {}
    void onKivDiscoveryComplete(KivResult result) override;
    void onKivConnect(int kivID, KivResult result) override;
    void onKivDisconnect(int kivID, KivResult result) override;
    void onKivAnalyzerOutputAvailable(int kivID, KivResult result) override;
    void onKivNameAvailable(int kivID, KivResult result) override {}
    void onKivSetNameComplete(int kivID, KivResult result) override {}
    void onKivBatteryLevelAvailable(int kivID, KivResult result) override {}
    void onKivBatteryEventAvailable(int kivID, KivResult result) override {}
    void onKivVersionAvailable(int kivID, KivResult result) override {}
    void onKivActivationChanged(int kivID, KivResult result) override {}
    void onKivStreamingChanged(int kivID, KivResult result) override {}
    void onKivPingResponse(int kivID, KivResult result) override {}
    void onKivSystemResumed(KivResult result) override {}

    // The window minimised and restored: the music pauses with the session.
    void OnSuspend() override;
    void OnResume() override;

private:
    LandscapePreviewScene() = default;

    void loadLevel();
    void loadLevelResources(JsonObject* object);
    void createParticleEmitters();
    void updateSeasons();
    void updateStatus();
    void finishSession();
    void takeScreenshot();

    Options m_options;
    JsonObject* m_root = nullptr;
    ZidederirurTriggerList m_triggers;
    engine::Sprite* m_winterSky = nullptr;
    engine::Sprite* m_autumnSky = nullptr;
    engine::ParticleSystem* m_snow = nullptr;
    engine::ParticleSystem* m_water[2] = {nullptr, nullptr};
    engine::DrawNode* m_progress = nullptr;
    engine::Label* m_status = nullptr;

    int m_kivID = -1;
    bool m_recording = false;
    bool m_held = false;
    bool m_finished = false;
    bool m_snowStopped = false;
    bool m_waterStarted = false;
    bool m_winterSkyFaded = false;
    bool m_autumnSkyFaded = false;
    float m_cumulativeRelaxation = 0.0f;
    float m_sceneTime = 0.0f;
    float m_lastTriggerPass = 0.0f;
    float m_timeAtTen = 0.0f;
    float m_nextScreenshot = 0.0f;
    int m_screenshotCount = 0;
};
