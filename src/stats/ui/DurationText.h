// DurationText: a session's length in milliseconds as the charts show it, with its hours once it
// lasted one (a session of an hour or more must never read as a few minutes).
//
//   DurationText::clock(3'903'000);   // "1:05:03"; 303'000 gives "05:03"
//   DurationText::spelled(3'903'000); // "1h 05m 03s"; 303'000 gives "05m 03s"
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

namespace DurationText {

// The length in the first pattern (hours, minutes, seconds) from an hour on, else in the second
// (minutes, seconds).
inline std::string format(int milliseconds, const char* withHours, const char* withoutHours) {
    const int seconds = std::max(0, milliseconds) / 1000;
    char text[40];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, withHours, seconds / 3600, seconds / 60 % 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, withoutHours, seconds / 60, seconds % 60);
    }
    return text;
}

inline std::string clock(int milliseconds) { return format(milliseconds, "%d:%02d:%02d", "%02d:%02d"); }

inline std::string spelled(int milliseconds) { return format(milliseconds, "%dh %02dm %02ds", "%02dm %02ds"); }

}  // namespace DurationText
