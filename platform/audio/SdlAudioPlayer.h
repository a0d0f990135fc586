// The desktop music player on SDL2_mixer; silent, but keeping its state, when no audio device opens.
//
//   Corvane::SdlAudioPlayer player;
//   player.audioPlayerInitialize(nullptr);
//   player.audioPlayerPlayTrack(path);
//   bool sounding = player.soundingChannels() > 0;
#pragma once

#include "platform/audio/AudioPlayer.h"

#include <future>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace Corvane {

// Two mixer channels: the current track on one, the track being faded out on the other. Every
// track loops until it is replaced or stopped. A track named by audioPlayerPrepareTrack is decoded
// on a worker thread, so that the later play or cross-fade does not decode on the main thread.
class SdlAudioPlayer : public AudioPlayer {
public:
    static constexpr float kDefaultCrossfadeSeconds = 2.0f;

    SdlAudioPlayer() = default;
    ~SdlAudioPlayer() override;
    SdlAudioPlayer(const SdlAudioPlayer&) = delete;
    SdlAudioPlayer& operator=(const SdlAudioPlayer&) = delete;

    void audioPlayerInitialize(void* activity) override;
    void audioPlayerPlayTrack(const std::string& file) override;
    void audioPlayerSetVolume(float volume) override;
    void audioPlayerSetCrossfadeDuration(float seconds) override;
    void audioPlayerCrossfadeTrack(const std::string& file) override;
    void audioPlayerPause() override;
    void audioPlayerResume() override;
    void audioPlayerStopHard() override;
    void audioPlayerStopWithFade(float seconds) override;
    void audioPlayerCleanup() override;
    void audioPlayerPrepareTrack(const std::string& file) override;

    // Tracks decoded ahead (or being decoded) and not yet played.
    size_t preparedCount() const { return m_prepared.size(); }
    // At most this many tracks wait decoded; an older one is dropped for a new one.
    static constexpr size_t kMaxPrepared = 2;

    // Whether an audio device was opened; without one every call only updates the state below.
    bool hasDevice() const { return m_device; }
    // The track asked for last, "" once stopped.
    const std::string& currentTrack() const { return m_track; }
    bool isPlaying() const { return m_playing; }
    bool isPaused() const { return m_paused; }
    float volume() const { return m_volume; }
    float crossfadeDuration() const { return m_crossfade; }
    // The volume the mixer applies, 0..128; -1 without a device.
    int mixerVolume() const;
    // Mixer channels producing sound right now (a fading-out track counts); 0 without a device.
    int soundingChannels() const;

private:
    struct Voice {
        Mix_Chunk* chunk = nullptr;
    };

    // Stops the channel at once and frees its decoded track.
    void release(int channel);
    // Loads `file` on `channel` and starts it looping, fading in over `fadeMs` (0: at once).
    void start(int channel, const std::string& file, int fadeMs);
    void closeDevice();
    // The decoded track for `file` when it was prepared (waiting for its decoder if need be).
    Mix_Chunk* takePrepared(const std::string& file);
    void dropPrepared();

    struct Prepared {
        std::string file;
        std::shared_future<Mix_Chunk*> chunk;
    };
    std::vector<Prepared> m_prepared;

    bool m_device = false;
    std::string m_track;
    bool m_playing = false;
    bool m_paused = false;
    float m_volume = 1.0f;
    float m_crossfade = kDefaultCrossfadeSeconds;
    Voice m_voices[2];
    int m_active = 0;
};

}  // namespace Corvane
