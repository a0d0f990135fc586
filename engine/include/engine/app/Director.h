// The one director: the scene stack, the frame, the screen geometry and the engine's managers.
//
//   auto* director = engine::Director::getInstance();
//   director->runWithScene(SplashScene::create());
//   director->replaceScene(MenuScene::create());   // takes effect at the start of the next frame
//   engine::Size visible = director->getVisibleSize();
#pragma once

#include <engine/base/Screen.h>
#include <engine/base/Types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class ActionManager;
class EventDispatcher;
class Node;
class Scene;
class Scheduler;
class View;

// Runs the frame in a fixed order: a pending scene change, input, actions, per-frame updates,
// timers, the main-thread queue, drawing, the autorelease pool. Scene changes asked for during a
// frame happen at the start of the next one; of two asked for in one frame the last wins, and
// a discarded scene is destroyed without entering. The old scene leaves (onExit, cleanup) before
// the new one enters, and is destroyed after it entered.
//
// Geometry: the design is 1024 x 768 points; the visible height stays 768 and the visible width
// follows the window's aspect between 4:3 and 21:9 (1024 to 1792), always that of the window now.
// A scene keeps the size it was made with as its layout, and the viewport fits the running
// scene's layout into the window's pixels: a window resized under a running scene letter- or
// pillar-boxes that scene, and the next scene takes the new shape.
class Director {
public:
    static constexpr float DESIGN_WIDTH = Screen::DESIGN_WIDTH;
    static constexpr float DESIGN_HEIGHT = Screen::DESIGN_HEIGHT;
    static constexpr float MAX_VISIBLE_WIDTH = Screen::MAX_VISIBLE_WIDTH;

    static Director* getInstance();

    Scheduler* getScheduler() const { return m_scheduler; }
    ActionManager* getActionManager() const { return m_actionManager; }
    EventDispatcher* getEventDispatcher() const { return m_eventDispatcher.get(); }

    // ---- the view ----
    void setView(std::unique_ptr<View> view);
    View* getView() const { return m_view.get(); }
    // The frame size in pixels used while there is no view (headless runs).
    void setHeadlessFrameSize(const Size& pixels);

    // ---- scenes ----
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    // Covers the running scene, which exits but stays alive underneath.
    void pushScene(Scene* scene);
    // Removes the running scene; the one underneath enters again. Popping the last scene ends.
    // A pop asked for in the frame of a push cancels that push.
    void popScene();
    // Removes every scene of the stack and runs `scene` alone.
    void popToRootAndReplaceScene(Scene* scene);
    // Ends the run: every scene exits and is released, and the frame loop stops.
    void end();
    bool isEnded() const { return m_ended; }
    Scene* getRunningScene() const;
    // The running scene's name; "" when none.
    std::string getRunningSceneName() const;
    size_t getSceneStackSize() const { return m_sceneStack.size(); }

    // ---- geometry ----
    Size getDesignResolutionSize() const { return {DESIGN_WIDTH, DESIGN_HEIGHT}; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const { return Vec2::ZERO; }
    Size getWinSize() const { return getVisibleSize(); }
    Size getFrameSize() const;
    // Where the visible area lies in the window, in pixels, origin at the top left.
    Rect getViewport() const;
    // Pixels per design point.
    float getViewportScale() const;
    // A window pixel (origin top left) as a design point (y up).
    Vec2 pixelToDesign(const Vec2& pixel) const;
    // A rectangle in design units (world space) as window pixels, origin top left.
    Rect designToPixelRect(const Rect& rect) const;
    // Image pixels per point, read when textures and frames are made.
    float getContentScaleFactor() const { return Screen::getContentScaleFactor(); }
    void setContentScaleFactor(float factor) { Screen::setContentScaleFactor(factor); }

    // ---- the frame loop ----
    void setAnimationInterval(double seconds) { m_animationInterval = seconds; }
    double getAnimationInterval() const { return m_animationInterval; }
    // Stops frames (the background): only window events are read. Posted closures wait.
    void stopAnimation();
    // Starts frames again; the first frame after a restart gets dt 0.
    void startAnimation();
    bool isAnimating() const { return m_animating; }
    // One turn of the loop: a whole frame of `dt` seconds while animating, else only window events.
    // Returns false once the window was closed or the director ended. Refused (true, nothing
    // done) when called from inside a frame.
    bool mainLoop(float dt);
    // The app went to the background / came back: tells the application, or stops / starts the
    // frame loop when there is none.
    void enterBackground();
    void enterForeground();
    float getDeltaTime() const { return m_deltaTime; }
    // Called in each frame's input phase, after the window's events (and while stopped, as they
    // are): how a headless stage delivers its touches and keys where the window would.
    void setInputSource(std::function<void()> source);
    uint64_t getTotalFrames() const { return m_totalFrames; }
    // How long the loop may wait for input before the next frame has work: 0 while a scene change,
    // an action, a per-frame update or a closure for the main thread is pending, else the time to
    // the next timer (a very large number without one). A frame that looks the same as the last
    // one is not drawn again; the view's renderer counts both kinds of frame.
    double secondsUntilNextWork() const;

    // ---- drawing order ----
    // Every node of the running scene that is drawn, in drawing order (hidden subtrees left out).
    void appendNodesInDrawOrder(std::vector<Node*>& out) const;

    // Ends every scene, drops every action, timer and listener, drains the pool, releases the view
    // and resets the geometry: the state of a fresh run. The end of a run, and tests.
    void reset();

private:
    // Notes the first drawn frame of the process where the start-up benchmark asks for it.
    static void markFirstFrame();
    Director();
    ~Director();


    enum class Change { None, Replace, Push, Pop, ReplaceStack, End };
    void requestChange(Change change, Scene* scene);
    void applyPendingChange();
    bool runFrame(float dt);
    // The input phase; false once the window was closed.
    bool readInput();
    void drawScene();

    // The scene layer's own, which its nodes reach without the director.
    Scheduler* m_scheduler;
    ActionManager* m_actionManager;
    std::unique_ptr<EventDispatcher> m_eventDispatcher;
    std::unique_ptr<View> m_view;
    Size m_headlessFrameSize{DESIGN_WIDTH, DESIGN_HEIGHT};

    std::vector<Scene*> m_sceneStack;  // retained
    Change m_pendingChange = Change::None;
    Scene* m_pendingScene = nullptr;   // retained
    bool m_ended = false;


    double m_animationInterval = 1.0 / 60;
    bool m_animating = true;
    bool m_nextDeltaZero = false;
    bool m_inFrame = false;
    // Seconds of frame time since the start, for the main-thread queue's delivery.
    double m_frameClock = 0;
    std::function<void()> m_inputSource;
    float m_deltaTime = 0;
    uint64_t m_totalFrames = 0;

    std::vector<Node*> m_liftedScratch;
};

}  // namespace engine
