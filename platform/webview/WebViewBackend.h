// What shows the pages of the program's web views: the system browser, or a recorder in tests.
//
//   class MyBackend : public Corvane::WebViewBackend { ... };
//   Corvane::CorvaneWebViewHelper::setBackend(std::make_shared<MyBackend>());
#pragma once

#include <string>

namespace Corvane {

// One call per helper operation, tags already allocated by the helper. Main thread only. Page
// events go back through CorvaneWebViewHelper's page-event functions.
class WebViewBackend {
public:
    virtual ~WebViewBackend() = default;

    // False when no view can be shown for `tag`.
    virtual bool createWebView(int tag) = 0;
    virtual void removeWebView(int tag) = 0;
    virtual void setWebViewRect(int tag, int x, int y, int width, int height) = 0;
    virtual void setVisible(int tag, bool visible) = 0;
    virtual void loadUrl(int tag, const std::string& url) = 0;
    // `path` is a full file path.
    virtual void loadFile(int tag, const std::string& path) = 0;
    // Cookie values are secrets: never log them.
    virtual void setMedableCookie(int tag, const std::string& name, const std::string& value,
                                  const std::string& url) = 0;
    virtual void setJavascriptInterfaceScheme(int tag, const std::string& scheme) = 0;
    virtual void evaluateJS(int tag, const std::string& script) = 0;
    virtual void setScalesPageToFit(int tag, bool fit) = 0;
};

}  // namespace Corvane
