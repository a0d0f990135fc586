// The landscape of each level as a calm player sees it grow: drawn off screen at cumulative
// relaxation 0, 3, 5, 8 and 10, each picture unlike the one before. With ZINDLE_SCREENSHOT_DIR
// set, each is written there as a PNG to look at.
#include "PlayStage.h"

#include "scapes/ui/PlaySceneBase.h"

#include <engine/app/View.h>
#include <engine/render/Renderer.h>
#include <engine/app/SdlView.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

namespace {

class PlaySceneScreensTest : public PlayStage, public ::testing::WithParamInterface<const char*> {
protected:
    engine::testing::StageOptions stageOptions() const override {
        engine::testing::StageOptions o;
        o.frameTime = 0.05f;  // every frame is drawn in software: fewer, longer ones
        o.viewFactory = [] {
            return std::unique_ptr<engine::View>(engine::SdlView::create("play", 1024, 768, engine::SdlView::Mode::Offscreen));
        };
        return o;
    }
    void SetUp() override {
        PlayStage::SetUp();
        if (std::string(GetParam()) != "SessionScene") installPack(GetParam());
    }
    std::vector<uint8_t> pixels() const {
        std::vector<uint8_t> out;
        int width = 0, height = 0;
        engine::Director::getInstance()->getView()->getRenderer()->readPixels(out, width, height);
        return out;
    }
    // The share of bytes that differ between two frames.
    static double changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        if (a.size() != b.size() || a.empty()) return 1.0;
        size_t differing = 0;
        for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i] ? 1 : 0;
        return static_cast<double>(differing) / static_cast<double>(a.size());
    }
};

// Each mark reads the drawn frame back, as a screenshot does: that read once split the frame
// before last's stale triangles without end and ran the process out of memory.
TEST_P(PlaySceneScreensTest, TheLandscapeGrowsWithRelaxation) {
    if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
    play(GetParam());
    auto* scene = layer<PlaySceneBase>();
    ASSERT_NE(scene, nullptr);
    std::vector<uint8_t> before;
    for (const float mark : {0.0f, 3.0f, 5.0f, 8.0f, 10.0f}) {
        SCOPED_TRACE(mark);
        // Frame by frame: a pack's value moves every frame, and its end comes 1 s after 10.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (scene->getCumulativeRelaxation() < mark) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            stage->stepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The fades that a mark starts take up to 2 s.
        stage->step(mark < 10.0f ? 2.5f : 0.3f);
        ASSERT_EQ(layer<PlaySceneBase>(), scene) << "still playing";
        const std::vector<uint8_t> now = pixels();
        if (!before.empty()) {
            EXPECT_GT(changed(before, now), 0.005) << "the landscape moved on";
        }
        before = now;
        if (const char* dirName = std::getenv("ZINDLE_SCREENSHOT_DIR")) {
            stage->screenshot(std::string(dirName) + "/play-" + GetParam() + "-" +
                              std::to_string(static_cast<int>(mark)) + ".png");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PlaySceneScreensTest, ::testing::Values("SessionScene", "mountain", "seaside"));

}  // namespace
