// The timer's files and its sync: first start, repaired profiles, the saved run across a restart, the profile
// comparison with what the cloud sends, and the debounced publication.

#include "vorn_timer_fixture.h"

#include <teko_hal_rtc.h>

namespace {

using namespace vorn_test;

// The timer receives and publishes on the same topics. neighbours_.on() lists what the timer sent,
// without the messages a test injects, so its size counts the timer's own publications.
constexpr const char* kSnapshotTopic = "vorn/snapshot";
constexpr const char* kVornTopic = "vorn/profiles/vorn";
constexpr const char* kCustomTopic = "vorn/profiles/custom";

// Builds a profile as the cloud sends it. Its names differ from the stored file's (timer_settings
// here, timer_config there), and the timestamp is a bare number where the file has a string.
// kestrin brings its own leading comma, so passing "" leaves the object out and the JSON stays
// well formed.
std::string
profile_json(int64_t timestamp, const std::string& timer_settings = R"({"type":"INFINITE"})",
             const std::string& kestrin = R"(,"kestrin_settings":{"theme":"keep_out","show_work_phase_only":false,)"
                                          R"("trigger_smart_home":true})") {
    return R"({"sort_order":2,"title":"Cloud","id":"00000000-0000-0000-0000-0000000000c1","timer_settings":)" +
           timer_settings + kestrin + R"(,"profile_timestamp_ms":)" + std::to_string(timestamp) + "}";
}

// Reads the timestamp back through the timer's own parser. A text that does not parse is reported
// as a failure, but the test goes on.
int64_t profile_timestamp(const std::string& text) {
    VornTimerProfile p = {};
    EXPECT_TRUE(vorn_timer_profile_deserialize(&p, text.data(), text.size())) << text;
    return p.timestamp_ms;
}

class VornTimerSync : public VornTimerTest {};

TEST_F(VornTimerSync, FirstStartWritesTheBuiltInProfilesAndTheIdleState) {
    run([&](VornTimer* timer) {
        EXPECT_EQ(run_info().state, VornTimerStateIdle);
        EXPECT_TRUE(events_.empty()); // the saved default (timestamp 0) is not applied
        VornTimerProfile vorn, custom;
        vorn_timer_get_profile(timer, VornTimerProfileIdVorn, &vorn);
        vorn_timer_get_profile(timer, VornTimerProfileIdCustom, &custom);
        EXPECT_STREQ(vorn.metadata.title, "VORN");
        EXPECT_EQ(vorn.timer_config.mode, VornTimerModeInterval);
        EXPECT_EQ(vorn.timer_config.interval.cycles_count, 3u);
        EXPECT_STREQ(custom.app_config.theme_name, "keep_out");
        EXPECT_EQ(custom.timer_config.mode, VornTimerModeInfinite);
    });
    // The files are read after run() has returned, so these checks see what the service left on
    // disk and not just what it held in memory.
    const std::string vorn = read("settings_vorn.json");
    EXPECT_NE(vorn.find(R"("theme_name":"vorn")"), std::string::npos) << vorn;
    EXPECT_NE(vorn.find(R"("timer_config":{"type":"INTERVAL","interval_work_ms":1200000,"interval_rest_ms":300000,)"
                        R"("interval_work_cycles_count":3,"is_autostart_enabled":false})"),
              std::string::npos)
        << vorn;
    EXPECT_NE(vorn.find(R"("sort_order":-1,"title":"VORN","id":"00000000-0000-0000-0000-000000000000")"),
              std::string::npos)
        << vorn;
    // The built-in profiles carry timestamp 0, so a profile from the cloud with even a small
    // positive timestamp counts as newer and replaces them.
    EXPECT_NE(vorn.find(R"("timestamp_ms":"0")"), std::string::npos) << vorn;
    const std::string custom = read("settings_custom.json");
    EXPECT_NE(custom.find(R"("title":"ZEN","id":"00000000-0000-0000-0000-000000000001")"), std::string::npos) << custom;
    EXPECT_NE(custom.find(R"("timer_config":{"type":"INFINITE"})"), std::string::npos) << custom;
    // The whole file is compared, so a change to a field's name, order or number format shows up
    // here. Before any run the theme is empty and the timestamp is 0.
    EXPECT_EQ(read("state.json"), R"({"version":1,"values":{"snapshot":{"snapshot":{"type":"NOT_STARTED",)"
                                  R"("kestrin_settings":{"theme":"","show_work_phase_only":false,)"
                                  R"("trigger_smart_home":false}},"snapshot_timestamp_ms":0}}})");
}

TEST_F(VornTimerSync, ProfileFileWithAnEndlessSeriesIsReplacedByTheBuiltInRow) {
    // The intervals of 300000 ms are the shortest the rules allow, so it is the cycle count of 0
    // that makes the row invalid. Its timestamp of 5 is newer than the built-in 0 and does not
    // save it: the content is checked regardless of age.
    write("settings_vorn.json",
          R"({"version":1,"values":{"profile":{"app_config":{"theme_name":"vorn","is_smart_home_enabled":true,)"
          R"("is_show_work_only_enabled":false},"timer_config":{"type":"INTERVAL","interval_work_ms":300000,)"
          R"("interval_rest_ms":300000,"interval_work_cycles_count":0,"is_autostart_enabled":true},)"
          R"("metadata":{"sort_order":0,"title":"Broken","id":"00000000-0000-0000-0000-0000000000d1"},)"
          R"("timestamp_ms":"5"},"is_demo_mode_enabled":false}})");
    run([&](VornTimer* timer) {
        VornTimerProfile vorn;
        vorn_timer_get_profile(timer, VornTimerProfileIdVorn, &vorn);
        EXPECT_STREQ(vorn.metadata.title, "VORN");
        EXPECT_EQ(vorn.timer_config.interval.cycles_count, 3u);
    });
    // The repair reaches the file too, so the next start finds a valid profile.
    EXPECT_NE(read("settings_vorn.json").find(R"("title":"VORN")"), std::string::npos);
}

// The steps build on each other: the profile stored by the first one is what the echo, the older
// and the future profile are compared with. The pauses of 300 ms let the publication delay run
// out, so that each answer goes out at once and can be counted.
TEST_F(VornTimerSync, ProfilesFromTheCloudConvergeByTimestamp) {
    run([&](VornTimer* timer) {
        const int64_t now = int64_t(teko_hal_rtc_get_timestamp_ms());
        neighbours_.inject(kVornTopic, profile_json(2000));
        settle();
        ASSERT_EQ(neighbours_.on(kVornTopic).size(), 1u); // Accepted: stored and passed on
        EXPECT_EQ(profile_timestamp(neighbours_.on(kVornTopic)[0]), 2000);
        pass_ms(300);

        neighbours_.inject(kVornTopic, profile_json(2000)); // the echo of our own
        pass_ms(300);
        EXPECT_EQ(neighbours_.on(kVornTopic).size(), 1u);

        neighbours_.inject(kVornTopic, profile_json(1000)); // older: the cloud gets ours back at once
        settle();
        // An older profile is not just dropped. The timer sends its own, still stamped 2000, so
        // that the cloud catches up.
        ASSERT_EQ(neighbours_.on(kVornTopic).size(), 2u);
        EXPECT_EQ(profile_timestamp(neighbours_.on(kVornTopic)[1]), 2000);
        VornTimerProfile stored;
        vorn_timer_get_profile(timer, VornTimerProfileIdVorn, &stored);
        EXPECT_EQ(stored.timestamp_ms, 2000);
        pass_ms(300);

        neighbours_.inject(kVornTopic,
                           profile_json(now + 86400000)); // a day ahead: taken with the clock's time
        settle();
        ASSERT_EQ(neighbours_.on(kVornTopic).size(), 3u);
        // Kept as sent, a timestamp a day ahead would beat every change made during that day. The
        // timer stamps the profile with its own clock instead. The 2000 ms of room cover the
        // virtual time passed since now was read.
        const int64_t taken = profile_timestamp(neighbours_.on(kVornTopic)[2]);
        EXPECT_GE(taken, now);
        EXPECT_LT(taken, now + 2000);
        pass_ms(300);

        // Refused before or at the service: nothing stored or sent.
        neighbours_.inject(kVornTopic, "{not json");
        // The timestamp is well ahead of the stored one, so age cannot be the reason for the
        // refusal: the series of 0 cycles is. The 300 ms afterwards would also reveal a delayed
        // publication.
        neighbours_.inject(kVornTopic, profile_json(now + 100000000, R"({"type":"INTERVAL","interval_work_ms":300000,)"
                                                                     R"("interval_rest_ms":300000,)"
                                                                     R"("interval_work_cycles_count":0,)"
                                                                     R"("is_autostart_enabled":true})"));
        pass_ms(300);
        EXPECT_EQ(neighbours_.on(kVornTopic).size(), 3u);
        EXPECT_TRUE(neighbours_.on(kCustomTopic).empty());
    });
    EXPECT_NE(read("settings_vorn.json").find(R"("title":"Cloud")"), std::string::npos);
}

TEST_F(VornTimerSync, ProfileWithoutDisplaySettingsKeepsItsFieldsAcrossARestart) {
    run([&](VornTimer*) {
        // The empty last argument leaves the display settings out of the message, so the timer has
        // to store a profile that never named a theme.
        neighbours_.inject(kCustomTopic, profile_json(3000, R"({"type":"SIMPLE","total_time_ms":600000})", ""));
        settle();
    });
    // The second run starts from the files the first one left. If the stored profile failed the
    // check at startup, the built-in "ZEN" row would be back in its place.
    run([&](VornTimer* timer) {
        VornTimerProfile custom;
        vorn_timer_get_profile(timer, VornTimerProfileIdCustom, &custom);
        EXPECT_STREQ(custom.metadata.title, "Cloud");
        EXPECT_EQ(custom.timer_config.mode, VornTimerModeSimple);
        EXPECT_EQ(custom.timestamp_ms, 3000);
    });
}

TEST_F(VornTimerSync, SnapshotsArePublishedAtTheFirstChangeAndOnceAfterABurst) {
    run([&](VornTimer* timer) {
        vorn_timer_start(timer, VornTimerProfileIdVorn);
        pass_ms(300);
        ASSERT_EQ(neighbours_.on(kSnapshotTopic).size(), 1u);
        // Three toggles within 100 ms: the first at once, the last state 250 ms after the third.
        vorn_timer_toggle(timer);
        pass_ms(50);
        vorn_timer_toggle(timer);
        pass_ms(50);
        vorn_timer_toggle(timer);
        settle();
        // Two publications so far: the start, and the first of the three toggles. The second and
        // third fell within the delay and are held back.
        EXPECT_EQ(neighbours_.on(kSnapshotTopic).size(), 2u);
        // The delay counts from the last toggle, so 240 ms later nothing more has gone out, and
        // the next 20 ms carry it past 250 ms.
        pass_ms(240);
        EXPECT_EQ(neighbours_.on(kSnapshotTopic).size(), 2u);
        pass_ms(20);
        ASSERT_EQ(neighbours_.on(kSnapshotTopic).size(), 3u);
        VornTimerSnapshot last = {};
        const std::string text = neighbours_.on(kSnapshotTopic)[2];
        ASSERT_TRUE(vorn_timer_snapshot_deserialize(&last, text.data(), text.size()));
        // Three toggles of a running timer leave it paused. The trailing message must carry this
        // final state, not that of the second toggle, which had the run going again.
        EXPECT_TRUE(last.interval.common.is_paused);
        size_t created = 0;
        for(const auto& e : events_) created += e.type == VornTimerEventTypeSnapshotCreated;
        // One SnapshotCreated event belongs to each publication, so the held-back changes raise
        // none of their own.
        EXPECT_EQ(created, 3u);
        // Two commands 300 ms apart: two publications, none trailing.
        vorn_timer_toggle(timer);
        pass_ms(300);
        vorn_timer_toggle(timer);
        pass_ms(600);
        // Three from before and one for each of these toggles. The last wait of 600 ms is long
        // enough for a trailing sixth to appear. The pair takes the run from paused to running and
        // back to paused, which is what the file must show below.
        EXPECT_EQ(neighbours_.on(kSnapshotTopic).size(), 5u);
    });
    // The saved run is the last one published.
    EXPECT_NE(read("state.json").find(R"("type":"INTERVAL")"), std::string::npos) << read("state.json");
    EXPECT_NE(read("state.json").find(R"("is_paused":true)"), std::string::npos) << read("state.json");
}

TEST_F(VornTimerSync, StopOfAVornRunGoesOutAsTheIdleDocument) {
    run([&](VornTimer* timer) {
        vorn_timer_start(timer, VornTimerProfileIdVorn);
        pass_ms(300);
        vorn_timer_stop(timer);
        settle();
        const auto sent = neighbours_.on(kSnapshotTopic);
        ASSERT_EQ(sent.size(), 2u);
        VornTimerSnapshot snapshot;
        vorn_timer_get_snapshot(timer, &snapshot);
        // The idle document keeps the display settings of the stopped run, here the theme "vorn",
        // while the one from a first start has an empty theme. The timestamp is taken from the
        // snapshot because the moment of the stop is not a fixed number.
        EXPECT_EQ(sent[1], R"({"snapshot":{"type":"NOT_STARTED","kestrin_settings":{"theme":"vorn",)"
                           R"("show_work_phase_only":false,"trigger_smart_home":true}},"snapshot_timestamp_ms":)" +
                               std::to_string(snapshot.timestamp_ms) + "}");
    });
}

TEST_F(VornTimerSync, PresetsAreStoredPublishedDebouncedAndChecked) {
    run([&](VornTimer* timer) {
        set_preset(VornTimerProfileIdCustom, simple(600));
        EXPECT_EQ(neighbours_.on(kCustomTopic).size(), 1u);
        pass_ms(100);
        set_preset(VornTimerProfileIdCustom, simple(900));
        EXPECT_EQ(neighbours_.on(kCustomTopic).size(), 1u);
        // 260 ms after the second preset its delay is over. The first preset went out at once, the
        // second waited, so the message at index 1 must carry 900 s and not 600 s.
        pass_ms(260);
        ASSERT_EQ(neighbours_.on(kCustomTopic).size(), 2u);
        VornTimerProfile published = {};
        const std::string text = neighbours_.on(kCustomTopic)[1];
        ASSERT_TRUE(vorn_timer_profile_deserialize(&published, text.data(), text.size()));
        EXPECT_EQ(published.timer_config.simple.total_time_ms, 900000u);
        EXPECT_STREQ(published.metadata.title, "ZEN"); // title and id are kept
        // A preset set here is stamped with the clock. With the built-in 0 it would lose to
        // whatever the cloud sends next.
        EXPECT_GT(published.timestamp_ms, 0);

        // A series of 0 cycles would never end: refused, nothing changes.
        set_preset(VornTimerProfileIdCustom, interval(300, 300, 0, true));
        pass_ms(300);
        EXPECT_EQ(neighbours_.on(kCustomTopic).size(), 2u);
        VornTimerPreset preset;
        vorn_timer_get_preset(timer, VornTimerProfileIdCustom, &preset);
        EXPECT_EQ(preset.timer_config.mode, VornTimerModeSimple);
    });
    EXPECT_NE(read("settings_custom.json").find(R"("total_time_ms":900000)"), std::string::npos);
}

TEST_F(VornTimerSync, SnapshotsFromTheCloudAreCheckedAndApplied) {
    run([&](VornTimer* timer) {
        const int64_t now = int64_t(teko_hal_rtc_get_timestamp_ms());
        // The type is in lower case and the fields of a run are missing, so the document is
        // refused before it reaches the run: no event follows.
        neighbours_.inject(kSnapshotTopic, R"({"snapshot":{"type":"interval"},"snapshot_timestamp_ms":1})");
        settle();
        EXPECT_TRUE(events_.empty());
        neighbours_.inject(kSnapshotTopic, R"({"snapshot":{"type":"INFINITE","card_id":)"
                                           R"("00000000-0000-0000-0000-0000000000e1","is_paused":false},)"
                                           R"("snapshot_timestamp_ms":)" +
                                               std::to_string(now) + "}");
        pass_ms(1000);
        EXPECT_EQ(run_info().state, VornTimerStateWork);
        EXPECT_EQ(run_info().config.mode, VornTimerModeInfinite);
        // Applied from outside: passed on like one made here, and the app shows it.
        ASSERT_EQ(neighbours_.on(kSnapshotTopic).size(), 1u);
        EXPECT_EQ(neighbours_.app_calls,
                  (std::vector<std::string>{"Replace vorn timer", "SetConfig vorn", "ShowTimer"}));
        (void)timer;
    });
}

TEST_F(VornTimerSync, RunSavedBeforeARestartResumesWithTheTimeInBetweenCounted) {
    // The run was saved 40 s before the virtual boot with 600 s left, so it should come back with
    // about 560 s.
    const int64_t saved_at = kBootMs - 40000;
    write("state.json", R"({"version":1,"values":{"snapshot":{"snapshot":{"type":"SIMPLE","card_id":)"
                        R"("00000000-0000-0000-0000-0000000000f1","is_paused":false,"time_left_ms":600000,)"
                        R"("kestrin_settings":{"theme":"keep_out","show_work_phase_only":true,)"
                        R"("trigger_smart_home":false}},"snapshot_timestamp_ms":)" +
                            std::to_string(saved_at) + "}}}");
    run([&](VornTimer* timer) {
        pass_ms(100);
        // The start itself takes virtual time, which counts against the run as well. Both sides
        // are cut to whole seconds and can differ by one, hence the tolerance of 1.0.
        const uint32_t since_boot_s = uint32_t((int64_t(teko_hal_rtc_get_timestamp_ms()) - kBootMs) / 1000);
        EXPECT_EQ(run_info().state, VornTimerStateWork);
        EXPECT_NEAR(double(remaining()), double(600 - 40 - since_boot_s), 1.0);
        EXPECT_EQ(neighbours_.app_calls,
                  (std::vector<std::string>{"Replace vorn timer", "SetConfig keep_out", "ShowTimer"}));
        VornTimerSnapshot snapshot;
        vorn_timer_get_snapshot(timer, &snapshot);
        // Resuming is not a new change: the snapshot keeps its saved timestamp, so one made
        // elsewhere after saved_at still counts as newer.
        EXPECT_EQ(snapshot.timestamp_ms, saved_at);
    });
}

TEST_F(VornTimerSync, SavedRunFromTheFutureIsDroppedAndTheFileReset) {
    // The timestamp lies one hour after the boot. The run is infinite, so it cannot have run out:
    // finding the timer idle means that it was never resumed.
    write("state.json", R"({"version":1,"values":{"snapshot":{"snapshot":{"type":"INFINITE","card_id":)"
                        R"("00000000-0000-0000-0000-0000000000f1","is_paused":false},"snapshot_timestamp_ms":)" +
                            std::to_string(kBootMs + 3600000) + "}}}");
    run([&](VornTimer*) {
        pass_ms(100);
        EXPECT_EQ(run_info().state, VornTimerStateIdle);
        EXPECT_TRUE(neighbours_.app_calls.empty());
    });
    // The dropped run is replaced in the file as well, so it cannot come back at a later start,
    // when the clock has passed its timestamp.
    EXPECT_NE(read("state.json").find(R"("type":"NOT_STARTED")"), std::string::npos) << read("state.json");
}

} // namespace
