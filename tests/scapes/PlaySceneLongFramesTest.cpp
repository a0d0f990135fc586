// Frames far longer than a whole session (a stalled machine, or --time-scale): each level still
// ends in its results, and what a frame holds (nodes, actions, particles, memory) stays as bounded
// as in ordinary play, with every frame drawn and read back as a screenshot reads it.
#include "PlayStage.h"

#include "scapes/ui/PlaySceneBase.h"

#include <engine/scene/ActionManager.h>
#include <engine/app/View.h>
#include <engine/scene/ParticleSystem.h>
#include <engine/render/Renderer.h>
#include <engine/app/SdlView.h>

#include <fstream>
#include <tuple>
#include <string>
#include <vector>

namespace {

// The process's resident memory in kB, from /proc.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

class PlaySceneLongFramesTest : public PlayStage, public ::testing::WithParamInterface<std::tuple<const char*, float>> {
protected:
    static const char* level() { return std::get<0>(GetParam()); }
    static float frameSeconds() { return std::get<1>(GetParam()); }

    engine::testing::StageOptions stageOptions() const override {
        engine::testing::StageOptions o;
        o.frameTime = frameSeconds();
        o.viewFactory = [] {
            return std::unique_ptr<engine::View>(engine::SdlView::create("play", 1024, 768, engine::SdlView::Mode::Offscreen));
        };
        return o;
    }
    void SetUp() override {
        PlayStage::SetUp();
        if (std::string(level()) != "SessionScene") installPack(level());
    }

    struct Census {
        size_t nodes = 0;
        size_t actions = 0;
        int particlesOverTotal = 0;  // particles past their system's own total
        int particles = 0;
    };
    Census census() const {
        Census c;
        auto* actions = engine::Director::getInstance()->getActionManager();
        for (const engine::Node* node : stage->findAll([](const engine::Node*) { return true; })) {
            ++c.nodes;
            c.actions += actions->getNumberOfRunningActionsInTarget(node);
            if (const auto* particles = dynamic_cast<const engine::ParticleSystem*>(node)) {
                c.particles += particles->getParticleCount();
                c.particlesOverTotal += std::max(0, particles->getParticleCount() - particles->getTotalParticles());
            }
        }
        return c;
    }
};

TEST_P(PlaySceneLongFramesTest, EndsInItsResultsWithEveryFrameBounded) {
    if (engine::Director::getInstance()->getView() == nullptr) GTEST_SKIP() << "no off-screen SDL view";
    play(level());
    ASSERT_NE(layer<PlaySceneBase>(), nullptr);
    const Census built = census();
    const long startKb = residentKb();
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    bool ended = false;
    for (int frame = 0; frame < 80 && !ended; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame) + " of " + std::to_string(frameSeconds()) + " s in " + runningScene());
        stage->stepFrames(1);
        // The read-back of a screenshot, between frames, where a stale batch once grew without end.
        ASSERT_TRUE(engine::Director::getInstance()->getView()->getRenderer()->readPixels(pixels, width, height));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the sensor's outputs keep coming
        const Census now = census();
        ended = runningScene() == "SessionResultsScene";
        if (layer<PlaySceneBase>()) {
            // A long frame may start the landscape's actions, not multiply its pieces.
            EXPECT_LE(now.nodes, built.nodes + 64);
            EXPECT_LE(now.actions, built.nodes * 2);
        }
        EXPECT_EQ(now.particlesOverTotal, 0) << now.particles << " particles";
        EXPECT_LT(residentKb() - startKb, 256 * 1024) << "kB more than at the start";
    }
    // The end needs a second at the top with the menu closed: one long frame gives it at once.
    EXPECT_TRUE(ended) << "still in " << runningScene();
    // The results' own wedges and pages, however long their frames.
    for (int frame = 0; frame < 5; ++frame) stage->stepFrames(1);
    EXPECT_LT(residentKb() - startKb, 256 * 1024) << "kB more than at the start";
}

// 2 s outlives most particles' lives, so what a frame emits stays; 30 s outlasts a whole session.
INSTANTIATE_TEST_SUITE_P(Levels, PlaySceneLongFramesTest,
                         ::testing::Combine(::testing::Values("SessionScene", "mountain", "seaside"),
                                            ::testing::Values(2.0f, 30.0f)));

}  // namespace
