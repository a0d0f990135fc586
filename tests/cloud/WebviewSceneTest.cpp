/*
 * Drives the portal scene and the local legal page on a backend that records calls, so no platform
 * web view is needed. A test runs a scene on the stage, takes the tag of its web view, and uses
 * that tag both to read what the scene asked for and to play events back: loads, failures,
 * navigations, script callbacks. The backend and the destination are global settings, so they are
 * installed before a scene is made and removed after the stage is gone. Scene changes take frames
 * to happen, which is why tests wait for a scene by name.
 */
#include "AccountSceneStage.h"

#include "cloud/ui/CorvaneWebView.h"
#include "cloud/ui/LocalWebviewScene.h"
#include "cloud/ui/SignUpScene.h"
#include "cloud/ui/WebviewScene.h"
#include "platform/webview/CorvaneWebViewHelper.h"
#include "platform/webview/RecordingWebViewBackend.h"

#include <engine/events/KeyCode.h>

using Medable::WebviewScene;

namespace {

constexpr const char* kEmail = "ann@example.org";

// The portal and the legal pages on the in-process web view, which records every call.
class WebviewSceneTest : public AccountSceneStage {
protected:
    void SetUp() override {
        AccountSceneStage::SetUp();
        Corvane::CorvaneWebViewHelper::setBackend(web);
        // A bare named scene stands for whatever follows the portal, and waitForScene finds it by
        // that name.
        WebviewScene::setDestinationScene([] {
            auto* scene = engine::Scene::create();
            scene->setName("Destination");
            return scene;
        });
    }
    void TearDown() override {
        // The stage goes first, so that scenes still open are torn down while the recording
        // backend is installed.
        stage.reset();
        Corvane::CorvaneWebViewHelper::setBackend(nullptr);
        WebviewScene::setDestinationScene({});
        AccountSceneStage::TearDown();
    }
    // The assertion ends only this helper when it fails; the calling test runs on.
    void signedIn() {
        registerAccount(kEmail);
        ASSERT_FALSE(account()->getCookieMap().empty());
    }
    // Returns -1 when no node of that name is a web view, as when creation was made to fail.
    int openPortal() {
        stage->run(WebviewScene::createScene());
        stage->stepFrames(2);
        auto* view = dynamic_cast<Medable::CorvaneWebView*>(named("webView"));
        return view ? view->getViewTag() : -1;
    }
    std::shared_ptr<Corvane::RecordingWebViewBackend> web = std::make_shared<Corvane::RecordingWebViewBackend>();
};

TEST_F(WebviewSceneTest, ThePortalGetsEveryCookieBeforeItsAddress) {
    signedIn();
    const int tag = openPortal();
    ASSERT_NE(tag, -1);
    std::vector<std::string> expected = {"createWebView", "setJavascriptInterfaceScheme", "setScalesPageToFit"};
    // One call for each cookie the account holds: three cookies would make seven expected names, 3
    // + 3 + 1.
    for (size_t i = 0; i < account()->getCookieMap().size(); ++i) {
        expected.push_back("setMedableCookie");
    }
    expected.push_back("loadUrl");
    const std::vector<std::string> calls = web->callNames(tag);
    // Must stop the test when too short, or the range below would run past the end of calls.
    ASSERT_GE(calls.size(), expected.size());
    // Only the beginning is compared, because showing and placing the view may come later and in
    // either order.
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "setVisible"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "setWebViewRect"), calls.end());

    const Corvane::RecordingWebViewBackend::View* view = web->view(tag);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->cookies.count("md.sid"), 1u);
    EXPECT_EQ(view->cookies.at("md.sid"), account()->getCookieMap().at("md.sid"));
    for (const auto& call : web->calls()) {
        if (call.name == "setMedableCookie") {
            EXPECT_EQ(call.args.at(2), Medable::MedableManager::apiHost());
        }
    }
    EXPECT_EQ(view->url, Medable::MedableManager::webviewUrl());
    EXPECT_TRUE(view->visible);
    EXPECT_EQ(view->rect.width, 1024);
    EXPECT_EQ(view->rect.height, 768);
    EXPECT_EQ(view->scheme, "corvane");
    EXPECT_EQ(everythingWritten().find(account()->getCookieMap().at("md.sid")), std::string::npos)
        << "the session cookie reached a log";
}

TEST_F(WebviewSceneTest, EveryFinishedLoadRunsAppModeAndOnlyHomeLeaves) {
    signedIn();
    const int tag = openPortal();
    web->playLoadFinished(tag, Medable::MedableManager::webviewUrl());
    ASSERT_TRUE(web->playNavigation(tag, Medable::MedableManager::webviewUrl() + "settings"));
    stage->stepFrames(1);
    // One script run belongs to the first load, the other to the settings page.
    EXPECT_EQ(web->view(tag)->scripts, (std::vector<std::string>{"setAppMode();", "setAppMode();"}));

    web->playJsCallback(tag, "corvane:somethingElse");
    stage->stepFrames(2);
    EXPECT_EQ(runningName(), "WebviewScene");
    web->playNavigation(tag, "corvane:homeClicked");
    ASSERT_TRUE(waitForScene("Destination"));
    EXPECT_FLOAT_EQ(engine::Director::getInstance()->getContentScaleFactor(), 1.0f);
    // Gives the portal scene frames to be released in; its view goes with it.
    stage->stepFrames(2);
    EXPECT_EQ(web->view(tag), nullptr) << "the platform view outlived its scene";
}

TEST_F(WebviewSceneTest, APortalThatCannotShowLeadsBack) {
    struct Case {
        const char* why;
        bool createFails;
    };
    // With creation failing there is no view and no event to play, so the prompt must come up by
    // itself.
    for (const Case& c : {Case{"the page failed to load", false}, Case{"no web view could be made", true}}) {
        SCOPED_TRACE(c.why);
        web->setCreateFails(c.createFails);
        const int tag = openPortal();
        if (!c.createFails) {
            web->playLoadFailed(tag, Medable::MedableManager::webviewUrl());
        }
        ASSERT_TRUE(waitForText(text("MEDABLE_PROMPT_WEBVIEW_LOAD_FAILED")));
        if (!c.createFails) {
            EXPECT_FALSE(web->view(tag)->visible);
        }
        ASSERT_TRUE(tapText(text("MEDABLE_BUTTON_OK")));
        ASSERT_TRUE(waitForScene("Destination"));
    }
}

TEST_F(WebviewSceneTest, EscapeLeavesThePortal) {
    openPortal();
    stage->pressKey(engine::KeyCode::Escape);
    stage->releaseKey(engine::KeyCode::Escape);
    ASSERT_TRUE(waitForScene("Destination"));
}

TEST_F(WebviewSceneTest, ALegalPageOverSignUpClosesOnceAndSignUpKeepsItsFields) {
    stage->run(Medable::SignUpScene::createScene());
    stage->stepFrames(2);
    typeInto("emailBox", "ann@example.org");
    typeInto("firstNameBox", "Ann");
    ASSERT_TRUE(stage->tap(named("termsLink")));
    ASSERT_TRUE(waitForScene("LocalWebviewScene"));
    auto* view = dynamic_cast<Medable::CorvaneWebView*>(named("webView"));
    ASSERT_NE(view, nullptr);
    const int tag = view->getViewTag();
    const std::string url = web->view(tag)->url;
    EXPECT_EQ(url.rfind("file://", 0), 0u) << url;
    EXPECT_NE(url.find("medable/res/Terms.html"), std::string::npos) << url;
    EXPECT_EQ(engine::Director::getInstance()->getSceneStackSize(), 2u);

    // Both callbacks arrive before another frame is stepped, so the second meets a page that is
    // already closing.
    web->playNavigation(tag, "corvane:close");
    web->playNavigation(tag, "corvane:close");
    ASSERT_TRUE(waitForScene("SignUpScene"));
    stage->stepFrames(2);
    EXPECT_EQ(engine::Director::getInstance()->getSceneStackSize(), 1u) << "a second callback popped again";
    auto* email = dynamic_cast<Medable::MedableEditBox*>(named("emailBox"));
    EXPECT_EQ(email->getText(), "ann@example.org");
}

TEST_F(WebviewSceneTest, EventsOfAnUnknownViewAreIgnored) {
    // No portal is open yet, and an unknown tag still lets the load go ahead.
    EXPECT_TRUE(Medable::CorvaneWebViewImpl::shouldStartLoading(987654, "https://example.org/"));
    Medable::CorvaneWebViewImpl::didFinishLoading(987654, "https://example.org/");
    Medable::CorvaneWebViewImpl::onJsCallback(987654, "corvane:homeClicked");
    const int tag = openPortal();
    // Now a portal is open, which shows that events are matched by tag and not given to whichever
    // view exists.
    Medable::CorvaneWebViewImpl::onJsCallback(tag + 1000, "corvane:homeClicked");
    stage->stepFrames(2);
    EXPECT_EQ(runningName(), "WebviewScene");
}

}  // namespace
