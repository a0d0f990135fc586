/*
 * Keeps a small record for each view tag and turns page loads into calls of the system's URL
 * opener. Both load methods end in navigate, which only queues work; the queued step reads the
 * view's record, picks between script callback and opener, and reports through
 * CorvaneWebViewHelper. The queue holds the record map weakly, so a view must exist both when a
 * load is asked for and when the queue runs it.
 */
#include "platform/webview/BrowserWebViewBackend.h"

#include "platform/webview/CorvaneWebViewHelper.h"

#include <engine/base/Device.h>
#include <engine/base/MainThreadQueue.h>

#include <cctype>

namespace Corvane {

namespace {

// The scheme of `url` in lower case, "" when it has none.
std::string schemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) {
        return "";
    }
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return "";
        }
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

bool BrowserWebViewBackend::createWebView(int tag) {
    (*m_views)[tag] = View{};
    return true;
}

void BrowserWebViewBackend::removeWebView(int tag) {
    m_views->erase(tag);
}

void BrowserWebViewBackend::setWebViewRect(int, int, int, int, int) {}

void BrowserWebViewBackend::setVisible(int tag, bool visible) {
    if (auto it = m_views->find(tag); it != m_views->end()) {
        it->second.visible = visible;
    }
}

void BrowserWebViewBackend::loadUrl(int tag, const std::string& url) {
    navigate(tag, url);
}

void BrowserWebViewBackend::loadFile(int tag, const std::string& path) {
    navigate(tag, fileUrl(path));
}

// The browser has its own cookie jar, which the program cannot reach; the cookie is not kept.
void BrowserWebViewBackend::setMedableCookie(int, const std::string&, const std::string&, const std::string&) {}

void BrowserWebViewBackend::setJavascriptInterfaceScheme(int tag, const std::string& scheme) {
    if (auto it = m_views->find(tag); it != m_views->end()) {
        // Kept in lower case because schemeOf lowers the URL's scheme and navigate compares the
        // two with plain equality.
        it->second.scheme = lower(scheme);
    }
}

void BrowserWebViewBackend::evaluateJS(int, const std::string&) {}

void BrowserWebViewBackend::setScalesPageToFit(int, bool) {}

std::string BrowserWebViewBackend::fileUrl(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += ch;
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
    return url;
}

void BrowserWebViewBackend::navigate(int tag, const std::string& url) {
    if (!m_views->count(tag)) {
        return;
    }
    // A queued load for a view removed meanwhile, or of a backend replaced meanwhile, is dropped.
    engine::MainThreadQueue::getInstance().post([weakViews = std::weak_ptr<Views>(m_views), tag, url] {
        const std::shared_ptr<Views> views = weakViews.lock();
        // The empty iterator only fills the other branch when the map is gone; `views` is tested
        // first below, so it is not compared.
        auto it = views ? views->find(tag) : Views::iterator();
        if (!views || it == views->end()) {
            return;
        }
        const std::string scheme = schemeOf(url);
        if (!it->second.scheme.empty() && scheme == it->second.scheme) {
            CorvaneWebViewHelper::pageJsCallback(tag, url);
            return;
        }
        // The entry point may remove the view, so `it` must not be used after this call.
        if (!CorvaneWebViewHelper::pageShouldStartLoading(tag, url)) {
            return;
        }
        const bool opened = (scheme == "http" || scheme == "https" || scheme == "file") && engine::Device::openURL(url);
        if (opened) {
            CorvaneWebViewHelper::pageDidFinishLoading(tag, url);
        } else {
            CorvaneWebViewHelper::pageDidFailLoading(tag, url);
        }
    });
}

}  // namespace Corvane
