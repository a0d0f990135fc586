/*
 * Stands in for a real web view by storing what it is told and showing nothing. Each view
 * operation first appends a Call and then updates the matching View, so a call for an unknown tag
 * is still recorded but changes no view. Loads raise no events by themselves: the play methods
 * send them through CorvaneWebViewHelper to the program's entry points, on the caller's thread and
 * before they return.
 */
#include "platform/webview/RecordingWebViewBackend.h"

#include "platform/webview/BrowserWebViewBackend.h"
#include "platform/webview/CorvaneWebViewHelper.h"

#include <strings.h>

namespace Corvane {

bool RecordingWebViewBackend::createWebView(int tag) {
    record("createWebView", tag);
    // The call is recorded even when creation is made to fail, so a test can see the attempt; no
    // view is stored then.
    if (m_createFails) {
        return false;
    }
    m_views[tag] = View{};
    return true;
}

void RecordingWebViewBackend::removeWebView(int tag) {
    record("removeWebView", tag);
    m_views.erase(tag);
}

void RecordingWebViewBackend::setWebViewRect(int tag, int x, int y, int width, int height) {
    record("setWebViewRect", tag, {std::to_string(x), std::to_string(y), std::to_string(width), std::to_string(height)});
    if (auto it = m_views.find(tag); it != m_views.end()) {
        it->second.rect = {x, y, width, height};
    }
}

void RecordingWebViewBackend::setVisible(int tag, bool visible) {
    record("setVisible", tag, {visible ? "1" : "0"});
    if (auto it = m_views.find(tag); it != m_views.end()) {
        it->second.visible = visible;
    }
}

void RecordingWebViewBackend::loadUrl(int tag, const std::string& url) {
    record("loadUrl", tag, {url});
    if (auto it = m_views.find(tag); it != m_views.end()) {
        it->second.url = url;
    }
}

void RecordingWebViewBackend::loadFile(int tag, const std::string& path) {
    record("loadFile", tag, {path});
    if (auto it = m_views.find(tag); it != m_views.end()) {
        it->second.url = BrowserWebViewBackend::fileUrl(path);
    }
}

void RecordingWebViewBackend::setMedableCookie(int tag, const std::string& name, const std::string& value,
                                               const std::string& url) {
    record("setMedableCookie", tag, {name, value, url});
    if (auto it = m_views.find(tag); it != m_views.end()) {
        // A later cookie with the same name replaces the earlier one; `url` is kept only in the
        // recorded call.
        it->second.cookies[name] = value;
    }
}

void RecordingWebViewBackend::setJavascriptInterfaceScheme(int tag, const std::string& scheme) {
    record("setJavascriptInterfaceScheme", tag, {scheme});
    if (auto it = m_views.find(tag); it != m_views.end()) {
        it->second.scheme = scheme;
    }
}

void RecordingWebViewBackend::evaluateJS(int tag, const std::string& script) {
    record("evaluateJS", tag, {script});
    if (auto it = m_views.find(tag); it != m_views.end()) {
        it->second.scripts.push_back(script);
    }
}

void RecordingWebViewBackend::setScalesPageToFit(int tag, bool fit) {
    record("setScalesPageToFit", tag, {fit ? "1" : "0"});
    if (auto it = m_views.find(tag); it != m_views.end()) {
        it->second.scalesPageToFit = fit;
    }
}

std::vector<std::string> RecordingWebViewBackend::callNames(int tag) const {
    std::vector<std::string> names;
    for (const Call& call : m_calls) {
        if (call.tag == tag) {
            names.push_back(call.name);
        }
    }
    return names;
}

const RecordingWebViewBackend::View* RecordingWebViewBackend::view(int tag) const {
    // The pointer leads into the map: it stays good while other views are added, and ends when
    // this tag is removed.
    auto it = m_views.find(tag);
    return it == m_views.end() ? nullptr : &it->second;
}

bool RecordingWebViewBackend::playNavigation(int tag, const std::string& url) {
    auto it = m_views.find(tag);
    if (it == m_views.end()) {
        return false;
    }
    const std::string& scheme = it->second.scheme;
    // Needs the whole scheme followed by a colon, in upper or lower case: with "corvane",
    // "Corvane:homeClicked" has its colon at index 7 and matches, while "corvanex:a" does not. The
    // size test comes first, so the index is in range.
    if (!scheme.empty() && url.size() > scheme.size() && url[scheme.size()] == ':' &&
        strncasecmp(url.c_str(), scheme.c_str(), scheme.size()) == 0) {
        CorvaneWebViewHelper::pageJsCallback(tag, url);
        return true;
    }
    if (!CorvaneWebViewHelper::pageShouldStartLoading(tag, url)) {
        return false;
    }
    // The program's answer may have removed the view.
    if (auto loaded = m_views.find(tag); loaded != m_views.end()) {
        // Set before the report, so the entry point already finds the new page through view().
        loaded->second.url = url;
        CorvaneWebViewHelper::pageDidFinishLoading(tag, url);
    }
    // Also reached when the view was removed meanwhile, since the program did let the load start.
    return true;
}

void RecordingWebViewBackend::playLoadFinished(int tag, const std::string& url) {
    // Sent whether or not the view exists; its stored URL stays as it was.
    CorvaneWebViewHelper::pageDidFinishLoading(tag, url);
}

void RecordingWebViewBackend::playLoadFailed(int tag, const std::string& url) {
    CorvaneWebViewHelper::pageDidFailLoading(tag, url);
}

void RecordingWebViewBackend::playJsCallback(int tag, const std::string& message) {
    // Goes straight to the entry point, with no test against the view's scheme.
    CorvaneWebViewHelper::pageJsCallback(tag, message);
}

void RecordingWebViewBackend::record(std::string name, int tag, std::vector<std::string> args) {
    m_calls.push_back({std::move(name), tag, std::move(args)});
}

}  // namespace Corvane
