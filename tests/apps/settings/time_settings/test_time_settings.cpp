// Time settings: the texts of its lists, and the app on the GUI board as a person uses it: the menu with the zone's
// abbreviation, the zone list west to east with the zone in force selected, choosing a zone, the clock format
// stored at each step, a change the time service refuses, and the signals it leaves to the event loop.

#include <app_board.h>
#include <golden.h>

#include "time_settings_i.h"

#include <teko_hal_rtc.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A winter day: New York keeps standard time.
const DateTime kWinter = {{2026, 1, 15, 4}, {12, 0, 0}};
// New York is on daylight time on this day, so the same zone gives EDT here and EST on `kWinter`.
const DateTime kSummer = {{2026, 7, 15, 3}, {12, 0, 0}};

// The offset is the one in force on `kWinter`, which is why London reads +00:00; on a summer day
// it would be an hour more.
std::string zone_text(const char* name) {
    TzutilTzInfo info;
    EXPECT_TRUE(tzutil_get_info_by_name(name, &kWinter, &info)) << name;
    char text[64];
    time_settings_zone_text(text, sizeof(text), &info);
    return text;
}

// The abbreviation depends on the date as well as the zone, so the caller passes the day.
std::string abbreviation(const char* name, const DateTime& when) {
    utz_zone_t zone;
    EXPECT_TRUE(utz_get_zone_by_name(name, &zone)) << name;
    char text[TZUTIL_ABBR_SIZE];
    time_settings_zone_abbreviation(text, sizeof(text), &zone, &when);
    return text;
}

TEST(TimeSettingsText, AZoneRowIsUtcTheSignedOffsetAndTheName) {
    EXPECT_EQ("UTC-03:30, St Johns", zone_text("St Johns"));
    EXPECT_EQ("UTC+05:45, Katmandu", zone_text("Katmandu"));
    EXPECT_EQ("UTC-11:00, Midway", zone_text("Midway"));
    EXPECT_EQ("UTC+00:00, London", zone_text("London"));
}

TEST(TimeSettingsText, TheMenuShowsTheAbbreviationInForceAndAnArrow) {
    EXPECT_EQ("EST", abbreviation("New York", kWinter));
    EXPECT_EQ("EDT", abbreviation("New York", kSummer));
    char text[16];
    time_settings_menu_text(text, sizeof(text), "CEST");
    // The gap before the arrow is a hair space, three bytes in UTF-8, so this text takes nine of
    // the sixteen bytes with its terminator.
    EXPECT_STREQ("CEST\u200A>", text);
}

const board_test::AppRow kTime = {"Time settings", "time_settings", time_settings_entry};

bool shows(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Minutes east of UTC of a zone row's "UTC+hh:mm".
int offset_of(const std::string& row) {
    // The sign is taken apart from the digits so that it covers the minutes too: "UTC-03:30" gives
    // -(3 * 60 + 30) = -210. The fixed positions need a row that starts as `zone_rows` demands.
    const int sign = row[3] == '-' ? -1 : 1;
    return sign * (std::atoi(row.substr(4, 2).c_str()) * 60 + std::atoi(row.substr(7, 2).c_str()));
}

class TimeApp : public board_test::AppBoard {
  protected:
    void run(const char* zone, const std::function<void()>& body) {
        // Written straight into the recorder's settings before the app starts, so it is not
        // counted in `time_writes` and also works while writes are made to fail.
        utz_get_zone_by_name(zone, &board_test::calls().time_settings.timezone);
        // The clock is set to the winter day, so that abbreviations and offsets do not depend on
        // the day the tests run.
        run_app(kTime, nullptr, body, [] {
            const DateTimeMs now = {kWinter, 0};
            teko_hal_rtc_set_datetime(&now);
        });
    }
    std::vector<std::string> zone_rows() {
        std::vector<std::string> rows;
        for(const std::string& text : shown_texts(GuiDisplayIdBack)) {
            // Keeps only labels that begin with "UTC", which leaves out titles and other texts on
            // the same display.
            if(text.rfind("UTC", 0) == 0) rows.push_back(text);
        }
        return rows;
    }
};

TEST_F(TimeApp, TheMenuShowsTheZonesAbbreviationAndTheFormat) {
    run("New York", [&] {
        EXPECT_TRUE(golden::matches("time_menu_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("time_menu_back", frame(GuiDisplayIdBack)));
        EXPECT_TRUE(shows(shown_texts(GuiDisplayIdBack), "EST\u200A>"));
        EXPECT_TRUE(shows(shown_texts(GuiDisplayIdBack), "24h\u200A>"));
    });
}

TEST_F(TimeApp, TheZoneListRunsWestToEastWithTheZoneInForceSelected) {
    run("Honolulu", [&] {
        press(InputKeyOk, 300);
        EXPECT_TRUE(golden::matches("time_zones_back", frame(GuiDisplayIdBack)));
        const std::vector<std::string> rows = zone_rows();
        // An empty or short list would pass the loop below without proving anything.
        ASSERT_GT(rows.size(), 100u);
        for(size_t i = 1; i < rows.size(); i++) {
            const int before = offset_of(rows[i - 1]), now = offset_of(rows[i]);
            // Zones with the same offset go by name. Their rows share the same beginning, so
            // comparing whole rows compares the names.
            EXPECT_TRUE(before < now || (before == now && rows[i - 1] < rows[i])) << rows[i - 1] << " | " << rows[i];
        }
    });
}

TEST_F(TimeApp, ChoosingAZoneStoresItAndTheMenuShowsItsAbbreviation) {
    const TzutilTzInfoList list = tzutil_compile_zone_list(&kWinter);
    size_t next = 0;
    for(size_t i = 0; i < list.count; i++) {
        // The expected zone is looked up, not written down: it is whichever entry follows New York
        // in the list compiled for the same day that the app's clock shows.
        if(std::string(list.entries[i].name) == "New York") next = i + 1;
    }
    // Copied into a string, because it is used long after the list is freed.
    const std::string name = list.entries[next].name;
    tzutil_info_list_free(&list);
    run("New York", [&] {
        press(InputKeyOk, 300);
        // The list opens on the zone in force, so one step reaches its neighbour to the east.
        press(InputKeyUp);
        press(InputKeyOk, 300);
        ASSERT_EQ(1u, board_test::calls().time_writes.size());
        EXPECT_EQ(name, board_test::calls().time_writes[0].timezone.name);
        EXPECT_TRUE(shows(shown_texts(GuiDisplayIdBack), "Time zone")) << "back on the menu";
        // The abbreviation is worked out again from the chosen zone, so the test holds whichever
        // neighbour that is.
        EXPECT_TRUE(shows(shown_texts(GuiDisplayIdBack), abbreviation(name.c_str(), kWinter) + "\u200A>"));
    });
}

TEST_F(TimeApp, AZoneTheServiceRefusesIsSaidSoAndTheMenuKeepsTheOldOne) {
    board_test::calls().time_write_fails = true;
    run("New York", [&] {
        press(InputKeyOk, 300);
        press(InputKeyUp);
        press(InputKeyOk, 300);
        EXPECT_TRUE(golden::matches("time_not_saved_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("time_not_saved_back", frame(GuiDisplayIdBack)));
        const std::vector<std::string> errors = log_lines('E');
        EXPECT_NE(errors.end(), std::find(errors.begin(), errors.end(), "TZ_SCENE: Error setting timezone"));
        // Back closes the message and shows the menu with the old zone; the empty `replaced` below
        // tells that the app itself was not left.
        press(InputKeyBack, 300);
        EXPECT_TRUE(shows(shown_texts(GuiDisplayIdBack), "EST\u200A>"));
        EXPECT_TRUE(board_test::calls().replaced.empty());
    });
}

TEST_F(TimeApp, TheFormatIsStoredAtEveryStepBeforeBack) {
    run("New York", [&] {
        // The format is the menu's second row, below the time zone.
        press(InputKeyUp);
        press(InputKeyOk, 300); // the format list
        press(InputKeyOk); // edit
        // One step from 24h to 12h; the write is checked right after it, while the edit is still
        // open.
        press(InputKeyUp);
        ASSERT_EQ(1u, board_test::calls().time_writes.size());
        EXPECT_EQ(TimeSettingTimeFormat12h, board_test::calls().time_writes[0].time_format);
        EXPECT_STREQ("New York", board_test::calls().time_writes[0].timezone.name) << "the rest as it was";
        // Not from the GUI thread's callback, where a slow time service would hold up every display.
        EXPECT_EQ(std::vector<std::string>{"Time settings"}, board_test::calls().time_write_threads);
        press(InputKeyBack); // ends the edit
        press(InputKeyBack, 300);
        // Ending the edit and leaving the list must not store the same format a second time.
        EXPECT_EQ(1u, board_test::calls().time_writes.size());
        EXPECT_TRUE(shows(shown_texts(GuiDisplayIdBack), "12h\u200A>"));
    });
}

TEST_F(TimeApp, AFormatTheServiceRefusesIsSaidSoAndTheListShowsTheStoredOne) {
    board_test::calls().time_write_fails = true;
    run("New York", [&] {
        press(InputKeyUp);
        press(InputKeyOk, 300);
        press(InputKeyOk);
        // The longer wait leaves time for the refusal to come back and its message to show.
        press(InputKeyUp, 300);
        EXPECT_TRUE(shows(shown_texts(GuiDisplayIdBack), "Not saved"));
        const std::vector<std::string> errors = log_lines('E');
        EXPECT_NE(errors.end(), std::find(errors.begin(), errors.end(), "TZ_SCENE: Error setting time format"));
        press(InputKeyBack, 300);
        // The step had moved the selector to 12h; after the refusal it has to show what is really
        // stored.
        EXPECT_TRUE(shows(shown_texts(GuiDisplayIdBack), "24h"));
        press(InputKeyBack, 300);
        press(InputKeyBack, 300);
        // The Backs before this lead out of the list and then out of the menu, so a refusal does
        // not block the normal way out.
        EXPECT_EQ(std::vector<std::string>{"settings_menu time_settings"}, board_test::calls().replaced);
    });
}

TEST_F(TimeApp, ASwitchMoveStopsItWithoutAnExitAnimation) {
    run("New York", [&] {
        // The result tells whether the app took the signal. An unknown one is left to others, and
        // the menu stays on the screen.
        EXPECT_FALSE(signal(1)) << "signal 1 is not handled";
        EXPECT_TRUE(shows(shown_texts(GuiDisplayIdBack), "Time zone"));
        EXPECT_TRUE(signal(0));
        // Signal 0 alone has to end the app, with no key pressed.
        EXPECT_TRUE(wait_for_end());
    });
}

} // namespace
