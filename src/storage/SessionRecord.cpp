/*
 * Copies a played session into a new record and translates its data points into numbered events.
 * The counts come from the session itself and are not recounted from the events.
 */
#include "storage/SessionRecord.h"

Medable::KivSession sessionRecordOf(const SessionData& played)
{
    Medable::KivSession record;
    record.duration = played.duration;
    record.startTime = played.startTime;
    record.numRelaxEvents = played.numRelaxEvents;
    record.numStressEvents = played.numStressEvents;
    record.numSteadyEvents = played.numSteadyEvents;
    record.score = static_cast<double>(played.GetScore());
    record.difficulty = played.difficulty;
    for (const auto& point : played.dataPoints) {
        const int number = point.status == SessionData::KivStatusRelax    ? 1
                           : point.status == SessionData::KivStatusStress ? 2
                           : point.status == SessionData::KivStatusSteady ? 3
                                                                          : 0;
        // Points with the statuses steady, other, relax give the events 3, 1, each with its own
        // time.
        if (number != 0) {
            record.events.push_back({number, point.time});
        }
    }
    return record;
}
