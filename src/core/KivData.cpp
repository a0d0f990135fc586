#include "core/KivData.h"

#include <engine/base/Clock.h>

#include <cmath>

KivData::KivData(int id) : kivID(id)
{
    InitializeSessionData();
}

int64_t KivData::getCurrentTimeInMs()
{
    return engine::Clock::nowMs();
}

void KivData::SetDifficulty(int difficulty)
{
    sessionData->difficulty = difficulty;
}

// Start time, stored score, averaged count and cloud id are left as they were: the record is
// reused from one session to the next and those are set by whoever fills them.
void KivData::InitializeSessionData()
{
    if (!sessionData) {
        sessionData = std::make_unique<SessionData>();
    }
    sessionData->duration = 0;
    sessionData->ClearDataPoints();
    sessionData->numRelaxEvents = 0;
    sessionData->numStressEvents = 0;
    sessionData->numSteadyEvents = 0;
    sessionData->difficulty = 0;
}

void KivData::Reset()
{
    rawMomentum = 0.0f;
    momentum = 0.0f;
    pauseStart = 0;
    accumPauseTime = 0;
    InitializeSessionData();
}

void KivData::UpdateWithStressStatus(StressTrend trend)
{
    SessionData::KivStressStatus status = SessionData::KivStatusNone;
    if (trend == StressTrendFalling) {
        status = SessionData::KivStatusRelax;
    } else if (trend == StressTrendRising) {
        status = SessionData::KivStatusStress;
    } else if (trend == StressTrendSteady) {
        status = SessionData::KivStatusSteady;
    }

    float x = rawMomentum;
    RecordStatus(status);
    // Counts go on inside a pause; only the data points stop (RecordStatus).
    switch (status) {
    case SessionData::KivStatusNone:
        x *= 0.9f;
        if (std::fabs(x) < 0.02f) {
            x = 0.0f;
        }
        break;
    case SessionData::KivStatusStress:
        x += 1.0f;
        if (recording) {
            ++sessionData->numStressEvents;
        }
        break;
    case SessionData::KivStatusRelax:
        x -= 1.0f;
        if (recording) {
            ++sessionData->numRelaxEvents;
        }
        break;
    case SessionData::KivStatusSteady:
        x -= 0.45f;
        if (recording) {
            ++sessionData->numSteadyEvents;
        }
        break;
    }
    if (x > 2.5f) {
        x = 2.5f;
    } else if (x < -2.5f) {
        x = -2.5f;
    }
    rawMomentum = x;
    momentum = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
}

void KivData::RecordStatus(SessionData::KivStressStatus status)
{
    if (!recording || paused || status == SessionData::KivStatusNone) {
        return;
    }
    SessionData::DataPoint point;
    point.time = static_cast<int>(getCurrentTimeInMs() - recordingStart - accumPauseTime);
    point.status = status;
    sessionData->AddDataPoint(point);
}

void KivData::StartRecording()
{
    recordingStart = getCurrentTimeInMs();
    sessionData->ClearDataPoints();
    sessionData->startTime = static_cast<std::int64_t>(recordingStart / 1000);
    recording = true;
    paused = false;
}

void KivData::PauseRecording(bool pause)
{
    if (!paused && pause) {
        pauseStart = getCurrentTimeInMs();
    } else if (paused && !pause) {
        accumPauseTime += getCurrentTimeInMs() - pauseStart;
    }
    paused = pause;
}

// A pause still open now is not taken off the duration.
void KivData::StopRecording()
{
    // A sensor that never started has no session to end: its record stays as it is.
    if (!recording) {
        return;
    }
    recording = false;
    paused = false;
    sessionData->duration = static_cast<int>(getCurrentTimeInMs() - recordingStart - accumPauseTime);
}
