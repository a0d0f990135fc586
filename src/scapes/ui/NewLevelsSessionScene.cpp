/*
 * Plays a downloaded level: reads its JSON file, builds a landscape of sprites, animations and
 * particles, and moves it as cumulative relaxation grows. Loading runs in two steps, since
 * loadJsonLevel sets the level size and loads the listed sheets that loadLevelResources then
 * needs. The second step fills m_pieces and m_continuous with plain pointers into the element tree
 * under m_root. On unpaused frames advanceLandscape reads the relaxation, moves the continuous
 * pieces and, about once a second, draws lots for the actions that start once. The destructor lets
 * go of the actions and the tree before it empties the caches.
 */
#include "scapes/ui/NewLevelsSessionScene.h"

#include "content/LevelManager.h"
#include "localisation/LanguageManager.h"
#include "scapes/JsonElement.h"
#include "scapes/LevelMusic.h"
#include "shell/ui/AppUtils.h"
#include "shell/AudioControl.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/actions/Animate.h>
#include <engine/actions/Animation.h>
#include <engine/actions/ActionInterval.h>
#include <engine/actions/Repeat.h>
#include <engine/actions/Sequence.h>
#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/scene/DrawNode.h>
#include <engine/scene/ParticleSystem.h>
#include <engine/scene/Sprite.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/render/TextureCache.h>
#include <engine/scene/Scene.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// a + (a pseudo-random integer × 2^-31) × (b − a): the same draws as the triggers'.
float randomFloatBetween(float a, float b) {
    // The factor lies from 0 up to just below 1 where RAND_MAX is 2^31 - 1: a draw of 2^30 gives
    // 0.5, so a = 10 and b = 20 return 15.
    return a + static_cast<float>(std::rand() * (1.0 / 2147483648.0)) * (b - a);
}

// Maps a share of 0 to 1 onto 0 to 255, cutting off the fraction: 0.5 gives 127.5, stored as 127.
// The range is limited before the cast, because converting a float that does not fit uint8_t is
// undefined. Writing the test as !(value > 0) also turns NaN into 0.
uint8_t opacityOf(float share) {
    const float value = share * 255.0f;
    if (!(value > 0)) return 0;
    return static_cast<uint8_t>(std::min(value, 255.0f));
}

// With the stem "wave" and index 7 this gives "wave_007.png" for three digits and "wave_7.png"
// otherwise. The ten digits of the largest int still fit the 16 characters, ending zero included.
std::string frameName(const std::string& stem, int index, bool threeDigits) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, threeDigits ? "_%03d.png" : "_%d.png", index);
    return stem + suffix;
}

// Frame counts come from the level file and drive allocations and loops, so a negative count
// becomes 0 and a huge one stops at MAX_FRAMES.
int clampFrames(int count) { return std::clamp(count, 0, NewLevelsSessionScene::MAX_FRAMES); }

}  // namespace

engine::Scene* Scenes::newLevelsSession() { return NewLevelsSessionScene::createScene(); }

engine::Scene* NewLevelsSessionScene::createScene() {
    auto* scene = engine::Scene::create();
    scene->setName("NewLevelsSessionScene");
    // If the layer cannot be built, the caller still gets a scene, just an empty one.
    if (auto* layer = create()) scene->addChild(layer);
    return scene;
}

NewLevelsSessionScene* NewLevelsSessionScene::create() { return engine::create<NewLevelsSessionScene>(); }

// ---- construction ----

bool NewLevelsSessionScene::init() {
    if (!initPlayScene("NewLevelsSession Scene")) return false;
    m_levelName = AppUtils::getLevelToLoad();
    m_scale = 1.0f;
    // Comes before loadJsonLevel, which adds this level's own tracks to the same AudioControl.
    AudioControl::GetInstance()->reset();
    m_packFolder = "/Zidederirurs/" + m_levelName + "/";
    // For a level called "ocean" this is "/Zidederirurs/ocean/oceanTriggers.json", taken relative
    // to the writable path.
    m_levelFile = m_packFolder + m_levelName + "Triggers.json";
    if (!loadJsonLevel()) {
        offerDownloadAgain();
        // True although the level failed to load: the scene has to exist to show the popup. The
        // session is not started, and no pieces or displays are built.
        return true;
    }
    loadLevelResources();
    setupDisplayKivs(60, Z_SENSOR);
    addProgressBar(m_settings.m_progressElements, m_visibleSize.width);
    addFadeOverlay();
    startSession();
    return true;
}

// Accepts a single plain file name. Names from the level file are joined to the pack folder's
// path, so separators and ".." are refused; that also rules out a name such as "a..b".
bool NewLevelsSessionScene::isSafePackName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

void NewLevelsSessionScene::offerDownloadAgain() {
    // A copy for the callback to capture, so that it does not reach into the scene for the name.
    const std::string id = m_levelName;
    auto* popup = ZindlePopup::create(
        LanguageManager::GetInstance()->getStringForKey("APP_LEVEL_DAMAGED"),
        [id] {
            // Deleted, it shows as not installed, with its download button.
            LevelManager::getInstance()->deleteInstalledLevel(id);
            engine::Director::getInstance()->replaceScene(Scenes::levelSelection());
        },
        [] { engine::Director::getInstance()->replaceScene(Scenes::levelSelection()); }, nullptr,
        engine::TextHAlignment::CENTER);
    if (!popup) return;
    popup->setName("damagedPopup");
    addChild(popup, Z_PAUSE);
    popup->show(true);
    m_damagedPopup = popup;
}

// Builds m_root and the level's sizes, then loads elements, music and sheets. The return value is
// the verdict of parseLevelDocument alone; a refused track or sheet name does not make it false.
bool NewLevelsSessionScene::loadJsonLevel() {
    m_root = engine::Sprite::create();
    addChild(m_root, Z_LANDSCAPE);

    auto& files = engine::FileUtils::getInstance();
    const std::string writable = files.getWritablePath();
    rapidjson::Document document;
    const bool whole = AppUtils::parseLevelDocument(files.getStringFromFile(writable + m_levelFile), &document);
    m_settings = AppUtils::ParseLevelSettings(document);
    // The file's numbers size the whole screen: nonsense falls back to the defaults.
    const LevelSettings defaults;
    // !(scale > 0) catches NaN as well as zero and negative values, and isfinite catches infinity.
    // The height matters just as much, because k is found by dividing by it.
    if (!(m_settings.m_scale > 0) || !std::isfinite(m_settings.m_scale)) m_settings.m_scale = defaults.m_scale;
    if (m_settings.m_width <= 0) m_settings.m_width = defaults.m_width;
    if (m_settings.m_height <= 0) m_settings.m_height = defaults.m_height;
    m_settings.m_progressElements = std::clamp(m_settings.m_progressElements, 0, MAX_PROGRESS_ELEMENTS);
    m_scale = m_settings.m_scale;

    m_levelSize = engine::Size(static_cast<float>(m_settings.m_width) * m_scale,
                               static_cast<float>(m_settings.m_height) * m_scale);
    // Scales the landscape to fill the screen's height. A 2048 by 1536 level with a scale of 0.5
    // has a level size of 1024 by 768; on a screen 1536 high k is 2, and the landscape shows 2048
    // wide.
    const float k = m_visibleSize.height / m_levelSize.height;
    m_root->setContentSize(m_levelSize);
    m_root->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    m_root->setPosition(m_visibleSize.width / 2, m_visibleSize.height / 2);
    m_root->setScale(k);

    const float shown = m_levelSize.width * k;
    if (m_visibleSize.width > shown) {
        // The width left over is split evenly: a screen 2448 wide around a landscape 2048 wide
        // gets a black bar of 200 on either side. A landscape wider than the screen gets no bars.
        const float bar = (m_visibleSize.width - shown) / 2;
        for (int side = 0; side < 2; ++side) {
            auto* rect = engine::DrawNode::create();
            const float x = side == 0 ? 0 : m_visibleSize.width - bar;
            rect->drawSolidRect(engine::Vec2(x, 0), engine::Vec2(x + bar, m_visibleSize.height), engine::Color4F(0, 0, 0, 1));
            rect->setContentSize(engine::Size(bar, m_visibleSize.height));
            addChild(rect, Z_LANDSCAPE);
            m_bars.push_back(rect);
        }
    }

    const auto elements = document.FindMember("Elements");
    // The elements become children of m_root, which is where loadLevelResources looks for them.
    if (elements != document.MemberEnd()) AppUtils::loadJsonZidederirur(elements->value, m_root);

    auto* music = AudioControl::GetInstance();
    for (const LevelMusic& track : AppUtils::ParseLevelMusic(document)) {
        if (isSafePackName(track.m_name)) music->addTrack(writable + m_packFolder + track.m_name, track.m_time * 10.0);
    }
    // The sheets go into the frame cache now, because the animation loaders later look up their
    // frames there by name.
    for (const std::string& sheet : AppUtils::ParseLevelSpritesheets(document)) {
        if (isSafePackName(sheet)) loadSheet(writable + m_packFolder + sheet);
    }
    return whole;
}

void NewLevelsSessionScene::loadSheet(const std::string& path) {
    // One path string for loading and for removal, so that the caches' keys match.
    engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(path + ".plist", path + ".png");
    // An element can ask for a sheet that is already loaded; listing each path once keeps the
    // destructor from removing it twice.
    if (std::find(m_sheets.begin(), m_sheets.end(), path) == m_sheets.end()) m_sheets.push_back(path);
}

// Rule for still, scrolling and looping fade sprites. When both numbers are below 1 they are
// shares of the level: (0.5, 0.25) in 1024 by 768 gives (512, 192). Otherwise both are lengths to
// be scaled: (300, 200) at scale 0.5 gives (150, 100). One number of 1 or more is enough to make
// both lengths.
engine::Vec2 NewLevelsSessionScene::placeRuleA(float x, float y, const engine::Size& level, float scale) {
    if (x < 1 && y < 1) return {level.width * x, level.height * y};
    return {x * scale, y * scale};
}

// Rule for animated sprites, with two differences from placeRuleA: 1 still counts as a share, so
// (1, 1) is the level's far corner, and lengths are used unscaled, so (300, 200) stays (300, 200)
// at any scale.
engine::Vec2 NewLevelsSessionScene::placeRuleB(float x, float y, const engine::Size& level) {
    if (x <= 1 && y <= 1) return {level.width * x, level.height * y};
    return {x, y};
}

// Mixes the two rules: 1 counts as a share as in placeRuleB, and lengths are scaled as in
// placeRuleA.
engine::Vec2 NewLevelsSessionScene::placeParticles(float x, float y, const engine::Size& level, float scale) {
    if (x <= 1 && y <= 1) return {level.width * x, level.height * y};
    return {x * scale, y * scale};
}

void NewLevelsSessionScene::loadLevelResources() {
    for (engine::Node* node : m_root->getChildren()) {
        auto* element = dynamic_cast<JsonElement*>(node);
        if (!element) continue;
        // Both start out null and are set only by a loader that found frames; runOneShot takes
        // null to mean there is nothing to play.
        element->m_animationAction = nullptr;
        element->m_compoundSequenceAction = nullptr;
        // The limited count is written back to the element because runCrossFade works out its
        // cycle from it, and it has to match the number of pictures created.
        element->m_numberOfFrames = clampFrames(element->m_numberOfFrames);
        const std::string& type = element->m_type;
        if (type == "sprite") {
            LoadSprite(element);
        } else if (type == "scrollingSprite") {
            LoadScrollingSprite(element);
        } else if (type == "animsprite") {
            if (element->m_isAnimPacked) {
                LoadPackedAnimation(element);
            } else {
                LoadNonPackedAnimation(element);
            }
        } else if (type == "compoundanimsprite") {
            LoadCompoundAnimation(element);
        } else if (type == "loopingFadeSprite") {
            LoadLoopedFadeSprite(element, element->m_fileName, element->m_numberOfFrames);
        } else if (type == "Particle") {
            LoadParticleSystem(element, element->m_fileName);
        }
        engine::Node* piece = element->getChildByTag(TAG_PIECE);
        // Elements without a piece are listed too: a particle system carries TAG_PARTICLES
        // instead, and its start and stop actions still have to be found by updateActions.
        m_pieces.push_back({element, piece});
        // Continuous actions are registered only with a piece, which is why updateCustomActions
        // uses the pointer without a test.
        if (!piece) continue;
        for (const auto& action : element->m_actions) {
            const std::string& kind = action->m_type;
            if (kind == "scroll") {
                // The slot holds a plain pointer to an action the element owns, so m_actions must
                // not be changed while slots are in use.
                m_continuous.push_back({Continuous::Kind::Scroll, piece, action.get()});
            } else if (kind == "moveSlow") {
                m_continuous.push_back({Continuous::Kind::MoveSlow, piece, action.get()});
            } else if (kind == "scaleSlow") {
                m_continuous.push_back({Continuous::Kind::ScaleSlow, piece, action.get()});
            }
        }
    }
}

void NewLevelsSessionScene::LoadSprite(JsonElement* element) {
    auto* sprite = engine::Sprite::create(element->m_fileName);
    sprite->setPosition(placeRuleA(element->m_positionX, element->m_positionY, m_levelSize, m_scale));
    sprite->setRotation(element->m_rotation);
    sprite->setOpacity(opacityOf(element->m_startingOpacity));
    sprite->setAnchorPoint(engine::Vec2(element->m_anchorX, element->m_anchorY));
    sprite->setScale(element->m_startingScale);
    sprite->setFlippedX(element->m_flip);
    sprite->setTag(TAG_PIECE);
    element->addChild(sprite);
}

void NewLevelsSessionScene::LoadScrollingSprite(JsonElement* element) {
    auto* first = engine::Sprite::create(element->m_fileName);
    first->setPosition(placeRuleA(element->m_positionX, element->m_positionY, m_levelSize, m_scale));
    first->setRotation(element->m_rotation);
    first->setAnchorPoint(engine::Vec2(element->m_anchorX, element->m_anchorY));
    // Lets the opacity of the first picture reach the twin, so a fade on the piece takes the whole
    // strip with it.
    first->setCascadeOpacityEnabled(true);
    // The twin follows right behind, so the strip never shows its end while it scrolls.
    auto* twin = engine::Sprite::create(element->m_fileName);
    twin->setAnchorPoint(engine::Vec2(0, 0));
    // Taking off 0.2 lays the twin slightly over the first picture's edge, leaving no gap between
    // them: for a width of 1000 it sits at 999.8.
    twin->setPosition(first->getContentSize().width - 0.2f, 0);
    twin->setTag(TAG_SCROLL_TWIN);
    first->addChild(twin, 10);
    first->setOpacity(opacityOf(element->m_startingOpacity));
    first->setTag(TAG_PIECE);
    element->addChild(first);
}

// Shared by the frame animations. It tags the sprite TAG_PIECE, which is how loadLevelResources
// finds the piece again, and it must run once for an element.
void NewLevelsSessionScene::placeAnimationSprite(engine::Sprite* sprite, JsonElement* element) {
    sprite->setPosition(placeRuleB(element->m_positionX, element->m_positionY, m_levelSize));
    sprite->setRotation(element->m_rotation);
    sprite->setOpacity(opacityOf(element->m_startingOpacity));
    sprite->setAnchorPoint(engine::Vec2(element->m_anchorX, element->m_anchorY));
    sprite->setFlippedX(element->m_flip);
    sprite->setTag(TAG_PIECE);
    element->addChild(sprite);
}

// Collects "stem_001.png" onwards from the frame cache. A frame that is not there is left out, so
// the result can be shorter than count or empty, and callers test for that.
std::vector<engine::SpriteFrame*> NewLevelsSessionScene::LoadNonPackedFrames(const std::string& stem, int count) {
    std::vector<engine::SpriteFrame*> frames;
    auto& cache = engine::SpriteFrameCache::getInstance();
    count = clampFrames(count);
    frames.reserve(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
        if (auto* frame = cache.getSpriteFrameByName(frameName(stem, i, true))) frames.push_back(frame);
    }
    return frames;
}

// Loads the pack's sheet on demand when the probe for its first frame finds nothing, then reads
// the frames from the cache in the same way as LoadNonPackedFrames. The sheet has to come first,
// since that method does not load files.
std::vector<engine::SpriteFrame*> NewLevelsSessionScene::LoadPackedFrames(const std::string& stem, int count) {
    auto& cache = engine::SpriteFrameCache::getInstance();
    // Every sheet loaded here is released with the scene, so the next pack finds its own frames.
    if (!cache.getSpriteFrameByName(frameName(stem, 1, false)) && isSafePackName(stem)) {
        loadSheet(engine::FileUtils::getInstance().getWritablePath() + m_packFolder + stem);
    }
    return LoadNonPackedFrames(stem, count);
}

void NewLevelsSessionScene::LoadNonPackedAnimation(JsonElement* element) {
    auto* sprite = engine::Sprite::create();
    // The sprite is added before the frames are known, so an element without frames still has a
    // piece that can fade or move; only its animation stays null.
    placeAnimationSprite(sprite, element);
    const auto frames = LoadNonPackedFrames(element->m_fileName, element->m_numberOfFrames);
    if (frames.empty()) return;
    sprite->setSpriteFrame(frames.front());
    element->m_animationAction = engine::Animate::create(engine::Animation::create(frames, element->m_animationSpeed));
}

void NewLevelsSessionScene::LoadPackedAnimation(JsonElement* element) {
    const auto frames = LoadPackedFrames(element->m_fileName, element->m_numberOfFrames);
    auto* sprite = engine::Sprite::create(frameName(element->m_fileName, 1, false));
    placeAnimationSprite(sprite, element);
    if (frames.empty()) return;
    element->m_animationAction = engine::Animate::create(engine::Animation::create(frames, element->m_animationSpeed));
}

// Joins the compound steps of all the element's actions, in file order, into one sequence: two
// actions with two and three usable steps give a sequence of five. A "compound" action later plays
// the whole of it.
void NewLevelsSessionScene::LoadCompoundAnimation(JsonElement* element) {
    const bool packed = element->m_isAnimPacked;
    auto framesOf = [this, packed](const std::string& stem, int count) {
        return packed ? LoadPackedFrames(stem, count) : LoadNonPackedFrames(stem, count);
    };
    // The returned frames are not used; for a packed element the call matters because it can bring
    // the sheet into the cache.
    framesOf(element->m_fileName, element->m_numberOfFrames);
    auto* sprite = engine::Sprite::create(frameName(element->m_fileName, 1, true));
    placeAnimationSprite(sprite, element);

    std::vector<engine::FiniteTimeAction*> steps;
    for (const auto& action : element->m_actions) {
        for (const auto& compound : action->m_compoundActions) {
            const auto frames = framesOf(compound->m_name, compound->m_numberOfFrames);
            // A step with no frames or no loops is dropped and the others close up. The loop count
            // must be positive here because it is cast to unsigned below.
            if (frames.empty() || compound->m_numberOfLoops <= 0) continue;
            auto* animate = engine::Animate::create(engine::Animation::create(
                frames, compound->m_animationSpeed, static_cast<unsigned>(compound->m_numberOfLoops)));
            engine::FiniteTimeAction* step = compound->m_forward ? animate : animate->reverse();
            if (step) steps.push_back(step);
        }
    }
    if (!steps.empty()) element->m_compoundSequenceAction = engine::Sequence::create(steps);
}

// Stacks the numbered pictures at one position inside a container. The container is the piece, so
// an action such as "fadein" works on the whole stack, while runCrossFade picks out the pictures
// by TAG_FADE_FRAME and relies on their being added in order.
void NewLevelsSessionScene::LoadLoopedFadeSprite(JsonElement* element, const std::string& stem, int count) {
    auto* container = engine::Sprite::create();
    container->setCascadeOpacityEnabled(true);
    container->setTag(TAG_PIECE);
    // In "mountain" the first picture shows before the loop starts; elsewhere all fade in.
    const bool firstShown = m_levelName == "mountain";
    for (int i = 1; i <= clampFrames(count); ++i) {
        auto* frame = engine::Sprite::create(frameName(stem, i, false));
        frame->setTag(TAG_FADE_FRAME);
        frame->setAnchorPoint(engine::Vec2(element->m_anchorX, element->m_anchorY));
        frame->setPosition(placeRuleA(element->m_positionX, element->m_positionY, m_levelSize, m_scale));
        frame->setOpacity(i == 1 && firstShown ? 255 : 0);
        container->addChild(frame);
    }
    element->addChild(container);
}

void NewLevelsSessionScene::LoadParticleSystem(JsonElement* element, const std::string& file) {
    if (!isSafePackName(file)) return;
    auto* particles =
        engine::ParticleSystem::create(engine::FileUtils::getInstance().getWritablePath() + m_packFolder + file);
    if (!particles) return;
    particles->setPosition(placeParticles(element->m_positionX, element->m_positionY, m_levelSize, m_scale));
    particles->setRotation(element->m_rotation);
    // A tag of its own keeps fades and moves, which act on TAG_PIECE, away from the particles.
    particles->setTag(TAG_PARTICLES);
    // The system waits switched off until a "particleStart" action resets it.
    particles->stopSystem();
    element->addChild(particles);
}

// ---- every unpaused frame ----

void NewLevelsSessionScene::advanceLandscape(float dt) {
    advanceRelaxation(dt);
    m_cumulativeRelaxation = readCumulativeRelaxation();
    updateCustomActions(dt);
    // Every pass draws new thresholds, so the pace of the passes is part of the odds. Running
    // updateActions on every frame would give an action many more draws and start it earlier in
    // its window.
    if (getSceneTime() - m_lastActionPass > 1.0) {
        m_lastActionPass = getSceneTime();
        updateActions();
    }
}

// Scrolling runs all the time, while slow moves and slow scaling follow the relaxation itself, not
// the clock: if the relaxation stands still, so do they.
void NewLevelsSessionScene::updateCustomActions(float dt) {
    const float cr = m_cumulativeRelaxation;
    for (const Continuous& slot : m_continuous) {
        engine::Node* piece = slot.piece;
        const JsonElementAction& action = *slot.action;
        if (slot.kind == Continuous::Kind::Scroll) {
            // For a scroll, m_duration serves as a speed in units per second: 20 over a frame of
            // 0.05 s moves the piece 1 to the left.
            float x = piece->getPositionX() - dt * action.m_duration;
            const float half = piece->getContentSize().width / 2;
            // With a width of 1000 the piece jumps to 500 once x falls below -500. The twin, 999.8
            // further on, stood at about 500 just then, so the picture seems to carry on.
            if (x + half < 0) x = half;
            piece->setPositionX(x);
            continue;
        }
        // The window includes its start but not its stop. An empty window, with start equal to
        // stop, therefore never matches, and the division below cannot be by zero. Outside the
        // window the piece keeps its last position or scale.
        if (!(action.m_timeStart <= cr && cr < action.m_timeStop)) continue;
        // Share of the window passed, from 0 to just under 1: a window of 10 to 20 at a relaxation
        // of 15 gives 0.5, halfway between the start and end values.
        const float f = (cr - action.m_timeStart) / (action.m_timeStop - action.m_timeStart);
        if (slot.kind == Continuous::Kind::MoveSlow) {
            piece->setPosition(m_levelSize.width * (action.m_startPositionX * (1 - f) + action.m_endPositionX * f),
                               m_levelSize.height * (action.m_startPositionY * (1 - f) + action.m_endPositionY * f));
        } else {
            piece->setScale(action.m_startScale + (action.m_endScale - action.m_startScale) * f);
        }
    }
}

void NewLevelsSessionScene::updateActions() {
    for (const Piece& slot : m_pieces) {
        for (const auto& action : slot.element->m_actions) {
            if (action->m_started) continue;
            // A fresh draw on every pass: the later in its window, the likelier an action starts.
            const float threshold = randomFloatBetween(action->m_timeStart, action->m_timeStop);
            if (m_cumulativeRelaxation < threshold) continue;
            // Set whether or not runOneShot finds something to run, so an action without a piece
            // or frames is not tried again on later passes.
            action->m_started = true;
            runOneShot(slot.element, slot.piece, *action);
        }
    }
}

// Carries out one started action by its type name. "scroll", "moveSlow" and "scaleSlow" actions
// come through here as well, match no branch and do nothing, because updateCustomActions handles
// them.
void NewLevelsSessionScene::runOneShot(JsonElement* element, engine::Node* piece, const JsonElementAction& action) {
    const std::string& type = action.m_type;
    // Dealt with before the test for a piece, since particle elements have none.
    if (type == "particleStart" || type == "particleStop") {
        auto* particles = dynamic_cast<engine::ParticleSystem*>(element->getChildByTag(TAG_PARTICLES));
        if (!particles) return;
        if (type == "particleStart") {
            particles->resetSystem();
        } else {
            particles->stopSystem();
        }
        return;
    }
    if (!piece) return;
    const float d = action.m_duration;
    if (type == "fadein") {
        piece->runAction(engine::FadeTo::create(d, 255));
    } else if (type == "fadeout") {
        piece->runAction(engine::FadeTo::create(d, 0));
    } else if (type == "move") {
        // The end position is a share of the level size: 0.5 by 0.5 is its centre, with no special
        // case for numbers above 1.
        piece->runAction(engine::MoveTo::create(
            d, engine::Vec2(m_levelSize.width * action.m_endPositionX, m_levelSize.height * action.m_endPositionY)));
    } else if (type == "animate") {
        auto* animation = dynamic_cast<engine::FiniteTimeAction*>(element->m_animationAction.get());
        if (!animation) return;
        // Each run plays its own copy: "animate" and "animateForwardBackward" may share one.
        auto* once = animation->clone();
        const float cycle = once->getDuration() + std::max(0.0f, action.m_delayBetween);
        // Repeats only if a round takes some time, because an endless repeat of zero length would
        // never let a frame finish. A negative delay counts as none in this test. Otherwise the
        // animation plays once.
        if (action.m_looping && cycle > 0) {
            piece->runAction(engine::RepeatForever::create(
                engine::Sequence::create({once, engine::DelayTime::create(action.m_delayBetween)})));
        } else {
            piece->runAction(once);
        }
    } else if (type == "animateForwardBackward") {
        auto* animation = dynamic_cast<engine::FiniteTimeAction*>(element->m_animationAction.get());
        if (!animation || action.m_numberOfLoops <= 0) return;
        auto* back = animation->reverse();
        if (!back) return;
        // One loop is forward, pause, backward, so three loops play the frames there and back
        // three times. The forward part is a clone, which leaves the stored animation free for
        // other runs.
        piece->runAction(engine::Repeat::create(
            engine::Sequence::create({animation->clone(), engine::DelayTime::create(action.m_delayBetween), back}),
            static_cast<unsigned>(action.m_numberOfLoops)));
    } else if (type == "compound") {
        // A clone runs, so the stored sequence itself is never attached to a node.
        if (auto* sequence = element->m_compoundSequenceAction.get()) piece->runAction(sequence->clone());
    } else if (type == "loopFadeStart") {
        runCrossFade(element, piece, d);
    } else if (type == "loopFadeStop") {
        for (engine::Node* frame : piece->getChildren()) {
            if (frame->getTag() != TAG_FADE_FRAME) continue;
            // The endless cross-fade has to stop first, or it would go on changing the opacity
            // against the final fade. Afterwards all the pictures come up to full within a second.
            frame->stopAllActions();
            frame->runAction(engine::FadeTo::create(1.0f, 255));
        }
    }
}

// Each picture shows in turn for 2e of a cycle T = 2ne, fading over e at either end.
void NewLevelsSessionScene::runCrossFade(JsonElement* element, engine::Node* piece, float e) {
    if (!(e > 0)) return;  // a cycle of no length would repeat for ever within one frame
    // With three pictures and e = 2 the cycle is 12. The first is full until 2, gone from 4 to 8
    // and full again at 10. The second rises from 0 to 2 and falls from 6 to 8; the third rises
    // from 4 to 6 and falls from 10 to 12. Each is fully in before the one under it begins to go.
    const float cycle = 2.0f * static_cast<float>(element->m_numberOfFrames) * e;
    // Limits waits at zero: with a single picture the cycle is 2e, so cycle - 4e would be
    // negative.
    auto wait = [](float seconds) { return engine::DelayTime::create(std::max(0.0f, seconds)); };
    int k = 0;
    for (engine::Node* frame : piece->getChildren()) {
        if (frame->getTag() != TAG_FADE_FRAME) continue;
        engine::Sequence* loop;
        if (k == 0) {
            // Assumes the first picture is already showing. Where it starts at opacity 0, it first
            // appears with the fade near the end of the cycle.
            loop = engine::Sequence::create({wait(e), engine::FadeTo::create(e, 0), wait(cycle - 4 * e),
                                             engine::FadeTo::create(e, 255), wait(e)});
        } else {
            const float before = 2 * e * static_cast<float>(k - 1);
            // The last wait fills up the rest, so every picture's sequence adds up to the same
            // cycle; if the lengths differed, the pictures would drift apart with each repeat.
            loop = engine::Sequence::create({wait(before), engine::FadeTo::create(e, 255), wait(2 * e),
                                             engine::FadeTo::create(e, 0), wait(cycle - before - 4 * e)});
        }
        frame->runAction(engine::RepeatForever::create(loop));
        ++k;
    }
}

engine::Scene* NewLevelsSessionScene::newPlayScene() {
    // Must come before the scene is created, because init reads the level's name back through
    // getLevelToLoad.
    AppUtils::setLevelToLoad(m_levelName);
    return Scenes::newLevelsSession();
}

// ---- teardown ----

NewLevelsSessionScene::~NewLevelsSessionScene() {
    // Runs while m_root still holds the elements, since m_pieces has only plain pointers to them.
    // Clearing m_actions also leaves the pointers in m_continuous dangling, so no update may
    // follow.
    for (const Piece& slot : m_pieces) {
        slot.element->m_animationAction = nullptr;
        slot.element->m_compoundSequenceAction = nullptr;
        slot.element->m_actions.clear();
    }
    // The sprites leave the scene before the frames and textures they show are taken out of the
    // caches. m_root can be null when init stopped before loadJsonLevel.
    if (m_root) m_root->removeFromParent();
    auto& frames = engine::SpriteFrameCache::getInstance();
    auto& textures = engine::TextureCache::getInstance();
    // Covers a level that failed to load too, because loadJsonLevel may have loaded sheets before
    // it returned false.
    for (const std::string& sheet : m_sheets) {
        frames.removeSpriteFramesFromFile(sheet + ".plist");
        textures.removeTextureForKey(sheet + ".png");
    }
}
