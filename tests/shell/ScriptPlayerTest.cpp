/*
 * Checks the script player from the text of a script to its effect on a running stage. Parsing
 * turns the text into steps or into an error that names the line; a player then works through the
 * steps while the stage advances frames, and reports a status and a message through its callback.
 * Status 0 means the script ran to its end and 3 that a step failed, while the tests use -1 for a
 * script still running. The player is kept in the fixture, so its shots and answers can be read
 * after the script has ended.
 */
#include "shell/app/ScriptPlayer.h"

#include "support/GameStage.h"

#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerKeyboard.h>
#include <engine/events/TextInputTarget.h>
#include <engine/scene/Label.h>
#include <engine/app/SdlView.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemLabel.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(ScriptPlayerParseTest, EveryWrongLineIsNamed) {
    struct Case {
        const char* script;
        const char* error;  // empty: parses
    };
    const std::vector<Case> cases = {
        {"# a journey\nwait-scene MainMenuScene 5\ntap \"Sign in\"\n\ntype \"ann@example.com\\n\"\nquit\n", ""},
        {"tap", "line 1: wrong number of arguments for tap"},
        {"wait-scene A\nfly away", "line 2: unknown command \"fly\""},
        {"sleep soon", "line 1: \"soon\" is not a number of seconds"},
        {"sleep -1", "line 1: \"-1\" is not a number of seconds"},
        {"key Hyper", "line 1: unknown key \"Hyper\""},
        {"tap \"never closed", "line 1: a quote is not closed"},
        {"drag \"#pager\" -300 0\nexpect-no-text Oops\ntype-file /tmp/code 5", ""},
        {"drag \"#pager\" far 0", "line 1: drag needs a distance across and up in points, then \"still\" or nothing"},
        {"drag English 0 48 still\ndrag English 0 48 slowly", "line 2: drag needs a distance across and up in points, then \"still\" or nothing"},
        {"type-file /tmp/code soon", "line 1: \"soon\" is not a number of seconds"},
        {"wait-scene-tapping Second Go 5\nwait-scene-tapping Second Go", ""},
        {"wait-scene-tapping Second Go never", "line 1: \"never\" is not a number of seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<ScriptPlayer::Step> steps;
        std::string error;
        const bool parsed = ScriptPlayer::parse(c.script, &steps, &error);
        // An empty expected error means that the script must parse, so the result and the message
        // are checked against each other in every case.
        EXPECT_EQ(parsed, *c.error == '\0');
        EXPECT_EQ(error, c.error);
    }
    std::vector<ScriptPlayer::Step> steps;
    std::string error;
    // The quotes keep the blank inside one argument, the escape becomes a real line end and the
    // comment is dropped: what remains is one step with the four characters a, blank, b and line
    // end.
    ASSERT_TRUE(ScriptPlayer::parse("type \"a b\\n\"  # comment\n", &steps, &error));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].args[0], "a b\n");
}

// Two scenes: "First" with a "Go" item that replaces it by "Second", which shows "Arrived".
class ScriptPlayerTest : public GameStage {
protected:
    // Screenshots need a view that draws, so every stage of this fixture gets an off-screen one.
    engine::testing::StageOptions options() const override {
        engine::testing::StageOptions o;
        o.viewFactory = [] {
            return std::unique_ptr<engine::View>(
                engine::SdlView::create("script", 1024, 768, engine::SdlView::Mode::Offscreen));
        };
        return o;
    }
    static engine::Scene* second() {
        auto* scene = engine::Scene::create();
        scene->setName("Second");
        auto* label = engine::Label::createWithTTF("Arrived", "HelveticaNeueLt.ttf", 40);
        label->setPosition(512, 384);
        scene->addChild(label);
        return scene;
    }
    static engine::Scene* first() {
        auto* scene = engine::Scene::create();
        scene->setName("First");
        // The scene changes only when "Go" is tapped, so reaching "Second" proves that the
        // script's tap arrived.
        auto* go = engine::MenuItemLabel::create(engine::Label::createWithTTF("Go", "HelveticaNeueLt.ttf", 40),
                                                 [](engine::Ref*) { engine::Director::getInstance()->replaceScene(second()); });
        go->setPosition(300, 300);
        scene->addChild(engine::Menu::create({go}));
        return scene;
    }
    // Plays `script` until it ends or `seconds` of frames have passed; the status it ended with.
    int play(const std::string& script, float seconds = 10, double timeScale = 1) {
        std::vector<ScriptPlayer::Step> steps;
        std::string error;
        EXPECT_TRUE(ScriptPlayer::parse(script, &steps, &error)) << error;
        // Stays negative until the callback runs, which is what ends the loop below. A returned -1
        // therefore means that the time ran out with the script still waiting.
        int status = -1;
        player = std::make_unique<ScriptPlayer>(steps, shots.string(), [&](int s, const std::string& m) {
            status = s;
            message = m;
        });
        player->setTimeScale(timeScale);
        player->start();
        // Counts game time at 60 frames to the second, so the default of 10 seconds allows about
        // 600 frames, whatever the time scale.
        for (float t = 0; t < seconds && status < 0; t += 1.0f / 60) stage->stepFrames(1);
        return status;
    }

    // The process id in the name keeps test processes running side by side out of each other's
    // folders.
    std::filesystem::path shots = std::filesystem::temp_directory_path() / ("script-shots-" + std::to_string(::getpid()));
    std::unique_ptr<ScriptPlayer> player;
    std::string message;
};

TEST_F(ScriptPlayerTest, TapsWhatTheScreenShowsWaitsForTheNextSceneAndIndexesItsShots) {
    if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
    stage->run(first());
    EXPECT_EQ(play("wait-scene First\nscreenshot first\ntap Go\nwait-scene Second 2\nexpect-text Arrived\n"
                   "screenshot \"the second one\"\n"),
              0)
        << message;
    ASSERT_EQ(player->shots().size(), 2u);
    // A shot's file name is its two-digit number and the name from the script, with blanks turned
    // into underscores. The second half of the pair is the scene that was showing.
    EXPECT_EQ(player->shots()[0], std::make_pair(std::string("01-first.png"), std::string("First")));
    EXPECT_EQ(player->shots()[1], std::make_pair(std::string("02-the_second_one.png"), std::string("Second")));
    EXPECT_TRUE(std::filesystem::is_regular_file(shots / "02-the_second_one.png"));
    std::ifstream index(shots / "index.html");
    std::stringstream html;
    html << index.rdbuf();
    // The index has to list the shots in the order they were taken.
    EXPECT_LT(html.str().find("01-first.png"), html.str().find("02-the_second_one.png"));
    EXPECT_NE(html.str().find("Second"), std::string::npos);
    std::filesystem::remove_all(shots);
}

TEST_F(ScriptPlayerTest, AWaitThatNeverEndsAndAMissingTextFailWithTheirLine) {
    stage->run(first());
    EXPECT_EQ(play("wait-scene Nowhere 0.5\n"), 3);
    EXPECT_NE(message.find("line 1"), std::string::npos) << message;
    EXPECT_NE(message.find("First"), std::string::npos) << "the message names the scene shown";
    EXPECT_NE(message.find("\"Go\""), std::string::npos) << "and the last texts it shows";
    stage->run(first());
    EXPECT_EQ(play("sleep 0.1\ntap Stop\n"), 3);
    EXPECT_NE(message.find("line 2"), std::string::npos) << message;
}

// With game time four times as fast as the clock, a wait of 0.5 s lasts 2 s of game time: a
// time-out stays the clock's, while "sleep" is game time.
TEST_F(ScriptPlayerTest, UnderATimeScaleTheWaitsKeepTheClocksSeconds) {
    stage->run(first());
    // At four times the speed, 1.5 s of game time are 0.375 s on the clock, short of the 0.5 s
    // limit. The 2.5 s of the next run are 0.625 s, past it.
    EXPECT_EQ(play("wait-scene Nowhere 0.5\n", 1.5f, 4), -1) << "still waiting after 1.5 s of game time";
    stage->run(first());
    EXPECT_EQ(play("wait-scene Nowhere 0.5\n", 2.5f, 4), 3) << "over after 2 s of game time";
    stage->run(first());
    // One second of sleep fits into 1.5 s of game time. Measured by the clock it would take 4 s
    // and the result would be -1.
    EXPECT_EQ(play("sleep 1\nquit\n", 1.5f, 4), 0) << "a sleep is game time";
}

TEST_F(ScriptPlayerTest, ATextThatMustNotShowFailsWhenItDoes) {
    stage->run(first());
    // "Arrived" belongs to the other scene, so the first line passes, and "Go" is on the screen,
    // so the second one fails.
    EXPECT_EQ(play("expect-no-text Arrived\nexpect-no-text Go\n"), 3);
    EXPECT_NE(message.find("line 2"), std::string::npos) << message;
}

// The code a mail brings is typed once its file appears; a file that never comes fails the step.
TEST_F(ScriptPlayerTest, TypeFileWaitsForItsFileAndTypesItsTextWithoutTheLineEnd) {
    stage->run(first());
    // Keeps each insertion as an entry of its own, so the check below also shows that the text
    // came in one piece.
    struct Field : engine::TextInputTarget {
        void insertText(const std::string& text) override { typed.push_back(text); }
        void deleteBackward() override {}
        void returnKey() override {}
        std::vector<std::string> typed;
    } field;
    const std::vector<std::string>& typed = field.typed;
    auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    dispatcher->setTextInputTarget(&field);
    const auto file = std::filesystem::temp_directory_path() / ("script-code-" + std::to_string(::getpid()));
    // A file left by an earlier run would end the wait at once.
    std::filesystem::remove(file);
    std::vector<ScriptPlayer::Step> steps;
    std::string error;
    ASSERT_TRUE(ScriptPlayer::parse("type-file " + file.string() + " 5\n", &steps, &error)) << error;
    int status = -1;
    // Played by hand and not through play(), because the file has to appear in the middle of the
    // wait.
    player = std::make_unique<ScriptPlayer>(steps, shots.string(), [&](int s, const std::string&) { status = s; });
    player->start();
    stage->stepFrames(30);
    EXPECT_EQ(status, -1) << "still waiting for the file";
    EXPECT_TRUE(typed.empty());
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the next frame looks for it.
    std::ofstream(file) << "289256\n";
    for (int i = 0; i < 10 && status < 0; ++i) stage->stepFrames(1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(typed, (std::vector<std::string>{"289256"}));
    // The target is a local object, so the dispatcher must let go of it before the test returns.
    dispatcher->setTextInputTarget(nullptr);
    std::filesystem::remove(file);
    EXPECT_EQ(play("type-file " + file.string() + " 0.3\n"), 3);
    EXPECT_NE(message.find("waited"), std::string::npos) << message;
}

// What stands in the way is answered on the way: "Go" is tapped until the next scene shows.
TEST_F(ScriptPlayerTest, WaitSceneTappingAnswersWhatShowsUntilTheSceneComes) {
    stage->run(first());
    EXPECT_EQ(play("wait-scene-tapping Second Go 3\nexpect-text Arrived\n"), 0) << message;
    // One tap was enough: once "Second" shows, the step ends and taps no more.
    EXPECT_EQ(player->answers(), 1);
    stage->run(first());
    // Neither the scene nor the text exists, so the step runs out after 0.5 s with no answer
    // counted.
    EXPECT_EQ(play("wait-scene-tapping Nowhere Stop 0.5\n"), 3);
    EXPECT_NE(message.find("Nowhere"), std::string::npos) << message;
    EXPECT_EQ(player->answers(), 0);
}

TEST_F(ScriptPlayerTest, HeldKeysStayDownUntilReleased) {
    stage->run(first());
    std::vector<std::string> heard;
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyPressed = [&](engine::KeyCode key, engine::Event*) { heard.push_back("down " + std::to_string(int(key))); };
    keys->onKeyReleased = [&](engine::KeyCode key, engine::Event*) { heard.push_back("up " + std::to_string(int(key))); };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(keys, 1);
    EXPECT_EQ(play("hold 2\nsleep 0.5\nrelease 2\nkey Escape\n"), 0) << message;
    // Holding gives one press, with no repeats during the half second and no release until asked
    // for, whereas "key" presses and releases in one step. The numbers are key codes: 50 for the 2
    // key and 27 for Escape.
    EXPECT_EQ(heard, (std::vector<std::string>{"down 50", "up 50", "down 27", "up 27"}));
    // The callbacks write to a local list, so the listener has to go before that list does.
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(keys);
}

}  // namespace
