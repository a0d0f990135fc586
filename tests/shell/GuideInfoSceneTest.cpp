/*
 * Walks the quick start guide as a player would, by keys, swipes and taps, in its two modes: the
 * first run, left through skip or continue to the sign-in scene, and the visit from help, left
 * through back to the help scene. Tests first set InfoGuideEnabled where its value matters, then
 * show the scene, turn pages and compare the visible items, the stored setting and the name of the
 * scene reached. The expected page count is read from the guide's own file, so the tests follow
 * the content when pages are added.
 */
#include "ShellSceneStage.h"

#include "shell/ui/GuideInfoScene.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/base/FileUtils.h>
#include <engine/ui/MenuItem.h>
#include <rapidjson/document.h>

#include <gmock/gmock.h>

namespace {

class GuideInfoSceneTest : public ShellSceneStage {
protected:
    // Looked up afresh on each call, because showing or leaving a scene replaces the running one.
    // The result is null when the first child of the running scene is not the guide.
    GuideInfoScene* guide() const {
        return running() && !running()->getChildren().empty()
                   ? dynamic_cast<GuideInfoScene*>(running()->getChildren().front())
                   : nullptr;
    }
    // The file name depends on the language in use, so this has to be called after useLanguage for
    // the count to belong to the guide shown.
    int pagesInFile() const {
        const std::string content = engine::FileUtils::getInstance().getStringFromFile(
            LanguageManager::GetInstance()->getFilenameForKey("APP_QUICK_START_GUIDE_FILE"));
        rapidjson::Document document;
        document.Parse(content.c_str());
        return static_cast<int>(document["pages"].Size());
    }
    // The 0.6 seconds let the page turn finish, so that the page index and the visible items can
    // be read straight afterwards.
    void key(engine::KeyCode code) {
        stage->pressKey(code);
        stage->releaseKey(code);
        stage->step(0.6f);
    }
    // A swipe from right to left across the middle of the page, as a player turns it.
    void swipeToNextPage() {
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        // The drag covers 60% of the width: on a view 1000 wide it runs from x 800 to x 200. If it
        // fails, the assertion leaves just this helper, and the page index check in the caller's
        // next round stops the test.
        ASSERT_TRUE(stage->drag({0.8f * visible.width, 0.5f * visible.height}, {0.2f * visible.width, 0.5f * visible.height}));
        stage->step(0.6f);
    }
    // The order is skip first, continue second; the expected pairs in the tests depend on it.
    std::pair<bool, bool> skipAndContinue() const {
        return {guide()->getSkipItem()->isVisible(), guide()->getContinueItem()->isVisible()};
    }
};

TEST_F(GuideInfoSceneTest, OnTheFirstRunContinueShowsOnlyOnTheLastPage) {
    AppUtils::setLocalSetting("InfoGuideEnabled", "1");
    show(Scenes::guideInfo(true));
    EXPECT_THAT(analyticsEvents(), ::testing::ElementsAre("GuideInfo Scene"));
    ASSERT_EQ(guide()->getPageCount(), pagesInFile());
    ASSERT_GE(guide()->getPageCount(), 2);
    EXPECT_EQ(guide()->getBackItem(), nullptr);
    EXPECT_EQ(skipAndContinue(), std::make_pair(true, false));
    // Starting at 1 gives one press fewer than there are pages: with four pages, three presses
    // lead from index 0 to index 3.
    for (int page = 1; page < guide()->getPageCount(); ++page) key(engine::KeyCode::Right);
    EXPECT_EQ(guide()->getPageView()->getCurrentPageIndex(), guide()->getPageCount() - 1);
    EXPECT_EQ(skipAndContinue(), std::make_pair(false, true));
    key(engine::KeyCode::Right);  // nothing past the last page
    EXPECT_EQ(guide()->getPageView()->getCurrentPageIndex(), guide()->getPageCount() - 1);
    // Stepping back from the last page has to bring skip back, so the items follow the current
    // page and not the furthest one reached.
    key(engine::KeyCode::PageUp);
    EXPECT_EQ(skipAndContinue(), std::make_pair(true, false));
    key(engine::KeyCode::PageDown);
    ASSERT_TRUE(stage->tap(guide()->getContinueItem()));
    stage->stepFrames(2);
    EXPECT_EQ(AppUtils::getLocalSetting("InfoGuideEnabled"), "0");
    EXPECT_EQ(sceneName(), "SignInScene");
}

TEST_F(GuideInfoSceneTest, ASkipIsConfirmedFirst) {
    AppUtils::setLocalSetting("InfoGuideEnabled", "1");
    show(Scenes::guideInfo(true));
    EXPECT_FALSE(guide()->getSkipPopup()->isVisible());
    ASSERT_TRUE(stage->tap(guide()->getSkipItem()));
    ASSERT_TRUE(guide()->getSkipPopup()->isVisible());
    // Opening the popup must not yet count as having seen the guide; the setting changes after the
    // confirmation below.
    EXPECT_EQ(AppUtils::getLocalSetting("InfoGuideEnabled"), "1");
    engine::Node* ok = nullptr;
    // The popup's confirm button is found by its translated caption, so the lookup does not depend
    // on the order of the children.
    for (engine::Node* child : guide()->getSkipPopup()->getChildren()) {
        if (child->getShownText() == text("APP_OK")) ok = child;
    }
    ASSERT_TRUE(stage->tap(ok));
    stage->stepFrames(3);
    EXPECT_EQ(AppUtils::getLocalSetting("InfoGuideEnabled"), "0");
    EXPECT_EQ(sceneName(), "SignInScene");
}

TEST_F(GuideInfoSceneTest, FromHelpOnlyBackLeadsOut) {
    AppUtils::setLocalSetting("InfoGuideEnabled", "0");
    show(Scenes::guideInfo(false));
    EXPECT_EQ(skipAndContinue(), std::make_pair(false, false));
    ASSERT_NE(guide()->getBackItem(), nullptr);
    for (int page = 1; page < guide()->getPageCount(); ++page) key(engine::KeyCode::Right);
    // Opened from help, even the last page offers no continue, which leaves back and Escape as the
    // ways out.
    EXPECT_EQ(skipAndContinue(), std::make_pair(false, false));
    key(engine::KeyCode::Escape);
    EXPECT_EQ(sceneName(), "HelpScene");
    // Escape has already left the guide, so it is shown again to try the back item from a fresh
    // start.
    show(Scenes::guideInfo(false));
    ASSERT_TRUE(stage->tap(guide()->getBackItem()));
    stage->stepFrames(2);
    EXPECT_EQ(sceneName(), "HelpScene");
}

TEST_F(GuideInfoSceneTest, EscapeOnTheFirstRunStaysInTheGuide) {
    show(Scenes::guideInfo(true));
    key(engine::KeyCode::Escape);
    EXPECT_EQ(sceneName(), "GuideInfoScene");
}

// A player reads every page, swiping them on one by one, and leaves the first-run guide by
// "Continue" on the last; from help, by the back item. Each page on the way is clean.
TEST_F(GuideInfoSceneTest, EveryPageIsCleanInEachLanguageAndItsImageIsWhole) {
    for (const char* language : {"en_GB", "fr_FR", "de_DE"}) {
        useLanguage(language);
        for (bool firstRun : {true, false}) {
            AppUtils::setLocalSetting("InfoGuideEnabled", firstRun ? "1" : "0");
            show(Scenes::guideInfo(firstRun));
            const int pages = guide()->getPageCount();
            ASSERT_EQ(pages, pagesInFile()) << language;
            for (int page = 0; page < pages; ++page) {
                const std::string where =
                    std::string("guide page ") + std::to_string(page) + (firstRun ? " first run, " : " from help, ") + language;
                ASSERT_EQ(guide()->getPageView()->getCurrentPageIndex(), page) << where;
                const bool last = page == pages - 1;
                // With three pages on the first run, pages 0 and 1 expect (true, false) and page 2
                // expects (false, true). From help, firstRun is false and both stay hidden
                // throughout.
                EXPECT_EQ(skipAndContinue(), std::make_pair(firstRun && !last, firstRun && last)) << where;
                expectCleanLayout(running(), where);
                snapshot("guide-" + std::string(firstRun ? "first-run-" : "help-") + language + "-" + std::to_string(page));
                engine::Node* pageNode = guide()->getPageView()->getPages()[static_cast<size_t>(page)];
                for (engine::Node* child : pageNode->getChildren()) {
                    // Half a unit of tolerance absorbs rounding in the scaled positions while
                    // still catching an image or text that runs off the side of the view.
                    EXPECT_GE(layout_check::worldBox(child).getMinX(), -0.5f) << where;
                    EXPECT_LE(layout_check::worldBox(child).getMaxX(), engine::Director::getInstance()->getVisibleSize().width + 0.5f) << where;
                }
                if (!last) swipeToNextPage();
            }
            ASSERT_TRUE(stage->tap(firstRun ? guide()->getContinueItem() : guide()->getBackItem())) << language;
            stage->stepFrames(2);
            EXPECT_EQ(sceneName(), firstRun ? "SignInScene" : "HelpScene") << language;
            // Both modes end with "0": the first run has to change it from "1", and the visit from
            // help has to leave it alone.
            EXPECT_EQ(AppUtils::getLocalSetting("InfoGuideEnabled"), "0") << language;
        }
    }
}

}  // namespace
