/*
 * Exercises the web-view helper against two backends, one that records calls in memory and one
 * that hands pages to the system browser. Calls go through the helper's static methods to the
 * installed backend under an integer tag, and what happens to a page comes back through the
 * installed page events into a journal of strings that the tests compare. Backend, page events,
 * main-thread queue and URL opener are shared by the whole process, so the fixtures install them
 * before a test and reset them after it. The browser backend reports a load when the main-thread
 * queue is drained, so its tests drain before they read the journal.
 */
#include "platform/webview/BrowserWebViewBackend.h"
#include "platform/webview/CorvaneWebViewHelper.h"
#include "platform/webview/RecordingWebViewBackend.h"
#include "support/TempDir.h"

#include <engine/base/Device.h>
#include <engine/base/MainThreadQueue.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Corvane::CorvaneWebViewHelper;

// Installs page events that write what the program hears into a journal.
class PageEventsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A closure left behind by an earlier test would otherwise run on this test's first drain
        // and could write into its journal.
        engine::MainThreadQueue::getInstance().clear();
        Corvane::WebViewPageEvents events;
        // These lambdas hold a pointer to the fixture, so TearDown must replace them before the
        // fixture goes. The returned flag decides the load: true lets it go on to "finished" or
        // "failed", false leaves "should" as the last entry.
        events.shouldStartLoading = [this](int tag, const std::string& url) {
            m_events.push_back("should " + std::to_string(tag) + " " + url);
            return m_allowLoads;
        };
        events.didFinishLoading = [this](int tag, const std::string& url) {
            m_events.push_back("finished " + std::to_string(tag) + " " + url);
        };
        events.didFailLoading = [this](int tag, const std::string& url) {
            m_events.push_back("failed " + std::to_string(tag) + " " + url);
        };
        events.onJsCallback = [this](int tag, const std::string& message) {
            m_events.push_back("js " + std::to_string(tag) + " " + message);
        };
        CorvaneWebViewHelper::setPageEvents(events);
    }
    void TearDown() override {
        // Drops the lambdas that point at this fixture before the backend is released, so a late
        // report cannot reach a fixture that is being destroyed.
        CorvaneWebViewHelper::setPageEvents({});
        CorvaneWebViewHelper::setBackend(nullptr);
        // A load that was queued but not drained is thrown away here instead of running later.
        engine::MainThreadQueue::getInstance().clear();
    }

    std::vector<std::string> m_events;
    // Read at the moment of each question, so a test can change the answer between two loads.
    bool m_allowLoads = true;
};

class RecordingWebViewTest : public PageEventsFixture {
protected:
    void SetUp() override {
        // GoogleTest calls just the most derived SetUp, so the base version, which installs the
        // journal, has to be called by hand.
        PageEventsFixture::SetUp();
        CorvaneWebViewHelper::setBackend(m_web);
    }
    // The helper and the test share this one object: the helper sends calls into it, the test
    // reads them back and plays page events from the page's side.
    std::shared_ptr<Corvane::RecordingWebViewBackend> m_web = std::make_shared<Corvane::RecordingWebViewBackend>();
};

TEST_F(RecordingWebViewTest, RecordsEveryCallWithItsArgumentsInOrder) {
    const int tag = CorvaneWebViewHelper::createWebView();
    // Stops the test at once, since the tag of a failed view is -1 and every later check depends
    // on a real one.
    ASSERT_GT(tag, 0);
    CorvaneWebViewHelper::setJavascriptInterfaceScheme(tag, "corvane");
    CorvaneWebViewHelper::setScalesPageToFit(tag, true);
    CorvaneWebViewHelper::setMedableCookie(tag, "md.sid", "s1", "127.0.0.1");
    CorvaneWebViewHelper::setMedableCookie(tag, "md.fingerprint", "f1", "127.0.0.1");
    CorvaneWebViewHelper::loadUrl(tag, "https://127.0.0.1:8443/portal");
    CorvaneWebViewHelper::setVisible(tag, true);
    CorvaneWebViewHelper::setWebViewRect(tag, 0, 0, 1024, 768);
    CorvaneWebViewHelper::evaluateJS(tag, "setAppMode();");
    EXPECT_EQ(m_web->callNames(tag),
              (std::vector<std::string>{"createWebView", "setJavascriptInterfaceScheme", "setScalesPageToFit",
                                        "setMedableCookie", "setMedableCookie", "loadUrl", "setVisible",
                                        "setWebViewRect", "evaluateJS"}));
    // Index 3 is the first cookie: createWebView is 0, the scheme 1, the scaling 2. The recorded
    // arguments leave out the tag.
    EXPECT_EQ(m_web->calls()[3].args, (std::vector<std::string>{"md.sid", "s1", "127.0.0.1"}));
    const auto* view = m_web->view(tag);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->visible);
    EXPECT_TRUE(view->scalesPageToFit);
    EXPECT_EQ(view->rect.width, 1024);
    EXPECT_EQ(view->url, "https://127.0.0.1:8443/portal");
    EXPECT_EQ(view->cookies.at("md.fingerprint"), "f1");
    EXPECT_EQ(view->scripts, (std::vector<std::string>{"setAppMode();"}));
    // From here on the tag has no view, so the pointer taken above must not be used any more.
    CorvaneWebViewHelper::removeWebView(tag);
    EXPECT_EQ(m_web->view(tag), nullptr);
}

TEST_F(RecordingWebViewTest, TagsAreDistinctAndAFailedViewIsMinusOne) {
    const int first = CorvaneWebViewHelper::createWebView();
    const int second = CorvaneWebViewHelper::createWebView();
    EXPECT_NE(first, second);
    m_web->setCreateFails(true);
    EXPECT_EQ(CorvaneWebViewHelper::createWebView(), -1);
}

TEST_F(RecordingWebViewTest, NavigationsBecomeScriptCallbacksOrAskedLoads) {
    const int tag = CorvaneWebViewHelper::createWebView();
    CorvaneWebViewHelper::setJavascriptInterfaceScheme(tag, "corvane");
    const std::string t = std::to_string(tag);
    struct Case {
        std::string url;
        bool allow;
        std::vector<std::string> heard;
    };
    // The scheme is compared as a whole up to the colon. "CORVANE:homeClicked" is therefore a
    // script callback and keeps its spelling, while "corvanex:home" merely starts with the same
    // letters and is asked about like an ordinary load. A callback produces no "should" entry, and
    // a refused load no "finished" entry.
    const std::vector<Case> cases = {
        {"corvane:homeClicked", true, {"js " + t + " corvane:homeClicked"}},
        {"CORVANE:homeClicked", true, {"js " + t + " CORVANE:homeClicked"}},  // schemes ignore case
        {"corvanex:home", true, {"should " + t + " corvanex:home", "finished " + t + " corvanex:home"}},
        {"https://127.0.0.1/p", true, {"should " + t + " https://127.0.0.1/p", "finished " + t + " https://127.0.0.1/p"}},
        {"https://127.0.0.1/no", false, {"should " + t + " https://127.0.0.1/no"}},
    };
    for (const Case& c : cases) {
        m_events.clear();
        m_allowLoads = c.allow;
        m_web->playNavigation(tag, c.url);
        EXPECT_EQ(m_events, c.heard) << c.url;
    }
    m_events.clear();
    // A played failure or callback is delivered as it is, without a question first, so the journal
    // holds exactly two entries.
    m_web->playLoadFailed(tag, "https://127.0.0.1/down");
    m_web->playJsCallback(tag, "corvane:done");
    EXPECT_EQ(m_events, (std::vector<std::string>{"failed " + t + " https://127.0.0.1/down", "js " + t + " corvane:done"}));
}

TEST_F(RecordingWebViewTest, WithoutEntryPointsLoadsMayStartAndEventsAreDropped) {
    // Takes away the journal installed by SetUp. With nobody to ask, the answer must default to
    // true, and the callback at the end must simply go unheard; reaching the end of the test is
    // its check.
    CorvaneWebViewHelper::setPageEvents({});
    const int tag = CorvaneWebViewHelper::createWebView();
    EXPECT_TRUE(CorvaneWebViewHelper::pageShouldStartLoading(tag, "https://127.0.0.1/"));
    EXPECT_TRUE(m_web->playNavigation(tag, "https://127.0.0.1/"));
    m_web->playJsCallback(tag, "corvane:homeClicked");
}

TEST_F(RecordingWebViewTest, AnEntryPointMayRemoveItsViewAndReplaceTheEvents) {
    const int tag = CorvaneWebViewHelper::createWebView();
    Corvane::WebViewPageEvents closing;
    // The callback destroys the view it is called for and replaces the event set it belongs to,
    // all while it is still running. This works only if the callable is kept alive until it
    // returns and the view is looked up again afterwards instead of being used through an old
    // pointer.
    closing.shouldStartLoading = [&](int viewTag, const std::string&) {
        CorvaneWebViewHelper::removeWebView(viewTag);
        CorvaneWebViewHelper::setPageEvents({});
        return true;
    };
    CorvaneWebViewHelper::setPageEvents(closing);
    EXPECT_TRUE(m_web->playNavigation(tag, "https://127.0.0.1/"));
    EXPECT_EQ(m_web->view(tag), nullptr);
}

// The system-browser backend, with the desktop's opener replaced by a script that records its
// arguments one per line.
class BrowserWebViewTest : public PageEventsFixture {
protected:
    void SetUp() override {
        PageEventsFixture::SetUp();
        m_opener = m_dir / "opener";
        m_record = m_dir / "opened.txt";
        // Quoting "$@" keeps an argument with spaces or an ampersand in one piece, so one line in
        // the record stands for one argument. The stream is a temporary that closes at the end of
        // the statement; the script must not still be open for writing when it is executed.
        std::ofstream(m_opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << m_record.string()
                                << "'; done\n";
        // A newly written file has no execute permission, and without it the script could not be
        // started.
        fs::permissions(m_opener, fs::perms::owner_all);
        engine::Device::setUrlOpener(m_opener.string());
        CorvaneWebViewHelper::setBackend(std::make_shared<Corvane::BrowserWebViewBackend>());
        m_tag = CorvaneWebViewHelper::createWebView();
        CorvaneWebViewHelper::setJavascriptInterfaceScheme(m_tag, "corvane");
    }
    void TearDown() override {
        // The opener setting lives outside the fixture and names a script in this test's
        // directory, so it must not outlast the test.
        engine::Device::setUrlOpener("");
        PageEventsFixture::TearDown();
    }
    // The arguments the opener received, waiting up to two seconds for `lines` of them.
    std::vector<std::string> opened(size_t lines) {
        std::vector<std::string> args;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // The script runs on its own and may write after the drain has returned, so the whole file
        // is read afresh every 10 ms. A missing file counts as no lines. After the deadline
        // whatever was found is returned, and the caller's comparison then shows what is lacking.
        do {
            args.clear();
            std::ifstream in(m_record);
            for (std::string line; std::getline(in, line);) {
                args.push_back(line);
            }
            if (args.size() >= lines) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return args;
    }

    TempDir m_dir{"browser"};
    fs::path m_opener, m_record;
    int m_tag = -1;
};

TEST_F(BrowserWebViewTest, OpensAnAllowedPageInTheBrowserOnALaterDrain) {
    CorvaneWebViewHelper::loadUrl(m_tag, "https://127.0.0.1:8443/portal?a=1&b=2");
    EXPECT_TRUE(m_events.empty()) << "nothing is reported inside the call";
    // Runs the queued load, which first asks the page events and then reports the outcome.
    engine::MainThreadQueue::getInstance().drain();
    const std::string t = std::to_string(m_tag);
    EXPECT_EQ(m_events, (std::vector<std::string>{"should " + t + " https://127.0.0.1:8443/portal?a=1&b=2",
                                                  "finished " + t + " https://127.0.0.1:8443/portal?a=1&b=2"}));
    // A shell would take the unquoted ampersand as the end of a command and cut the URL off after
    // "a=1".
    EXPECT_EQ(opened(1), (std::vector<std::string>{"https://127.0.0.1:8443/portal?a=1&b=2"}))
        << "the URL reaches the opener as one argument, untouched by a shell";
}

TEST_F(BrowserWebViewTest, FilesOpenAsEncodedFileUrls) {
    // The space turns into %20 and the ampersand into %26, while the slashes stay. The path's own
    // leading slash is the third one after "file:".
    CorvaneWebViewHelper::loadFile(m_tag, "/data/legal pages/terms&privacy.html");
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_EQ(opened(1), (std::vector<std::string>{"file:///data/legal%20pages/terms%26privacy.html"}));
}

TEST_F(BrowserWebViewTest, WhatIsNeitherOpenedNorAskedAbout) {
    const std::string t = std::to_string(m_tag);
    struct Case {
        std::string url;
        bool allow;
        std::vector<std::string> heard;
    };
    // Permission alone does not open a page: the "javascript:" URL and the text with a leading
    // dash, which an opener could read as an option, are asked about and allowed, yet end as
    // failed loads. The refused URL stops after the question.
    const std::vector<Case> cases = {
        {"corvane:homeClicked", true, {"js " + t + " corvane:homeClicked"}},
        {"javascript:alert(1)", true, {"should " + t + " javascript:alert(1)", "failed " + t + " javascript:alert(1)"}},
        {"-x https://a", true, {"should " + t + " -x https://a", "failed " + t + " -x https://a"}},
        {"https://127.0.0.1/refused", false, {"should " + t + " https://127.0.0.1/refused"}},
    };
    for (const Case& c : cases) {
        m_events.clear();
        m_allowLoads = c.allow;
        CorvaneWebViewHelper::loadUrl(m_tag, c.url);
        engine::MainThreadQueue::getInstance().drain();
        EXPECT_EQ(m_events, c.heard) << c.url;
    }
    // Gives an opener started by mistake time to write its record; checking at once could pass too
    // early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(m_record)) << "none of these reached the opener";
}

TEST_F(BrowserWebViewTest, ALoadOfARemovedViewOrReplacedBackendIsDropped) {
    CorvaneWebViewHelper::loadUrl(m_tag, "https://127.0.0.1/a");
    CorvaneWebViewHelper::removeWebView(m_tag);
    const int other = CorvaneWebViewHelper::createWebView();
    CorvaneWebViewHelper::loadUrl(other, "https://127.0.0.1/b");
    CorvaneWebViewHelper::setBackend(std::make_shared<Corvane::RecordingWebViewBackend>());
    // Both loads are still queued when this runs, one for a view already removed and one for a
    // backend already replaced. Neither may even reach the "should" question.
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_TRUE(m_events.empty());
}

TEST_F(BrowserWebViewTest, AnOpenerThatCannotStartIsAFailedLoad) {
    engine::Device::setUrlOpener((m_dir / "missing-opener").string());
    CorvaneWebViewHelper::loadUrl(m_tag, "https://127.0.0.1/");
    engine::MainThreadQueue::getInstance().drain();
    // Entry 0 is the question, asked as usual before the start fails. The assertion also guards
    // the index used below.
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[1], "failed " + std::to_string(m_tag) + " https://127.0.0.1/");
}

}  // namespace
