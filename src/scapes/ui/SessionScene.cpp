/*
 * Runs a landscape that turns from winter to summer as the player's cumulative relaxation grows.
 * init stacks the skies, builds a tree of JsonObject nodes from the level file, gives them their
 * sprites, and adds emitters, music and the progress bar before it starts the session. After that
 * advanceLandscape stores a new value about once a second and lets the triggers work on the tree,
 * while afterFrame compares the stored value with fixed limits to change snow, water and skies.
 * The destructor unloads the sprite sheets that init loaded.
 */
#include "scapes/ui/SessionScene.h"

#include "scapes/JsonObject.h"
#include "scapes/ui/ProgressBar.h"
#include "shell/ui/AppUtils.h"
#include "shell/AudioControl.h"
#include "shell/ui/SceneFactories.h"

#include <engine/actions/ActionInstant.h>
#include <engine/actions/ActionInterval.h>
#include <engine/actions/Sequence.h>
#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/scene/Sprite.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/render/TextureCache.h>
#include <engine/scene/Layer.h>
#include <engine/scene/Scene.h>

#include <rapidjson/document.h>

namespace {

const char* const kSheets[][2] = {{"vov_ozaz_0.plist", "vov_ozaz_0.png"}, {"vov_ozaz_1.plist", "vov_ozaz_1.png"}};

}  // namespace

engine::Scene* Scenes::session() { return SessionScene::createScene(); }

engine::Scene* SessionScene::createScene() {
    auto* scene = engine::Scene::create();
    scene->setName("SessionScene");
    if (auto* layer = create()) scene->addChild(layer);
    return scene;
}

SessionScene* SessionScene::create() { return engine::create<SessionScene>(); }

bool SessionScene::init() {
    if (!initPlayScene("Session Scene")) return false;
    const float w = m_visibleSize.width;
    const float h = m_visibleSize.height;
    // The level keeps its height on every screen; beside it are black bars.
    const float c = h / LEVEL_HEIGHT;

    auto& frames = engine::SpriteFrameCache::getInstance();
    for (const auto& sheet : kSheets) frames.addSpriteFramesWithFile(sheet[0], sheet[1]);

    setupDisplayKivs(w / 2 - 460, 200);

    // The skies stay in screen space behind the landscape, winter on top.
    auto* skies = engine::Layer::create();
    // The order gives the indices used in the rest of the class: 0 summer, 1 autumn, 2 winter.
    // Later children are drawn on top, so winter covers the others, and getSky and afterFrame
    // depend on the same numbering.
    const char* skyFrames[] = {"Summer/summerSky.png", "Autumn/autumnSky.png", "Winter/winterSky.png"};
    for (int i = 0; i < 3; ++i) {
        m_skies[i] = engine::Sprite::create(skyFrames[i]);
        m_skies[i]->setScale(2.0f);
        m_skies[i]->setAnchorPoint(engine::Vec2(0.0f, 1.0f));
        m_skies[i]->setPosition(0.0f, h);
        skies->addChild(m_skies[i]);
    }
    // Each sky covers the screen: one under the winter sky shows only once the sky above fades.
    m_skies[0]->setVisible(false);
    m_skies[1]->setVisible(false);

    // The triggers have to be loaded before loadLevelResources, which asks them for the starting
    // opacity of each image.
    m_triggers.LoadTriggers("NLTriggerList.json");
    m_root = JsonObject::create();
    addChild(skies);
    loadJsonLevel();
    loadLevelResources(m_root);
    m_root->setScale(c);
    // Replaces the corner anchor set in loadJsonLevel, so the scaled landscape is centred on the
    // screen.
    m_root->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    m_root->setPosition(w / 2, h / 2);

    // Half of the width the scaled level leaves free: a level drawn 1000 wide on a screen of 1200
    // gets two bars of 100. When the level is as wide as the screen or wider, the result is 0 or
    // less and no bars are made.
    const float barWidth = (w - LEVEL_WIDTH * c) / 2;
    if (barWidth > 0) {
        for (int side = 0; side < 2; ++side) {
            auto* bar = engine::Sprite::create("white.png");
            const engine::Size size = bar->getContentSize();
            if (size.width <= 0 || size.height <= 0) break;
            bar->setColor(engine::Color3B::BLACK);
            bar->setScale(barWidth / size.width, h / size.height);
            // The side number doubles as the anchor: 0 puts the left bar's left edge at 0, and 1
            // puts the right bar's right edge at w.
            bar->setAnchorPoint(engine::Vec2(static_cast<float>(side), 0.0f));
            bar->setPosition(side == 0 ? 0.0f : w, 0.0f);
            addChild(bar, 10);
        }
    }

    createParticleEmitters();
    startSnowParticles();

    auto* music = AudioControl::GetInstance();
    music->reset();
    const double thresholds[] = {10, 25, 40, 55, 70, 85};
    // The file numbers start at 1 while the index starts at 0: "1.mp3" goes with 10, "2.mp3" with
    // 25, and so on to "6.mp3" with 85. A further threshold also needs the loop's limit raised.
    for (int i = 0; i < 6; ++i) music->addTrack(std::to_string(i + 1) + ".mp3", thresholds[i]);

    addProgressBar(10, LEVEL_WIDTH * c);
    addFadeOverlay();
    startSession();
    return true;
}

void SessionScene::loadJsonLevel() {
    m_root->m_name = "top1";
    m_root->m_h = LEVEL_HEIGHT;
    m_root->m_w = LEVEL_WIDTH;
    m_root->m_x = 0;
    m_root->m_y = 0;
    m_root->setAnchorPoint(engine::Vec2(0, 0));
    // Without its size the centre anchor would put the landscape's corner at the screen centre.
    m_root->setContentSize(engine::Size(LEVEL_WIDTH, LEVEL_HEIGHT));
    addChild(m_root);

    rapidjson::Document document;
    AppUtils::parseLevelDocument(engine::FileUtils::getInstance().getStringFromFile("NLAssetsList.json"), &document);
    // FindMember may only be called on an object, so a file that is missing or doesn't parse to
    // one is caught here. The scene then opens with an empty landscape and a line in the log.
    if (document.IsObject()) {
        const auto layout = document.FindMember("Layout");
        if (layout != document.MemberEnd()) {
            AppUtils::loadJsonLevel(layout->value, m_root);
            return;
        }
    }
    engine::log("session: NLAssetsList.json has no \"Layout\"");
}

// Walks the tree depth first and gives image nodes their sprite as a child. The sprite is not a
// JsonObject, so the cast skips it when the walk goes on into that node.
void SessionScene::loadLevelResources(JsonObject* object) {
    const auto children = object->getChildren();
    for (engine::Node* node : children) {
        auto* child = dynamic_cast<JsonObject*>(node);
        if (!child) continue;
        child->setCascadeOpacityEnabled(true);
        if (child->getTag() == JsonObject::TAG_IMAGE) {
            int season = 0;
            // The checks are not exclusive, and the last match wins: a path with both "Winter" and
            // "Summer" in it counts as summer. A path with none of them keeps the tag 0.
            if (child->m_source.find("Winter") != std::string::npos) season = SEASON_WINTER;
            if (child->m_source.find("Autumn") != std::string::npos) season = SEASON_AUTUMN;
            if (child->m_source.find("Summer") != std::string::npos) season = SEASON_SUMMER;
            // An icicle image gets no sprite here, but its node stays in the tree and its children
            // are still visited.
            if (child->m_source.find("icicle") == std::string::npos) {
                auto* image = engine::Sprite::create(child->m_source);
                image->setAnchorPoint(child->getAnchorPoint());
                image->setPosition(0.0f, 0.0f);
                image->setTag(season);
                image->setScale(2.0f);
                image->setOpacity(static_cast<uint8_t>(m_triggers.GetElementStartingOpacity(child->m_name)));
                child->addChild(image);
            }
        }
        loadLevelResources(child);
    }
}

void SessionScene::createParticleEmitters() {
    const float w = m_visibleSize.width;
    const float h = m_visibleSize.height;
    m_snow = engine::ParticleSystem::createSnow();
    m_snow->setSpeed(100.0f);
    m_snow->setAutoRemoveOnFinish(true);
    m_snow->stopSystem();
    addChild(m_snow.get());

    struct Water {
        engine::Vec2 position, variance, gravity;
        float startSize, endSize, rate;
    };
    // A negative end size or a rate of 0 means that the emitter keeps its preset: the first water
    // sets neither, the second sets an end size of 2 and a rate of 1000.
    const Water waters[2] = {
        {{w / 2 + 230, h / 2 - 230}, {10, 0}, {-25, -150}, 7, -1, 0},
        {{w / 2 + 415, h / 2 - 215}, {30, 0}, {-15, -150}, 9, 2, 1000},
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
        water->setSpeed(0.0f);
        water->setGravity(waters[i].gravity);
        // Created stopped; startWaterParticles sets both going once afterFrame sees the value pass
        // 4.
        water->stopSystem();
        water->setAutoRemoveOnFinish(true);
        addChild(water);
        m_water[i] = water;
    }
}

void SessionScene::startSnowParticles() {
    if (m_snow) m_snow->resetSystem();
}

void SessionScene::stopSnowParticles() {
    if (m_snow) m_snow->stopSystem();
}

void SessionScene::startWaterParticles() {
    for (auto* water : m_water) water->resetSystem();
}

engine::Sprite* SessionScene::getSky(int season) const {
    switch (season) {
        case SEASON_SUMMER: return m_skies[0];
        case SEASON_AUTUMN: return m_skies[1];
        case SEASON_WINTER: return m_skies[2];
        default: return nullptr;
    }
}

// The model moves every frame, but the landscape, the music and the bar follow it once a second.
void SessionScene::advanceLandscape(float dt) {
    advanceRelaxation(dt);
    // The comparison is strict and counts from the last pass, not from whole seconds: after a pass
    // at 5.0 a frame at exactly 6.0 does nothing, one at 6.02 runs the pass, and the next is due
    // after 7.02.
    if (getSceneTime() - m_lastTriggerPass > 1.0) {
        m_lastTriggerPass = getSceneTime();
        m_cumulativeRelaxation = readCumulativeRelaxation();
        m_triggers.processUpdate(m_cumulativeRelaxation, m_root);
    }
}

// The seasons turn on the stored value whether the session is paused or not, each once.
void SessionScene::afterFrame(float) {
    // The value stays above a limit for many frames, so each change has a flag that keeps it from
    // starting again. A value that jumps from 2 to 9 passes all the limits in one frame: the snow
    // stops, the water starts and both skies fade together.
    if (!m_snowStopped && m_cumulativeRelaxation > 3.0f) {
        m_snowStopped = true;
        stopSnowParticles();
    }
    if (!m_waterStarted && m_cumulativeRelaxation > 4.0f) {
        m_waterStarted = true;
        startWaterParticles();
    }
    if (!m_winterSkyFaded && m_cumulativeRelaxation > 4.0f) {
        m_winterSkyFaded = true;
        fadeSkyOut(m_skies[2], m_skies[1]);
    }
    if (!m_autumnSkyFaded && m_cumulativeRelaxation > 8.0f) {
        m_autumnSkyFaded = true;
        fadeSkyOut(m_skies[1], m_skies[0]);
    }
}

// The sky below shows as this one fades; faded out, this one is no longer drawn.
void SessionScene::fadeSkyOut(engine::Sprite* sky, engine::Sprite* below) {
    // Made visible before the fade begins, or the fading sky would uncover an empty background.
    // The hiding step is last in the sequence, so it runs after the two seconds of fading.
    below->setVisible(true);
    sky->runAction(engine::Sequence::create(
        {engine::FadeTo::create(2.0f, 0), engine::CallFunc::create([sky] { sky->setVisible(false); })}));
}

engine::Scene* SessionScene::newPlayScene() { return Scenes::session(); }

SessionScene::~SessionScene() {
    auto& frames = engine::SpriteFrameCache::getInstance();
    auto& textures = engine::TextureCache::getInstance();
    // Uses the same table as init, so a sheet added there is loaded and released without further
    // changes. Frames go by the plist name, textures by the image name.
    for (const auto& sheet : kSheets) {
        frames.removeSpriteFramesFromFile(sheet[0]);
        textures.removeTextureForKey(sheet[1]);
    }
}
