/*
 * Keeps a stack of scenes, runs frames over the top one and maps between design units and output
 * pixels. Scene calls merely record a request, and the next animated frame applies it before it
 * reads input, advances actions and timers, draws, and drains the autorelease pool. The stack owns
 * one reference to each scene on it, taken when the change was requested. Without a view the same
 * loop runs undrawn, at a frame size set by hand. reset() takes all this down in order, so that
 * the one instance can be used again.
 */
#include <engine/app/Director.h>

#include <engine/base/Screen.h>
#include <engine/scene/ActionManager.h>
#include <engine/app/Application.h>
#include <engine/base/Log.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/base/Ref.h>
#include <engine/scene/Scheduler.h>
#include <engine/app/View.h>
#include <engine/events/EventDispatcher.h>
#include <engine/render/FontCache.h>
#include <engine/render/Renderer.h>
#include <engine/scene/Scene.h>

#include <engine/base/ThreadCheck.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace engine {

Director* Director::getInstance() {
    // Never destroyed: node destructors may run during static destruction and still reach it.
    static Director* director = new Director();
    return director;
}

Director::Director()
    : m_scheduler(&Scheduler::getInstance()),
      m_actionManager(&ActionManager::getInstance()),
      m_eventDispatcher(std::make_unique<EventDispatcher>()) {
    // The layers below read the screen and the running scene without knowing the director.
    Screen::setFrameSizeSource([] { return getInstance()->getFrameSize(); });
    Scene::setRunningSource([] { return getInstance()->getRunningScene(); });
}

Director::~Director() = default;

// ---- the view ----

void Director::setView(std::unique_ptr<View> view) {
    // The view held before is destroyed here; a null view puts getFrameSize() back on the headless
    // size.
    m_view = std::move(view);
}

void Director::setHeadlessFrameSize(const Size& pixels) {
    m_headlessFrameSize = pixels;
}

Size Director::getFrameSize() const {
    return m_view ? m_view->getFrameSize() : m_headlessFrameSize;
}

// ---- scenes ----

void Director::requestChange(Change change, Scene* scene) {
    if (scene != nullptr) {
        // Keeps the scene alive past the autorelease pool's drain until a later frame applies the
        // change.
        scene->retain();
    }
    // The last request of a frame wins; a scene it displaces dies without entering.
    Scene* discarded = m_pendingScene;
    m_pendingChange = change;
    m_pendingScene = scene;
    if (discarded != nullptr) {
        // Released after the new scene is retained and stored: asking for the same scene twice
        // keeps it alive, and a destructor that runs here already finds the new request in place.
        discarded->release();
    }
}

void Director::runWithScene(Scene* scene) {
    ENGINE_ASSERT_MAIN_THREAD("Director::runWithScene");
    if (scene != nullptr) {
        m_ended = false;
        // On an empty stack the scene becomes the first entry; otherwise it takes the place of the
        // top one and leaves those underneath.
        requestChange(m_sceneStack.empty() ? Change::Push : Change::Replace, scene);
    }
}

void Director::replaceScene(Scene* scene) {
    ENGINE_ASSERT_MAIN_THREAD("Director::replaceScene");
    if (scene != nullptr) {
        requestChange(Change::Replace, scene);
    }
}

void Director::pushScene(Scene* scene) {
    ENGINE_ASSERT_MAIN_THREAD("Director::pushScene");
    if (scene != nullptr) {
        requestChange(Change::Push, scene);
    }
}

void Director::popScene() {
    ENGINE_ASSERT_MAIN_THREAD("Director::popScene");
    // A pop right after a push in the same frame takes the pushed scene back: the stack stays as
    // it was, rather than the pop winning over the push and popping the scene underneath.
    if (m_pendingChange == Change::Push && !m_sceneStack.empty()) {
        // The empty request displaces the push, and requestChange drops the reference held on the
        // pushed scene.
        requestChange(Change::None, nullptr);
        return;
    }
    // With nothing on the stack a pending push is displaced as well, and the pop then ends the
    // loop when it is applied.
    requestChange(Change::Pop, nullptr);
}

void Director::popToRootAndReplaceScene(Scene* scene) {
    ENGINE_ASSERT_MAIN_THREAD("Director::popToRootAndReplaceScene");
    if (scene != nullptr) {
        // The whole stack leaves, the root included, and the new scene becomes the root.
        requestChange(Change::ReplaceStack, scene);
    }
}

void Director::end() {
    ENGINE_ASSERT_MAIN_THREAD("Director::end");
    // The frame in flight is still finished and drawn; the next one applies the end, unless
    // another request displaces it first.
    requestChange(Change::End, nullptr);
}

Scene* Director::getRunningScene() const {
    return m_sceneStack.empty() ? nullptr : m_sceneStack.back();
}

std::string Director::getRunningSceneName() const {
    const Scene* scene = getRunningScene();
    return scene ? scene->getName() : std::string();
}

void Director::applyPendingChange() {
    // The request is taken out of the fields before any scene is called: onExit, cleanup or
    // onEnter may ask for another change, which then waits for the next frame.
    const Change change = m_pendingChange;
    Scene* scene = m_pendingScene;  // the reference moves to the stack
    m_pendingChange = Change::None;
    m_pendingScene = nullptr;

    std::vector<Scene*> leaving;
    switch (change) {
        case Change::None:
            return;
        case Change::Replace:
            if (!m_sceneStack.empty()) {
                leaving.push_back(m_sceneStack.back());
                m_sceneStack.pop_back();
            }
            break;
        case Change::Push:
            // The covered scene stops running but is neither cleaned up nor released, since a pop
            // can bring it back.
            if (!m_sceneStack.empty() && m_sceneStack.back()->isRunning()) {
                m_sceneStack.back()->onExit();
            }
            break;
        case Change::Pop:
            if (!m_sceneStack.empty()) {
                leaving.push_back(m_sceneStack.back());
                m_sceneStack.pop_back();
            }
            // Popping the last scene ends the loop, as there is nothing left to run.
            if (m_sceneStack.empty()) {
                m_ended = true;
            }
            break;
        case Change::ReplaceStack:
        case Change::End:
            // Top first: a stack of A, B, C leaves as C, B, A.
            leaving.assign(m_sceneStack.rbegin(), m_sceneStack.rend());
            m_sceneStack.clear();
            if (change == Change::End) {
                m_ended = true;
            }
            break;
    }

    for (Scene* old : leaving) {
        // A scene covered by a push has already had its onExit and must not get a second one.
        if (old->isRunning()) {
            old->onExit();
        }
        old->cleanup();
    }
    if (scene != nullptr) {
        m_sceneStack.push_back(scene);
    }
    // Enters a new scene or the one a pop has uncovered.
    if (Scene* running = getRunningScene(); running != nullptr && !running->isRunning() && !m_ended) {
        running->onEnter();
    }
    // The old scenes die last, after their successor was built and entered.
    for (Scene* old : leaving) {
        old->release();
    }
}

// ---- geometry ----

Size Director::getVisibleSize() const {
    return Screen::visibleSizeFor(getFrameSize());
}

// The size the running scene was laid out for; the visible size when there is none.
static Size layoutSize(const Scene* running, const Size& visible) {
    // A zero width or height would become a divisor in getViewportScale, so such a scene counts as
    // having no size.
    if (running != nullptr && running->getContentSize().width > 0 && running->getContentSize().height > 0) {
        return running->getContentSize();
    }
    return visible;
}

float Director::getViewportScale() const {
    const Size frame = getFrameSize();
    const Size layout = layoutSize(getRunningScene(), getVisibleSize());
    // The smaller ratio makes the whole layout fit. A 1920 x 1080 frame and a 1280 x 960 layout
    // give 1.5 and 1.125, so the scale is 1.125.
    return std::min(frame.width / layout.width, frame.height / layout.height);
}

Rect Director::getViewport() const {
    const Size frame = getFrameSize();
    const Size layout = layoutSize(getRunningScene(), getVisibleSize());
    const float scale = getViewportScale();
    const float width = layout.width * scale;
    const float height = layout.height * scale;
    // Centred, with the rest left as bars: in the same example the viewport is 1440 x 1080 at x
    // 240, y 0.
    return {(frame.width - width) / 2, (frame.height - height) / 2, width, height};
}

Vec2 Director::pixelToDesign(const Vec2& pixel) const {
    const Rect viewport = getViewport();
    const float scale = getViewportScale();
    // A frame without an area gives scale 0, which the division below could not take.
    if (scale <= 0) {
        return Vec2::ZERO;
    }
    // Pixel y grows downwards and design y upwards, hence the subtraction from the viewport's far
    // edge. With the viewport at x 240 and scale 1.125, pixel (960, 540) becomes (640, 480). A
    // point on the bars falls outside the layout and is not clamped.
    return {(pixel.x - viewport.origin.x) / scale, (viewport.getMaxY() - pixel.y) / scale};
}

Rect Director::designToPixelRect(const Rect& rect) const {
    const Rect viewport = getViewport();
    const float scale = getViewportScale();
    // The rectangle's top edge in design units becomes its origin in pixels. In the same example a
    // 128 x 96 rectangle at (0, 0) lands at (240, 972) and measures 144 x 108.
    return {viewport.origin.x + rect.getMinX() * scale, viewport.getMaxY() - rect.getMaxY() * scale,
            rect.size.width * scale, rect.size.height * scale};
}

// ---- the frame loop ----

void Director::stopAnimation() {
    m_animating = false;
}

void Director::startAnimation() {
    if (!m_animating) {
        m_animating = true;
        // The wait while stopped can be long; a zero delta keeps actions and timers from jumping
        // by it. A start while already running leaves the delta alone.
        m_nextDeltaZero = true;
    }
}

void Director::enterBackground() {
    if (Application* app = Application::getInstance()) {
        app->applicationDidEnterBackground();
    } else {
        stopAnimation();
    }
}

void Director::enterForeground() {
    if (Application* app = Application::getInstance()) {
        app->applicationWillEnterForeground();
    } else {
        startAnimation();
    }
}

bool Director::mainLoop(float dt) {
    ENGINE_ASSERT_MAIN_THREAD("Director::mainLoop");
    if (m_ended) {
        return false;
    }
    // A frame run from inside a frame would step the callback in flight again, and again.
    if (m_inFrame) {
        log("Director::mainLoop: called from inside a frame; refused");
        // True, so that the inner caller does not take the refusal for the end of the program.
        return true;
    }
    m_inFrame = true;
    const bool going = runFrame(dt);
    m_inFrame = false;
    return going;
}

bool Director::runFrame(float dt) {
    // Scene changes, actions, timers and drawing wait too. The autorelease pool is not drained
    // here, so what an input handler autoreleases stays until a full frame or reset().
    if (!m_animating) {
        // Stopped: read window events only, so a restore is seen; queued closures wait.
        if (!readInput()) {
            m_ended = true;
        }
        return !m_ended;
    }
    if (m_nextDeltaZero) {
        dt = 0;
        m_nextDeltaZero = false;
    }
    m_deltaTime = dt;
    // The clock sums the deltas, so time spent stopped does not count in it.
    m_frameClock += dt;
    MainThreadQueue::getInstance().setFrameTime(m_frameClock);
    m_scheduler->beginFrame();

    // At this point a change asked for by a scene's own callback no longer pulls that scene away
    // from under it, and the new scene gets input, updates and a picture in this same frame.
    applyPendingChange();
    if (m_ended) {
        return false;
    }
    if (!readInput()) {
        m_ended = true;
        return false;
    }
    // Actions and timers both run before drawing, so what they change shows in this frame.
    m_actionManager->update(dt);
    m_scheduler->update(dt);
    drawScene();
    AutoreleasePool::getInstance().clear();
    // Drained: an object autoreleased in the frame lives until its end, never into the next.
    assert(AutoreleasePool::getInstance().size() == 0);
    ++m_totalFrames;
    return !m_ended;
}

bool Director::readInput() {
    // A closed window ends the frame before the input source is run; without a view that source is
    // the one input read here.
    if (m_view && !m_view->pollEvents()) {
        return false;
    }
    if (m_inputSource) {
        // Held: the source may replace itself from inside.
        const std::function<void()> source = m_inputSource;
        source();
    }
    return true;
}

void Director::setInputSource(std::function<void()> source) {
    m_inputSource = std::move(source);
}

double Director::secondsUntilNextWork() const {
    // A waiting change or a fresh restart needs a frame soon, even when nothing moves.
    if (m_ended || m_pendingChange != Change::None || m_nextDeltaZero) {
        return 0;
    }
    // Tested before actions and closures: neither advances while stopped, so counting them would
    // keep the loop turning for nothing.
    if (!m_animating) {
        // Stopped: only window events matter, and they end the wait themselves.
        return 1e9;
    }
    if (m_actionManager->hasRunningActions() || MainThreadQueue::getInstance().pending() > 0) {
        return 0;
    }
    return m_scheduler->secondsUntilNextWork();
}

// ---- drawing ----

void Director::appendNodesInDrawOrder(std::vector<Node*>& out) const {
    if (Scene* scene = getRunningScene()) {
        scene->appendNodesInDrawOrder(out);
    }
}

void Director::drawScene() {
    if (!m_view) {
        return;
    }
    Renderer* renderer = m_view->getRenderer();
    Scene* scene = getRunningScene();
    if (renderer != nullptr) {
        renderer->setViewport(layoutSize(scene, getVisibleSize()), getViewport());
        // Text is rasterised at the output's pixels per design unit.
        FontCache::getInstance().setPixelScale(renderer->getPixelScale().y);
    }
    m_view->beginFrame();
    if (renderer != nullptr && scene != nullptr) {
        // The split below needs this list in ascending global z order: with -2, -1, 3 and 5 the
        // first two are drawn under the scene and the last two over it.
        scene->getLiftedNodes(m_liftedScratch);
        auto visitLifted = [&](Node* node) {
            const Node* parent = node->getParent();
            Node::s_visitGroupRoot = node;
            // A lifted node is drawn apart from its parent's visit, so the parent's world
            // transform has to be supplied here.
            node->visit(*renderer, parent ? parent->getNodeToWorldTransform() : AffineTransform::IDENTITY, 0);
            Node::s_visitGroupRoot = nullptr;
        };
        auto firstAbove = std::find_if(m_liftedScratch.begin(), m_liftedScratch.end(),
                                       [](const Node* n) { return n->getGlobalZOrder() > 0; });
        std::for_each(m_liftedScratch.begin(), firstAbove, visitLifted);
        scene->visit(*renderer, AffineTransform::IDENTITY, 0);
        std::for_each(firstAbove, m_liftedScratch.end(), visitLifted);
    }
    m_view->endFrame();
    // Frames drawn before there is a scene do not count as the first.
    if (scene != nullptr) markFirstFrame();
}

void Director::markFirstFrame() {
    // The start-up benchmark names a file to learn when the program's first frame was drawn: the
    // monotonic clock's nanoseconds then, written once per process.
    static bool marked = false;
    if (marked) return;
    // Set before the variable is looked up, so later frames skip the lookup even when no file is
    // named.
    marked = true;
    const char* path = std::getenv("ENGINE_FIRST_FRAME_MARK");
    if (path == nullptr || *path == '\0') return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (FILE* file = std::fopen(path, "w")) {
        // Seconds and nanoseconds become one number: 12 s and 345 ns are written as 12000000345.
        std::fprintf(file, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fclose(file);
    }
}

// ---- reset ----

void Director::reset() {
    // A scene still waiting is dropped without being entered.
    if (m_pendingScene != nullptr) {
        m_pendingScene->release();
        m_pendingScene = nullptr;
    }
    m_pendingChange = Change::End;
    // Goes through the normal end, so scenes get onExit and cleanup while the view and the
    // managers still exist; the calls that follow clear what the scenes left behind.
    applyPendingChange();
    m_actionManager->removeAllActions();
    m_scheduler->unscheduleAll();
    m_eventDispatcher->removeAllEventListeners();
    m_eventDispatcher->handleTouchCancelled();
    m_eventDispatcher->releaseAllKeys();
    m_eventDispatcher->setTextInputTarget(nullptr);
    MainThreadQueue::getInstance().clear();
    // Drained after scenes, timers, listeners and closures are dropped, so objects autoreleased by
    // their teardown go as well, and before the view is destroyed.
    AutoreleasePool::getInstance().clear();
    m_view.reset();
    m_headlessFrameSize = Size(DESIGN_WIDTH, DESIGN_HEIGHT);
    Screen::setContentScaleFactor(1);
    m_animationInterval = 1.0 / 60;
    m_animating = true;
    m_nextDeltaZero = false;
    m_inputSource = nullptr;
    m_deltaTime = 0;
    m_totalFrames = 0;
    // Applying the end above set this flag; left set, mainLoop would refuse to run another frame.
    m_ended = false;
}

}  // namespace engine
