// Snapshot and profile documents: the exact text written, what the readers accept and refuse, and the
// validity rules against the real-time clock.

#include <hal_test.h>

#include "vorn_timer_i.h"

#include <sim_rtc.h>
#include <sim_test.h>
#include <teko_hal_bus.h>
#include <teko_hal_rtc.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// A well-formed id: 36 characters, grouped 8-4-4-4-12 by hyphens.
constexpr const char* kId = "00000000-0000-0000-0000-000000000001";

// Tests that depend on the time go through with_clock; the profile reading and validity tests call
// their functions directly, since those give the same result whatever the clock says.
class VornTimerFormats : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { teko_log_init(); }
    /** Runs `body` with the clock at its default date after a loss of backup power. */
    void with_clock(const std::function<void(int64_t now)>& body) {
        // Power loss comes before the early initialisation, so each call starts from the same date
        // whatever an earlier test left in the clock. The body then runs inside the simulation and
        // gets the time as read once at its start.
        sim_rtc_power_loss();
        hal_test::power_on_models();
        teko_hal_bus_init_early();
        teko_hal_rtc_init_early();
        sim_test::run([&] {
            teko_hal_rtc_init();
            body(int64_t(teko_hal_rtc_get_timestamp_ms()));
        });
    }
};

// Takes ownership of a serializer's result: the text is copied and then freed with cJSON_free, so
// the pointer must not be used afterwards. It must not be null, as a std::string cannot be built
// from null.
std::string text_of(char* text) {
    std::string out = text;
    cJSON_free(text);
    return out;
}

VornTimerSnapshot interval_snapshot(int64_t timestamp) {
    VornTimerSnapshot s = {};
    s.type = VornTimerSnapshotTypeInterval;
    strcpy(s.interval.common.card_id, kId);
    // The state is index, total and time left, and the config is work, rest, cycles and autostart.
    // Index 68 is the highest the reader accepts, so this snapshot sits on the bound and must
    // still read back.
    s.interval.state = {68, 300000, 300000};
    s.interval.config = {300000, 300000, 2, true};
    strcpy(s.app_config.theme_name, "vorn");
    s.timestamp_ms = timestamp;
    return s;
}

// The comparison is on whole strings, so a renamed key, a changed order or added white space fails
// here even where a JSON reader would see the same document.
TEST_F(VornTimerFormats, WritersProduceCompactTextInKeyOrder) {
    with_clock([](int64_t now) {
        // A run that has not started writes no card id, pause flag or timer settings, only its
        // type and the display settings.
        VornTimerSnapshot stop = {};
        stop.type = VornTimerSnapshotTypeNotStarted;
        strcpy(stop.app_config.theme_name, "vorn");
        stop.app_config.is_smart_home_enabled = true;
        stop.timestamp_ms = now;
        EXPECT_EQ(
            text_of(vorn_timer_snapshot_serialize(&stop)),
            R"({"snapshot":{"type":"NOT_STARTED","kestrin_settings":{"theme":"vorn","show_work_phase_only":false,)"
            R"("trigger_smart_home":true}},"snapshot_timestamp_ms":)" +
                std::to_string(now) + "}");

        // The timestamp is far above what 32 bits hold (about 4.29 billion), so the exact digits
        // show that it is neither cut nor written with an exponent.
        VornTimerSnapshot interval = interval_snapshot(1700000000123);
        interval.interval.common.is_paused = true;
        EXPECT_EQ(
            text_of(vorn_timer_snapshot_serialize(&interval)),
            R"({"snapshot":{"type":"INTERVAL","card_id":"00000000-0000-0000-0000-000000000001","is_paused":true,)"
            R"("current_interval":68,"current_interval_time_total_ms":300000,"current_interval_time_left_ms":300000,)"
            R"("interval_settings":{"type":"INTERVAL","interval_work_ms":300000,"interval_rest_ms":300000,)"
            R"("interval_work_cycles_count":2,"is_autostart_enabled":true},"kestrin_settings":{"theme":"vorn",)"
            R"("show_work_phase_only":false,"trigger_smart_home":false}},"snapshot_timestamp_ms":1700000000123})");

        VornTimerProfile profile = {};
        // A negative order must come out as -1 and not wrap to a large unsigned number.
        profile.metadata.sort_order = -1;
        strcpy(profile.metadata.title, "ZEN");
        strcpy(profile.metadata.card_id, kId);
        profile.timer_config.mode = VornTimerModeInfinite;
        strcpy(profile.app_config.theme_name, "keep_out");
        profile.timestamp_ms = 5;
        EXPECT_EQ(text_of(vorn_timer_profile_serialize(&profile)),
                  R"({"sort_order":-1,"title":"ZEN","id":"00000000-0000-0000-0000-000000000001",)"
                  R"("timer_settings":{"type":"INFINITE"},"kestrin_settings":{"theme":"keep_out",)"
                  R"("show_work_phase_only":false,"trigger_smart_home":false},"profile_timestamp_ms":5})");
    });
}

// Comparing the text of a second write avoids comparing structs byte by byte, where padding and
// unused members could differ without meaning anything.
TEST_F(VornTimerFormats, EveryWrittenSnapshotReadsBackTheSame) {
    with_clock([](int64_t now) {
        VornTimerSnapshot simple = {};
        simple.type = VornTimerSnapshotTypeSimple;
        strcpy(simple.simple.common.card_id, kId);
        // 24 hours: 24 * 3600 * 1000 ms.
        simple.simple.time_left_ms = 86400000;
        simple.timestamp_ms = now;
        strcpy(simple.app_config.theme_name, "keep_out");
        for(const VornTimerSnapshot& original : {simple, interval_snapshot(now - 5)}) {
            const std::string text = text_of(vorn_timer_snapshot_serialize(&original));
            VornTimerSnapshot read = {};
            ASSERT_TRUE(vorn_timer_snapshot_deserialize(&read, text.data(), text.size())) << text;
            EXPECT_EQ(text_of(vorn_timer_snapshot_serialize(&read)), text);
        }
    });
}

// One snapshot to read. The body is spliced in straight after the type, so it has to begin with a
// comma, and the timestamp is an offset because the absolute time is known only inside with_clock.
struct SnapshotCase {
    const char* name;
    std::string body; // the "snapshot" object's members after "type"
    int64_t ahead_ms; // the timestamp relative to the clock
    bool accepted;
};

// The numbers are passed as text and land unquoted in the JSON. Display settings and the type
// inside interval_settings are left out, and the accepted cases show that the reader does without
// both.
std::string interval_body(const std::string& index, const std::string& total, const std::string& left,
                          const std::string& id = kId) {
    return R"(,"card_id":")" + id + R"(","is_paused":false,"current_interval":)" + index +
           R"(,"current_interval_time_total_ms":)" + total + R"(,"current_interval_time_left_ms":)" + left +
           R"(,"interval_settings":{"interval_work_ms":300000,"interval_rest_ms":300000,)"
           R"("interval_work_cycles_count":2,"is_autostart_enabled":false})";
}

TEST_F(VornTimerFormats, SnapshotReaderAppliesTheValidityRules) {
    // Each refused case breaks a single rule. For the 8 hour limit (28800000 ms) the total is
    // 28800002, so that 28800001 left stays below the total and only the limit can refuse it.
    // Likewise the id without a hyphen has a letter in its place and keeps its 36 characters.
    // Index 68 passes with two cycles, so the index is held to a fixed bound and not to the
    // configured count.
    const SnapshotCase cases[] = {
        {"60 s ahead", interval_body("0", "300000", "300000"), 60000, true},
        {"60.001 s ahead", interval_body("0", "300000", "300000"), 60001, false},
        {"index 68 with two cycles", interval_body("68", "300000", "300000"), 0, true},
        {"index 69", interval_body("69", "300000", "300000"), 0, false},
        {"left above total", interval_body("1", "300000", "300001"), 0, false},
        {"left above 8 hours", interval_body("1", "28800002", "28800001"), 0, false},
        {"37-character card id", interval_body("1", "300000", "300000", std::string(kId) + "0"), 0, false},
        {"card id without a hyphen", interval_body("1", "300000", "300000", "00000000a0000-0000-0000-000000000001"), 0,
         false},
    };
    with_clock([&](int64_t now) {
        for(const auto& c : cases) {
            // The reader compares against the clock as it stands at the call, while `now` was read
            // before the loop. The 60.001 s case is refused only as long as the clock has not
            // moved on by a millisecond in between.
            const std::string text = R"({"snapshot":{"type":"INTERVAL")" + c.body + R"(},"snapshot_timestamp_ms":)" +
                                     std::to_string(now + c.ahead_ms) + "}";
            VornTimerSnapshot s = {};
            EXPECT_EQ(vorn_timer_snapshot_deserialize(&s, text.data(), text.size()), c.accepted) << c.name;
        }
        // From 1970: any earlier timestamp passes.
        const std::string epoch = R"({"snapshot":{"type":"NOT_STARTED"},"snapshot_timestamp_ms":0})";
        VornTimerSnapshot s = {};
        EXPECT_TRUE(vorn_timer_snapshot_deserialize(&s, epoch.data(), epoch.size()));
    });
}

TEST_F(VornTimerFormats, SnapshotReaderConvertsNumbersAndDefaultsTheDisplaySettings) {
    with_clock([](int64_t) {
        struct Case {
            const char* left;
            uint32_t expected;
        } numbers[] = {{"-1", 0}, {"1.9", 1}, {"86400000", 86400000}};
        // A negative number becomes 0 instead of wrapping, and a fraction is cut, so 1.9 gives 1
        // and not 2.
        for(const auto& n : numbers) {
            const std::string text = std::string(R"({"snapshot":{"type":"SIMPLE","card_id":")") + kId +
                                     R"(","is_paused":true,"time_left_ms":)" + n.left +
                                     R"(,"kestrin_settings":{"theme":5}},"snapshot_timestamp_ms":1})";
            VornTimerSnapshot s = {};
            ASSERT_TRUE(vorn_timer_snapshot_deserialize(&s, text.data(), text.size())) << n.left;
            EXPECT_EQ(s.simple.time_left_ms, n.expected) << n.left;
            // The theme is a number and both flags are missing, yet the document is accepted. The
            // struct started zeroed, so "vorn" and the enabled smart home can only come from
            // defaults the reader fills in.
            EXPECT_STREQ(s.app_config.theme_name, "vorn");
            EXPECT_TRUE(s.app_config.is_smart_home_enabled);
            EXPECT_FALSE(s.app_config.is_show_work_only_enabled);
        }
        // In order: a type in lower case, a simple run without its time left, no timestamp, a
        // snapshot that is not an object, a root that is an array, and a missing closing brace.
        // Unlike the display settings, none of these falls back to a default.
        const char* refused[] = {
            R"({"snapshot":{"type":"interval"},"snapshot_timestamp_ms":1})",
            R"({"snapshot":{"type":"SIMPLE","card_id":"00000000-0000-0000-0000-000000000001","is_paused":true},)"
            R"("snapshot_timestamp_ms":1})",
            R"({"snapshot":{"type":"NOT_STARTED"}})",
            R"({"snapshot":"NOT_STARTED","snapshot_timestamp_ms":1})",
            R"([1,2])",
            R"({"snapshot":{"type":"NOT_STARTED"},"snapshot_timestamp_ms":1)",
        };
        for(const char* text : refused) {
            VornTimerSnapshot s = {};
            EXPECT_FALSE(vorn_timer_snapshot_deserialize(&s, text, strlen(text))) << text;
        }
        // Only `length` bytes are read.
        const std::string padded = R"({"snapshot":{"type":"NOT_STARTED"},"snapshot_timestamp_ms":1}garbage)";
        VornTimerSnapshot s = {};
        // "garbage" is 7 characters, so the length passed ends right at the closing brace although
        // more text follows in memory.
        EXPECT_TRUE(vorn_timer_snapshot_deserialize(&s, padded.data(), padded.size() - 7));
    });
}

// `kestrin` is pasted between two members, so it is either empty or starts with its own comma.
std::string profile_text(const std::string& id, const std::string& kestrin) {
    return R"({"sort_order":3,"title":"Deep work","id":")" + id +
           R"(","timer_settings":{"type":"SIMPLE","total_time_ms":600000})" + kestrin +
           R"(,"profile_timestamp_ms":1700000000000})";
}

// Absent and null display settings both give the theme "vorn", but settings of the wrong type fail
// the whole profile. The snapshot reader is more lenient: there a numeric theme is replaced by the
// default.
TEST_F(VornTimerFormats, ProfileReaderKeepsAThemeWhenDisplaySettingsAreMissing) {
    struct Case {
        const char* name;
        std::string kestrin;
        bool parsed;
        const char* theme;
    } cases[] = {
        {"present", R"(,"kestrin_settings":{"theme":"keep_out","show_work_phase_only":true,"trigger_smart_home":true})",
         true, "keep_out"},
        {"absent", "", true, "vorn"},
        {"null", R"(,"kestrin_settings":null)", true, "vorn"},
        {"a number", R"(,"kestrin_settings":5)", false, ""},
        {"theme not a string",
         R"(,"kestrin_settings":{"theme":1,"show_work_phase_only":true,"trigger_smart_home":true})", false, ""},
    };
    for(const auto& c : cases) {
        const std::string text = profile_text(kId, c.kestrin);
        VornTimerProfile p = {};
        ASSERT_EQ(vorn_timer_profile_deserialize(&p, text.data(), text.size()), c.parsed) << c.name;
        // After a refused read the contents of the profile are not checked, so the empty theme in
        // those cases is just a filler.
        if(!c.parsed) continue;
        EXPECT_STREQ(p.app_config.theme_name, c.theme) << c.name;
        EXPECT_EQ(p.timer_config.mode, VornTimerModeSimple);
        EXPECT_EQ(p.timer_config.simple.total_time_ms, 600000u);
        EXPECT_EQ(p.timestamp_ms, 1700000000000);
        EXPECT_EQ(p.metadata.sort_order, 3);
        EXPECT_TRUE(vorn_timer_profile_is_valid(&p)) << c.name;
    }
    // A 37-character id is cut to 36 and then checked.
    const std::string long_id = profile_text(std::string(kId) + "f", "");
    VornTimerProfile p = {};
    ASSERT_TRUE(vorn_timer_profile_deserialize(&p, long_id.data(), long_id.size()));
    // The trailing "f" is dropped and the remaining 36 characters form a valid id. A snapshot with
    // an id that is one character too long is refused instead.
    EXPECT_STREQ(p.metadata.card_id, kId);
}

// Puts values on each limit and one step past it: a simple run lasts at most 24 hours, work is at
// least 5 minutes (300000 ms), rest at most 8 hours (28800000 ms), and cycles end at 35, with 0
// refused.
TEST_F(VornTimerFormats, ProfileValidityBoundsEachMode) {
    struct Case {
        const char* name;
        VornTimerConfig config;
        bool valid;
    };
    auto interval = [](uint32_t work, uint32_t rest, uint32_t cycles) {
        VornTimerConfig c = {};
        c.mode = VornTimerModeInterval;
        c.interval = {work, rest, cycles, false};
        return c;
    };
    VornTimerConfig simple = {};
    simple.mode = VornTimerModeSimple;
    simple.simple.total_time_ms = 86400000;
    // A copy of the longest valid run plus 1 ms, so the two cases differ in nothing but the limit.
    VornTimerConfig simple_over = simple;
    simple_over.simple.total_time_ms++;
    VornTimerConfig unset = {};
    // VornTimerModeMax stands for a mode that was never chosen, and a profile holding it must not
    // count as valid.
    unset.mode = VornTimerModeMax;
    const Case cases[] = {
        {"simple, 24 h", simple, true},
        {"simple, above 24 h", simple_over, false},
        {"interval at the bounds", interval(300000, 28800000, 35), true},
        {"interval, 0 cycles", interval(300000, 300000, 0), false},
        {"interval, 36 cycles", interval(300000, 300000, 36), false},
        {"interval, short work", interval(299999, 300000, 2), false},
        {"interval, long rest", interval(300000, 28800001, 2), false},
        {"never set", unset, false},
    };
    for(const auto& c : cases) {
        VornTimerProfile p = {};
        // Hex digits in either case are accepted. Title and theme stay empty here, and since valid
        // cases still pass, the validity check does not require them.
        strcpy(p.metadata.card_id, "0000000A-0000-0000-0000-00000000000f");
        p.timer_config = c.config;
        EXPECT_EQ(vorn_timer_profile_is_valid(&p), c.valid) << c.name;
    }
    // The brace keeps the id at 36 characters, so the check on the characters has to refuse it;
    // the next id has valid characters but only 35 of them, so there the length does.
    EXPECT_FALSE(vorn_timer_common_is_valid_card_id("{0000000-0000-0000-0000-000000000001"));
    EXPECT_FALSE(vorn_timer_common_is_valid_card_id("00000000-0000-0000-0000-00000000001"));
}

} // namespace
