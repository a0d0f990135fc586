/*
 * Converts between Unix seconds and UTC text. One direction lets gmtime_r split the seconds into
 * calendar fields; the other scans the text, checks the ranges, fills a std::tm and leaves the day
 * count to utcMktime. No state is kept between calls.
 */
#include "cloud/TimeTexts.h"

#include <cstdio>

namespace Medable {

std::string TimeTexts::utcText(std::int64_t unixSeconds) {
    std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    // Whole seconds: the three decimals are always ".000" (written without the locale's point).
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::int64_t TimeTexts::utcMktime(const std::tm& tm) {
    // Days from 1970-01-01 to the civil date, in the proleptic Gregorian calendar.
    std::int64_t year = static_cast<std::int64_t>(tm.tm_year) + 1900;
    std::int64_t month = tm.tm_mon + 1;
    // Years are counted from March, so a leap day comes last and month lengths need no table.
    // 1970-01-01 becomes year 1969: era 4, year of era 369, day of year 306, day of era 135080,
    // which gives day 0.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too, keeping yearOfEra within 0 to 399: year -1 gives era -1
    // and 399.
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    std::int64_t yearOfEra = year - era * 400;
    std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + tm.tm_mday - 1;
    std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    std::int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

std::int64_t TimeTexts::epochOf(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lfZ", &year, &month, &day, &hour, &minute, &second) != 6) {
        return 0;
    }
    // The negated test on the seconds also rejects NaN, which %lf can read. A second of 60 passes
    // and rolls into the next minute.
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || !(second >= 0 && second < 61)) {
        return 0;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = static_cast<int>(second);
    return utcMktime(tm);
}

}  // namespace Medable
