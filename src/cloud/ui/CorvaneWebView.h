// CorvaneWebView: a widget that places a platform web view over its own screen rectangle and
// passes the page's events back; pages call the program through URLs of a script scheme.
//
//   auto* view = Medable::CorvaneWebView::create();
//   view->setContentSize(visibleSize);
//   view->setJavascriptInterfaceScheme("corvane");
//   view->setOnJSCallback([](Medable::CorvaneWebView*, const std::string& message) { ... });
//   view->loadURL("https://127.0.0.1:8443/portal/");
#pragma once

#include <engine/ui/Widget.h>

#include <functional>
#include <memory>
#include <string>

namespace Medable {

class CorvaneWebView;

// The platform half: one platform view from construction to destruction, found by its tag.
class CorvaneWebViewImpl {
public:
    explicit CorvaneWebViewImpl(CorvaneWebView* owner);
    ~CorvaneWebViewImpl();
    CorvaneWebViewImpl(const CorvaneWebViewImpl&) = delete;
    CorvaneWebViewImpl& operator=(const CorvaneWebViewImpl&) = delete;

    int getViewTag() const { return viewTag; }
    void loadURL(const std::string& url);
    void loadFile(const std::string& fullPath);
    void setMedableCookie(const std::string& name, const std::string& value, const std::string& url);
    void setJavascriptInterfaceScheme(const std::string& scheme);
    void evaluateJS(const std::string& script);
    void setScalesPageToFit(bool fit);
    void setVisible(bool visible);
    void setRect(int x, int y, int width, int height);

    // The platform's page events, on the main thread; unknown tags are ignored.
    static bool shouldStartLoading(int viewTag, const std::string& url);
    static void didFinishLoading(int viewTag, const std::string& url);
    static void didFailLoading(int viewTag, const std::string& url);
    static void onJsCallback(int viewTag, const std::string& message);

private:
    int viewTag = -1;
    CorvaneWebView* owner;
};

class CorvaneWebView : public engine::ui::Widget {
    ENGINE_CREATABLE;

public:
    using ShouldStartLoading = std::function<bool(CorvaneWebView*, const std::string& url)>;
    using PageEvent = std::function<void(CorvaneWebView*, const std::string& url)>;

    static CorvaneWebView* create();
    ~CorvaneWebView() override;

    void loadURL(const std::string& url);
    // A file found through the search paths.
    void loadFile(const std::string& path);
    // Hands a cookie of `url`'s host to the page (values are secrets: never logged).
    void setMedableCookie(const std::string& name, const std::string& value, const std::string& url);
    void setJavascriptInterfaceScheme(const std::string& scheme);
    void evaluateJS(const std::string& script);
    void setScalesPageToFit(bool fit);

    void setOnShouldStartLoading(ShouldStartLoading callback) { onShouldStartLoading = std::move(callback); }
    void setOnDidFinishLoading(PageEvent callback) { onDidFinishLoading = std::move(callback); }
    void setOnDidFailLoading(PageEvent callback) { onDidFailLoading = std::move(callback); }
    void setOnJSCallback(PageEvent callback) { onJSCallback = std::move(callback); }
    const ShouldStartLoading& getOnShouldStartLoading() const { return onShouldStartLoading; }
    const PageEvent& getOnDidFinishLoading() const { return onDidFinishLoading; }
    const PageEvent& getOnDidFailLoading() const { return onDidFailLoading; }
    const PageEvent& getOnJSCallback() const { return onJSCallback; }

    // -1 when no platform view could be made.
    int getViewTag() const { return impl->getViewTag(); }

    void setVisible(bool visible) override;
    void onEnter() override;
    void onExit() override;
    // Follows the widget's place on the screen.
    void update(float dt) override;

protected:
    CorvaneWebView();
    bool init() override;

private:
    friend class CorvaneWebViewImpl;

    ShouldStartLoading onShouldStartLoading;
    PageEvent onDidFinishLoading;
    PageEvent onDidFailLoading;
    PageEvent onJSCallback;
    std::unique_ptr<CorvaneWebViewImpl> impl;
    bool entered = false;
    engine::Rect sentRect;
    bool rectSent = false;
};

}  // namespace Medable
