// The Countdown module on the board's RTC: the face in both hour modes, long runs, the callback at zero.

#include "countdown_i.h"
#include <text_board.h>

#include <crash_test.h>

#include <limits>
#include <string>

namespace {

// Drives the countdown from a clock set to a fixed moment and reads the text of its label. The
// first two tests check the face directly after countdown_begin, without letting time pass, so the
// begin call itself has to draw it. The counting test then pumps virtual time, with one countdown
// running to zero and another counting up beside it. The last one covers font references and
// arguments that must stop the program.
class CountdownTest : public text_board::Board {};

constexpr time_t kNow = 1767225600; // 2026-01-01 00:00:00 UTC

// Returns a std::string so that comparisons look at the characters instead of the pointers, and
// the result survives later changes of the label.
std::string face(Countdown* c) {
    return lv_label_get_text(c->label);
}

TEST_F(CountdownTest, ShowsTheTimeLeftInBothHourModes) {
    run([](gui_test::Displays& d, FontRegistry*) {
        // The clock is set before the first begin, because moments are given as absolute times and
        // the face shows their distance from now.
        text_board::set_clock(kNow);
        // `ahead` is in seconds from kNow, negative for the past. 3600 + 61 is 3661 s, which is 1
        // h, 1 min and 1 s, so the hour appears even in the mode that hides a zero hour.
        struct Case {
            time_t ahead;
            CountdownShowHour hours;
            const char* shown;
        } cases[] = {
            {90, CountdownShowHourAlways, "00:01:30"},
            {90, CountdownShowHourWhenNonZero, "01:30"},
            {3600 + 61, CountdownShowHourWhenNonZero, "01:01:01"},
            {61 * 3600, CountdownShowHourAlways, "61:00:00"}, // hours do not wrap at 60
            {99 * 3600 + 59 * 60 + 59, CountdownShowHourAlways, "99:59:59"},
            {120 * 3600, CountdownShowHourAlways, "99:59:59"}, // the most the face shows
            {-5, CountdownShowHourWhenNonZero, "00:00"}, // a moment passed shows no time left
        };
        // A second begin within the same second shows its own moment.
        Countdown* again = countdown_alloc(d.root(WidgetDisplayFront));
        countdown_begin(again, kNow + 10, CountdownDirectionTimeLeft, CountdownShowHourWhenNonZero);
        // Both calls fall within one RTC second, so a face redrawn only when the second changes
        // would still show 00:10.
        countdown_begin(again, kNow + 20, CountdownDirectionTimeLeft, CountdownShowHourWhenNonZero);
        EXPECT_EQ(face(again), "00:20");
        countdown_free(again);
        for(const Case& c : cases) {
            Countdown* countdown = countdown_alloc(d.root(WidgetDisplayFront));
            countdown_begin(countdown, kNow + c.ahead, CountdownDirectionTimeLeft, c.hours);
            EXPECT_EQ(face(countdown), c.shown) << c.ahead;
            countdown_free(countdown);
        }
    });
}

// Moments from outside may lie at either end of 64 bits; the difference to now must not overflow.
TEST_F(CountdownTest, FarMomentsInBothDirections) {
    run([](gui_test::Displays& d, FontRegistry*) {
        text_board::set_clock(kNow);
        // The lowest value is the one that overflows: kFirst - kNow falls below the range and kNow
        // - kFirst goes above it. Both must end at the limits of the face, 00:00:00 and 99:59:59.
        // With kLast the plain difference still fits.
        constexpr time_t kFirst = std::numeric_limits<time_t>::min(), kLast = std::numeric_limits<time_t>::max();
        const struct {
            time_t at;
            CountdownDirection direction;
            const char* shown;
        } cases[] = {
            {kFirst, CountdownDirectionTimeLeft, "00:00:00"},
            {kFirst, CountdownDirectionTimeSince, "99:59:59"},
            {kLast, CountdownDirectionTimeLeft, "99:59:59"},
            {kLast, CountdownDirectionTimeSince, "00:00:00"},
        };
        for(const auto& c : cases) {
            Countdown* countdown = countdown_alloc(d.root(WidgetDisplayFront));
            countdown_begin(countdown, c.at, c.direction, CountdownShowHourAlways);
            EXPECT_EQ(face(countdown), c.shown) << c.at << " " << int(c.direction);
            countdown_free(countdown);
        }
    });
}

TEST_F(CountdownTest, CountsEachSecondAndCallsBackOnlyAtZero) {
    run([](gui_test::Displays& d, FontRegistry*) {
        text_board::set_clock(kNow);
        int calls = 0;
        Countdown* left = countdown_alloc(d.root(WidgetDisplayFront));
        countdown_set_callback(
            left, [](void* context) { ++*static_cast<int*>(context); }, &calls);
        countdown_begin(left, kNow + 2, CountdownDirectionTimeLeft, CountdownShowHourWhenNonZero);
        Countdown* since = countdown_alloc(d.root(WidgetDisplayFront));
        int since_calls = 0;
        countdown_set_callback(
            since, [](void* context) { ++*static_cast<int*>(context); }, &since_calls);
        // Starts one second short of a minute, so the first tick also checks the carry from 00:59
        // to 01:00.
        countdown_begin(since, kNow - 59, CountdownDirectionTimeSince, CountdownShowHourWhenNonZero);
        EXPECT_EQ(face(left), "00:02");
        EXPECT_EQ(face(since), "00:59");
        // The face follows the RTC's second within the 100 ms of its timer.
        lv_test::pump(1100);
        // The 1100 ms are one full second plus the timer's 100 ms, so the new second has been
        // picked up by now. The later pumps keep this margin.
        EXPECT_EQ(face(left), "00:01");
        EXPECT_EQ(face(since), "01:00");
        EXPECT_EQ(calls, 0);
        lv_test::pump(1000);
        EXPECT_EQ(face(left), "00:00");
        // At 2100 ms the two seconds are used up, and this is the first call.
        EXPECT_EQ(calls, 1);
        // Once a second while it stays at zero, until stopped.
        lv_test::pump(3000);
        // Seconds 3, 4 and 5 add one call each to the first.
        EXPECT_EQ(calls, 4);
        countdown_stop(left);
        lv_test::pump(2000);
        EXPECT_EQ(calls, 4);
        // Stopping ends the calls but leaves the last text in place.
        EXPECT_EQ(face(left), "00:00");
        // Counting up passes no zero, so its callback must stay silent.
        EXPECT_EQ(since_calls, 0);
        // 7 s have been pumped in full since the start: 59 + 7 = 66 s, or 01:06. Stopping the
        // other countdown did not hold this one up.
        EXPECT_EQ(face(since), "01:06");
    });
}

TEST_F(CountdownTest, HoldsItsFontAndRefusesUnknownModes) {
    run([](gui_test::Displays& d, FontRegistry* r) {
        Countdown* c = countdown_alloc(d.root(WidgetDisplayFront));
        countdown_set_text_font(c, text_board::kCardFont);
        countdown_set_text_font(c, text_board::kCardFont);
        // Setting the same font again must not add a reference, or the single release in
        // countdown_free would leave the font held.
        EXPECT_EQ(text_board::references(r, text_board::kCardFont), 1u);
        countdown_set_text_color(c, Color{0xA0, 0xA0, 0xA0, 0xFF});
        countdown_free(c);
        EXPECT_EQ(text_board::references(r, text_board::kCardFont), 0u);
    });
    // In both crash cases one argument is the value past the last valid mode and the other is
    // valid. The message is the same for both, so this is what ties each crash to its argument.
    EXPECT_CRASH(run([](gui_test::Displays& d, FontRegistry*) {
                     countdown_begin(countdown_alloc(d.root(WidgetDisplayFront)), 0, CountdownDirectionMAX,
                                     CountdownShowHourAlways);
                 }),
                 "teko_check failed");
    EXPECT_CRASH(run([](gui_test::Displays& d, FontRegistry*) {
                     countdown_begin(countdown_alloc(d.root(WidgetDisplayFront)), 0, CountdownDirectionTimeLeft,
                                     CountdownShowHourMAX);
                 }),
                 "teko_check failed");
}

} // namespace
