// The real web-view helper, once, on a display of its own (the test runs under xvfb-run): the
// portal of zindle-cloud opens signed in over HTTPS, runs the app-mode script, and its home link
// brings the player back; the legal pages load from the data folder and close themselves.
#include "AccountSceneStage.h"

#include "cloud/ui/CorvaneWebView.h"
#include "cloud/ui/LocalWebviewScene.h"
#include "cloud/ui/WebviewScene.h"
#include "platform/webview/CorvaneWebViewHelper.h"
#include "platform/webview/HelperWebViewBackend.h"

#include <engine/base/FileUtils.h>

#include <cstdlib>

namespace {

constexpr const char* kEmail = "ann@example.org";

class WebViewHelperTest : public AccountSceneStage {
protected:
    // The skip returns before the base SetUp, so neither stage nor helper exists then. GoogleTest
    // still calls TearDown after a skip, which is why that method tests the stage first.
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run through xvfb-run)";
        AccountSceneStage::SetUp();
        // The helper is a separate program from the build folder. It is given the test cloud's CA
        // file so that its HTTPS connection to that cloud can be verified.
        helper = std::make_shared<Corvane::HelperWebViewBackend>(std::string(ZINDLE_BINARY_DIR) + "/src/zindle-webview",
                                                                 cloud.caFile());
        Corvane::CorvaneWebViewHelper::setBackend(helper);
        Medable::WebviewScene::setDestinationScene([] {
            auto* scene = engine::Scene::create();
            scene->setName("Destination");
            return scene;
        });
    }
    void TearDown() override {
        if (!stage) return;
        // Scenes release their web views while the helper is still the backend. After that the
        // static pointer is cleared and the fixture's own reference dropped, and the cloud side is
        // torn down last.
        stage.reset();
        Corvane::CorvaneWebViewHelper::setBackend(nullptr);
        helper.reset();
        Medable::WebviewScene::setDestinationScene({});
        AccountSceneStage::TearDown();
    }
    // Listens to the page as well as the scene does.
    void watch(Medable::CorvaneWebView* view) {
        auto finished = view->getOnDidFinishLoading();
        view->setOnDidFinishLoading([this, finished](Medable::CorvaneWebView* v, const std::string& url) {
            ++loads;
            finishedUrls.push_back(url);
            if (finished) finished(v, url);
        });
        auto failedLoad = view->getOnDidFailLoading();
        view->setOnDidFailLoading([this, failedLoad](Medable::CorvaneWebView* v, const std::string& url) {
            failed = url;
            if (failedLoad) failedLoad(v, url);
        });
        auto script = view->getOnJSCallback();
        view->setOnJSCallback([this, script](Medable::CorvaneWebView* v, const std::string& message) {
            messages.push_back(message);
            if (script) script(v, message);
        });
    }
    // What the page says, through the script scheme.
    std::string ask(Medable::CorvaneWebView* view, const std::string& expression) {
        // The number of messages is taken before the script runs, so an earlier message cannot
        // pass for the answer.
        const size_t before = messages.size();
        view->evaluateJS("location.href = 'corvane:probe:' + encodeURIComponent(" + expression + ");");
        if (!stepUntil([&] { return messages.size() > before; }, 10000)) return "<no answer>";
        std::string message = messages.back();
        const std::string prefix = "corvane:probe:";
        // A message without the probe prefix is returned as it came, which makes the caller's
        // comparison fail with the stray text on show.
        if (message.rfind(prefix, 0) != 0) return message;
        message = message.substr(prefix.size());
        std::string decoded;
        for (size_t i = 0; i < message.size(); ++i) {
            // Undoes encodeURIComponent. In "https%3A" the sign is at 5 and 5 + 2 is below the
            // size 8, so "3A" is read as hex 58, a colon; i moves to 7 and the loop steps past it.
            // A sign without two characters behind it is copied as is.
            if (message[i] == '%' && i + 2 < message.size()) {
                decoded += static_cast<char>(std::stoi(message.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += message[i];
            }
        }
        return decoded;
    }
    // A picture of what the helper shows, for a person to look at.
    void snapshot(int tag, const std::string& name) {
        bool done = false;
        bool written = false;
        const std::string path = std::string(ZINDLE_BINARY_DIR) + "/" + name;
        helper->snapshot(tag, path, [&](bool ok) {
            done = true;
            written = ok;
        });
        // The picture is finished through a callback, so frames are stepped until it reports. Done
        // and written are kept apart to tell no answer from a failed write.
        EXPECT_TRUE(stepUntil([&] { return done; }, 10000));
        EXPECT_TRUE(written) << path;
    }

    std::shared_ptr<Corvane::HelperWebViewBackend> helper;
    int loads = 0;
    std::vector<std::string> finishedUrls;
    std::string failed;
    std::vector<std::string> messages;
};

TEST_F(WebViewHelperTest, ThePortalOpensSignedInAndItsHomeLinkLeadsBack) {
    registerAccount(kEmail);
    stage->run(Medable::WebviewScene::createScene());
    auto* view = dynamic_cast<Medable::CorvaneWebView*>(named("webView"));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->getViewTag(), -1);
    // Hooked up before frames are stepped, so the first load is not missed.
    watch(view);
    // The last finished address must start with "https:", so a finished load of some other kind
    // does not end the wait. A failure ends it at once, and the next check reports the address
    // that failed.
    ASSERT_TRUE(stepUntil([&] { return (!finishedUrls.empty() && finishedUrls.back().rfind("https:", 0) == 0) ||
                                       !failed.empty(); },
                          30000))
        << "the portal never loaded";
    ASSERT_TRUE(failed.empty()) << "the portal failed to load: " << failed;
    EXPECT_EQ(ask(view, "location.protocol"), "https:");
    const std::string page = ask(view, "document.documentElement.outerHTML");
    snapshot(view->getViewTag(), "webview-portal.png");
    if (page.find("corvane:homeClicked") == std::string::npos) {
        GTEST_SKIP() << "this zindle-cloud's portal has no home link yet";
    }
    EXPECT_NE(page.find(kEmail), std::string::npos) << "the portal is not signed in: " << page.substr(0, 400);
    ASSERT_TRUE(stage->findByName("webView"));
    // The link is clicked inside the page, so the message takes the whole way: page, helper, view,
    // scene.
    view->evaluateJS("document.querySelector('a[href=\"corvane:homeClicked\"]').click();");
    ASSERT_TRUE(waitForScene("Destination", 15000));
    EXPECT_FLOAT_EQ(engine::Director::getInstance()->getContentScaleFactor(), 1.0f);
}

TEST_F(WebViewHelperTest, ALegalPageLoadsFromTheDataFolderAndClosesItself) {
    // A named scene is put underneath first, because closing the legal page pops it and the test
    // needs something recognisable to return to.
    stage->run(engine::Scene::create());
    engine::Director::getInstance()->getRunningScene()->setName("Below");
    engine::Director::getInstance()->pushScene(Medable::LocalWebviewScene::createScene("medable/res/Terms.html"));
    ASSERT_TRUE(waitForScene("LocalWebviewScene"));
    auto* view = dynamic_cast<Medable::CorvaneWebView*>(named("webView"));
    ASSERT_NE(view, nullptr);
    watch(view);
    // Either outcome ends the wait, so a failed load is reported straight away and not after the
    // full time.
    ASSERT_TRUE(stepUntil([&] { return loads > 0 || !failed.empty(); }, 30000));
    ASSERT_TRUE(failed.empty()) << failed;
    ASSERT_FALSE(finishedUrls.empty());
    EXPECT_EQ(finishedUrls.back().rfind("file:///", 0), 0u) << finishedUrls.back();
    EXPECT_NE(finishedUrls.back().find("medable/res/Terms.html"), std::string::npos) << finishedUrls.back();
    snapshot(view->getViewTag(), "webview-terms.png");
    // Any call of the page closes it; the page's own back link makes one.
    EXPECT_EQ(runningName(), "LocalWebviewScene");
    view->evaluateJS("document.querySelector('a.back').click();");
    ASSERT_TRUE(waitForScene("Below", 15000));
    ASSERT_FALSE(messages.empty());
    // The first message is checked, which also shows that nothing the page sent earlier could have
    // closed it.
    EXPECT_EQ(messages.front(), "corvane:close");
}

}  // namespace
