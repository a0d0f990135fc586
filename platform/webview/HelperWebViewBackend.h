// Web views shown by the zindle-webview helper process (WebKitGTK), placed over the game's window.
//
//   auto helper = std::make_shared<Corvane::HelperWebViewBackend>(exeDir + "/zindle-webview", caFile);
//   Corvane::CorvaneWebViewHelper::setBackend(helper);
#pragma once

#include "platform/webview/WebViewBackend.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Corvane {

// Commands go one way, as lines on a socket, and never wait: the helper's events come back on a
// reader thread and are handed to the main thread, where the helper's questions are answered. A
// helper that cannot start makes no views; one that dies fails the load of every view it showed.
class HelperWebViewBackend : public WebViewBackend {
public:
    // `caFile`: the certificate authority whose server certificates pages may use (empty: the
    // system's trust alone).
    HelperWebViewBackend(std::string helperPath, std::string caFile);
    ~HelperWebViewBackend() override;
    HelperWebViewBackend(const HelperWebViewBackend&) = delete;
    HelperWebViewBackend& operator=(const HelperWebViewBackend&) = delete;

    // The helper beside the running program.
    static std::string defaultHelperPath();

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

    // Writes what the view shows as PNG; `done(ok)` on the main thread.
    void snapshot(int tag, const std::string& path, std::function<void(bool)> done);
    bool isRunning() const;

private:
    struct Shared;

    bool start();
    void stop();
    void sendLine(const std::string& json);
    void onEvent(const std::string& line);
    void onHelperGone();

    std::string m_helperPath;
    std::string m_caFile;
    int m_fd = -1;
    int m_pid = -1;
    std::thread m_reader;
    std::shared_ptr<Shared> m_shared;
    std::map<int, std::string> m_lastUrl;  // the views the helper shows, and their pages
    std::map<std::string, std::function<void(bool)>> m_snapshots;
};

}  // namespace Corvane
