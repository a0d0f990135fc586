// Cost and heap allocations of one analyser output on its whole way: the bridge's callback reads
// the output and posts the event, the main thread's queue runs it, the facade and the hub pass it
// on, and a play-scene-like listener reads it and updates the relaxation model. Beside it, in the
// same run, a bare virtual call with the same listener work as the baseline.
#include "core/IKivInterfaceListener.h"
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "platform/kiv/SimulatedKivBridge.h"

#include <engine/base/MainThreadQueue.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int OUTPUTS = 1'000'000;
constexpr int KIV_ID = 1;

// A sensor whose outputs cycle through relax, steady, none and stress.
class CyclingBridge : public Corvane::SimulatedKivBridge {
public:
    CyclingBridge() : SimulatedKivBridge(settings()) {}

    int getAnalyzerOutput(int, double* out, int capacity) override
    {
        static constexpr double cycle[] = {1.1, 0.9, 3.2, 1.0, 0.1, 2.2, 1.3, 2.9};
        if (capacity >= 2) {
            out[0] = cycle[m_next++ % 8];
            out[1] = 4.2;
        }
        return 2;
    }

private:
    static Corvane::SimulatedKivBridgeSettings settings()
    {
        Corvane::SimulatedKivBridgeSettings s;
        s.sensors.resize(1);
        return s;
    }
    unsigned m_next = 0;
};

// What the play scene does with an output.
class SceneLikeListener : public IKivInterfaceListener {
public:
    virtual ~SceneLikeListener() = default;
    void onKivAnalyzerOutputAvailable(int kivID, KivResult, const AnalyzerOutput* output) override
    {
        if (output != nullptr) {
            KivDataManager::GetInstance()->UpdateEvents(kivID, Corvane::KivSdk::stressTrendOf(*output));
        }
    }
};

struct Measure {
    double nsPerOutput;
    double allocationsPerOutput;
};

template <class Body>
Measure measure(Body&& body)
{
    const long before = g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < OUTPUTS; ++i) {
        body(i);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const long allocations = g_allocations.load() - before;
    return {std::chrono::duration<double, std::nano>(elapsed).count() / OUTPUTS,
            static_cast<double>(allocations) / OUTPUTS};
}

}  // namespace

int main()
{
    Corvane::KivSdk::setBridgeFactory([] { return std::make_unique<CyclingBridge>(); });
    KivInterface* kiv = KivInterface::getInstance(KivListener::GetInstance());
    SceneLikeListener scene;
    Subscription heard = KivListener::GetInstance()->subscribe(&scene);
    KivDataManager* model = KivDataManager::GetInstance();
    model->AddKiv(KIV_ID);
    model->ResetKivs();
    model->StartRecordingForKivID(KIV_ID);
    auto& queue = engine::MainThreadQueue::getInstance();

    // Warm up: the queue's buffers and the data-point list reach their working size.
    for (int i = 0; i < 1000; ++i) {
        Corvane::KivSdk::kivAnalyzerOutputAvailableCallback(KIV_ID, 0);
        queue.drain();
    }

    // The baseline: the listener's own work reached by one bare virtual call, reading the output
    // straight from the bridge.
    IKivInterfaceListener* direct = &scene;
    const Measure bare = measure([&](int) {
        const AnalyzerOutput* output = nullptr;
        kiv->getKivAnalyzerOutput(KIV_ID, &output);
        direct->onKivAnalyzerOutputAvailable(KIV_ID, 0, output);
    });

    // One output per frame, as the sensors deliver them.
    const Measure pipeline = measure([&](int) {
        Corvane::KivSdk::kivAnalyzerOutputAvailableCallback(KIV_ID, 0);
        queue.drain();
    });

    // The main thread lagging: a hundred outputs queued before a frame drains them.
    const Measure batched = measure([&](int i) {
        Corvane::KivSdk::kivAnalyzerOutputAvailableCallback(KIV_ID, 0);
        if (i % 100 == 99) {
            queue.drain();
        }
    });
    queue.drain();

    const SessionData* session = model->GetKivDataForKivID(KIV_ID)->GetSessionData();
    std::printf("outputs per run:                 %d\n", OUTPUTS);
    std::printf("bare call (baseline):            %8.1f ns/output  %.6f allocations/output\n", bare.nsPerOutput,
                bare.allocationsPerOutput);
    std::printf("facade+hub+model, 1 per frame:   %8.1f ns/output  %.6f allocations/output  ratio %.2f\n",
                pipeline.nsPerOutput, pipeline.allocationsPerOutput, pipeline.nsPerOutput / bare.nsPerOutput);
    std::printf("facade+hub+model, 100 per frame: %8.1f ns/output  %.6f allocations/output  ratio %.2f\n",
                batched.nsPerOutput, batched.allocationsPerOutput, batched.nsPerOutput / bare.nsPerOutput);
    std::printf("recorded data points:            %zu (their list grows amortised)\n", session->dataPoints.size());

    heard.reset();
    kiv->removeEventListener(KivListener::GetInstance());
    KivInterface::releaseInstance();
    KivDataManager::ReleaseInstance();
    return 0;
}
