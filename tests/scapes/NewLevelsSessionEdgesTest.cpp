// A downloaded level's edge cases, on levels written for the case: the letterbox bars on screens
// wider than the level, actions whose window has no width, and the scroll's jump back.
#include "PlayStage.h"

#include "scapes/ui/NewLevelsSessionScene.h"
#include "platform/kiv/KivBridge.h"
#include "content/LevelManager.h"
#include "scapes/ui/PauseMenu.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/app/View.h>
#include <engine/render/Renderer.h>
#include <engine/app/SdlView.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Writes a pack of one level file, its pieces drawn from the game's own sheets.
void writePack(const std::string& name, const std::string& settings, const std::string& elements) {
    const std::string folder = engine::FileUtils::getInstance().getWritablePath() + "/Zidederirurs/" + name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + name + "Triggers.json")
        << "{\"Settings\": " << settings << ", \"Spritesheets\": [], \"Music\": [], \"Elements\": " << elements << "}";
}

struct LetterboxCase {
    const char* why;
    engine::Size frame;  // the window, in pixels
    const char* settings;
    float bar;  // each side's bar in design units; 0: none
};

void PrintTo(const LetterboxCase& c, std::ostream* out) { *out << c.why; }

class NewLevelsLetterboxTest : public PlayStage, public ::testing::WithParamInterface<LetterboxCase> {
protected:
    engine::testing::StageOptions stageOptions() const override {
        engine::testing::StageOptions o;
        o.frameSize = GetParam().frame;
        const engine::Size frame = GetParam().frame;
        o.viewFactory = [frame] {
            return std::unique_ptr<engine::View>(engine::SdlView::create(
                "play", static_cast<int>(frame.width), static_cast<int>(frame.height), engine::SdlView::Mode::Offscreen));
        };
        return o;
    }
};

// The level keeps the screen's height; the bars take what is left of the width, one each side,
// and with the level fill the width exactly.
TEST_P(NewLevelsLetterboxTest, BarsFillTheWidthBesideTheLevel) {
    const LetterboxCase& c = GetParam();
    writePack("boxed", c.settings, R"([{"FileName": "white.png", "Type": "sprite", "PositionX": 0.5, "PositionY": 0.5}])");
    AppUtils::setLevelToLoad("boxed");
    stage->run(Scenes::newLevelsSession());
    auto* scene = layer<NewLevelsSessionScene>();
    ASSERT_NE(scene, nullptr);
    const engine::Size screen = engine::Director::getInstance()->getVisibleSize();
    const engine::Node* root = scene->getRoot();
    const float shown = root->getContentSize().width * root->getScale();
    EXPECT_FLOAT_EQ(root->getContentSize().height * root->getScale(), screen.height) << "the level keeps the height";
    const auto& bars = scene->getLetterboxBars();
    if (c.bar == 0) {
        EXPECT_TRUE(bars.empty());
        return;
    }
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_NEAR((screen.width - shown) / 2, c.bar, 0.01f);
    for (const engine::Node* bar : bars) {
        EXPECT_NEAR(bar->getContentSize().width, c.bar, 0.01f);
        EXPECT_EQ(bar->getLocalZOrder(), PlaySceneBase::Z_LANDSCAPE);
    }

    // On screen: black up to the bar's edge on either side, the level (white) just inside it.
    if (engine::Director::getInstance()->getView() == nullptr) return;
    stage->step(1.2f);  // the black overlay has faded out
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(engine::Director::getInstance()->getView()->getRenderer()->readPixels(pixels, width, height));
    const float barPixels = c.bar * static_cast<float>(width) / screen.width;
    auto red = [&](int x) { return pixels[(static_cast<size_t>(height / 2) * width + x) * 4]; };
    for (const int x : {0, static_cast<int>(barPixels) - 2, width - static_cast<int>(barPixels) + 1, width - 1}) {
        EXPECT_EQ(red(x), 0) << "black at pixel " << x;
    }
    for (const int x : {static_cast<int>(std::ceil(barPixels)) + 2, width - static_cast<int>(std::ceil(barPixels)) - 3}) {
        EXPECT_GT(red(x), 200) << "the level at pixel " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, NewLevelsLetterboxTest,
    ::testing::Values(
        // 2048 × 1536 at 0.5 on 1136 × 640: 1024 of 1363.2 units wide, 169.6 each side (141.33 px).
        LetterboxCase{"wide screen", {1136, 640}, R"({"Scale": 0.5, "Width": 2048, "Height": 1536})", 169.6f},
        LetterboxCase{"the design screen", {1024, 768}, R"({"Scale": 0.5, "Width": 2048, "Height": 1536})", 0},
        LetterboxCase{"a narrow level", {1024, 768}, R"({"Scale": 1, "Width": 800, "Height": 768})", 112},
        LetterboxCase{"a level wider than the screen", {1136, 640}, R"({"Scale": 1, "Width": 2000, "Height": 768})", 0},
        // A size the file cannot mean falls back to 1024 × 768 at 1, not to an endless bar.
        LetterboxCase{"nonsense sizes", {1136, 640}, R"({"Scale": -2, "Width": 0, "Height": -768})", 169.6f}),
    [](const ::testing::TestParamInfo<LetterboxCase>& param) {
        std::string name = param.param.why;
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

class NewLevelsActionsTest : public PlayStage {
protected:
    // Builds the level and takes the landscape out of the frame loop: the test sets the value
    // and runs the passes itself; actions still run with the frames.
    NewLevelsSessionScene* build(const std::string& elements) {
        writePack("edges", R"({"Scale": 1, "Width": 1024, "Height": 768})", elements);
        AppUtils::setLevelToLoad("edges");
        stage->run(Scenes::newLevelsSession());
        auto* scene = layer<NewLevelsSessionScene>();
        if (scene) scene->unscheduleUpdate();
        return scene;
    }
    static engine::Node* pieceOf(NewLevelsSessionScene* scene, size_t index) {
        const auto& children = scene->getRoot()->getChildren();
        return index < children.size() ? children[index]->getChildByTag(NewLevelsSessionScene::TAG_PIECE) : nullptr;
    }
};

// A window with no width: a one-shot action starts on the first pass at or past its time, whatever
// the draw; a gradual one has no span to move through and leaves its piece where it is.
TEST_F(NewLevelsActionsTest, AWindowWithoutWidthStartsOnceAtItsTimeAndMovesNothing) {
    auto* scene = build(R"([
        {"FileName": "white.png", "Type": "sprite", "PositionX": 0.5, "PositionY": 0.5, "StartingOpacity": 0,
         "Actions": [{"Type": "fadein", "TimeStart": 5, "TimeStop": 5, "Duration": 0.5}]},
        {"FileName": "white.png", "Type": "sprite", "PositionX": 0.25, "PositionY": 0.25, "StartingScale": 2,
         "Actions": [{"Type": "moveSlow", "TimeStart": 5, "TimeStop": 5, "StartPositionX": 0.25, "StartPositionY": 0.25,
                      "EndPositionX": 0.75, "EndPositionY": 0.75},
                     {"Type": "scaleSlow", "TimeStart": 5, "TimeStop": 5, "StartScale": 2, "EndScale": 4}]}])");
    ASSERT_NE(scene, nullptr);
    engine::Node* fading = pieceOf(scene, 0);
    engine::Node* moving = pieceOf(scene, 1);
    ASSERT_NE(fading, nullptr);
    ASSERT_NE(moving, nullptr);
    const engine::Vec2 placed = moving->getPosition();
    struct Step {
        float value;
        bool started;
    };
    const Step steps[] = {{0, false}, {4.99f, false}, {5, true}, {7, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        std::srand(static_cast<unsigned>(s.value * 100) + 1);  // the draw does not matter here
        scene->setCumulativeRelaxationForTest(s.value);
        for (int pass = 0; pass < 3; ++pass) scene->updateActions();
        scene->updateCustomActions(1.0f / 60);
        stage->step(0.6f);
        EXPECT_EQ(fading->getOpacity(), s.started ? 255 : 0);
        EXPECT_EQ(moving->getPosition(), placed);
        EXPECT_FLOAT_EQ(moving->getScale(), 2);
    }
}

// A scroll moves Duration units a second and, once its middle has passed the left edge, jumps to
// half its width; one long frame jumps once, never further.
TEST_F(NewLevelsActionsTest, AScrollJumpsBackOncePastHalfItsWidth) {
    auto* scene = build(R"([{"FileName": "white.png", "Type": "scrollingSprite", "PositionX": 0, "PositionY": 0.5,
                             "Actions": [{"Type": "scroll", "TimeStart": 0, "TimeStop": 10, "Duration": 100}]}])");
    ASSERT_NE(scene, nullptr);
    engine::Node* strip = pieceOf(scene, 0);
    ASSERT_NE(strip, nullptr);
    const float half = strip->getContentSize().width / 2;
    ASSERT_GT(half, 0);
    // Frames that take the strip a whole half width at once (`half` / 100 s), and past it.
    const float toEdge = half / 100;
    struct Case {
        const char* why;
        std::vector<float> frames;
        float x;
    };
    const Case cases[] = {
        {"not yet half way", {toEdge / 2}, -half / 2},
        {"exactly at the edge: not yet", {toEdge}, -half},
        {"in two frames to the edge", {toEdge / 2, toEdge / 2}, -half},
        {"past it: back to half the width", {toEdge, toEdge / 10}, half},
        {"one long frame jumps once", {toEdge * 5}, half},
        {"a frame of no time stays", {0.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        strip->setPositionX(0);
        for (const float dt : c.frames) scene->updateCustomActions(dt);
        EXPECT_NEAR(strip->getPositionX(), c.x, 1e-3f * half);
    }

    // The sensor put down pauses the session, and the strip stands still.
    scene->scheduleUpdate();
    Corvane::KivSdk::kivGetBridge()->setHeld(false);
    ASSERT_TRUE(runUntil([&] { return scene->getPauseMenu()->getStatus() == PauseMenu::Open; }, 30));
    strip->setPositionX(0);
    stage->step(1.0f);
    EXPECT_FLOAT_EQ(strip->getPositionX(), 0);
}

}  // namespace

namespace {

// A level file cut short, emptied or replaced is a damaged landscape: the player is told so and
// offered the download again, and nothing is recorded; an intact one plays.
class NewLevelsDamagedTest : public PlayStage {};

TEST_F(NewLevelsDamagedTest, ADamagedLevelFileSaysSoAndOffersTheDownloadAgain) {
    installPack("mountain");
    const std::string folder = program->dir() + "/Zidederirurs/mountain";
    const std::string levelFile = folder + "/mountainTriggers.json";
    std::string whole;
    {
        std::ifstream in(levelFile, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(whole.size(), 100u);
    struct Case {
        const char* what;
        std::string text;
        bool damaged;
        bool downloadAgain;  // the player answers OK (else Back)
    };
    const Case cases[] = {
        {"intact", whole, false, false},
        {"cut in half", whole.substr(0, whole.size() / 2), true, false},
        {"empty", "", true, false},
        {"not a level at all", "<html>", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!std::filesystem::is_directory(folder)) installPack("mountain");
        std::ofstream(levelFile, std::ios::binary | std::ios::trunc) << c.text;
        play("mountain");
        auto* scene = layer<NewLevelsSessionScene>();
        ASSERT_NE(scene, nullptr);
        stage->step(0.5f);
        EXPECT_EQ(scene->getDamagedPopup() != nullptr, c.damaged);
        EXPECT_EQ(shownText("APP_LEVEL_DAMAGED") != nullptr, c.damaged);
        EXPECT_EQ(scene->getSceneTime() > 0, !c.damaged) << "a damaged landscape starts no session";
        if (!c.damaged) continue;
        auto* popup = dynamic_cast<ZindlePopup*>(scene->getDamagedPopup());
        ASSERT_NE(popup, nullptr);
        if (c.downloadAgain) {
            popup->OKCallback(nullptr);
        } else {
            popup->backCallback(nullptr);
        }
        ASSERT_TRUE(runUntilScene("LevelSelectionScene", 20));
        EXPECT_EQ(std::filesystem::exists(folder), !c.downloadAgain) << "only OK removes the damaged pack";
        EXPECT_FALSE(LevelManager::getInstance()->isLevelDownloaded("mountain") && c.downloadAgain);
    }
}

}  // namespace
