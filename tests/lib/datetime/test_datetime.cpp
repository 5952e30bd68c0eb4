/*
 * Checks the conversions between timestamps, calendar fields and ISO 8601 text. Calendar results
 * are compared with fixed values and with gmtime_r, in both directions; text is checked for exact
 * output, for refused input and by a round trip. Two helpers support this: one builds a DateTime
 * from numbers, the other turns it into a string so that a single comparison covers every field.
 */
#include <datetime/datetime.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

// The weekday comes last and defaults to 0, which stands for "not set": real weekdays run from 1
// (Monday) to 7 (Sunday).
DateTime make(uint16_t y, uint8_t mo, uint8_t d, uint8_t h = 0, uint8_t mi = 0, uint8_t s = 0, uint8_t wd = 0) {
    DateTime dt{};
    dt.date = {y, mo, d, wd};
    dt.time = {h, mi, s};
    return dt;
}

// Puts the weekday after a slash, as in "2024-02-29T12:00:00/4" for a Thursday, so a wrong weekday
// fails the comparison too.
std::string text(const DateTime& dt) {
    char buf[40];
    std::snprintf(buf, sizeof(buf), "%04u-%02u-%02uT%02u:%02u:%02u/%u", dt.date.year, dt.date.month, dt.date.dayofmonth,
                  dt.time.hour, dt.time.minute, dt.time.second, dt.date.dayofweek);
    return buf;
}

// The century years matter most: 1900 and 2100 divide by 100 but not by 400 and have 365 days,
// while 2000 and 2400 divide by 400 and have 366.
TEST(DatetimeCalendar, LeapYearsAndMonthLengths) {
    struct Case {
        uint16_t year;
        bool leap;
    } cases[] = {{1900, false}, {2000, true}, {2023, false}, {2024, true}, {2100, false}, {2400, true}};
    for(const auto& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(datetime_is_leap_year(c.year), c.leap);
        EXPECT_EQ(datetime_get_days_per_year(c.year), c.leap ? 366 : 365);
    }
    EXPECT_EQ(datetime_get_days_per_month(true, 2), 29);
    EXPECT_EQ(datetime_get_days_per_month(false, 2), 28);
    EXPECT_EQ(datetime_get_days_per_month(false, 4), 30);
    EXPECT_EQ(datetime_get_days_per_month(false, 12), 31);
    // Out-of-range months must not read past the month table.
    EXPECT_EQ(datetime_get_days_per_month(false, 0), 0);
    EXPECT_EQ(datetime_get_days_per_month(true, 13), 0);
}

// The values sit on edges: the epoch, leap days, ends of years, and 1 March 2100, which directly
// follows 28 February. The last two exceed a signed 32-bit number, so they need a 64-bit time_t.
TEST(DatetimeCalendar, KnownTimestampsBothWays) {
    struct Case {
        time_t timestamp;
        DateTime dt;
    } cases[] = {
        {0, make(1970, 1, 1, 0, 0, 0, 4)},
        {951782400, make(2000, 2, 29, 0, 0, 0, 2)},
        {1709208000, make(2024, 2, 29, 12, 0, 0, 4)},
        {1767225599, make(2025, 12, 31, 23, 59, 59, 3)},
        {4107542400, make(2100, 3, 1, 0, 0, 0, 1)},
        {9025257599, make(2255, 12, 31, 23, 59, 59, 1)},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.timestamp);
        EXPECT_EQ(text(datetime_timestamp_to_datetime(c.timestamp)), text(c.dt));
        DateTime no_weekday = c.dt;
        // Shows that the way back works from date and time alone and does not need a valid
        // weekday.
        no_weekday.date.dayofweek = 0;
        EXPECT_EQ(datetime_datetime_to_timestamp(&no_weekday), c.timestamp);
    }
}

// Every day from 1970 to 2260 against the C library's own UTC calendar.
TEST(DatetimeCalendar, AgreesWithCLibraryOverWholeRange) {
    const time_t end = 9088000000; // 2257-12
    // The step is a day plus 3607 seconds, so the time of day moves on by 1:00:07 each round and
    // hours, minutes and seconds get tested as well. Now and then a date is passed over.
    for(time_t t = 0; t < end; t += 86400 + 3607) {
        struct tm tm {};
        gmtime_r(&t, &tm);
        const DateTime dt = datetime_timestamp_to_datetime(t);
        ASSERT_EQ(dt.date.year, tm.tm_year + 1900) << t;
        ASSERT_EQ(dt.date.month, tm.tm_mon + 1) << t;
        ASSERT_EQ(dt.date.dayofmonth, tm.tm_mday) << t;
        // The C library numbers Sunday 0, DateTime numbers it 7; the other days agree.
        ASSERT_EQ(dt.date.dayofweek, tm.tm_wday == 0 ? 7 : tm.tm_wday) << t;
        ASSERT_EQ(dt.time.hour, tm.tm_hour) << t;
        ASSERT_EQ(dt.time.minute, tm.tm_min) << t;
        ASSERT_EQ(dt.time.second, tm.tm_sec) << t;
        ASSERT_EQ(datetime_datetime_to_timestamp(&dt), t);
    }
}

TEST(DatetimeCalendar, Milliseconds) {
    // Splits into 1709208000 seconds and 123 milliseconds. The 999 below must stay within second 0
    // and not round up.
    DateTimeMs ms = datetime_timestamp_ms_to_datetime(1709208000123);
    EXPECT_EQ(text(ms.dt), text(make(2024, 2, 29, 12, 0, 0, 4)));
    EXPECT_EQ(ms.millis, 123);
    EXPECT_EQ(datetime_datetime_to_timestamp_ms(&ms), 1709208000123);
    ms = datetime_timestamp_ms_to_datetime(999);
    EXPECT_EQ(text(ms.dt), text(make(1970, 1, 1, 0, 0, 0, 4)));
    EXPECT_EQ(ms.millis, 999);
}

TEST(DatetimeText, FormatOffset) {
    // The minutes are stored first and are not negative, so western offsets with a part hour use
    // the next lower hour: {15, -10} is -600 + 15 = -585 minutes, printed as -09:45.
    struct Case {
        utz_offset_t offset;
        const char* text;
    } cases[] = {
        {{0, 0}, "+00:00"},    {{30, 5}, "+05:30"},  {{45, 5}, "+05:45"}, {{0, 14}, "+14:00"},
        {{0, -1}, "-01:00"},   {{30, -4}, "-03:30"}, // stored as the hour below plus positive minutes
        {{15, -10}, "-09:45"}, {{0, -12}, "-12:00"},
    };
    for(const auto& c : cases) {
        char buf[DATETIME_OFFSET_TEXT_SIZE];
        datetime_format_offset(&c.offset, buf);
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(DatetimeText, FormatTimestamp) {
    char buf[DATETIME_TIMESTAMP_TEXT_SIZE];
    LocalTime local{make(2026, 1, 1, 9, 30, 0, 4), {0, 1}};
    datetime_format_timestamp(&local, buf);
    EXPECT_STREQ(buf, "2026-01-01T09:30:00+01:00");
    local = LocalTime{make(2026, 7, 4, 23, 5, 9), {30, -4}};
    datetime_format_timestamp(&local, buf);
    EXPECT_STREQ(buf, "2026-07-04T23:05:09-03:30");

    // Fields out of range print wider; the text is cut to the buffer instead of running past it.
    char guarded[DATETIME_TIMESTAMP_TEXT_SIZE + 4];
    // The four extra bytes act as a guard: the formatter is only entitled to the first
    // DATETIME_TIMESTAMP_TEXT_SIZE bytes, so these must still be 'x' afterwards.
    std::memset(guarded, 'x', sizeof(guarded));
    local = LocalTime{make(65535, 255, 255, 255, 255, 255), {255, -128}};
    datetime_format_timestamp(&local, guarded);
    // The cut text fills the buffer up to its last byte, which holds the terminator.
    EXPECT_EQ(std::strlen(guarded), DATETIME_TIMESTAMP_TEXT_SIZE - 1);
    EXPECT_EQ(std::string(guarded + DATETIME_TIMESTAMP_TEXT_SIZE, 4), "xxxx");
}

// Accepted text is converted to UTC and gets its weekday: 10:00 at +02:00 becomes 08:00. The year
// limits of 2000 to 2255 apply to the date as written, not to the converted one, so
// 2000-01-01T00:30:00+01:00 passes and yields 1999-12-31T23:30:00, while a written 1999 is
// refused.
TEST(DatetimeText, Parse) {
    struct Case {
        const char* text;
        const char* utc; // nullptr: refused
    } cases[] = {
        {"2024-02-29T12:00:00Z", "2024-02-29T12:00:00/4"},
        {"2023-02-29T12:00:00Z", nullptr},
        {"2026-06-01T10:00:00+02:00", "2026-06-01T08:00:00/1"},
        {"2026-01-01T00:30:00+01:00", "2025-12-31T23:30:00/3"},
        {"2026-06-01T10:00:00-03:30", "2026-06-01T13:30:00/1"},
        {"20260601T100000+0200", "2026-06-01T08:00:00/1"},
        {"20260601T100000-0330", "2026-06-01T13:30:00/1"},
        {"2026-06-01T10:00:00+05", "2026-06-01T05:00:00/1"},
        {"2026-06-01T10:00:00+0530", "2026-06-01T04:30:00/1"},
        {"2026-06-01T10:00:00+23:59", "2026-05-31T10:01:00/7"},
        {"2026-06-01T23:59:59-23:59", "2026-06-02T23:58:59/2"},
        {"2000-01-01T00:30:00+01:00", "1999-12-31T23:30:00/5"},
        {"2255-12-31T23:59:59Z", "2255-12-31T23:59:59/1"},
        // Mixed date forms, fractions, range and trailing text.
        {"2026-0601T10:00:00Z", nullptr},
        {"202606-01T10:00:00Z", nullptr},
        {"2026-06-01T10:00:00.5Z", nullptr},
        {"2026-06-01T10:0000Z", nullptr},
        {"2026-06-01T1000:00Z", nullptr},
        {"1999-12-31T23:59:59Z", nullptr},
        {"2256-01-01T00:00:00Z", nullptr},
        {"2026-13-01T00:00:00Z", nullptr},
        {"2026-00-01T00:00:00Z", nullptr},
        {"2026-04-31T00:00:00Z", nullptr},
        {"2026-06-01T24:00:00Z", nullptr},
        {"2026-06-01T10:60:00Z", nullptr},
        {"2026-06-01T10:00:60Z", nullptr},
        {"2026-06-01T10:00:00", nullptr},
        {"2026-06-01 10:00:00Z", nullptr},
        {"2026-06-01T10:00:00Zx", nullptr},
        {"2026-06-01T10:00:00+02:00x", nullptr},
        {"2026-06-01T10:00:00+0a", nullptr},
        {"", nullptr},
        // Offsets out of range are refused rather than shifting the instant by a day or more.
        {"2026-06-01T10:00:00+24:00", nullptr},
        {"2026-06-01T10:00:00-99:00", nullptr},
        {"2026-06-01T10:00:00+05:60", nullptr},
        {"20260601T100000+0099", nullptr},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A marker date that no case can produce, so any write to the result of a refused text
        // becomes visible.
        DateTime result = make(1111, 1, 1);
        const bool ok = datetime_parse_timestamp(c.text, &result);
        EXPECT_EQ(ok, c.utc != nullptr);
        if(c.utc != nullptr) {
            EXPECT_EQ(text(result), c.utc);
        } else {
            EXPECT_EQ(text(result), text(make(1111, 1, 1))) << "result touched on failure";
        }
    }
}

// Formats each instant in each offset and expects parsing to lead back to the same instant. The
// earliest date is 2 January 2000 because a western offset moves it back a day; from 1 January the
// written year would be 1999, which the parser refuses.
TEST(DatetimeText, FormatThenParseRoundTrip) {
    const utz_offset_t offsets[] = {{0, 0}, {30, 5}, {45, 5}, {0, -8}, {30, -4}, {30, -10}, {0, 14}};
    const DateTime utc_times[] = {make(2000, 1, 2), make(2024, 2, 29, 23, 59, 59), make(2026, 12, 31, 12, 0, 0),
                                  make(2255, 6, 15, 7, 8, 9)};
    for(const auto& utc : utc_times) {
        for(const auto& offset : offsets) {
            const time_t t = datetime_datetime_to_timestamp(&utc);
            // Local time is UTC plus the offset: {30, -4} gives -210 minutes, so 12600 seconds are
            // taken off.
            LocalTime local{datetime_timestamp_to_datetime(t + utz_offset_to_minutes(&offset) * 60), offset};
            char buf[DATETIME_TIMESTAMP_TEXT_SIZE];
            datetime_format_timestamp(&local, buf);
            SCOPED_TRACE(buf);
            DateTime back{};
            ASSERT_TRUE(datetime_parse_timestamp(buf, &back));
            // Compares timestamps and not fields, since the inputs carry no weekday but the parsed
            // result does.
            EXPECT_EQ(datetime_datetime_to_timestamp(&back), t);
        }
    }
}

} // namespace
