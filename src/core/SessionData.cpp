#include "core/SessionData.h"

#include <algorithm>

void SessionData::AddDataPoint(const DataPoint& point)
{
    dataPoints.push_back(point);
}

void SessionData::ClearDataPoints()
{
    dataPoints.clear();
}

float SessionData::GetScore() const
{
    // A negative stored duration would make the slot count zero or negative and the score NaN;
    // from 0 on there is always at least a fraction of a slot.
    const float d = static_cast<float>(std::max(duration, 0));
    const float r = static_cast<float>(numRelaxEvents);
    const float s = static_cast<float>(numStressEvents);
    const float t = static_cast<float>(numSteadyEvents);

    const float slots = ((d + 500.0f) / 1000.0f) / MIN_EVENT_GAP;
    const float w = 500.0f / slots;
    const float score = 500.0f + w * r - w * s + (w * STEADY_WEIGHT) * t;
    if (score > 1000.0f) {
        return 1000.0f;
    }
    if (score < 0.0f) {
        return 0.0f;
    }
    return score;
}
