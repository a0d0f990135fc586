// The music player of the platform side: one looping track at a time, cross-fades between tracks.
//
//   player->audioPlayerInitialize(nullptr);
//   player->audioPlayerPlayTrack("/data/res/music/track1.ogg");
//   player->audioPlayerCrossfadeTrack("/data/res/music/track2.ogg");
//   player->audioPlayerStopWithFade(1.0f);
#pragma once

#include <string>

namespace Corvane {

// What the program's audio bridge calls, one method per operation of the platform player.
// Main thread only.
class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    // Once after construction; the activity is meaningless on a desktop and may be null.
    virtual void audioPlayerInitialize(void* activity) = 0;
    // Starts `file` at once, replacing whatever plays.
    virtual void audioPlayerPlayTrack(const std::string& file) = 0;
    // 0.0 mutes, 1.0 is full; values outside are clamped.
    virtual void audioPlayerSetVolume(float volume) = 0;
    // Length in seconds of the following cross-fades.
    virtual void audioPlayerSetCrossfadeDuration(float seconds) = 0;
    // Fades from the playing file to `file`; with nothing playing, `file` fades in alone.
    virtual void audioPlayerCrossfadeTrack(const std::string& file) = 0;
    virtual void audioPlayerPause() = 0;
    virtual void audioPlayerResume() = 0;
    virtual void audioPlayerStopHard() = 0;
    virtual void audioPlayerStopWithFade(float seconds) = 0;
    // Stops and releases the decoded tracks.
    virtual void audioPlayerCleanup() = 0;
    // A hint: `file` is likely the next track played or faded to, so it may be read ahead, off
    // the main thread. A player that reads tracks only when asked ignores it.
    virtual void audioPlayerPrepareTrack(const std::string& file) { (void)file; }
};

}  // namespace Corvane
