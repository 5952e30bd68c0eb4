/*
 * Checks time zone lookup by name and the list of all zones for a given date. The tests use a
 * January and a July date, because offset, abbreviation and place in the list can change with
 * daylight saving time. Each compiled list is handed back with tzutil_info_list_free.
 */
#include <datetime/tzutil.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Noon by default, which keeps the sample dates away from midnight.
DateTime utc(uint16_t y, uint8_t mo, uint8_t d, uint8_t h = 12) {
    DateTime dt{};
    dt.date = {y, mo, d, 0};
    dt.time = {h, 0, 0};
    return dt;
}

std::string abbr(const TzutilTzInfo& info) {
    char buf[TZUTIL_ABBR_SIZE];
    tzutil_get_abbr(&info, buf, sizeof(buf));
    return buf;
}

// The abbreviation comes from the formatter, with the zone's current letters put in for %s:
// "CE%sT" gives CET with nothing and CEST with S. London's formatter is only "%s", so the letters
// are the whole of BST; "+0545" has no slot and stays as it is.
TEST(Tzutil, InfoByName) {
    struct Case {
        const char* name;
        DateTime at;
        int offset_minutes;
        const char* formatter;
        const char* abbr;
    } cases[] = {
        {"Berlin", utc(2026, 1, 15), 60, "CE%sT", "CET"},      {"Berlin", utc(2026, 7, 15), 120, "CE%sT", "CEST"},
        {"New York", utc(2026, 7, 15), -240, "E%sT", "EDT"},   {"St Johns", utc(2026, 1, 15), -210, "N%sT", "NST"},
        {"London", utc(2026, 7, 15), 60, "%s", "BST"},         {"Tokyo", utc(2026, 7, 15), 540, "J%sT", "JST"},
        {"Katmandu", utc(2026, 7, 15), 345, "+0545", "+0545"}, {"Universal", utc(2026, 7, 15), 0, "UTC", "UTC"},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TzutilTzInfo info{};
        ASSERT_TRUE(tzutil_get_info_by_name(c.name, &c.at, &info));
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(utz_offset_to_minutes(&info.offset), c.offset_minutes);
        EXPECT_LE(info.offset.minutes, 59);
        EXPECT_STREQ(info.abbr_formatter, c.formatter);
        EXPECT_EQ(abbr(info), c.abbr);
    }
}

// Names must match exactly: a prefix, a trailing space, another case or a longer name all fail.
TEST(Tzutil, UnknownAndInexactNamesAreNotFound) {
    const DateTime at = utc(2026, 7, 15);
    TzutilTzInfo info{};
    for(const char* name : {"Atlantis", "", "Ber", "Berlin ", "berlin", "New York City"}) {
        EXPECT_FALSE(tzutil_get_info_by_name(name, &at, &info)) << '"' << name << '"';
    }
}

TEST(Tzutil, AbbreviationIsCutToTheBuffer) {
    const DateTime at = utc(2026, 7, 15);
    TzutilTzInfo info{};
    ASSERT_TRUE(tzutil_get_info_by_name("Berlin", &at, &info));
    char buf[4] = {'x', 'x', 'x', 'x'};
    // Passes 3 for a 4 byte buffer: two letters and the terminator fit, and the fourth byte shows
    // that nothing was written beyond the given size.
    tzutil_get_abbr(&info, buf, 3);
    EXPECT_STREQ(buf, "CE");
    EXPECT_EQ(buf[3], 'x');
}

TEST(Tzutil, ZoneListIsCompleteAndSortedWestToEastThenByName) {
    for(const DateTime& at : {utc(2026, 1, 15), utc(2026, 7, 15)}) {
        SCOPED_TRACE(at.date.month);
        TzutilTzInfoList list = tzutil_compile_zone_list(&at);
        // Tied to the size of the zone table; this number and the one below must change together
        // with it.
        ASSERT_EQ(list.count, 115u);
        std::set<std::string> names;
        for(size_t i = 0; i < list.count; i++) {
            names.insert(list.entries[i].name);
            if(i == 0) continue;
            const auto& a = list.entries[i - 1];
            const auto& b = list.entries[i];
            const int oa = utz_offset_to_minutes(&a.offset);
            const int ob = utz_offset_to_minutes(&b.offset);
            ASSERT_LE(oa, ob) << a.name << " before " << b.name;
            if(oa == ob) {
                // Strictly less, so zones with equal offsets need distinct names in byte order.
                ASSERT_LT(std::string(a.name), std::string(b.name));
            }
        }
        // A set drops duplicates, so a full count proves that no zone is listed twice.
        EXPECT_EQ(names.size(), 115u);
        EXPECT_STREQ(list.entries[0].name, "Midway");
        tzutil_info_list_free(&list);
    }
}

TEST(Tzutil, ZoneListFollowsTheDate) {
    // In January Adak (-10) shares Honolulu's offset and comes first by name; in July it moves east of it.
    auto position = [](const TzutilTzInfoList& list, const char* name) {
        for(size_t i = 0; i < list.count; i++) {
            if(std::string(list.entries[i].name) == name) return i;
        }
        // One past the last index means the name was not found.
        return list.count;
    };
    const DateTime winter = utc(2026, 1, 15), summer = utc(2026, 7, 15);
    TzutilTzInfoList jan = tzutil_compile_zone_list(&winter);
    TzutilTzInfoList jul = tzutil_compile_zone_list(&summer);
    EXPECT_EQ(position(jan, "Adak") + 1, position(jan, "Honolulu"));
    EXPECT_GT(position(jul, "Adak"), position(jul, "Honolulu"));
    // Adak is at -9 hours in summer, an hour east of its winter offset of -600 minutes.
    EXPECT_EQ(utz_offset_to_minutes(&jul.entries[position(jul, "Adak")].offset), -540);
    tzutil_info_list_free(&jan);
    tzutil_info_list_free(&jul);
}

} // namespace
