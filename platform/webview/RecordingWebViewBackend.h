// An in-process web view for tests: records every call and plays page events on request.
//
//   auto web = std::make_shared<Corvane::RecordingWebViewBackend>();
//   Corvane::CorvaneWebViewHelper::setBackend(web);
//   ... the scene under test builds its view ...
//   EXPECT_EQ(web->callNames(tag), (std::vector<std::string>{"createWebView", "setJavascriptInterfaceScheme"}));
//   web->playNavigation(tag, "corvane:homeClicked");   // reaches the program as a script callback
#pragma once

#include "platform/webview/WebViewBackend.h"

#include <map>
#include <string>
#include <vector>

namespace Corvane {

// Holds cookie values in memory like any web view; nothing is written or logged.
class RecordingWebViewBackend : public WebViewBackend {
public:
    struct Call {
        std::string name;               // the helper operation, e.g. "loadUrl"
        int tag = -1;
        std::vector<std::string> args;  // its other arguments as text ("1"/"0" for flags)
    };
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // What a view shows now.
    struct View {
        std::string scheme;
        bool visible = false;
        bool scalesPageToFit = false;
        Rect rect;
        std::string url;  // the last page loaded, a file as a "file://" URL
        std::vector<std::string> scripts;
        std::map<std::string, std::string> cookies;  // name -> value
    };

    bool createWebView(int tag) override;
    void removeWebView(int tag) override;
    void setWebViewRect(int tag, int x, int y, int width, int height) override;
    void setVisible(int tag, bool visible) override;
    void loadUrl(int tag, const std::string& url) override;
    void loadFile(int tag, const std::string& path) override;
    void setMedableCookie(int tag, const std::string& name, const std::string& value, const std::string& url) override;
    void setJavascriptInterfaceScheme(int tag, const std::string& scheme) override;
    void evaluateJS(int tag, const std::string& script) override;
    void setScalesPageToFit(int tag, bool fit) override;

    // The next views cannot be created (the helper then answers -1).
    void setCreateFails(bool fails) { m_createFails = fails; }

    const std::vector<Call>& calls() const { return m_calls; }
    // The names of the calls made for one view, in order.
    std::vector<std::string> callNames(int tag) const;
    void clearCalls() { m_calls.clear(); }
    // Null when the view does not exist (never created, or removed).
    const View* view(int tag) const;

    // The page navigates to `url`, as a link or a script would: a URL of the view's script scheme
    // becomes a script callback; any other is asked about and, when it may start, loaded and
    // reported finished. Answers whether the program let it start (true for a script callback).
    bool playNavigation(int tag, const std::string& url);
    void playLoadFinished(int tag, const std::string& url);
    void playLoadFailed(int tag, const std::string& url);
    void playJsCallback(int tag, const std::string& message);

private:
    void record(std::string name, int tag, std::vector<std::string> args = {});

    std::vector<Call> m_calls;
    std::map<int, View> m_views;
    bool m_createFails = false;
};

}  // namespace Corvane
