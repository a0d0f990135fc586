/*
 * Ties an engine widget to a platform web view that the engine does not draw. The widget forwards
 * its calls to its CorvaneWebViewImpl, which passes them to the helper with an integer tag. Page
 * events come back with that tag, are looked up in a shared map and reach the callbacks set on the
 * widget. While the widget is in the running scene, update keeps the platform view's rectangle in
 * step with it, and onEnter and onExit show and hide it.
 */
#include "cloud/ui/CorvaneWebView.h"

#include "platform/webview/CorvaneWebViewHelper.h"

#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>

#include <cmath>
#include <map>

namespace Medable {

namespace {

// Maps tags to live objects without owning them: the constructor adds an entry and the destructor
// removes it. As a function-local static it is built on first use.
std::map<int, CorvaneWebViewImpl*>& views() {
    static std::map<int, CorvaneWebViewImpl*> byTag;
    return byTag;
}

// Null for a tag without a live object, such as that of an event arriving after its view was
// removed; the event handlers rely on this.
CorvaneWebViewImpl* find(int viewTag) {
    auto it = views().find(viewTag);
    return it == views().end() ? nullptr : it->second;
}

// The handlers are shared by all the views and tell them apart by tag, so connecting once per
// process is enough. Later constructor calls return at the flag.
void connectPageEvents() {
    static bool connected = false;
    if (connected) return;
    connected = true;
    Corvane::WebViewPageEvents events;
    events.shouldStartLoading = &CorvaneWebViewImpl::shouldStartLoading;
    events.didFinishLoading = &CorvaneWebViewImpl::didFinishLoading;
    events.didFailLoading = &CorvaneWebViewImpl::didFailLoading;
    events.onJsCallback = &CorvaneWebViewImpl::onJsCallback;
    Corvane::CorvaneWebViewHelper::setPageEvents(std::move(events));
}

}  // namespace

// ---- the platform half ----

CorvaneWebViewImpl::CorvaneWebViewImpl(CorvaneWebView* widget) : owner(widget) {
    connectPageEvents();
    viewTag = Corvane::CorvaneWebViewHelper::createWebView();
    // A tag of -1 means no view was created; it is not registered, and the destructor then has
    // nothing to undo.
    if (viewTag != -1) views()[viewTag] = this;
}

CorvaneWebViewImpl::~CorvaneWebViewImpl() {
    if (viewTag == -1) return;
    Corvane::CorvaneWebViewHelper::removeWebView(viewTag);
    auto it = views().find(viewTag);
    // The entry is erased if it still points to this object, so a newer view registered under the
    // same tag keeps its events.
    if (it != views().end() && it->second == this) views().erase(it);
}

void CorvaneWebViewImpl::loadURL(const std::string& url) { Corvane::CorvaneWebViewHelper::loadUrl(viewTag, url); }
void CorvaneWebViewImpl::loadFile(const std::string& fullPath) {
    Corvane::CorvaneWebViewHelper::loadFile(viewTag, fullPath);
}
void CorvaneWebViewImpl::setMedableCookie(const std::string& name, const std::string& value, const std::string& url) {
    Corvane::CorvaneWebViewHelper::setMedableCookie(viewTag, name, value, url);
}
void CorvaneWebViewImpl::setJavascriptInterfaceScheme(const std::string& scheme) {
    Corvane::CorvaneWebViewHelper::setJavascriptInterfaceScheme(viewTag, scheme);
}
void CorvaneWebViewImpl::evaluateJS(const std::string& script) { Corvane::CorvaneWebViewHelper::evaluateJS(viewTag, script); }
void CorvaneWebViewImpl::setScalesPageToFit(bool fit) { Corvane::CorvaneWebViewHelper::setScalesPageToFit(viewTag, fit); }
void CorvaneWebViewImpl::setVisible(bool visible) { Corvane::CorvaneWebViewHelper::setVisible(viewTag, visible); }
void CorvaneWebViewImpl::setRect(int x, int y, int width, int height) {
    Corvane::CorvaneWebViewHelper::setWebViewRect(viewTag, x, y, width, height);
}

bool CorvaneWebViewImpl::shouldStartLoading(int viewTag, const std::string& url) {
    CorvaneWebViewImpl* impl = find(viewTag);
    // Loading goes ahead when the view is gone or no callback is set; a page is held back just
    // when the widget's callback returns false.
    if (!impl || !impl->owner->onShouldStartLoading) return true;
    return impl->owner->onShouldStartLoading(impl->owner, url);
}

void CorvaneWebViewImpl::didFinishLoading(int viewTag, const std::string& url) {
    CorvaneWebViewImpl* impl = find(viewTag);
    // The callback is optional, and the event is dropped without one. The failure and script
    // handlers work the same way.
    if (impl && impl->owner->onDidFinishLoading) impl->owner->onDidFinishLoading(impl->owner, url);
}

void CorvaneWebViewImpl::didFailLoading(int viewTag, const std::string& url) {
    CorvaneWebViewImpl* impl = find(viewTag);
    if (impl && impl->owner->onDidFailLoading) impl->owner->onDidFailLoading(impl->owner, url);
}

void CorvaneWebViewImpl::onJsCallback(int viewTag, const std::string& message) {
    CorvaneWebViewImpl* impl = find(viewTag);
    if (impl && impl->owner->onJSCallback) impl->owner->onJSCallback(impl->owner, message);
}

// ---- the widget ----

CorvaneWebView* CorvaneWebView::create() { return engine::create<CorvaneWebView>(); }

// The platform view is created together with the widget, before init runs, so the forwarding
// methods have an impl to call from the start.
CorvaneWebView::CorvaneWebView() : impl(std::make_unique<CorvaneWebViewImpl>(this)) {}

// Destroying impl removes the platform view and its map entry, after which no event can reach this
// widget through the map.
CorvaneWebView::~CorvaneWebView() = default;

bool CorvaneWebView::init() {
    if (!Widget::init()) return false;
    setTouchEnabled(false);
    return true;
}

void CorvaneWebView::loadURL(const std::string& url) { impl->loadURL(url); }

void CorvaneWebView::loadFile(const std::string& path) {
    // The platform side is given a full path, so the engine's search paths are resolved here
    // first.
    impl->loadFile(engine::FileUtils::getInstance().fullPathForFilename(path));
}

void CorvaneWebView::setMedableCookie(const std::string& name, const std::string& value, const std::string& url) {
    impl->setMedableCookie(name, value, url);
}

void CorvaneWebView::setJavascriptInterfaceScheme(const std::string& scheme) { impl->setJavascriptInterfaceScheme(scheme); }
void CorvaneWebView::evaluateJS(const std::string& script) { impl->evaluateJS(script); }
void CorvaneWebView::setScalesPageToFit(bool fit) { impl->setScalesPageToFit(fit); }

void CorvaneWebView::setVisible(bool visible) {
    // The widget records the wish even outside the running scene; onEnter reads it back through
    // isVisible and shows the view then.
    Widget::setVisible(visible);
    // Shown only while in the running scene; hidden whenever asked.
    if (!visible || entered) impl->setVisible(visible);
}

void CorvaneWebView::onEnter() {
    Widget::onEnter();
    entered = true;
    scheduleUpdate();
    // Forces the rectangle to be sent again even if it has not changed since the last visit to the
    // scene.
    rectSent = false;
    // Called directly so that the view is in place before it is shown, instead of appearing at an
    // old position until the next frame.
    update(0);
    if (isVisible()) impl->setVisible(true);
}

void CorvaneWebView::onExit() {
    entered = false;
    unscheduleUpdate();
    // Goes to impl directly and leaves the widget's own visible flag alone, so entering the scene
    // again brings the view back.
    impl->setVisible(false);
    Widget::onExit();
}

// Checked on each frame because a move or scaling of a parent node also shifts the view without
// any call on this widget. Both corners are converted to world space, which takes such scaling
// into the size.
void CorvaneWebView::update(float) {
    const engine::Size size = getContentSize();
    const engine::Vec2 lowerLeft = convertToWorldSpace({0, 0});
    const engine::Vec2 upperRight = convertToWorldSpace({size.width, size.height});
    const engine::Rect world(lowerLeft.x, lowerLeft.y, upperRight.x - lowerLeft.x, upperRight.y - lowerLeft.y);
    const engine::Rect pixels = engine::Director::getInstance()->designToPixelRect(world);
    // Skips the platform call while nothing has moved. The unrounded rectangle is compared, and
    // rectSent covers the first pass, when sentRect holds nothing useful.
    if (rectSent && pixels == sentRect) return;
    rectSent = true;
    sentRect = pixels;
    // The platform takes whole pixels; lround goes to the nearest one, with halves away from zero,
    // so 12.5 becomes 13 where a plain cast would give 12.
    impl->setRect(static_cast<int>(std::lround(pixels.origin.x)), static_cast<int>(std::lround(pixels.origin.y)),
                  static_cast<int>(std::lround(pixels.size.width)), static_cast<int>(std::lround(pixels.size.height)));
}

}  // namespace Medable
