/*
 * Routes web view calls from the program to one current backend, and page events from that backend
 * to the program's entry points. Calls go down through backend(), which makes a default backend on
 * first need; events come up through the page methods, which call the stored functions. The
 * backend, the functions and the tag counter live in one static object with no lock, so calls must
 * come from one thread.
 */
#include "platform/webview/CorvaneWebViewHelper.h"

#include "platform/webview/HelperWebViewBackend.h"

#include <engine/network/HttpClient.h>

namespace Corvane {

namespace {

struct Helper {
    std::shared_ptr<WebViewBackend> backend;
    WebViewPageEvents events;
    int nextTag = 1;
};

// Built on first use, so it is ready even for a call made during another file's static
// initialisation.
Helper& helper() {
    static Helper instance;
    return instance;
}

WebViewBackend& backend() {
    Helper& h = helper();
    // Tested on each view operation, so a null given to setBackend takes effect at the next one.
    if (!h.backend) {
        // The embedded browser: a system browser could carry neither the account's cookies nor the
        // page's calls back, and the portal would open signed out with no way home.
        h.backend = std::make_shared<HelperWebViewBackend>(HelperWebViewBackend::defaultHelperPath(),
                                                           engine::HttpClient::getInstance()->getSslCaFile());
    }
    return *h.backend;
}

}  // namespace

int CorvaneWebViewHelper::createWebView() {
    // The tag is used up even when creation fails: if tag 1 fails, the caller gets -1 and the next
    // attempt takes 2. The counter also runs on across setBackend, so a new view does not get an
    // old view's tag.
    const int tag = helper().nextTag++;
    return backend().createWebView(tag) ? tag : -1;
}

void CorvaneWebViewHelper::removeWebView(int tag) {
    backend().removeWebView(tag);
}

void CorvaneWebViewHelper::setWebViewRect(int tag, int x, int y, int width, int height) {
    backend().setWebViewRect(tag, x, y, width, height);
}

void CorvaneWebViewHelper::setVisible(int tag, bool visible) {
    backend().setVisible(tag, visible);
}

void CorvaneWebViewHelper::loadUrl(int tag, const std::string& url) {
    backend().loadUrl(tag, url);
}

void CorvaneWebViewHelper::loadFile(int tag, const std::string& path) {
    backend().loadFile(tag, path);
}

void CorvaneWebViewHelper::setMedableCookie(int tag, const std::string& name, const std::string& value,
                                            const std::string& url) {
    backend().setMedableCookie(tag, name, value, url);
}

void CorvaneWebViewHelper::setJavascriptInterfaceScheme(int tag, const std::string& scheme) {
    backend().setJavascriptInterfaceScheme(tag, scheme);
}

void CorvaneWebViewHelper::evaluateJS(int tag, const std::string& script) {
    backend().evaluateJS(tag, script);
}

void CorvaneWebViewHelper::setScalesPageToFit(int tag, bool fit) {
    backend().setScalesPageToFit(tag, fit);
}

void CorvaneWebViewHelper::setBackend(std::shared_ptr<WebViewBackend> newBackend) {
    // Only the pointer changes: views made in the former backend are not recreated in the new one.
    helper().backend = std::move(newBackend);
}

void CorvaneWebViewHelper::setPageEvents(WebViewPageEvents events) {
    helper().events = std::move(events);
}

bool CorvaneWebViewHelper::pageShouldStartLoading(int tag, const std::string& url) {
    // A copy, so that an entry point may replace the events while it runs.
    const auto fn = helper().events.shouldStartLoading;
    return fn ? fn(tag, url) : true;
}

void CorvaneWebViewHelper::pageDidFinishLoading(int tag, const std::string& url) {
    // An unset function tests false, and the event is then dropped.
    if (const auto fn = helper().events.didFinishLoading) {
        fn(tag, url);
    }
}

void CorvaneWebViewHelper::pageDidFailLoading(int tag, const std::string& url) {
    if (const auto fn = helper().events.didFailLoading) {
        fn(tag, url);
    }
}

void CorvaneWebViewHelper::pageJsCallback(int tag, const std::string& message) {
    if (const auto fn = helper().events.onJsCallback) {
        fn(tag, message);
    }
}

}  // namespace Corvane
