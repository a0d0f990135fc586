// How long a music change holds the main thread: the player's cross-fade call with the next track
// decoded on the spot (the baseline) and with it read ahead off the main thread, on the built-in
// level's track; prints both and their ratio (goal: read-ahead <= 0.10 of the baseline).
// Runs on SDL's dummy audio device when no other is set.
#include "platform/audio/SdlAudioPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

double milliseconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    setenv("SDL_AUDIODRIVER", std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "dummy", 1);
    const std::string track = std::string(ZINDLE_BINARY_DIR) + "/data/res/1.mp3";
    const std::string other = std::string(ZINDLE_BINARY_DIR) + "/data/res/2.mp3";
    Corvane::SdlAudioPlayer player;
    player.audioPlayerInitialize(nullptr);
    if (!player.hasDevice()) {
        std::printf("no audio device: nothing to measure\n");
        return 1;
    }
    constexpr int kRounds = 9;
    std::vector<double> onTheSpot, readAhead;
    for (int round = 0; round < kRounds; ++round) {
        player.audioPlayerPlayTrack(other);
        auto start = std::chrono::steady_clock::now();
        player.audioPlayerCrossfadeTrack(track);
        onTheSpot.push_back(milliseconds(start));

        player.audioPlayerPlayTrack(other);
        player.audioPlayerPrepareTrack(track);
        // The session goes on for seconds before the music moves on; the decoder is done by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        start = std::chrono::steady_clock::now();
        player.audioPlayerCrossfadeTrack(track);
        readAhead.push_back(milliseconds(start));
        player.audioPlayerCleanup();
    }
    const double baseline = median(onTheSpot);
    const double ahead = median(readAhead);
    std::printf("cross-fade on the main thread, decoded on the spot: %.3f ms (median of %d)\n", baseline, kRounds);
    std::printf("cross-fade on the main thread, read ahead:          %.3f ms (median of %d)\n", ahead, kRounds);
    std::printf("ratio read-ahead / on the spot: %.3f (goal <= 0.10)\n", ahead / baseline);
    return 0;
}
