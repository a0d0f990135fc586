#include "platform/audio/SdlAudioPlayer.h"

#include <engine/base/Log.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

namespace Corvane {

namespace {

int toMs(float seconds) {
    return seconds > 0.0f ? static_cast<int>(std::lround(seconds * 1000.0f)) : 0;
}

}  // namespace

SdlAudioPlayer::~SdlAudioPlayer() {
    closeDevice();
}

void SdlAudioPlayer::audioPlayerInitialize(void* /*activity*/) {
    if (m_device) {
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::log("-- AudioPlayer no audio system (%s): music stays silent --", SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        engine::log("-- AudioPlayer no audio device (%s): music stays silent --", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(2);
    m_device = true;
    audioPlayerSetVolume(m_volume);
}

void SdlAudioPlayer::audioPlayerPlayTrack(const std::string& file) {
    release(0);
    release(1);
    m_active = 0;
    m_paused = false;
    start(m_active, file, 0);
    m_track = file;
    m_playing = true;
}

void SdlAudioPlayer::audioPlayerSetVolume(float volume) {
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_device) {
        Mix_MasterVolume(static_cast<int>(std::lround(m_volume * MIX_MAX_VOLUME)));
    }
}

void SdlAudioPlayer::audioPlayerSetCrossfadeDuration(float seconds) {
    m_crossfade = std::max(0.0f, seconds);
}

void SdlAudioPlayer::audioPlayerCrossfadeTrack(const std::string& file) {
    audioPlayerResume();
    const int fadeMs = toMs(m_crossfade);
    const int next = 1 - m_active;
    // A track still fading out from an earlier cross-fade gives way at once.
    release(next);
    if (m_device && m_playing && Mix_Playing(m_active)) {
        if (fadeMs > 0) {
            Mix_FadeOutChannel(m_active, fadeMs);
        } else {
            Mix_HaltChannel(m_active);
        }
    }
    start(next, file, fadeMs);
    m_active = next;
    m_track = file;
    m_playing = true;
}

void SdlAudioPlayer::audioPlayerPause() {
    if (!m_playing || m_paused) {
        return;
    }
    if (m_device) {
        // The mixer marks a channel paused with the tick count, and 0 reads as "not paused": in the
        // first millisecond after SDL started a pause would be lost.
        while (SDL_GetTicks() == 0) {
            SDL_Delay(1);
        }
        Mix_Pause(-1);
    }
    m_paused = true;
}

void SdlAudioPlayer::audioPlayerResume() {
    if (!m_paused) {
        return;
    }
    if (m_device) {
        Mix_Resume(-1);
    }
    m_paused = false;
}

void SdlAudioPlayer::audioPlayerStopHard() {
    release(0);
    release(1);
    m_track.clear();
    m_playing = false;
    m_paused = false;
}

void SdlAudioPlayer::audioPlayerStopWithFade(float seconds) {
    const int fadeMs = toMs(seconds);
    // A paused channel never advances its fade, so a paused player stops at once.
    if (m_paused || fadeMs == 0) {
        audioPlayerStopHard();
        return;
    }
    if (m_device) {
        Mix_FadeOutChannel(-1, fadeMs);
    }
    // The decoded tracks are freed by the next start or the clean-up, once the fade has ended.
    m_track.clear();
    m_playing = false;
}

void SdlAudioPlayer::audioPlayerCleanup() {
    audioPlayerStopHard();
    dropPrepared();
}

void SdlAudioPlayer::audioPlayerPrepareTrack(const std::string& file) {
    if (!m_device || file.empty()) {
        return;
    }
    for (const Prepared& prepared : m_prepared) {
        if (prepared.file == file) {
            return;
        }
    }
    if (m_prepared.size() >= kMaxPrepared) {
        if (Mix_Chunk* old = m_prepared.front().chunk.get()) {
            Mix_FreeChunk(old);
        }
        m_prepared.erase(m_prepared.begin());
    }
    // Decoding a minutes-long track takes a good part of a second: never on the frame's thread.
    m_prepared.push_back({file, std::async(std::launch::async, [file] {
                                    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
                                    // SDL keeps its error text per thread; this thread is not SDL's own,
                                    // so its storage is given back here or it outlives the thread.
                                    SDL_TLSCleanup();
                                    return chunk;
                                }).share()});
}

Mix_Chunk* SdlAudioPlayer::takePrepared(const std::string& file) {
    for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it) {
        if (it->file == file) {
            Mix_Chunk* chunk = it->chunk.get();
            m_prepared.erase(it);
            return chunk;
        }
    }
    return nullptr;
}

void SdlAudioPlayer::dropPrepared() {
    for (Prepared& prepared : m_prepared) {
        if (Mix_Chunk* chunk = prepared.chunk.get()) {
            Mix_FreeChunk(chunk);
        }
    }
    m_prepared.clear();
}

int SdlAudioPlayer::mixerVolume() const {
    return m_device ? Mix_MasterVolume(-1) : -1;
}

int SdlAudioPlayer::soundingChannels() const {
    if (!m_device) {
        return 0;
    }
    int sounding = 0;
    for (int channel = 0; channel < 2; ++channel) {
        if (Mix_Playing(channel) && !Mix_Paused(channel)) {
            ++sounding;
        }
    }
    return sounding;
}

void SdlAudioPlayer::release(int channel) {
    if (m_device) {
        Mix_HaltChannel(channel);
    }
    if (m_voices[channel].chunk) {
        Mix_FreeChunk(m_voices[channel].chunk);
        m_voices[channel].chunk = nullptr;
    }
}

void SdlAudioPlayer::start(int channel, const std::string& file, int fadeMs) {
    if (!m_device) {
        return;
    }
    // A file that cannot be read leaves the channel quiet; the player still counts it as playing,
    // as the program expects of a player that took the call.
    m_voices[channel].chunk = takePrepared(file);
    if (!m_voices[channel].chunk) {
        m_voices[channel].chunk = Mix_LoadWAV(file.c_str());
    }
    if (!m_voices[channel].chunk) {
        return;
    }
    if (fadeMs > 0) {
        Mix_FadeInChannel(channel, m_voices[channel].chunk, -1, fadeMs);
    } else {
        Mix_PlayChannel(channel, m_voices[channel].chunk, -1);
    }
}

void SdlAudioPlayer::closeDevice() {
    audioPlayerStopHard();
    dropPrepared();
    if (!m_device) {
        return;
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_device = false;
}

}  // namespace Corvane
