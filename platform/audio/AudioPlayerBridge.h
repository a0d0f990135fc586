// The program's door to the platform music player: one process-wide player behind free functions.
//
//   Corvane::audioPlayerInitialize();
//   Corvane::audioPlayerPlayTrack(engine::FileUtils::getInstance().fullPathForFilename("a.ogg").c_str());
//   Corvane::audioPlayerCrossfadeTrack(next.c_str());
#pragma once

#include "platform/audio/AudioPlayer.h"

#include <functional>
#include <memory>

namespace Corvane {

// Creates the player object; false (after logging the failure) when none could be made.
bool Initialize();
// Initialize() and, when it succeeded, the player's own initialisation.
void audioPlayerInitialize();
// Drops the player; later calls do nothing until the next initialisation.
void audioPlayerTerminate();

// Track paths are full paths; a leading "assets/" is removed before they reach the player.
// Without a player (never initialised, or failed) every call does nothing.
void audioPlayerPlayTrack(const char* file);
void audioPlayerCrossfadeTrack(const char* file);
void audioPlayerSetVolume(float volume);
void audioPlayerSetCrossfadeDuration(float seconds);
void audioPlayerPause();
void audioPlayerResume();
void audioPlayerStopHard();
void audioPlayerStopWithFade(float seconds);
void audioPlayerCleanup();
// The track likely to follow, read ahead by the player off the main thread.
void audioPlayerPrepareTrack(const char* file);

// How Initialize() makes the player: the SDL2_mixer player unless replaced (tests install fakes;
// a factory returning null stands for a player that cannot be created). An empty function
// restores the SDL2_mixer player.
void audioPlayerSetFactory(std::function<std::unique_ptr<AudioPlayer>()> factory);
// The player the bridge holds, or null.
AudioPlayer* audioPlayerGet();

}  // namespace Corvane
