// The surface the director draws to: a window, or an off-screen image in headless runs.
//
//   director->setView(std::move(view));          // the director owns it from then on
//   while (view->pollEvents()) { ...one frame: beginFrame(), draw through getRenderer(), endFrame() }
#pragma once

#include <engine/base/Types.h>

#include <string>

namespace engine {

class Renderer;

// What the director needs of a drawing surface. A concrete view feeds its input into the engine
// from pollEvents():
// - pointer presses, moves and releases as touches in design units (y up), converted with
//   Director::pixelToDesign, through EventDispatcher::handleTouchBegan/Moved/Ended/Cancelled;
// - keys through EventDispatcher::handleKeyPressed/handleKeyReleased, typed text through
//   EventDispatcher::handleTextInput (text input is wanted while
//   EventDispatcher::getTextInputTarget() is not null);
// - losing the window's focus through EventDispatcher::releaseAllKeys();
// - minimise and restore through Director::enterBackground() and Director::enterForeground().
// The director reads getFrameSize() every frame and works out the viewport from it. A frame is
// drawn as: the director sets the renderer's viewport (Renderer::setViewport with the running
// scene's size and Director::getViewport()), calls beginFrame() (which starts the renderer's frame,
// black outside the viewport), visits the scene, then calls endFrame() (flush and present).
class View {
public:
    virtual ~View();

    // The drawable size in pixels.
    virtual Size getFrameSize() const = 0;
    // Reads pending window and input events and feeds them into the engine. Returns false once the
    // window was closed. Called every frame, also while the frame loop is stopped.
    virtual bool pollEvents() = 0;
    virtual void beginFrame() = 0;
    virtual void endFrame() = 0;
    virtual Renderer* getRenderer() = 0;
    // Writes the last finished frame as a PNG file.
    virtual bool saveScreenshot(const std::string& pngPath) = 0;
    // Blocks for up to `seconds` until an event or a closure for the main thread arrives; the
    // frame loop waits here while nothing is pending. True when something arrived.
    virtual bool waitForEvents(double seconds);
};

}  // namespace engine
