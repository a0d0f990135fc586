// TimeTexts: the cloud's UTC time text "YYYY-MM-DDTHH:MM:SS.000Z" and back, by calendar arithmetic
// alone (the device's time zone plays no part), and the minute and second parts of a duration.
//
//   const std::string text = Medable::TimeTexts::utcText(session.startTime);
//   const std::int64_t start = Medable::TimeTexts::epochOf(text);   // 0 for a text that is not one
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace Medable {

class TimeTexts {
public:
    // UTC text of Unix seconds, always with ".000".
    static std::string utcText(std::int64_t unixSeconds);
    // Unix seconds of such a text; fractional seconds dropped; 0 for a text that is not a whole
    // date and time in range.
    static std::int64_t epochOf(const std::string& text);
    // Unix seconds of a UTC calendar time.
    static std::int64_t utcMktime(const std::tm& tm);
    // The minutes (ms / 60000 mod 60) and seconds (ms / 1000 mod 60) of a duration in ms.
    static int minutesOf(std::int64_t ms) { return static_cast<int>(ms / 60000 % 60); }
    static int secondsOf(std::int64_t ms) { return static_cast<int>(ms / 1000 % 60); }
};

}  // namespace Medable
