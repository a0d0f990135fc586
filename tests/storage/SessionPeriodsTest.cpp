/*
 * Checks that SessionPeriods turns a time stamp into keys for its local day, week and month. In
 * the table a key is 01:01:01 local time on the first day of the period, with weeks starting on
 * Monday, except that the month key falls on the last day of the month before. The results depend
 * on the process time zone, so a scoped TimeZone is set before a key is asked for and undone when
 * the scope ends.
 */
#include "storage/SessionPeriods.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>


namespace {

// Sets the process time zone for one test and puts the old one back.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", zone, 1);
        // The C library reads TZ again here; without the call, local-time conversions could go on
        // using the previous zone.
        tzset();
    }
    ~TimeZone() {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // A copy, because setenv may invalidate the pointer getenv returned. No value means TZ was
    // unset, which differs from being set to an empty string.
    std::optional<std::string> m_old;
};

struct PeriodCase {
    const char* zone;
    const char* why;
    std::int64_t time;
    // Midnight on 1 March 2018 in Paris is 1519858800, and 3661 seconds more give the key
    // 1519862461. Just after midnight a key can therefore lie later than the time it stands for.
    std::int64_t day;
    std::int64_t week;
    std::int64_t month;
};

// Expected keys worked out independently from the time-zone database.
const PeriodCase kCases[] = {
    {"Europe/Paris", "Thu 1 Mar 2018 09:30: month key is 28 Feb 01:01:01", 1519893000, 1519862461, 1519603261,
     1519776061},
    {"Europe/Paris", "Sat 31 Mar 2018 22:15 summer time: same month key as 1 March", 1522527300, 1522450861,
     1522018861, 1519776061},
    {"Europe/Paris", "Sun 25 Mar 2018, clocks go forward: Monday six days earlier", 1521964800, 1521936061,
     1521417661, 1519776061},
    {"Europe/Paris", "Sun 18 Mar 2018 23:59:59 belongs to the week of Mon 12 March", 1521413999, 1521331261,
     1520812861, 1519776061},
    {"Europe/Paris", "Sun 28 Oct 2018, clocks go back: keys in summer time", 1540724400, 1540681261, 1540162861,
     1538262061},
    {"Europe/Paris", "Fri 30 Nov 2018 23:00: month key on 31 Oct in winter time", 1543615200, 1543536061,
     1543190461, 1540944061},
    {"Europe/Paris", "Sun 1 Mar 2020 00:30, leap year: month key 29 Feb", 1583019000, 1583020861, 1582502461,
     1582934461},
    {"Europe/Paris", "Mon 1 Jan 2018 00:00: week is that day, month the last of the old year", 1514761200,
     1514764861, 1514764861, 1514678461},
    {"UTC", "Thu 1 Mar 2018 09:30 UTC", 1519896600, 1519866061, 1519606861, 1519779661},
    {"UTC", "Sat 31 Mar 2018 22:15 UTC shares the month key", 1522534500, 1522458061, 1522026061, 1519779661},
    {"UTC", "Sun 25 Mar 2018 10:00 UTC", 1521972000, 1521939661, 1521421261, 1519779661},
    {"UTC", "Mon 1 Jan 2018 00:00 UTC", 1514764800, 1514768461, 1514768461, 1514682061},
};

TEST(SessionPeriods, KeysFollowTheLocalCalendar) {
    for (const PeriodCase& c : kCases) {
        TimeZone zone(c.zone);
        SCOPED_TRACE(std::string(c.zone) + ": " + c.why);
        EXPECT_EQ(SessionPeriods::getStartOfDay(c.time), c.day);
        EXPECT_EQ(SessionPeriods::getStartOfWeek(c.time), c.week);
        EXPECT_EQ(SessionPeriods::getStartOfMonth(c.time), c.month);
    }
}

TEST(SessionPeriods, EverySecondOfAMonthAcrossAClockChangeGetsOneKey) {
    TimeZone zone("Europe/Paris");
    // March 2018 in Paris, from the first second to the last, in steps of about five hours.
    const std::int64_t first = 1519858800;  // Thu 1 Mar 2018 00:00:00 CET
    const std::int64_t last = 1522533599;   // Sat 31 Mar 2018 23:59:59 CEST
    const std::int64_t key = SessionPeriods::getStartOfMonth(first);
    // The step is one second short of five hours, so the samples drift through the times of day.
    // The last one falls 10947 seconds before the end, hence the separate check of the final
    // second.
    for (std::int64_t t = first; t <= last; t += 17999) ASSERT_EQ(SessionPeriods::getStartOfMonth(t), key) << t;
    EXPECT_EQ(SessionPeriods::getStartOfMonth(last), key);
    EXPECT_NE(SessionPeriods::getStartOfMonth(last + 1), key);
}

}  // namespace
