#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One recorded play session and its score; also the shape of sessions read back from the
// database and the cloud.
class SessionData {
public:
    enum KivStressStatus : int {
        KivStatusRelax = 1,
        KivStatusStress = 2,
        KivStatusNone = 3,
        KivStatusSteady = 4,
    };

    struct DataPoint {
        int time = 0; // ms since recording started, paused time left out
        KivStressStatus status = KivStatusNone;
    };

    // One event is possible at most every MIN_EVENT_GAP seconds; a steady event counts a quarter.
    static constexpr float MIN_EVENT_GAP = 1.75f;
    static constexpr float STEADY_WEIGHT = 0.25f;

    int duration = -1;
    std::int64_t startTime = 0;  // Unix seconds; past 2038 too
    int numRelaxEvents = -1;
    int numStressEvents = -1;
    int numSteadyEvents = -1;
    int difficulty = 0;
    int score = 0;
    int numSessions = 0;
    std::string sessionIdMed;
    std::vector<DataPoint> dataPoints;

    void AddDataPoint(const DataPoint& point);
    void ClearDataPoints();

    // 0..1000 from the duration and the three counts; 500 for a session without events.
    float GetScore() const;
};
