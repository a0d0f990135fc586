// AudioControl: the music sequencer of a play session. It holds the level's tracks, each with the
// progress (0..100) past which the music cross-fades to the next one, and drives the platform
// player.
//
//   AudioControl* audio = AudioControl::GetInstance();
//   audio->reset();
//   audio->addTrack("1.mp3", 10);
//   audio->addTrack("2.mp3", 25);
//   audio->play();                       // "1.mp3" starts
//   audio->update(progress);             // every frame; "2.mp3" fades in once progress > 10
//   audio->stop();                       // fades out; the tracks stay until reset()
#pragma once

#include <string>
#include <vector>

class AudioControl {
public:
    struct ZindleTrack {
        std::string path;  // full path, resolved through the search paths when added
        double threshold = 0;
        bool started = false;
    };

    static AudioControl* GetInstance();
    static void ReleaseInstance();

    // A name the search paths cannot resolve is kept as given, so the player reports what it
    // could not open and the later tracks keep their places.
    void addTrack(const std::string& file, double threshold);
    // Starts the first track, once: nothing happens without tracks or while already playing
    // (also after stop(), until reset()).
    void play();
    // Moves on to the next track when `progress` passes the current track's threshold; at most one
    // track per call, and never back.
    void update(float progress);
    void pause();
    void resume();
    // 0.0 mutes, 1.0 is full.
    void SetVolume(float volume);
    // Fades out over one second.
    void stop();
    void stopHard();
    // Stops at once, releases the player's tracks and forgets the list: back to idle.
    void reset();

    const std::vector<ZindleTrack>& getTracks() const { return m_tracks; }
    bool isPlaying() const { return m_playing; }
    int getCurrentTrack() const { return m_currentTrack; }

private:
    AudioControl() = default;
    // Has the player read the track after the current one ahead, off the main thread.
    void prepareNext();

    std::vector<ZindleTrack> m_tracks;
    bool m_playing = false;
    int m_currentTrack = 0;
};
