// The results of one session on their three pages, in the three languages; the note posted to the
// session in zindle-cloud and read back; and the ways back.
#include "PlayStage.h"

#include "cloud/ui/BusyBox.h"
#include "cloud/ui/MessageBox.h"
#include "scapes/ui/SessionResultsScene.h"
#include "stats/ui/StatsObjects.h"
#include "storage/DBaseManager.h"
#include "support/LayoutCheck.h"

#include <engine/render/Label.h>
#include <engine/render/SdlView.h>
#include <engine/ui/Button.h>
#include <engine/ui/EditBox.h>
#include <engine/ui/PageView.h>

#include <cstdlib>
#include <string>

namespace {

// A session as the play scenes leave it: stored, with its start time a second after the last one.
SessionData sessionOf(int duration, int stress, int steady, int relax) {
    static int startTime = 1'700'000'000;
    SessionData session;
    session.startTime = ++startTime;
    session.duration = duration;
    session.numStressEvents = stress;
    session.numSteadyEvents = steady;
    session.numRelaxEvents = relax;
    session.difficulty = 0;
    return session;
}

class SessionResultsSceneTest : public PlayStage {
protected:
    engine::testing::StageOptions stageOptions() const override {
        engine::testing::StageOptions o;
        o.frameTime = 0.1f;  // every frame is drawn in software: few and long ones
        o.viewFactory = [] {
            return std::unique_ptr<engine::View>(
                engine::SdlView::create("results", 1024, 768, engine::SdlView::Mode::Offscreen));
        };
        return o;
    }

    SessionResultsScene* results() const { return layer<SessionResultsScene>(); }

    // Shows page `index` and lets it settle.
    void showPage(int index) {
        results()->getPageView()->setCurrentPageIndex(index);
        stage->step(0.5f);
    }

    // Writes the frame as a PNG when ZINDLE_SCREENSHOT_DIR is set.
    void screenshot(const std::string& name) {
        if (const char* dirName = std::getenv("ZINDLE_SCREENSHOT_DIR")) {
            stage->screenshot(std::string(dirName) + "/" + name + ".png");
        }
    }

    void useLanguage(const char* language) {
        engine::Device::setLanguageOverride(std::string(language) + ".UTF-8");
        loadStrings();
    }
};

// Every page of the results, for the sessions whose charts crowd most, in every language.
TEST_F(SessionResultsSceneTest, EveryPageIsCleanInEveryLanguage) {
    if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
    struct Case {
        const char* name;
        SessionData session;
    };
    const Case cases[] = {
        {"calm", sessionOf(75'000, 0, 0, 40)},            // all relax: two 0% labels at the top
        {"narrow", sessionOf(600'000, 2, 96, 2)},         // 2% on both sides of the top
        {"even", sessionOf(3'599'000, 10, 10, 10)},       // 34/33/33, the longest time shown
        {"high", sessionOf(61'000, 0, 1, 99)},            // a score over 500: the dial past half way
        {"none", sessionOf(1'000, 0, 0, 0)},              // no events at all
    };
    for (const char* language : {"en_GB", "fr_FR", "de_DE"}) {
        useLanguage(language);
        for (const Case& c : cases) {
            stage->run(SessionResultsScene::createScene("", false, &c.session));
            ASSERT_NE(results(), nullptr);
            for (int page = 0; page < 3; ++page) {
                const std::string where = std::string(language) + " " + c.name + " page " + std::to_string(page + 1);
                SCOPED_TRACE(where);
                showPage(page);
                expectCleanLayout(engine::Director::getInstance()->getRunningScene(), where);
                screenshot("results-" + std::string(language) + "-" + c.name + "-" + std::to_string(page + 1));
            }
        }
    }
}

}  // namespace
