// The results of one session on their three pages, in the three languages; the note posted to the
// session in zindle-cloud and read back; and the ways back.
#include "PlayStage.h"

#include "cloud/ui/BusyBox.h"
#include "cloud/ui/MessageBox.h"
#include "scapes/ui/SessionResultsScene.h"
#include "stats/ui/StatsObjects.h"
#include "storage/DBaseManager.h"
#include "support/LayoutCheck.h"

#include <engine/base/Clock.h>
#include <engine/scene/Label.h>
#include <engine/app/SdlView.h>
#include <engine/ui/Button.h>
#include <engine/ui/EditBox.h>
#include <engine/ui/PageView.h>

#include <cstdlib>
#include <string>

namespace {

// A session as the play scenes leave it: stored, with its start time a second after the last one.
SessionData sessionOf(int duration, int stress, int steady, int relax) {
    // Being static, the counter runs on through all tests of the process. Start times are thus
    // distinct and rising, so they identify a session, and the one made last is also the newest.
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

// Fixture for checking the drawn pages, with helpers to turn a page, switch the language and save
// a picture. The flow tests below derive from it for these helpers but go back to the default
// stage.
class SessionResultsSceneTest : public PlayStage {
protected:
    engine::testing::StageOptions stageOptions() const override {
        engine::testing::StageOptions o;
        o.frameTime = 0.1f;  // every frame is drawn in software: few and long ones
        // The pages get a real but off-screen view of 1024 x 768. The factory is only stored here;
        // the stage calls it when it sets itself up.
        o.viewFactory = [] {
            return std::unique_ptr<engine::View>(
                engine::SdlView::create("results", 1024, 768, engine::SdlView::Mode::Offscreen));
        };
        return o;
    }

    // Looked up on each call instead of being kept, since the tests replace the running scene
    // several times.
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

    // The override comes first, because loadStrings has to find the new language in place. Tests
    // switch before they build the scene, so its labels are made from the new strings.
    void useLanguage(const char* language) {
        engine::Device::setLanguageOverride(std::string(language) + ".UTF-8");
        loadStrings();
    }
};

// Every page of the results, for the sessions whose charts crowd most, in every language.
TEST_F(SessionResultsSceneTest, EveryPageIsCleanInEveryLanguage) {
    // Without a view there is nothing to draw on, so the test is skipped instead of failing on a
    // machine that cannot provide one.
    if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
    struct Case {
        const char* name;
        SessionData session;
    };
    // Durations are in milliseconds: 75'000 is 1:15 and 3'599'000 is 59:59. Ten events of each
    // kind are 33.3% each, so one share is shown as 34 to make the three add up to 100.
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
            // The record is handed over directly, so a row needs no stored session. The array
            // outlives every scene built from it in the loop.
            stage->run(SessionResultsScene::createScene("", false, &c.session));
            ASSERT_NE(results(), nullptr);
            for (int page = 0; page < 3; ++page) {
                // Names the page in the trace and in the layout check alike, such as "de_DE narrow
                // page 2". Page indices start at 0, so 1 is added for the reader.
                const std::string where = std::string(language) + " " + c.name + " page " + std::to_string(page + 1);
                SCOPED_TRACE(where);
                showPage(page);
                expectCleanLayout(engine::Director::getInstance()->getRunningScene(), where);
                screenshot("results-" + std::string(language) + "-" + c.name + "-" + std::to_string(page + 1));
            }
        }
    }
}

// A session uploaded as the play scenes leave it: stored with its cloud id.
class SessionResultsFlowTest : public SessionResultsSceneTest {
protected:
    // These tests look at state, taps and answers instead of pixels, so they drop the SDL view and
    // its long frames.
    engine::testing::StageOptions stageOptions() const override { return {}; }

    // Uploads a session and returns the stored row, not the local copy, because only the row
    // carries the id the cloud gave. This relies on the rising start times: the session just made
    // is the newest. The checks are EXPECT, as ASSERT cannot be used in a function that returns a
    // value.
    SessionData uploaded(int stress, int steady, int relax) {
        const SessionData session = sessionOf(90'000, stress, steady, relax);
        account()->uploadSession(session);
        EXPECT_TRUE(waitFor(Medable::IMedableListener::CallbackSessionUploaded));
        EXPECT_TRUE(lastOf(Medable::IMedableListener::CallbackSessionUploaded).success);
        return Medable::DBaseManager::getInstance()->getNewestSession();
    }
    // A count tells no answer from one and one from several, which the last answer alone cannot
    // show.
    size_t answersOf(Medable::IMedableListener::MedableCallbackType type) const { return listener.countOf(type); }
    // Taps a shown text's button (the label's parent) as a player would.
    bool tapText(const char* key) {
        stage->step(0.5f);  // boxes take taps once they are shown
        engine::Node* label = shownText(key);
        // A text that is not shown gives false, so the caller's ASSERT_TRUE reports it and no tap
        // is tried on a null node.
        return label && stage->tap(label);
    }
};

TEST_F(SessionResultsFlowTest, NoteIsPostedThenFetchedAndShown) {
    const SessionData session = uploaded(1, 2, 30);
    ASSERT_FALSE(session.sessionIdMed.empty());
    // An empty id and no record make the scene pick the newest stored session, here the one just
    // uploaded.
    stage->run(SessionResultsScene::createScene("", false, nullptr));
    ASSERT_NE(results(), nullptr);
    EXPECT_EQ(results()->getSession().sessionIdMed, session.sessionIdMed) << "the newest session";
    showPage(2);
    engine::ui::EditBox* field = results()->getNoteField();
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(field->getText(), "") << "the note is not fetched on opening";
    EXPECT_EQ(answersOf(Medable::IMedableListener::CallbackNoteRetrieved), 0u);

    const std::string note = "Calm after the walk by the river";
    field->setText(note);
    ASSERT_TRUE(stage->tap(results()->getAddNoteButton()));
    // Checked right after the tap, before any stepping lets the cloud's answer in and closes the
    // box.
    ASSERT_NE(results()->getBusyBox(), nullptr);
    EXPECT_NE(stage->findByText(textOf("MEDABLE_BUSY_POSTING_NOTE")), nullptr);
    // The prompt appears once the post is answered, and the busy box must be gone by then.
    ASSERT_TRUE(runUntil([&] { return shownText("MEDABLE_PROMPT_NOTE_POSTED") != nullptr; }, 30));
    EXPECT_EQ(results()->getBusyBox(), nullptr);
    // Posted, then fetched: the field shows what the cloud holds for the session.
    ASSERT_TRUE(runUntil([&] { return answersOf(Medable::IMedableListener::CallbackNoteRetrieved) > 0; }, 30));
    // Read only after both waits, when an answer of each kind is known to have come.
    const auto& posted = lastOf(Medable::IMedableListener::CallbackNotePosted);
    const auto& fetched = lastOf(Medable::IMedableListener::CallbackNoteRetrieved);
    EXPECT_TRUE(posted.success);
    EXPECT_TRUE(fetched.success);
    // The field already held the typed text, so the fetched message is compared with the note
    // first: this proves that the text went to the cloud and came back.
    EXPECT_EQ(fetched.message, note);
    EXPECT_EQ(field->getText(), fetched.message);
    EXPECT_EQ(answersOf(Medable::IMedableListener::CallbackNotePosted), 1u) << "posted once";
    ASSERT_TRUE(tapText("MEDABLE_BUTTON_OK"));
    EXPECT_TRUE(runUntil([&] { return shownText("MEDABLE_PROMPT_NOTE_POSTED") == nullptr; }, 10)) << "OK closes it";
}

// The fetch that follows a post answers later: what the player typed meanwhile is theirs and
// stays; with nothing typed, the field shows what the cloud holds.
TEST_F(SessionResultsFlowTest, ANoteTypedWhileThePostedOneIsFetchedIsKept) {
    const SessionData session = uploaded(1, 2, 30);
    struct Case {
        const char* why;
        const char* typedMeanwhile;  // null: nothing
        std::string shown;
    };
    const std::string note = "Calm after the walk";
    const Case cases[] = {
        {"typed on: the new text stays", "Calm after the walk, and the tea", "Calm after the walk, and the tea"},
        {"nothing typed: the cloud's note", nullptr, note},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        stage->run(SessionResultsScene::createScene("", false, nullptr));
        ASSERT_NE(results(), nullptr);
        showPage(2);
        engine::ui::EditBox* field = results()->getNoteField();
        field->setText(note);
        const size_t fetched = answersOf(Medable::IMedableListener::CallbackNoteRetrieved);
        // The fetch's answer takes a good second, as over a slow network.
        ASSERT_FALSE(cloud.admin("/admin/misbehave?mode=trickle&phase=after&count=1&trickleBytesPerSecond=100"
                                 "&route=GET%20/c_kiv_sessions/ID/posts")
                         .empty());
        ASSERT_TRUE(stage->tap(results()->getAddNoteButton()));
        // The answer to the post sends the fetch; its own answer comes on a later frame.
        ASSERT_TRUE(runUntil([&] { return shownText("MEDABLE_PROMPT_NOTE_POSTED") != nullptr; }, 30));
        ASSERT_EQ(answersOf(Medable::IMedableListener::CallbackNoteRetrieved), fetched);
        if (c.typedMeanwhile) field->setText(c.typedMeanwhile);
        ASSERT_TRUE(runUntil([&] { return answersOf(Medable::IMedableListener::CallbackNoteRetrieved) > fetched; }, 30));
        stage->step(0.1f);
        EXPECT_EQ(field->getText(), c.shown);
    }
    EXPECT_EQ(session.sessionIdMed, results()->getSession().sessionIdMed);
}

// A past session opened from the statistics shows the note it was given on an earlier visit,
// fetched without a box; with the cloud unreachable the field stays as it was, with no box either.
TEST_F(SessionResultsFlowTest, APastSessionFromTheStatisticsShowsItsNote) {
    const SessionData noted = uploaded(1, 2, 30);
    const SessionData plain = uploaded(4, 4, 4);
    const std::string note = "Calm after the walk";
    account()->addNoteToSession(noted.sessionIdMed, note);
    ASSERT_TRUE(waitFor(Medable::IMedableListener::CallbackNotePosted));
    ASSERT_TRUE(lastOf(Medable::IMedableListener::CallbackNotePosted).success);

    struct Case {
        const char* why;
        const SessionData* session;
        bool cloudUp;
        const char* shown;
    };
    const Case cases[] = {
        {"a session with a note", &noted, true, note.c_str()},
        {"a session without one", &plain, true, ""},
        {"the cloud down: nothing to show, nothing in the way", &noted, false, ""},
    };
    engine::Scene* statistics = Scenes::statistics();
    stage->run(statistics);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (!c.cloudUp) cloud.stop();
        const size_t fetchedBefore = answersOf(Medable::IMedableListener::CallbackNoteRetrieved);
        // As the statistics' callout hands over the tapped session.
        engine::Director::getInstance()->pushScene(SessionResultsScene::createScene(c.session->sessionIdMed, true, c.session));
        stage->step(0.2f);
        ASSERT_EQ(runningScene(), "SessionResultsScene");
        EXPECT_EQ(results()->getBusyBox(), nullptr) << "the pages stay free to look at";
        ASSERT_TRUE(runUntil([&] { return answersOf(Medable::IMedableListener::CallbackNoteRetrieved) > fetchedBefore; }, 60));
        showPage(2);
        engine::ui::EditBox* field = results()->getNoteField();
        EXPECT_EQ(field->getText(), c.shown);
        EXPECT_TRUE(field->isEnabled());
        EXPECT_EQ(shownText("APP_NOTE_RETRIEVE_FAIL_RETRY_OFFLINE"), nullptr);
        results()->backCallback();
        stage->step(0.5f);
        EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), statistics);
    }
}

TEST_F(SessionResultsFlowTest, NotesNeedTheCloudAndAText) {
    struct Case {
        const char* why;
        bool offline;
        bool withCloudId;
        const char* note;
        bool fieldEnabled;
        const char* popup;
    };
    const Case cases[] = {
        {"offline: the field says so and the button explains", true, true, "A note", false,
         "MEDABLE_PROMPT_INTERNET_REQUIRED_TO_POST_NOTE"},
        {"a session the cloud does not have yet counts as offline", false, false, "A note", false,
         "MEDABLE_PROMPT_INTERNET_REQUIRED_TO_POST_NOTE"},
        {"an empty note is refused", false, true, "", true, "MEDABLE_ERR_INVALID_NOTE"},
    };
    // Uploaded while the account is online, before the first row turns it offline.
    const SessionData stored = uploaded(3, 3, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Set in every row, since the account keeps the state of the row before: the second row
        // has to be online again to show that a missing cloud id is enough.
        account()->setOffline(c.offline);
        // A copy, so that clearing the id in one row leaves the stored record whole for the next.
        SessionData session = stored;
        if (!c.withCloudId) session.sessionIdMed.clear();
        stage->run(SessionResultsScene::createScene("", false, &session));
        showPage(2);
        engine::ui::EditBox* field = results()->getNoteField();
        EXPECT_EQ(field->isEnabled(), c.fieldEnabled);
        // With the field disabled the row's note is not typed; the field shows the offline text
        // instead, while the button can still be tapped and explains itself.
        if (c.fieldEnabled) {
            field->setText(c.note);
        } else {
            EXPECT_EQ(field->getText(), textOf("APP_NO_NOTE_OFFLINE"));
        }
        ASSERT_TRUE(stage->tap(results()->getAddNoteButton()));
        stage->step(0.5f);
        EXPECT_NE(shownText(c.popup), nullptr);
        EXPECT_EQ(results()->getBusyBox(), nullptr) << "nothing is sent";
        ASSERT_TRUE(tapText("APP_OK"));
        EXPECT_TRUE(runUntil([&] { return shownText(c.popup) == nullptr; }, 10)) << "the popup's OK closes it";
    }
    // A post sent by mistake would be answered only later. Without this time for answers to
    // arrive, the zero below could simply be too early.
    program->pumpFor(300);
    EXPECT_EQ(answersOf(Medable::IMedableListener::CallbackNotePosted), 0u);
}

TEST_F(SessionResultsFlowTest, TheSessionShownIsTheGivenOneElseByIdElseTheNewest) {
    const SessionData older = uploaded(5, 0, 1);
    const SessionData newest = uploaded(0, 1, 9);
    // Made last, so its start time is later than both uploads, but it is never stored: the last
    // row must still find the newest among the stored ones.
    SessionData given = sessionOf(42'000, 2, 2, 2);
    struct Case {
        const char* why;
        std::string id;
        const SessionData* record;
        std::int64_t startTime;
    };
    // The first row passes an id as well as a record, so it shows that the record wins. The second
    // asks for the older session, so falling back to the newest would fail.
    const Case cases[] = {
        {"the given record", older.sessionIdMed, &given, given.startTime},
        {"the stored session with that cloud id", older.sessionIdMed, nullptr, older.startTime},
        {"no id: the newest stored session", "", nullptr, newest.startTime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        stage->run(SessionResultsScene::createScene(c.id, false, c.record));
        ASSERT_NE(results(), nullptr);
        EXPECT_EQ(results()->getSession().startTime, c.startTime);
    }
}

TEST_F(SessionResultsFlowTest, BackLeadsToTheMainMenuOrPopsToTheSameStatistics) {
    const SessionData session = uploaded(1, 1, 1);
    // After a session: the main menu.
    stage->run(SessionResultsScene::createScene("", false, nullptr));
    results()->backCallback();
    stage->step(0.5f);
    EXPECT_EQ(runningScene(), "MainMenuScene");

    // From the statistics: back to that very scene.
    engine::Scene* statistics = Scenes::statistics();
    stage->run(statistics);
    // Pushing keeps the statistics scene beneath the results, and the true flag makes the back
    // button pop to it instead of opening the main menu.
    engine::Director::getInstance()->pushScene(SessionResultsScene::createScene(session.sessionIdMed, true, nullptr));
    stage->step(0.5f);
    ASSERT_EQ(runningScene(), "SessionResultsScene");
    EXPECT_EQ(results()->getSession().startTime, session.startTime);
    results()->backCallback();
    stage->step(0.5f);
    // Compares pointers, not names: a newly built statistics scene would have the same name but
    // lose the player's place.
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), statistics);
}

}  // namespace

namespace {

// The keys turn the three pages as swipes do; in the note field they are the caret's.
TEST_F(SessionResultsFlowTest, ArrowAndPageKeysTurnThePagesButNotWhileTheNoteIsTyped) {
    uploaded(1, 2, 30);
    stage->run(SessionResultsScene::createScene("", false, nullptr));
    ASSERT_NE(results(), nullptr);
    const auto press = [&](engine::KeyCode key) {
        stage->pressKey(key);
        stage->releaseKey(key);
        stage->step(1.0f);
        return results()->getPageView()->getCurrentPageIndex();
    };
    const struct {
        engine::KeyCode key;
        int page;
    } presses[] = {
        {engine::KeyCode::Left, 0},  {engine::KeyCode::Right, 1}, {engine::KeyCode::PageDown, 2},
        {engine::KeyCode::Right, 2}, {engine::KeyCode::PageUp, 1}, {engine::KeyCode::Right, 2},
    };
    for (const auto& p : presses) EXPECT_EQ(press(p.key), p.page) << int(p.key);
    ASSERT_TRUE(stage->tap(results()->getNoteField()));
    EXPECT_EQ(press(engine::KeyCode::Left), 2) << "the caret moves, the page stays";
}

}  // namespace

namespace {

// A short drag turns a page when it is a flick (500 points a second or more), and snaps back
// when it is slow, as the level selection's pager does.
TEST_F(SessionResultsFlowTest, AQuickFlickTurnsAPageAndASlowShortDragSnapsBack) {
    uploaded(1, 2, 30);
    int64_t now = 1'700'000'000'000;
    engine::Clock::setSource([&] { return now; });
    const struct {
        int moves;
        int msPerMove;
        float across;  // points per move, leftwards
        int page;
        const char* why;
    } cases[] = {
        {4, 20, 15, 1, "60 points in 80 ms: 750 a second"},
        {40, 30, 1.5f, 0, "60 points in 1.2 s: a slow drag, back to the first page"},
        {4, 20, -15, 0, "a flick the other way from the first page stays on it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        stage->run(SessionResultsScene::createScene("", false, nullptr));
        ASSERT_NE(results(), nullptr);
        stage->step(0.5f);
        engine::Vec2 at(600, 400);
        ASSERT_TRUE(stage->touchDown(at));
        for (int move = 0; move < c.moves; ++move) {
            now += c.msPerMove;
            at.x -= c.across;
            stage->touchMove(at);
        }
        stage->touchUp(at);
        stage->step(1.5f);
        EXPECT_EQ(results()->getPageView()->getCurrentPageIndex(), c.page);
    }
    engine::Clock::setSource({});
}

}  // namespace
