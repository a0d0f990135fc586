// What the skin-conductance analyser and the serial bridge cost: the analyser's time and heap
// allocations per sample (beside, in the same run, a bare loop over the same samples that only
// smooths them, as the baseline), and the CPU the bridge takes while a board streams at 64 Hz on
// a pseudo-terminal (beside the same process idle for as long before the board is connected).
#include "../tests/platform/SensorSimProcess.h"
#include "SyntheticSkin.h"
#include "platform/kiv/SerialKivBridge.h"
#include "platform/kiv/SkinConductanceAnalyser.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <thread>
#include <vector>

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
// GCC pairs the inlined free with the library's operator new rather than the one above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SAMPLES = 2'000'000;
constexpr double RATE = 16;
constexpr int STREAM_SECONDS = 10;

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

std::atomic<long> g_outputs{0};

}  // namespace

int main()
{
    // The made signal of a restless player: stress and relaxation in turn, noise and artefacts.
    SyntheticSkin::Settings made;
    made.noise = 0.02;
    made.artefactsPerMinute = 2;
    SyntheticSkin skin(made);
    std::vector<double> samples(SAMPLES);
    for (int i = 0; i < SAMPLES; ++i) {
        if (i % int(RATE * 60) == 0) {
            skin.setPhase((i / int(RATE * 60)) % 2 == 0 ? SyntheticSkin::Relax : SyntheticSkin::Stress);
        }
        samples[static_cast<size_t>(i)] = skin.step(1.0 / RATE);
    }

    // Baseline: the same walk over the samples with one smoothing step each.
    double smooth = samples[0];
    auto start = Clock::now();
    for (int i = 0; i < SAMPLES; ++i) {
        smooth += (samples[static_cast<size_t>(i)] - smooth) * -std::expm1(-(1.0 / RATE) / 0.2);
    }
    const double baselineNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / SAMPLES;

    Corvane::SkinConductanceAnalyser analyser;
    long outputs = 0;
    const long allocationsBefore = g_allocations.load();
    start = Clock::now();
    for (int i = 0; i < SAMPLES; ++i) {
        outputs += analyser.addSample(i / RATE, samples[static_cast<size_t>(i)]) ? 1 : 0;
    }
    const double analyserNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / SAMPLES;
    const long allocations = g_allocations.load() - allocationsBefore;

    std::printf("analyser, %d samples at %.0f Hz (%ld outputs, %llu responses; smoothed %.3f):\n", SAMPLES, RATE, outputs,
                static_cast<unsigned long long>(analyser.responseCount()), smooth);
    std::printf("  time per sample   %8.1f ns   baseline loop %6.1f ns   ratio %.1f   goal <= 1000 ns: %s\n", analyserNs,
                baselineNs, analyserNs / baselineNs, analyserNs <= 1000 ? "met" : "NOT met");
    std::printf("  allocations       %8.3f per sample (%ld in all)   goal 0: %s\n", double(allocations) / SAMPLES,
                allocations, allocations == 0 ? "met" : "NOT met");

    // The bridge with one board streaming at 64 Hz.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zindle-bench-serial-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    bool cpuMet = false;
    {
        SensorSimProcess board((dir / "board").string(), {"--rate", "64", "--held", "--phase", "stress"});
        Corvane::SerialKivBridgeSettings settings;
        settings.ports = {board.link()};
        settings.scanSystemPorts = false;
        settings.paceDiscoveryByFrames = false;
        settings.probeMs = 1000;
        Corvane::SerialKivBridge bridge(settings);
        Corvane::KivNativeCallbacks callbacks;
        callbacks.analyzerOutputAvailable = [](int, int) { g_outputs.fetch_add(1); };
        bridge.registerNatives(callbacks);
        bridge.initializeKivManager(nullptr);

        double cpu = cpuSeconds();
        auto wall = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(STREAM_SECONDS));
        const double idleShare = (cpuSeconds() - cpu) / std::chrono::duration<double>(Clock::now() - wall).count();

        const int id = Corvane::SerialKivBridge::idForKey("path:" + board.link());
        bridge.discoverKivs();
        while (bridge.isDiscovering()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!bridge.connectToKiv(id)) {
            std::printf("bridge: the board was not found\n");
            return 1;
        }
        while (!bridge.isConnected(id)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        bridge.startStream(id);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        g_outputs = 0;
        cpu = cpuSeconds();
        wall = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(STREAM_SECONDS));
        const double streamingShare = (cpuSeconds() - cpu) / std::chrono::duration<double>(Clock::now() - wall).count();
        const double readerShare = streamingShare - idleShare;
        cpuMet = readerShare <= 0.005;
        std::printf("serial bridge, one board at 64 Hz for %d s (%ld outputs, held: %s):\n", STREAM_SECONDS,
                    g_outputs.load(), bridge.isActive(id) ? "yes" : "no");
        std::printf("  CPU while streaming %.3f %% of a core   idle before %.3f %%   reader %.3f %%   goal <= 0.5 %%: %s\n",
                    streamingShare * 100, idleShare * 100, readerShare * 100, cpuMet ? "met" : "NOT met");
        bridge.shutdown();
    }
    std::filesystem::remove_all(dir);
    return analyserNs <= 1000 && allocations == 0 && cpuMet ? 0 : 1;
}
