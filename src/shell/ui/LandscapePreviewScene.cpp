/*
 * Plays a landscape that turns from winter to summer as a sensor reports relaxation.
 * initWithOptions() builds the skies, the JSON landscape, the particles, the status display and
 * the music; onEnter() then starts a chain of sensor events that runs from discovery through
 * connection to analyzer outputs. Those outputs feed the shared KivDataManager, and update() reads
 * the cumulative relaxation back about once a second to drive triggers, seasons, music and
 * progress. The session ends shortly after relaxation reaches 10, when finishSession() stops the
 * recording and shows the score.
 */
#include "shell/ui/LandscapePreviewScene.h"

#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "platform/kiv/SimulatedKivBridge.h"
#include "scapes/JsonObject.h"
#include "shell/AudioControl.h"
#include "shell/SuspendResumeManager.h"
#include "shell/ui/AppUtils.h"

#include <engine/actions/ActionInterval.h>
#include <engine/base/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/base/View.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerKeyboard.h>
#include <engine/render/DrawNode.h>
#include <engine/render/Label.h>
#include <engine/render/ParticleSystem.h>
#include <engine/render/Sprite.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Scene.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <rapidjson/document.h>

using namespace Corvane::KivSdk;

namespace {

// The landscape is laid out in this space and scaled as a whole by visible height / 1200.
constexpr float kCanvasWidth = 1600.0f;
constexpr float kCanvasHeight = 1200.0f;
// Season tags for the landscape images, set in loadLevelResources(); an image whose source names
// no season gets 0.
constexpr int kSeasonWinter = 10;
constexpr int kSeasonAutumn = 11;
constexpr int kSeasonSummer = 12;
// Loaded in initWithOptions() and released in the destructor; both walk this list, so a new sheet
// is added here alone.
const char* const kSheets[] = {"vov_ozaz_0.plist", "vov_ozaz_1.plist"};

// Gives null when the configured bridge is not the simulated one, and setHeld() then does nothing.
Corvane::SimulatedKivBridge* simulatedBridge() {
    return dynamic_cast<Corvane::SimulatedKivBridge*>(kivGetBridge());
}

}  // namespace

engine::Scene* LandscapePreviewScene::createScene(const Options& options) {
    auto* scene = engine::Scene::create();
    scene->setName("LandscapePreviewScene");
    if (auto* layer = create(options)) scene->addChild(layer);
    return scene;
}

// A failed init deletes the scene and returns null, which createScene() turns into an empty scene.
// On success autorelease() hands the object to the engine's reference counting, so the caller must
// not delete it.
LandscapePreviewScene* LandscapePreviewScene::create(const Options& options) {
    auto* scene = new LandscapePreviewScene();
    if (!scene->initWithOptions(options)) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool LandscapePreviewScene::initWithOptions(const Options& options) {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    if (!engine::LayerColor::init()) return false;
    setColor(engine::Color3B::WHITE);
    setOpacity(255);
    m_options = options;
    m_nextScreenshot = 0.0f;

    auto& frames = engine::SpriteFrameCache::getInstance();
    for (const char* sheet : kSheets) frames.addSpriteFramesWithFile(sheet);

    // Skies behind the landscape, winter on top; they fade away as the seasons turn.
    auto* skies = engine::Layer::create();
    const char* skyFrames[] = {"Summer/summerSky.png", "Autumn/autumnSky.png", "Winter/winterSky.png"};
    engine::Sprite* sky[3] = {};
    for (int i = 0; i < 3; ++i) {
        sky[i] = engine::Sprite::create(skyFrames[i]);
        sky[i]->setScale(2.0f);
        // Anchored by the top left corner, so the doubled picture hangs from the top of the screen
        // and grows right and down.
        sky[i]->setAnchorPoint(engine::Vec2(0.0f, 1.0f));
        sky[i]->setPosition(0.0f, visible.height);
        skies->addChild(sky[i]);
    }
    m_autumnSky = sky[1];
    m_winterSky = sky[2];
    addChild(skies);

    // Has to come before loadLevel(), which asks the triggers for the starting opacity of each
    // image.
    m_triggers.LoadTriggers("NLTriggerList.json");
    loadLevel();

    // The canvas keeps its 4:3 shape; the space beside it is black.
    const float scale = visible.height / kCanvasHeight;
    // At 1920 x 1080 the scale is 0.9, the canvas is 1440 wide and each bar is 240. A screen of
    // 4:3 or narrower gives 0 or less and gets no bars.
    const float bar = (visible.width - kCanvasWidth * scale) / 2.0f;
    if (bar > 0.0f) {
        for (int side = 0; side < 2; ++side) {
            auto* blank = engine::Sprite::create("white.png");
            const engine::Size size = blank->getContentSize();
            // Without this check a blank of no size would lead to a division by zero below.
            if (size.width <= 0 || size.height <= 0) break;
            blank->setColor(engine::Color3B::BLACK);
            blank->setScale(bar / size.width, visible.height / size.height);
            // Side 0 hangs by its left edge at x = 0 and side 1 by its right edge at the screen's
            // right. Order 10 puts both over the particles at 5 and under the status display at
            // 20.
            blank->setAnchorPoint(engine::Vec2(static_cast<float>(side), 0.0f));
            blank->setPosition(side == 0 ? 0.0f : visible.width, 0.0f);
            addChild(blank, 10);
        }
    }

    createParticleEmitters();

    m_progress = engine::DrawNode::create();
    addChild(m_progress, 20);
    m_status = engine::Label::createWithTTF("", "HelveticaNeueMed.ttf", 24);
    m_status->setAnchorPoint(engine::Vec2(0.0f, 1.0f));
    m_status->setColor(engine::Color3B(38, 56, 78));
    m_status->setPosition(24.0f, visible.height - 20.0f);
    addChild(m_status, 20);
    // Needs both m_progress and m_status, which it draws into without checking them.
    updateStatus();

    // In a window the player "holds" the simulated sensor by holding Space.
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyPressed = [this](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::Space) setHeld(true);
    };
    keys->onKeyReleased = [this](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::Space) setHeld(false);
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);

    // The six tracks of the built-in landscape, each taking over as relaxation passes the mark of
    // the one before it (on the 0..100 scale of the progress).
    auto* music = AudioControl::GetInstance();
    music->reset();
    // update() multiplies relaxation by 10 before passing it on, so the mark 25 stands for a
    // relaxation of 2.5.
    const double thresholds[] = {10, 25, 40, 55, 70, 85};
    for (int i = 0; i < 6; ++i) music->addTrack(std::to_string(i + 1) + ".mp3", thresholds[i]);
    // Stays registered until the destructor, while the sensor listener comes and goes with
    // onEnter() and onExit().
    SuspendResumeManager::GetInstance()->AddListener(this);

    scheduleUpdate();
    return true;
}

// Both hubs were given a plain pointer to this scene, so it must be withdrawn before the object
// goes.
LandscapePreviewScene::~LandscapePreviewScene() {
    KivListener::GetInstance()->UnregisterListener(this);
    SuspendResumeManager::GetInstance()->RemoveListener(this);
    auto& frames = engine::SpriteFrameCache::getInstance();
    for (const char* sheet : kSheets) frames.removeSpriteFramesFromFile(sheet);
}

void LandscapePreviewScene::loadLevel() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    m_root = JsonObject::create();
    m_root->m_name = "top1";
    m_root->m_h = kCanvasHeight;
    m_root->m_w = kCanvasWidth;
    // The canvas size lets the centre anchor centre the landscape on the screen.
    m_root->setContentSize(engine::Size(kCanvasWidth, kCanvasHeight));
    addChild(m_root);

    rapidjson::Document document;
    AppUtils::parseLevelDocument(engine::FileUtils::getInstance().getStringFromFile("NLAssetsList.json"), &document);
    const auto layout = document.FindMember("Layout");
    if (layout != document.MemberEnd()) {
        // Builds the tree of JsonObject nodes under the root; the pictures follow in
        // loadLevelResources(). Without a "Layout" the root stays empty and the rest of the scene
        // still runs.
        AppUtils::loadJsonLevel(layout->value, m_root);
    } else {
        engine::log("landscape: NLAssetsList.json has no \"Layout\"");
    }
    loadLevelResources(m_root);

    // One factor for both axes keeps the shape: a visible height of 1080 gives 0.9 and a landscape
    // of 1440 x 1080, centred by the anchor below.
    m_root->setScale(visible.height / kCanvasHeight);
    m_root->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    m_root->setPosition(visible.width / 2.0f, visible.height / 2.0f);
}

// Walks the node tree depth first and hangs a sprite under each image node. The sprites are not
// JsonObjects, so the cast skips them when the walk goes on into the node that has just received
// one.
void LandscapePreviewScene::loadLevelResources(JsonObject* object) {
    const auto children = object->getChildren();
    for (engine::Node* node : children) {
        auto* child = dynamic_cast<JsonObject*>(node);
        if (!child) continue;
        // Lets an opacity set on the node reach the sprite below it.
        child->setCascadeOpacityEnabled(true);
        // Icicle images get no sprite, but their children are still visited.
        if (child->getTag() == JsonObject::TAG_IMAGE && child->m_source.find("icicle") == std::string::npos) {
            // The checks run in turn and the last match wins, so a source naming both Winter and
            // Summer is tagged as summer.
            int season = 0;
            if (child->m_source.find("Winter") != std::string::npos) season = kSeasonWinter;
            if (child->m_source.find("Autumn") != std::string::npos) season = kSeasonAutumn;
            if (child->m_source.find("Summer") != std::string::npos) season = kSeasonSummer;
            auto* image = engine::Sprite::create(child->m_source);
            image->setAnchorPoint(child->getAnchorPoint());
            image->setPosition(0.0f, 0.0f);
            image->setTag(season);
            image->setScale(2.0f);
            image->setOpacity(static_cast<uint8_t>(m_triggers.GetElementStartingOpacity(child->m_name)));
            child->addChild(image);
        }
        loadLevelResources(child);
    }
}

// Snow falls from the start, while both waters are created stopped and wait for updateSeasons() to
// start them.
void LandscapePreviewScene::createParticleEmitters() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    m_snow = engine::ParticleSystem::createSnow();
    m_snow->setSpeed(100.0f);
    m_snow->setAutoRemoveOnFinish(true);
    addChild(m_snow, 5);
    m_snow->resetSystem();

    struct Water {
        engine::Vec2 position, variance, gravity;
        float startSize, endSize, rate;
    };
    // A negative end size or a rate of 0 leaves the value of the fireworks preset in place.
    // Positions are offsets from the screen centre: on a 1280 x 960 screen the first water sits at
    // (870, 250).
    const Water waters[2] = {
        {{visible.width / 2 + 230, visible.height / 2 - 230}, {10, 0}, {-25, -150}, 7, -1, 0},
        {{visible.width / 2 + 415, visible.height / 2 - 215}, {30, 0}, {-15, -150}, 9, 2, 1000},
    };
    for (int i = 0; i < 2; ++i) {
        auto* water = engine::ParticleSystem::createFireworks();
        water->setPosition(waters[i].position);
        water->setPosVar(waters[i].variance);
        water->setStartColor(engine::Color4F(100 / 255.0f, 100 / 255.0f, 1.0f, 0.7f));
        water->setEndColor(engine::Color4F(100 / 255.0f, 100 / 255.0f, 1.0f, 0.0f));
        water->setStartSize(waters[i].startSize);
        if (waters[i].endSize >= 0) water->setEndSize(waters[i].endSize);
        if (waters[i].rate > 0) water->setEmissionRate(waters[i].rate);
        water->setLife(0.5f);
        // With no speed of their own the drops move by gravity alone: in half a second at 150 they
        // fall about 19 units.
        water->setSpeed(0.0f);
        water->setGravity(waters[i].gravity);
        water->setAutoRemoveOnFinish(true);
        water->stopSystem();
        addChild(water, 5);
        m_water[i] = water;
    }
}

void LandscapePreviewScene::onEnter() {
    engine::LayerColor::onEnter();
    // Registered before discovery starts, so that the completion event finds this scene listening.
    KivListener::GetInstance()->RegisterListener(this);
    KivDataManager::GetInstance()->ResetCumulativeRelaxation();
    // The preview connects the first sensor it finds, as a connection screen would: with suspend
    // off, so that the hub adds the connected sensor to the relaxation model.
    KivInterface* kiv = KivInterface::getInstance();
    kiv->enableSuspend(false);
    if (kiv->discoverKivs() != KivResultSuccess) {
        engine::log("landscape: the sensor bridge cannot discover sensors");
    }
}

void LandscapePreviewScene::onExit() {
    KivListener::GetInstance()->UnregisterListener(this);
    // peekInstance() can give null, and then there is nothing to restore. Turning suspend back on
    // also covers a scene that is left before a sensor has connected.
    if (KivInterface* kiv = KivInterface::peekInstance()) kiv->enableSuspend(true);
    engine::LayerColor::onExit();
}

void LandscapePreviewScene::onKivDiscoveryComplete(KivResult) {
    // A sensor is already in use, so later discoveries change nothing.
    if (m_kivID != -1) return;
    int count = 0;
    KivInterface* kiv = KivInterface::getInstance();
    if (kiv->getNumDiscoveredKivs(count) != KivResultSuccess || count == 0) {
        engine::log("landscape: no sensor found");
        return;
    }
    KivInfo info;
    if (kiv->getDiscoveredKivInfo(0, info) == KivResultSuccess) kiv->connectKiv(info.kivID);
}

// The first successful connection claims the session, and later ones are ignored. The model is
// cleared before recording starts, so that relaxation counts from zero. Recording begins paused
// unless the sensor reports that it is held; a failed query counts as not held.
void LandscapePreviewScene::onKivConnect(int kivID, KivResult result) {
    if (result != KivResultSuccess || m_kivID != -1) return;
    m_kivID = kivID;
    KivInterface* kiv = KivInterface::getInstance();
    kiv->enableSuspend(true);
    kiv->requestStartStream(kivID);
    auto* model = KivDataManager::GetInstance();
    model->ResetKivs();
    model->ResetCumulativeRelaxation();
    m_recording = model->StartRecordingForKivID(kivID);
    auto* music = AudioControl::GetInstance();
    music->play();
    music->SetVolume(AppUtils::getLocalSetting("AudioEnabled") == "0" ? 0.0f : 1.0f);
    bool active = false;
    m_held = kiv->getKivIsActive(kivID, active) == KivResultSuccess && active;
    model->PauseRecording(!m_held);
    updateStatus();
}

// The id is kept, so the status does not fall back to the searching text. Clearing m_held is
// enough to make update() stop adding relaxation.
void LandscapePreviewScene::onKivDisconnect(int kivID, KivResult) {
    if (kivID != m_kivID) return;
    m_held = false;
    updateStatus();
}

void LandscapePreviewScene::onKivAnalyzerOutputAvailable(int kivID, KivResult result) {
    if (kivID != m_kivID || m_finished || result != KivResultSuccess) return;
    KivInterface* kiv = KivInterface::getInstance();
    const AnalyzerOutput* output = nullptr;
    if (kiv->getKivAnalyzerOutput(kivID, &output) != KivResultSuccess || !output) return;
    // Whether the sensor is held comes with each output: put down, the session pauses.
    bool active = false;
    const bool held = kiv->getKivIsActive(kivID, active) == KivResultSuccess && active;
    // PauseRecording() is called on a change alone, and before the output is passed on, so that
    // the recording state already fits the output.
    if (held != m_held) {
        m_held = held;
        if (m_recording) KivDataManager::GetInstance()->PauseRecording(!m_held);
        updateStatus();
    }
    KivDataManager::GetInstance()->UpdateEvents(kivID, stressTrendOf(*output));
}

// Leaves m_held alone: the new state comes back through the sensor with the next analyzer output,
// the same way as for a real one.
void LandscapePreviewScene::setHeld(bool held) {
    if (auto* bridge = simulatedBridge()) bridge->setHeld(held);
}

void LandscapePreviewScene::update(float dt) {
    m_sceneTime += dt;
    auto* model = KivDataManager::GetInstance();
    if (m_recording && m_held && !m_finished) {
        // The model gathers relaxation each frame, but m_cumulativeRelaxation is refreshed only in
        // the pass below, so the bar, the seasons and the music move in steps of about a second.
        model->UpdateCumulativeRelaxation(dt);
        // The landscape follows relaxation once a second, as the built-in level does.
        if (m_sceneTime - m_lastTriggerPass > 1.0f) {
            m_lastTriggerPass = m_sceneTime;
            m_cumulativeRelaxation = model->GetCumulativeRelaxation();
            m_triggers.processUpdate(m_cumulativeRelaxation, m_root);
            updateStatus();
        }
    }
    updateSeasons();
    // Brings relaxation to the scale of the track thresholds: 4.2 becomes 42, and values above 10
    // stay at 100.
    AudioControl::GetInstance()->update(std::min(m_cumulativeRelaxation * 10.0f, 100.0f));
    if (!m_finished && m_cumulativeRelaxation >= 10.0f) {
        // Leaves the full landscape on screen for just over a second before the session closes.
        m_timeAtTen += dt;
        if (m_timeAtTen > 1.0f) finishSession();
    }

    // The mark starts at 0 and moves on by the interval, not from the current time, so late frames
    // do not add up: an interval of 5 gives shots at about 0, 5 and 10 seconds.
    if (!m_options.screenshotDir.empty() && m_sceneTime >= m_nextScreenshot) {
        takeScreenshot();
        m_nextScreenshot += m_options.screenshotEverySeconds;
    }
    if (m_options.endAfterSeconds > 0.0f && m_sceneTime >= m_options.endAfterSeconds) {
        if (!m_options.screenshotDir.empty()) takeScreenshot();
        engine::Director::getInstance()->end();
    }
}

// Runs every frame, so each change has a flag that lets it happen once; without it a new fade
// would start in every frame above the mark. Snow ends above 3, water starts and the winter sky
// fades above 4, and the autumn sky fades above 8 to leave summer.
void LandscapePreviewScene::updateSeasons() {
    if (!m_snowStopped && m_cumulativeRelaxation > 3.0f) {
        m_snowStopped = true;
        // The snow is set to remove itself once finished, so m_snow must not be used after this.
        if (m_snow) m_snow->stopSystem();
    }
    if (!m_waterStarted && m_cumulativeRelaxation > 4.0f) {
        m_waterStarted = true;
        for (auto* water : m_water) water->resetSystem();
    }
    if (!m_winterSkyFaded && m_cumulativeRelaxation > 4.0f) {
        m_winterSkyFaded = true;
        m_winterSky->runAction(engine::FadeTo::create(2.0f, 0));
    }
    if (!m_autumnSkyFaded && m_cumulativeRelaxation > 8.0f) {
        m_autumnSkyFaded = true;
        m_autumnSky->runAction(engine::FadeTo::create(2.0f, 0));
    }
}

void LandscapePreviewScene::updateStatus() {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const float width = visible.width * 0.6f;
    const float left = (visible.width - width) / 2.0f;
    // On a screen 1000 wide the bar is 600 wide and starts at 200; a relaxation of 2.5 fills 150
    // of it, up to x = 350. Values above 10 do not overrun the bar.
    const float fill = width * std::min(m_cumulativeRelaxation, 10.0f) / 10.0f;
    m_progress->clear();
    m_progress->drawSolidRect(engine::Vec2(left, 16), engine::Vec2(left + width, 30), engine::Color4F(1, 1, 1, 0.55f));
    if (fill > 0) {
        m_progress->drawSolidRect(engine::Vec2(left, 16), engine::Vec2(left + fill, 30),
                                  engine::Color4F(0.30f, 0.62f, 0.85f, 0.95f));
    }
    char text[160];
    if (m_finished) {
        const SessionData* session = nullptr;
        // Without data or a session the score is shown as 0.
        if (auto* data = KivDataManager::GetInstance()->GetKivDataForKivID(m_kivID)) session = data->GetSessionData();
        std::snprintf(text, sizeof text, "Session complete: score %.0f", session ? session->GetScore() : 0.0);
    } else if (m_kivID == -1) {
        std::snprintf(text, sizeof text, "Looking for your Kiv...");
    } else {
        std::snprintf(text, sizeof text, "Relaxation %.1f / 10%s", m_cumulativeRelaxation,
                      m_held ? "" : "   (hold the Kiv: Space)");
    }
    m_status->setString(text);
}

void LandscapePreviewScene::finishSession() {
    // Set first because updateStatus() picks its text by this flag. It also keeps update() from
    // calling this method again.
    m_finished = true;
    AudioControl::GetInstance()->stop();
    KivDataManager::GetInstance()->StopRecording();
    updateStatus();
    if (!m_options.screenshotDir.empty()) takeScreenshot();
}

void LandscapePreviewScene::OnSuspend() {
    AudioControl::GetInstance()->pause();
    if (m_recording && !m_finished) KivDataManager::GetInstance()->PauseRecording(true);
}

void LandscapePreviewScene::OnResume() {
    AudioControl::GetInstance()->resume();
    // A sensor put down before the window returns leaves the recording paused; the next output
    // that reports it held starts it again.
    if (m_recording && !m_finished && m_held) KivDataManager::GetInstance()->PauseRecording(false);
}

void LandscapePreviewScene::takeScreenshot() {
    engine::View* view = engine::Director::getInstance()->getView();
    if (!view) return;
    char name[64];
    // Numbers run from 000, and a failed write still uses one up.
    std::snprintf(name, sizeof name, "/landscape-%03d.png", m_screenshotCount++);
    // The frame being built is drawn after this update; the view keeps the last finished one.
    if (!view->saveScreenshot(m_options.screenshotDir + name)) {
        engine::log("landscape: cannot write a screenshot into %s", m_options.screenshotDir.c_str());
    }
}
