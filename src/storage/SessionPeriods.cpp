#include "storage/SessionPeriods.h"

#include <ctime>

namespace {

// The local calendar date of `unixSeconds` at 01:01:01.
std::tm localDateAt0101(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_hour = 1;
    local.tm_min = 1;
    local.tm_sec = 1;
    return local;
}

// mktime normalises a shifted day of the month and, with tm_isdst unknown, takes the offset in
// force on that date: subtracting whole days of 86400 s would drift by an hour across a change.
std::int64_t toUnixSeconds(std::tm date) {
    date.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&date));
}

}  // namespace

std::int64_t SessionPeriods::getStartOfDay(std::int64_t unixSeconds) {
    return toUnixSeconds(localDateAt0101(unixSeconds));
}

std::int64_t SessionPeriods::getStartOfWeek(std::int64_t unixSeconds) {
    std::tm date = localDateAt0101(unixSeconds);
    date.tm_mday -= (date.tm_wday + 6) % 7;  // back to Monday; tm_wday counts from Sunday
    return toUnixSeconds(date);
}

std::int64_t SessionPeriods::getStartOfMonth(std::int64_t unixSeconds) {
    std::tm date = localDateAt0101(unixSeconds);
    date.tm_mday = 0;  // the last day of the previous month
    return toUnixSeconds(date);
}
