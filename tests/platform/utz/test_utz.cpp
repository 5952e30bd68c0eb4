/*
 * Checks the compiled city table of utz in two ways: against hand-written values and against the
 * host's C library. The hand-written cases turn UTC fields into a Unix time, look a city up by
 * name and read the offset type in force at that instant. The comparison with the C library runs
 * only when the host's tz release equals the table's, because rules differ between releases. It
 * walks the city list in table order, points TZ at the zone id of each city and compares both
 * sides around the changes of 2026. TZ belongs to the whole process, so a guard object restores it
 * when that test ends.
 */
#include <utz.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

int64_t unix_of(uint16_t y, uint8_t mo, uint8_t d, uint8_t h, uint8_t mi, uint8_t s) {
    utz_datetime_t dt{};
    dt.date = {y, mo, d, 0};
    dt.time = {h, mi, s};
    return utz_datetime_to_unix(&dt);
}

// A failed lookup is recorded with EXPECT and the test goes on with whatever z then holds; the
// ASSERT macros cannot be used in a function that returns a value.
utz_zone_t zone(const char* name) {
    utz_zone_t z{};
    EXPECT_TRUE(utz_get_zone_by_name(name, &z)) << name;
    return z;
}

std::string abbreviation(const utz_zone_t& z, const utz_type_t* type) {
    char buf[16];
    utz_format_abbreviation(z.abrev_formatter, type->letters, buf, sizeof(buf));
    return buf;
}

// Known offsets of 2026 (UTC instants); each change is checked one second before and at the change.
TEST(UtzTable, KnownOffsetsAndChangesOf2026) {
    // Many rows come in pairs around a change. New York leaves standard time at 02:00 local, which
    // at -300 minutes is 07:00 UTC, so 06:59:59 must still give EST and 07:00:00 must give EDT.
    struct Case {
        const char* city;
        int64_t at;
        // Minutes east of UTC with daylight time included: St Johns in summer is -210 + 60 = -150.
        int offset;
        bool dst;
        const char* abbr;
    } cases[] = {
        {"New York", unix_of(2026, 3, 8, 6, 59, 59), -300, false, "EST"},
        {"New York", unix_of(2026, 3, 8, 7, 0, 0), -240, true, "EDT"},
        {"New York", unix_of(2026, 11, 1, 5, 59, 59), -240, true, "EDT"},
        {"New York", unix_of(2026, 11, 1, 6, 0, 0), -300, false, "EST"},
        {"Washington, D.C.", unix_of(2026, 7, 1, 0, 0, 0), -240, true, "EDT"},
        {"Berlin", unix_of(2026, 3, 29, 0, 59, 59), 60, false, "CET"},
        {"Berlin", unix_of(2026, 3, 29, 1, 0, 0), 120, true, "CEST"},
        {"Berlin", unix_of(2026, 10, 25, 0, 59, 59), 120, true, "CEST"},
        {"Berlin", unix_of(2026, 10, 25, 1, 0, 0), 60, false, "CET"},
        {"London", unix_of(2026, 3, 29, 0, 59, 59), 0, false, "GMT"},
        {"London", unix_of(2026, 3, 29, 1, 0, 0), 60, true, "BST"},
        {"London", unix_of(2026, 10, 25, 0, 59, 59), 60, true, "BST"},
        {"London", unix_of(2026, 10, 25, 1, 0, 0), 0, false, "GMT"},
        {"Sydney", unix_of(2026, 4, 4, 15, 59, 59), 660, true, "AEDT"},
        {"Sydney", unix_of(2026, 4, 4, 16, 0, 0), 600, false, "AEST"},
        {"Sydney", unix_of(2026, 10, 3, 15, 59, 59), 600, false, "AEST"},
        {"Sydney", unix_of(2026, 10, 3, 16, 0, 0), 660, true, "AEDT"},
        {"Santiago", unix_of(2026, 4, 5, 2, 59, 59), -180, true, "-03"},
        {"Santiago", unix_of(2026, 4, 5, 3, 0, 0), -240, false, "-04"},
        {"Santiago", unix_of(2026, 9, 6, 3, 59, 59), -240, false, "-04"},
        {"Santiago", unix_of(2026, 9, 6, 4, 0, 0), -180, true, "-03"},
        {"Adelaide", unix_of(2026, 4, 4, 16, 29, 59), 630, true, "ACDT"},
        {"Adelaide", unix_of(2026, 4, 4, 16, 30, 0), 570, false, "ACST"},
        {"Adelaide", unix_of(2026, 10, 3, 16, 29, 59), 570, false, "ACST"},
        {"Adelaide", unix_of(2026, 10, 3, 16, 30, 0), 630, true, "ACDT"},
        {"St Johns", unix_of(2026, 3, 8, 5, 29, 59), -210, false, "NST"},
        {"St Johns", unix_of(2026, 3, 8, 5, 30, 0), -150, true, "NDT"},
        {"Delhi", unix_of(2026, 1, 15, 0, 0, 0), 330, false, "IST"},
        {"Delhi", unix_of(2026, 7, 15, 0, 0, 0), 330, false, "IST"},
        {"Katmandu", unix_of(2026, 7, 15, 0, 0, 0), 345, false, "+0545"},
        {"Tehran", unix_of(2026, 7, 15, 0, 0, 0), 210, false, "+0330"},
        {"Phoenix", unix_of(2026, 1, 15, 0, 0, 0), -420, false, "MST"},
        {"Phoenix", unix_of(2026, 7, 15, 0, 0, 0), -420, false, "MST"},
        {"Honolulu", unix_of(2026, 1, 15, 0, 0, 0), -600, false, "HST"},
        {"Honolulu", unix_of(2026, 7, 15, 0, 0, 0), -600, false, "HST"},
        {"Tokyo", unix_of(2026, 1, 15, 0, 0, 0), 540, false, "JST"},
        {"Tokyo", unix_of(2026, 7, 15, 0, 0, 0), 540, false, "JST"},
        {"Universal", unix_of(2026, 7, 15, 0, 0, 0), 0, false, "UTC"},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(std::string(c.city) + " at " + std::to_string(c.at));
        const utz_zone_t z = zone(c.city);
        const utz_type_t* type = utz_get_type_at(&z, c.at);
        EXPECT_EQ(type->offset, c.offset);
        EXPECT_EQ(type->is_dst != 0, c.dst);
        EXPECT_EQ(abbreviation(z, type), c.abbr);
    }
}

TEST(UtzTable, OffsetKeepsMinutesPositive) {
    struct Case {
        const char* city;
        // Minutes come first, then hours, and only the hours carry the sign: {30, -4} means -4 *
        // 60 + 30 = -210.
        utz_offset_t base;
        int16_t winter_minutes; // at 2026-01-15 12:00 UTC
    } cases[] = {
        {"St Johns", {30, -4}, -210}, {"Adelaide", {30, 9}, 630}, {"Katmandu", {45, 5}, 345},
        {"Godthab", {0, -2}, -120},   {"Midway", {0, -11}, -660},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.city);
        const utz_zone_t z = zone(c.city);
        // z.offset is the base offset without daylight time. Adelaide shows the difference: its
        // base is 9:30, yet in January, the southern summer, the current offset is 630 minutes, or
        // 10:30.
        EXPECT_EQ(z.offset.hours, c.base.hours);
        EXPECT_EQ(z.offset.minutes, c.base.minutes);
        utz_datetime_t at{};
        at.date = {2026, 1, 15, 0};
        at.time = {12, 0, 0};
        utz_offset_t offset{};
        ASSERT_NE(utz_get_current_offset(&z, &at, &offset), nullptr);
        EXPECT_LE(offset.minutes, 59);
        EXPECT_EQ(utz_offset_to_minutes(&offset), c.winter_minutes);
        // The way back has to round the hours down, not towards zero: -210 must give hours -4 and
        // minutes 30, where plain C++ division would give -3 and -30.
        const utz_offset_t back = utz_offset_from_minutes(c.winter_minutes);
        EXPECT_EQ(back.hours, offset.hours);
        EXPECT_EQ(back.minutes, offset.minutes);
    }
}

TEST(UtzTable, NamesInTableOrderAndExactLookup) {
    // ASSERT, because the fixed indexes below fit only a table of 115 names: 114 is the last one
    // and 115 the first index past the end, which yields null.
    ASSERT_EQ(utz_zone_count(), 115u);
    EXPECT_STREQ(utz_zone_name(0), "Adak");
    EXPECT_STREQ(utz_zone_name(114), "Zhengzhou");
    EXPECT_EQ(utz_zone_name(115), nullptr);
    for(size_t i = 1; i < utz_zone_count(); i++) {
        // Strictly less, so a repeated name fails as well as a misplaced one.
        EXPECT_LT(std::string(utz_zone_name(i - 1)), std::string(utz_zone_name(i)));
    }
    utz_zone_t z{};
    EXPECT_FALSE(utz_get_zone_by_name("", &z));
    // A mere prefix of a name and a name with a tail must both miss, so the lookup has to compare
    // whole names.
    EXPECT_FALSE(utz_get_zone_by_name("New", &z));
    EXPECT_FALSE(utz_get_zone_by_name("New York!", &z));
    EXPECT_FALSE(utz_get_zone_by_name(nullptr, &z));
}

TEST(UtzTable, AbbreviationFormatting) {
    struct Case {
        const char* formatter;
        const char* letters;
        size_t size;
        const char* text;
        // The length of the full text, even when it does not fit: CE%sT with S needs 4 characters,
        // size 4 leaves room for CES and the terminator, and 4 is still returned.
        size_t length;
    } cases[] = {
        {"E%sT", "D", 8, "EDT", 3},     {"CE%sT", "", 8, "CET", 3},  {"%s", "+0545", 8, "+0545", 5},
        {"JST", "", 8, "JST", 3},       {"CE%sT", "S", 4, "CES", 4}, {"E%sT", nullptr, 8, "ET", 2},
        {"A%s%sB", "x", 8, "Ax%sB", 5}, // one substitution only; the rest is text
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.formatter);
        char buf[8];
        EXPECT_EQ(utz_format_abbreviation(c.formatter, c.letters, buf, c.size), c.length);
        EXPECT_STREQ(buf, c.text);
    }
}

// ----------------------------------------------------------------------------------------------------------------
// The whole table against the C library, when the host's tz database is the release the table came from.

std::string host_release() {
    std::ifstream zi(HOST_ZONEINFO_DIR "/tzdata.zi");
    std::string line;
    while(std::getline(zi, line)) {
        // rfind with position 0 looks only at the start of the line. The prefix is 10 characters
        // long, so substr(10) leaves the release name. With no such line, or no file, the result
        // is empty.
        if(line.rfind("# version ", 0) == 0) return line.substr(10);
    }
    return "";
}

// Each entry is a city and a zone id split at the first bar. File order is kept, since the test
// pairs entry i with table index i.
std::vector<std::pair<std::string, std::string>> cities() {
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(TZGEN_CITIES_FILE);
    std::string line;
    while(std::getline(in, line)) {
        if(line.empty() || line[0] == '#') continue;
        const size_t bar = line.find('|');
        out.emplace_back(line.substr(0, bar), line.substr(bar + 1));
    }
    return out;
}

class ScopedTz {
  public:
    ScopedTz() {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // Copied at once, because a later setenv may invalidate the pointer that getenv gave.
        if(had_) old_ = old;
    }
    ~ScopedTz() {
        if(had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    void set(const std::string& tz) {
        setenv("TZ", tz.c_str(), 1);
        // localtime_r is not required to look at TZ by itself; without tzset it could go on using
        // the previous city's rules.
        tzset();
    }

  private:
    bool had_ = false;
    std::string old_;
};

TEST(UtzTable, EveryCityMatchesTheCLibrary) {
    const std::string release = host_release();
    if(release != utz_tzdata_release()) {
        GTEST_SKIP() << "host tz database is \"" << release << "\", the table was compiled from \""
                     << utz_tzdata_release() << "\"";
    }
    const auto list = cities();
    ASSERT_EQ(list.size(), utz_zone_count());
    ScopedTz tz;
    const int64_t year_start = unix_of(2026, 1, 1, 0, 0, 0);
    const int64_t year_end = unix_of(2027, 1, 1, 0, 0, 0);

    for(size_t i = 0; i < list.size(); i++) {
        const auto& [city, zone_id] = list[i];
        SCOPED_TRACE(city + " (" + zone_id + ")");
        ASSERT_EQ(city, utz_zone_name(i));
        const utz_zone_t z = zone(city.c_str());
        // The leading colon makes the C library take the rest as the name of a zone file rather
        // than as a POSIX rule.
        tz.set(":" + zone_id);

        auto check = [&](int64_t t) {
            const time_t tt = static_cast<time_t>(t);
            struct tm tm {};
            ASSERT_NE(localtime_r(&tt, &tm), nullptr);
            const utz_type_t* type = utz_get_type_at(&z, t);
            // The table holds minutes, tm_gmtoff seconds.
            EXPECT_EQ(type->offset * 60, tm.tm_gmtoff) << "at " << t;
            EXPECT_EQ(type->is_dst != 0, tm.tm_isdst > 0) << "at " << t;
            EXPECT_EQ(abbreviation(z, type), tm.tm_zone) << "at " << t;
        };

        // Two fixed instants cover the zones that have no change in 2026 and so add no checks in
        // the search below.
        check(unix_of(2026, 1, 15, 12, 0, 0));
        check(unix_of(2026, 7, 15, 12, 0, 0));
        // Each change of 2026: found hour by hour, then narrowed to the second.
        auto offset_at = [](int64_t t) {
            const time_t tt = static_cast<time_t>(t);
            struct tm tm {};
            localtime_r(&tt, &tm);
            // Offset and daylight flag together, so a change of either one counts.
            return std::make_pair(tm.tm_gmtoff, tm.tm_isdst);
        };
        for(int64_t t = year_start; t < year_end; t += 3600) {
            if(offset_at(t) == offset_at(t + 3600)) continue;
            int64_t lo = t, hi = t + 3600; // state changes in (lo, hi]
            // lo keeps the old state and hi a different one. Halving shrinks 3600 seconds to 1 in
            // 12 steps. For Berlin in March the window from 00:00 to 01:00 UTC ends with lo at
            // 00:59:59 and hi at 01:00:00.
            while(hi - lo > 1) {
                const int64_t mid = lo + (hi - lo) / 2;
                (offset_at(mid) == offset_at(lo) ? lo : hi) = mid;
            }
            check(hi - 1);
            check(hi);
        }
    }
}

} // namespace
