/*
 * Keeps an ordered list of tracks and tells the platform player when to load, start and cross-fade
 * them. play starts the first, update compares progress with the current track's threshold and
 * steps forward, and each step has the following track read ahead. One shared instance holds this
 * state, so a new session calls reset before adding its tracks.
 */
#include "shell/AudioControl.h"

#include "platform/audio/AudioPlayerBridge.h"

#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>

namespace {
AudioControl* s_instance = nullptr;
}

AudioControl* AudioControl::GetInstance() {
    // Created on first use. After ReleaseInstance the next call makes a new, empty one, and
    // pointers kept from before are no longer valid.
    if (!s_instance) s_instance = new AudioControl();
    return s_instance;
}

void AudioControl::ReleaseInstance() {
    delete s_instance;
    s_instance = nullptr;
}

void AudioControl::addTrack(const std::string& file, double threshold) {
    std::string path = engine::FileUtils::getInstance().fullPathForFilename(file);
    if (path.empty()) {
        engine::log("music track %s not found", file.c_str());
        path = file;
    }
    m_tracks.push_back({std::move(path), threshold, false});
    // The first track is read ahead while the scene sets up, the second once the first plays.
    if (m_tracks.size() == 1) Corvane::audioPlayerPrepareTrack(m_tracks.front().path.c_str());
}

void AudioControl::play() {
    if (m_playing || m_tracks.empty()) return;
    m_currentTrack = 0;
    Corvane::audioPlayerPlayTrack(m_tracks.front().path.c_str());
    m_playing = true;
    prepareNext();
}

void AudioControl::prepareNext() {
    const size_t next = static_cast<size_t>(m_currentTrack) + 1;
    if (next < m_tracks.size()) Corvane::audioPlayerPrepareTrack(m_tracks[next].path.c_str());
}

void AudioControl::update(float progress) {
    const size_t next = static_cast<size_t>(m_currentTrack) + 1;
    // The bound also covers an empty list, where next is 1 and the size 0.
    if (!m_playing || next >= m_tracks.size()) return;
    // The threshold is the current track's, the started flag the next one's. With thresholds 10
    // and 25, a jump to 30 takes two calls to reach the third track.
    if (static_cast<double>(progress) > m_tracks[next - 1].threshold && !m_tracks[next].started) {
        // Moved on before prepareNext, which works out its track from this index.
        m_currentTrack = static_cast<int>(next);
        m_tracks[next].started = true;
        Corvane::audioPlayerCrossfadeTrack(m_tracks[next].path.c_str());
        prepareNext();
    }
}

void AudioControl::pause() {
    Corvane::audioPlayerPause();
}

void AudioControl::resume() {
    Corvane::audioPlayerResume();
}

void AudioControl::SetVolume(float volume) {
    Corvane::audioPlayerSetVolume(volume);
}

void AudioControl::stop() {
    Corvane::audioPlayerStopWithFade(1.0f);
}

void AudioControl::stopHard() {
    Corvane::audioPlayerStopHard();
}

void AudioControl::reset() {
    // Playback ends before the cleanup, so no track is still sounding when the player lets go of
    // them.
    stopHard();
    Corvane::audioPlayerCleanup();
    m_tracks.clear();
    // Clearing this is what allows play() to start again.
    m_playing = false;
    m_currentTrack = 0;
}
