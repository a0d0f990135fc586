#pragma once

#include "core/KivTypes.h"
#include "core/SessionData.h"

#include <cstdint>
#include <memory>

// One sensor in the relaxation model: its stress momentum, moved by each analyser verdict, and
// the clock and record of the session it is recording.
class KivData {
public:
    explicit KivData(int kivID);

    int GetKivID() const { return kivID; }
    // -1..1; positive means stress.
    float GetMomentum() const { return momentum; }
    void SetDifficulty(int difficulty);

    void InitializeSessionData();
    void Reset();
    void UpdateWithStressStatus(StressTrend trend);
    void RecordStatus(SessionData::KivStressStatus status);

    void StartRecording();
    void PauseRecording(bool pause);
    void StopRecording();

    SessionData* GetSessionData() { return sessionData.get(); }
    int64_t GetAccumPauseTime() const { return accumPauseTime; }
    bool IsRecording() const { return recording; }
    bool IsPaused() const { return paused; }
    float GetRawMomentum() const { return rawMomentum; }

    // Wall-clock milliseconds since the epoch.
    static int64_t getCurrentTimeInMs();

private:
    int kivID;
    float rawMomentum = 0.0f;
    float momentum = 0.0f;
    bool recording = false;
    bool paused = false;
    int64_t recordingStart = 0;
    int64_t pauseStart = 0;
    int64_t accumPauseTime = 0;
    std::unique_ptr<SessionData> sessionData;
};
