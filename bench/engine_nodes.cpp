// Ticks a scene of 5,000 nodes, each running a looping action, for 1,000 frames. Prints the cost
// per node per frame against the same property changes made by hand in the same run, and the heap
// allocations per frame once the loops are warm (which must be none).
#include <engine/actions/Actions.h>
#include <engine/app/Director.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
// The replaced global allocation operators count only while a flag is up, so scene building and
// warm-up stay out of the tally. The hand-written loop is timed first, on nodes that have no
// actions yet; then the actions are attached, warmed up and timed through the director's main
// loop. Both times are divided by nodes and frames alike, which makes their ratio meaningful. The
// exit status depends on the allocation count alone, not on the timings.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    // Relaxed order is enough, as the counter is a plain tally and no other data is published
    // through it.
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // takes one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// Forwards to the scalar form, so an array allocation is counted once, there.
void* operator new[](std::size_t size) { return operator new(size); }
// Each delete form must end in free, because the memory came from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int NODES = 5000;
constexpr int FRAMES = 1000;
constexpr int WARM_UP_FRAMES = 60;
constexpr float FRAME_TIME = 1.0f / 60;

// With 1,000 frames the divisor is 5,000,000, so one second elapsed gives 200 ns.
double nanosecondsPerNodeFrame(std::chrono::steady_clock::duration elapsed, int frames) {
    return std::chrono::duration<double, std::nano>(elapsed).count() / (static_cast<double>(NODES) * frames);
}

// The same changes a frame of the actions makes, written out by hand on the same nodes.
double baseline(std::vector<engine::Node*>& nodes) {
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < FRAMES; ++frame) {
        // Wraps once a second of scene time: frame 90 is at about 1.5 s, so t is about 0.5, giving
        // a shift of 10, opacity 127 and a 45 degree turn.
        const float t = std::fmod(static_cast<float>(frame) * FRAME_TIME, 1.0f);
        for (size_t i = 0; i < nodes.size(); ++i) {
            engine::Node* node = nodes[i];
            node->setPosition(static_cast<float>(i % 100) * 10 + t * 20, static_cast<float>(i / 100) * 10);
            node->setOpacity(static_cast<uint8_t>(255 - t * 255));
            node->setRotation(t * 90);
        }
    }
    return nanosecondsPerNodeFrame(std::chrono::steady_clock::now() - start, FRAMES);
}

}  // namespace

int main() {
    engine::testing::StageOptions options;
    options.frameTime = FRAME_TIME;
    engine::testing::Stage stage(options);
    engine::Director* director = engine::Director::getInstance();

    auto* scene = engine::Scene::create();
    std::vector<engine::Node*> nodes;
    nodes.reserve(NODES);
    for (int i = 0; i < NODES; ++i) {
        engine::Node* node = engine::Node::create();
        node->setContentSize({8, 8});
        node->setPosition(static_cast<float>(i % 100) * 10, static_cast<float>(i / 100) * 10);
        scene->addChild(node);
        nodes.push_back(node);
    }
    stage.run(scene);

    const double handWritten = baseline(nodes);

    // Each node loops: move and fade together, then turn, then a call.
    long calls = 0;
    for (engine::Node* node : nodes) {
        // One pass lasts 0.5 + 0.25 + 0.25 = 1 s, and the second move undoes the first, so nodes
        // don't drift. The callback holds a reference to the counter, which must outlive the
        // running actions.
        auto* loop = engine::Sequence::create(
            {engine::Spawn::create({engine::MoveBy::create(0.5f, {20, 0}), engine::FadeTo::create(0.5f, 0)}),
             engine::EaseIn::create(engine::RotateBy::create(0.25f, 90), 2),
             engine::MoveBy::create(0.25f, {-20, 0}), engine::CallFunc::create([&calls] { ++calls; })});
        node->runAction(engine::RepeatForever::create(loop));
    }
    // Sixty frames of 1/60 s span about one pass, so first-time allocations fall outside the
    // count.
    for (int frame = 0; frame < WARM_UP_FRAMES; ++frame) {
        director->mainLoop(FRAME_TIME);
    }

    g_allocations = 0;
    g_counting = true;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < FRAMES; ++frame) {
        director->mainLoop(FRAME_TIME);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Lowered before the printing below, whose own allocations would otherwise be counted.
    g_counting = false;

    const double engineCost = nanosecondsPerNodeFrame(elapsed, FRAMES);
    const double allocationsPerFrame = static_cast<double>(g_allocations.load()) / FRAMES;
    std::printf("nodes %d, frames %d, loops completed %ld\n", NODES, FRAMES, calls);
    std::printf("hand-written property changes: %8.1f ns per node per frame\n", handWritten);
    std::printf("engine actions (whole frame):  %8.1f ns per node per frame\n", engineCost);
    std::printf("ratio engine / hand-written:   %8.2f\n", engineCost / handWritten);
    // Nanoseconds per node times nodes, over 1e6, gives milliseconds: 200 ns makes 1 ms.
    std::printf("frame time at %d nodes:        %8.3f ms (budget 16.7 ms)\n", NODES,
                engineCost * NODES / 1e6);
    std::printf("heap allocations per frame:    %8.3f (steady state must be 0)\n", allocationsPerFrame);
    return g_allocations.load() == 0 ? 0 : 1;
}
