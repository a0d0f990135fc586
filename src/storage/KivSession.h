// KivSession: one session as exchanged with the cloud service and stored in the session database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Medable {

struct KivSession {
    // One recorded event of the session.
    struct KivEvent {
        int eventNum = 0;   // 1 relax, 2 stress, 3 steady
        int timestamp = 0;  // milliseconds since recording started
    };

    std::string id;             // the cloud service's id; empty until uploaded
    std::string startTimeText;  // the start time as the cloud's UTC text
    std::int64_t startTime = 0;  // Unix seconds; past 2038 too
    int duration = 0;           // milliseconds, pauses left out
    double score = 0.0;
    int numStressEvents = 0;
    int numRelaxEvents = 0;
    int numSteadyEvents = 0;
    std::string appName;  // the app that recorded it
    int difficulty = -1;  // the session length it was played at (0 short, 1 medium, 2 long); -1 unknown
    std::vector<KivEvent> events;
};

}  // namespace Medable
