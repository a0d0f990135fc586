// The platform side of the program's web views: create a view, place it, load pages, pass cookies,
// and report page events back.
//
//   Corvane::CorvaneWebViewHelper::setPageEvents(events);   // the program's entry points
//   int tag = Corvane::CorvaneWebViewHelper::createWebView();   // -1 when no view can be made
//   Corvane::CorvaneWebViewHelper::setJavascriptInterfaceScheme(tag, "corvane");
//   Corvane::CorvaneWebViewHelper::loadUrl(tag, "https://127.0.0.1:8443/portal");
#pragma once

#include "platform/webview/WebViewBackend.h"

#include <functional>
#include <memory>
#include <string>

namespace Corvane {

// The program's four native entry points for page events; each runs on the main thread.
struct WebViewPageEvents {
    std::function<bool(int viewTag, const std::string& url)> shouldStartLoading;
    std::function<void(int viewTag, const std::string& url)> didFinishLoading;
    std::function<void(int viewTag, const std::string& url)> didFailLoading;
    std::function<void(int viewTag, const std::string& message)> onJsCallback;
};

// Static, main thread only. Tags are allocated here, so no call ever waits for a page.
class CorvaneWebViewHelper {
public:
    static int createWebView();
    static void removeWebView(int tag);
    static void setWebViewRect(int tag, int x, int y, int width, int height);
    static void setVisible(int tag, bool visible);
    static void loadUrl(int tag, const std::string& url);
    static void loadFile(int tag, const std::string& path);
    static void setMedableCookie(int tag, const std::string& name, const std::string& value, const std::string& url);
    static void setJavascriptInterfaceScheme(int tag, const std::string& scheme);
    static void evaluateJS(int tag, const std::string& script);
    static void setScalesPageToFit(int tag, bool fit);

    // The backend used from now on; null restores the helper process beside the program.
    static void setBackend(std::shared_ptr<WebViewBackend> backend);
    static void setPageEvents(WebViewPageEvents events);

    // For backends: hand a page event to the program. Without an entry point a load may start.
    static bool pageShouldStartLoading(int tag, const std::string& url);
    static void pageDidFinishLoading(int tag, const std::string& url);
    static void pageDidFailLoading(int tag, const std::string& url);
    static void pageJsCallback(int tag, const std::string& message);
};

}  // namespace Corvane
