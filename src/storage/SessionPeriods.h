// SessionPeriods: the keys of the day, week and month a session belongs to, under which the session
// database keeps its totals.
//
//   const std::int64_t day = SessionPeriods::getStartOfDay(session.startTime);
#pragma once

#include <cstdint>

class SessionPeriods {
public:
    // Keys of the day, week and month that contain `unixSeconds`, in the device's local time zone,
    // as Unix seconds: the day at 01:01:01; the Monday of its week at 01:01:01; the last day of the
    // previous month at 01:01:01. Computed from the calendar date, so every session of one period
    // gets one key across daylight-saving changes.
    static std::int64_t getStartOfDay(std::int64_t unixSeconds);
    static std::int64_t getStartOfWeek(std::int64_t unixSeconds);
    static std::int64_t getStartOfMonth(std::int64_t unixSeconds);
};
