// Web views shown by the desktop's browser: each page the program loads opens there.
//
//   Corvane::CorvaneWebViewHelper::setBackend(std::make_shared<Corvane::BrowserWebViewBackend>());
#pragma once

#include "platform/webview/WebViewBackend.h"

#include <map>
#include <memory>
#include <string>

namespace Corvane {

// A browser takes neither the view's rectangle, nor cookies, nor scripts: those calls only keep
// the view's state. A load is handled on a later drain of the main-thread queue, never inside the
// call: a URL of the view's script scheme becomes a script callback; http, https and file pages
// that the program lets start are handed to the opener (one argument, no shell) and reported
// finished, or failed when the opener did not start or the scheme is not one of those.
class BrowserWebViewBackend : public WebViewBackend {
public:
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

    // "file://" and the path with every byte outside the unreserved set and "/" per-cent encoded.
    static std::string fileUrl(const std::string& path);

private:
    struct View {
        std::string scheme;
        bool visible = false;
    };

    using Views = std::map<int, View>;

    void navigate(int tag, const std::string& url);

    // Shared with the queued loads, which outlive the backend when it is replaced before they run.
    std::shared_ptr<Views> m_views = std::make_shared<Views>();
};

}  // namespace Corvane
