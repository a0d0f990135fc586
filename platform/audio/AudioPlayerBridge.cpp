/*
 * Forwards free-function audio calls to one player, held in a function-local static beside the
 * factory that makes it. audioPlayerInitialize replaces the player and starts it;
 * audioPlayerTerminate destroys it. The other calls look the player up each time and do nothing
 * when there is none or when a file name is null.
 */
#include "platform/audio/AudioPlayerBridge.h"

#include "platform/audio/SdlAudioPlayer.h"

#include <engine/base/Log.h>

#include <string>
#include <string_view>

namespace Corvane {

namespace {

struct Bridge {
    std::function<std::unique_ptr<AudioPlayer>()> factory;
    std::unique_ptr<AudioPlayer> player;
};

Bridge& bridge() {
    static Bridge instance;
    return instance;
}

// Drops one leading "assets/", so "assets/music/a.ogg" becomes "music/a.ogg"; other paths pass
// unchanged, even ones shorter than the prefix, since substr clamps its count. The file must not
// be null.
std::string trackPath(const char* file) {
    std::string_view path(file);
    constexpr std::string_view prefix = "assets/";
    if (path.substr(0, prefix.size()) == prefix) {
        path.remove_prefix(prefix.size());
    }
    return std::string(path);
}

}  // namespace

bool Initialize() {
    engine::log("-- AudioPlayer initialisation --");
    engine::log("-- AudioPlayer After constructor --");
    Bridge& b = bridge();
    // The old player is destroyed before the new one is made, so the bridge never holds two, and a
    // factory returning null leaves none.
    b.player.reset();
    b.player = b.factory ? b.factory() : std::make_unique<SdlAudioPlayer>();
    if (!b.player) {
        engine::log("-- Inside Fail --");
        return false;
    }
    return true;
}

void audioPlayerInitialize() {
    if (Initialize()) {
        bridge().player->audioPlayerInitialize(nullptr);
    }
}

void audioPlayerTerminate() {
    bridge().player.reset();
}

void audioPlayerPlayTrack(const char* file) {
    if (AudioPlayer* player = audioPlayerGet(); player && file) {
        player->audioPlayerPlayTrack(trackPath(file));
    }
}

void audioPlayerCrossfadeTrack(const char* file) {
    if (AudioPlayer* player = audioPlayerGet(); player && file) {
        player->audioPlayerCrossfadeTrack(trackPath(file));
    }
}

void audioPlayerSetVolume(float volume) {
    if (AudioPlayer* player = audioPlayerGet()) {
        player->audioPlayerSetVolume(volume);
    }
}

void audioPlayerSetCrossfadeDuration(float seconds) {
    if (AudioPlayer* player = audioPlayerGet()) {
        player->audioPlayerSetCrossfadeDuration(seconds);
    }
}

void audioPlayerPause() {
    if (AudioPlayer* player = audioPlayerGet()) {
        player->audioPlayerPause();
    }
}

void audioPlayerResume() {
    if (AudioPlayer* player = audioPlayerGet()) {
        player->audioPlayerResume();
    }
}

void audioPlayerStopHard() {
    if (AudioPlayer* player = audioPlayerGet()) {
        player->audioPlayerStopHard();
    }
}

void audioPlayerStopWithFade(float seconds) {
    if (AudioPlayer* player = audioPlayerGet()) {
        player->audioPlayerStopWithFade(seconds);
    }
}

void audioPlayerCleanup() {
    if (AudioPlayer* player = audioPlayerGet()) {
        player->audioPlayerCleanup();
    }
}

void audioPlayerPrepareTrack(const char* file) {
    if (AudioPlayer* player = audioPlayerGet(); player && file) {
        player->audioPlayerPrepareTrack(trackPath(file));
    }
}

// Takes effect at the next Initialize; the current player is untouched, and an empty function
// brings back SdlAudioPlayer.
void audioPlayerSetFactory(std::function<std::unique_ptr<AudioPlayer>()> factory) {
    bridge().factory = std::move(factory);
}

// The bridge keeps ownership: the pointer is valid only until audioPlayerTerminate or the next
// Initialize.
AudioPlayer* audioPlayerGet() {
    return bridge().player.get();
}

}  // namespace Corvane
