// A music player for tests that writes down every call it gets, with the frame it came in, and a
// fixture that puts it behind the audio bridge for the time of a test.
#pragma once

#include "platform/audio/AudioPlayerBridge.h"

#include <engine/app/Director.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

class RecordingAudioPlayer : public Corvane::AudioPlayer {
public:
    struct Call {
        uint64_t frame;
        std::string what;  // e.g. "crossfade /data/res/2.mp3", "stopWithFade 1"
    };

    explicit RecordingAudioPlayer(std::vector<Call>* calls) : m_calls(calls) {}

    void audioPlayerInitialize(void*) override { record("initialize"); }
    void audioPlayerPlayTrack(const std::string& file) override { record("play " + file); }
    void audioPlayerSetVolume(float volume) override { record("volume " + number(volume)); }
    void audioPlayerSetCrossfadeDuration(float seconds) override { record("crossfadeDuration " + number(seconds)); }
    void audioPlayerCrossfadeTrack(const std::string& file) override { record("crossfade " + file); }
    void audioPlayerPause() override { record("pause"); }
    void audioPlayerResume() override { record("resume"); }
    void audioPlayerStopHard() override { record("stopHard"); }
    void audioPlayerStopWithFade(float seconds) override { record("stopWithFade " + number(seconds)); }
    void audioPlayerCleanup() override { record("cleanup"); }
    // Read-ahead hints are kept apart: they are not commands of the music sequence.
    void audioPlayerPrepareTrack(const std::string& file) override { prepared.push_back(file); }

    std::vector<std::string> prepared;

private:
    static std::string number(float value) {
        std::ostringstream out;
        out << value;
        return out.str();
    }
    void record(std::string what) {
        m_calls->push_back({engine::Director::getInstance()->getTotalFrames(), std::move(what)});
    }

    std::vector<Call>* m_calls;
};

// Installs the recorder as the bridge's player; restores the default player afterwards.
class RecordedAudio {
public:
    RecordedAudio() {
        Corvane::audioPlayerSetFactory([this] { return std::make_unique<RecordingAudioPlayer>(&calls); });
        Corvane::audioPlayerInitialize();
        calls.clear();
    }
    ~RecordedAudio() {
        Corvane::audioPlayerTerminate();
        Corvane::audioPlayerSetFactory({});
    }
    RecordedAudio(const RecordedAudio&) = delete;
    RecordedAudio& operator=(const RecordedAudio&) = delete;

    // The player behind the bridge now.
    RecordingAudioPlayer* player() const { return dynamic_cast<RecordingAudioPlayer*>(Corvane::audioPlayerGet()); }

    // The calls without their frames.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& call : calls) out.push_back(call.what);
        return out;
    }

    std::vector<RecordingAudioPlayer::Call> calls;
};
