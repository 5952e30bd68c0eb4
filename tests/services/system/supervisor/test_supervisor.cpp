// The supervisor's warnings, countdown, reboot rules and repairs, with power recorded by this test.

#include "supervisor_fixture.h"

#include <core/api_lock.h>
#include <core/check.h>
#include <core/message_queue.h>

using namespace supervisor_test;

namespace {
// When set, power_off asks this thread as a call into the power service would: a request on its queue, then the
// wait for the answer.
TekoMessageQueue* g_power_requests = nullptr;
} // namespace

extern "C" {
// Counts the call before any wait, so a test sees the request even while its answer is
// outstanding.
bool power_off(Power*) {
    g.power_offs++;
    if(g_power_requests) {
        // The queue carries the lock itself. The power thread only unlocks it; this side waits and
        // then frees it.
        TekoApiLock answer = api_lock_alloc_locked();
        teko_check(teko_message_queue_put(g_power_requests, &answer, TekoWaitForever) == TekoStatusOk);
        api_lock_wait_unlock_and_free(answer);
    }
    return g.power_off_accepted;
}
bool power_is_battery_ready(Power*) {
    return g.battery_ready;
}
// Only records the call and its tick, so the supervisor and the test go on running after a reboot
// and the test can check what followed.
void power_reboot(Power*, PowerRebootMode mode) {
    EXPECT_EQ(PowerRebootNormal, mode);
    g.reboots++;
    g.reboot_at = teko_get_tick();
}
}

namespace {

// Partition 2 of the factory card begins here; zeroing its first sector leaves "/ext" unmountable.
constexpr uint32_t kExtStart = 526336;

// Lists the texts from one second down to another, both included: countdown(29, 20) gives ten,
// "00:29" to "00:20". The minutes are fixed at 00, so the range must stay below 60, and a start
// below the end gives an empty list.
std::vector<std::string> countdown(int from, int to) {
    std::vector<std::string> out;
    char text[32];
    for(int s = from; s >= to; s--) {
        snprintf(text, sizeof(text), "Power off in 00:%02d", s);
        out.push_back(text);
    }
    return out;
}

// Checks both sides of the deadline: 29.5 s after the event nothing has been asked, and at 30.5 s
// one request has been made. The half second on each side keeps small delays from deciding the
// result.
TEST_F(Supervisor, BatteryCriticalCountsDownThirtySecondsThenPowersOff) {
    attach();
    sim_test::LogCapture log;
    run([&](Services&) {
        board_test::power_publish(PowerEventBatteryCriticalStart);
        teko_delay_ms(29500);
        EXPECT_EQ(0, g.power_offs) << "not before the 30th tick";
        teko_delay_ms(1000);
        EXPECT_EQ(1, g.power_offs);
        // Five more seconds would bring further requests if the countdown kept asking after an
        // accepted one.
        teko_delay_ms(5000);
        EXPECT_EQ(1, g.power_offs) << "an accepted power-off is asked once";
    });
    // The event itself shows 00:30 and the 30 ticks then show 00:29 to 00:00, so 31 texts are
    // expected on each display.
    std::vector<std::string> expected = {"Power off in 00:30"};
    for(const std::string& text : countdown(29, 0)) expected.push_back(text);
    EXPECT_EQ(expected, shown("front auxiliary"));
    EXPECT_EQ(expected, shown("back auxiliary"));
    // Comparing whole lists also proves that the text and the icon were set once and did not
    // flicker as the seconds changed.
    EXPECT_EQ(std::vector<std::string>{"Connect charger"}, shown("front primary"));
    EXPECT_EQ(std::vector<std::string>{"/ext/apps_assets/shared/images/low_battery_front_8x8.image"},
              shown("front icon"));
    EXPECT_TRUE(logged(log, "Supervisor: Battery critical timeout reached"));
    EXPECT_EQ(1, g.locks);
}

TEST_F(Supervisor, ChargingBeforeTheEndClearsTheWarningAndStopsTheCountdown) {
    attach();
    sim_test::LogCapture log;
    run([&](Services&) {
        board_test::power_publish(PowerEventBatteryCriticalStart);
        // Ten ticks fit into 10.5 s, so the last text before the stop is 00:20.
        teko_delay_ms(10500);
        board_test::power_publish(PowerEventBatteryCriticalStop);
        // Longer than the 20 s that were left, so a countdown still running unseen would reach its
        // end and be counted in power_offs.
        teko_delay_ms(40000);
    });
    EXPECT_EQ(0, g.power_offs);
    std::vector<std::string> expected = {"Power off in 00:30"};
    for(const std::string& text : countdown(29, 20)) expected.push_back(text);
    // The label is hidden with the view, which the watcher reads as "(none)".
    expected.push_back("(none)");
    EXPECT_EQ(expected, shown("front auxiliary"));
    EXPECT_EQ((std::vector<std::string>{"shown", "hidden"}), shown("front view"));
    EXPECT_EQ(1, g.locks);
    EXPECT_EQ(1, g.unlocks);
}

TEST_F(Supervisor, AMissingBatteryOnTopPausesTheCountdown) {
    attach();
    sim_test::LogCapture log;
    run([&](Services&) {
        board_test::power_publish(PowerEventBatteryCriticalStart);
        // Five ticks pass, so the countdown stands at 00:25 when the second warning covers it.
        teko_delay_ms(5500);
        board_test::power_publish(PowerEventBatteryNotPresent);
        // Twice the full countdown: one that went on behind the other warning would have ended by
        // now.
        teko_delay_ms(60000);
        EXPECT_EQ(0, g.power_offs);
        board_test::power_publish(PowerEventBatteryPresent);
        // The 25 ticks that are left fit into 25.5 s and end in the request.
        teko_delay_ms(25500);
        EXPECT_EQ(1, g.power_offs) << "the countdown goes on where it stopped";
    });
    const std::vector<std::string> front = shown("front primary");
    // The three texts are the charger warning, the battery issue over it, and the charger warning
    // again. The assert stops the test before the indexes below could run past the end.
    ASSERT_EQ(3u, front.size());
    EXPECT_EQ("Battery issue,\ncontact support", front[1]);
    EXPECT_EQ("Connect charger", front[2]);
    const std::vector<std::string> back = shown("back auxiliary");
    // Entries 0 to 5 hold 00:30 down to 00:25, so index 5 is the last text before the pause, 6
    // belongs to the covering warning, and 7 and 8 show the countdown resumed.
    EXPECT_EQ(countdown(25, 25), std::vector<std::string>(back.begin() + 5, back.begin() + 6));
    EXPECT_EQ("Please contact support", back[6]);
    EXPECT_EQ("Power off in 00:25", back[7]) << "the countdown comes back where it paused";
    EXPECT_EQ("Power off in 00:24", back[8]);
    EXPECT_EQ(1, g.locks) << "one lock for the whole time a warning shows";
    EXPECT_EQ(0, g.unlocks);
}

// The power hub calls the supervisor on the power thread, with the hub locked, while the supervisor may itself
// wait in power_off for that thread: the notices pile up without ever holding the publisher.
TEST_F(Supervisor, EventsPublishedWhilePowerOffWaitsForThePowerThreadNeverHoldItUp) {
    // The supervisor's power_off blocks on a request that this power thread answers only after
    // publishing 21 events. If a publish waited for the supervisor, neither side could go on: the
    // lock would stay locked and the counter would stop short of 20.
    attach();
    g_power_requests = teko_message_queue_alloc(1, sizeof(TekoApiLock));
    int published = 0;
    run([&](Services&) {
        TekoThread* power = teko_thread_alloc_ex(
            "PowerSrv", 4096,
            [](void* context) -> int32_t {
                TekoApiLock answer;
                teko_check(teko_message_queue_get(g_power_requests, &answer, TekoWaitForever) == TekoStatusOk);
                // Even rounds report the battery missing and odd ones present, so the 20 events
                // end with it present. The counter rises only after a publish has returned.
                for(int n = 0; n < 20; n++) {
                    board_test::power_publish(n % 2 ? PowerEventBatteryPresent : PowerEventBatteryNotPresent);
                    ++*static_cast<int*>(context);
                }
                // Leaves the missing battery as the last state, so the final text tells whether
                // the supervisor worked through the events that piled up while it waited.
                board_test::power_publish(PowerEventBatteryNotPresent);
                api_lock_unlock(answer);
                return 0;
            },
            &published);
        teko_thread_start(power);
        board_test::power_publish(PowerEventBatteryCriticalStart);
        // The request comes at 30 s, which leaves about one second for the events and the answer
        // before the counter is read.
        teko_delay_ms(31000);
        EXPECT_EQ(20, published);
        teko_thread_join(power);
        teko_thread_free(power);
    });
    // Freed only after run, when the power thread has been joined. The pointer is cleared because
    // SetUp resets g but not this variable, and a later test's power_off would otherwise use the
    // freed queue.
    teko_message_queue_free(g_power_requests);
    g_power_requests = nullptr;
    EXPECT_EQ(1, g.power_offs);
    EXPECT_EQ("Battery issue,\ncontact support", shown("front primary").back());
}

TEST_F(Supervisor, ARefusedPowerOffIsAskedAgainEachSecond) {
    attach();
    // Set after SetUp has reset g and before the supervisor starts; the reset brings acceptance
    // back for the next test.
    g.power_off_accepted = false;
    sim_test::LogCapture log;
    run([&](Services&) {
        board_test::power_publish(PowerEventBatteryCriticalStart);
        // The requests fall at 30, 31, 32 and 33 s, so 33.5 s holds four of them.
        teko_delay_ms(33500);
    });
    EXPECT_EQ(4, g.power_offs);
    int failures = 0;
    // Only error lines are counted; four refusals must leave a single one. The text meanwhile
    // stays at 00:00.
    for(const std::string& line : log.lines('E')) failures += line == "Supervisor: Power off failed";
    EXPECT_EQ(1, failures) << "said once";
    EXPECT_EQ("Power off in 00:00", shown("front auxiliary").back());
}

// The lock is taken when the first warning enters an empty set and released when the last one
// leaves. Repeated starts and stops must not count, or locks and unlocks would no longer pair up.
TEST_F(Supervisor, TheLowPowerLockFollowsOnlyRealChangesOfTheSet) {
    attach();
    run([&](Services&) {
        board_test::power_publish(PowerEventBatteryPresent);
        teko_delay_ms(50);
        EXPECT_EQ(0, g.unlocks) << "removing a warning that is not there";
        board_test::power_publish(PowerEventBatteryNotPresent);
        board_test::power_publish(PowerEventBatteryNotPresent);
        board_test::power_publish(PowerEventBatteryCriticalStart);
        teko_delay_ms(50);
        EXPECT_EQ(1, g.locks);
        // The first of these leaves the critical warning in place, so the single unlock belongs to
        // the first critical stop; the second event of each pair finds nothing to remove.
        board_test::power_publish(PowerEventBatteryPresent);
        board_test::power_publish(PowerEventBatteryPresent);
        board_test::power_publish(PowerEventBatteryCriticalStop);
        board_test::power_publish(PowerEventBatteryCriticalStop);
        teko_delay_ms(50);
        EXPECT_EQ(1, g.locks);
        EXPECT_EQ(1, g.unlocks);
    });
}

// One row of the link table: the error, the tick at which it comes, whether the debug flag is set,
// and whether a reboot must follow. The time counts from the start of the tick counter, not from
// the start of the case.
struct LinkCase {
    const char* name;
    IntercomStatus status;
    uint32_t at_ms;
    bool debug;
    bool reboots;
};

class SupervisorLink : public Supervisor, public ::testing::WithParamInterface<LinkCase> {};

// Each error must dump the log once and suspend the remote log once, whatever follows. After that
// exactly one of two things happens: a reboot, or the warning that asks for a restart.
TEST_P(SupervisorLink, ALinkErrorDumpsTheLogAndRebootsOnlyWhenItMay) {
    const LinkCase& c = GetParam();
    attach();
    sim_test::LogCapture log;
    run([&](Services&) {
        if(c.debug) teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
        ASSERT_EQ(c.debug, teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug));
        // A status that is no error comes first; the single dump counted below shows that it
        // triggers nothing.
        link(IntercomStatusUnknown);
        // Sleeps up to an absolute tick. The subtraction is unsigned, so at_ms must lie ahead of
        // the current tick; run and link have already used 300 ms, and the smallest value in the
        // table is 10000.
        teko_delay_ms(c.at_ms - teko_get_tick());
        link(c.status);
        teko_delay_ms(500);
        // Cleared before the run ends, so that the flag is not left set for the cases that follow.
        if(c.debug) teko_hal_nvm_reset_flag(TekoHalNvmFlagDebug);
    });
    EXPECT_EQ(1, g.dumps);
    EXPECT_EQ(1, g.suspends);
    EXPECT_EQ("dump 1", host_read("intercom_failure_log.txt"));
    EXPECT_EQ(c.reboots ? 1 : 0, g.reboots);
    EXPECT_EQ(!c.reboots, was_shown("front primary", "System error,\nrestart device"));
    if(c.reboots) {
        EXPECT_TRUE(logged(log, "Supervisor: Rebooting..."));
        // The reboot must come at least 100 ms after the error: for the timeout at 31000, at tick
        // 31100 or later.
        EXPECT_GE(g.reboot_at, c.at_ms + 100);
    }
}

// Framing and timeout errors reboot past 30 s, as the timeout at 31000 shows close to the limit.
// Each of the other rows has one reason not to: a sync error, an early tick of 10000, or the debug
// flag.
INSTANTIATE_TEST_SUITE_P(
    Table, SupervisorLink,
    ::testing::Values(LinkCase{"SyncNeverReboots", IntercomStatusErrorSync, 60000, false, false},
                      LinkCase{"FramingAfterThirtySeconds", IntercomStatusErrorFraming, 60000, false, true},
                      LinkCase{"TimeoutAfterThirtySeconds", IntercomStatusErrorTimeout, 31000, false, true},
                      LinkCase{"FramingWithinThirtySeconds", IntercomStatusErrorFraming, 10000, false, false},
                      LinkCase{"FramingWithDebug", IntercomStatusErrorFraming, 60000, true, false}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// Takes a complete host path, where the fixture's host_read takes one relative to the card. A
// missing file reads as an empty string, which never equals "earlier".
std::string read_host(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fills the first count names before the supervisor runs. The parent folder is made first because
// an output stream creates a file but no directories.
void write_earlier_logs(const std::function<std::string(uint32_t)>& path, uint32_t count) {
    for(uint32_t n = 0; n < count; n++) {
        std::filesystem::create_directories(std::filesystem::path(path(n)).parent_path());
        std::ofstream(path(n)) << "earlier";
    }
}

TEST_F(Supervisor, ALinkFailureNeverOverwritesAnEarlierLog) {
    attach();
    // Must follow the supervisor's own naming: 0 gives the plain name and 1 gives
    // "intercom_failure_log_1.txt". With 0 and 1 taken, the dump has to land in
    // "intercom_failure_log_2.txt".
    const auto path = [this](uint32_t n) {
        return host_path(2, n ? "intercom_failure_log_" + std::to_string(n) + ".txt" : "intercom_failure_log.txt");
    };
    write_earlier_logs(path, 2);
    run([&](Services&) { link(IntercomStatusErrorSync); });
    EXPECT_EQ("earlier", host_read("intercom_failure_log.txt"));
    EXPECT_EQ("earlier", host_read("intercom_failure_log_1.txt"));
    EXPECT_EQ("dump 1", host_read("intercom_failure_log_2.txt"));
}

TEST_F(Supervisor, OnceEveryFailureLogNameIsTakenNoneIsWritten) {
    attach();
    const auto path = [this](uint32_t n) {
        return host_path(2, n ? "intercom_failure_log_" + std::to_string(n) + ".txt" : "intercom_failure_log.txt");
    };
    // Takes the numbers 0 to SUPERVISOR_FAILURE_LOG_COUNT - 1; the check below on the count itself
    // shows that no further name was made up.
    write_earlier_logs(path, SUPERVISOR_FAILURE_LOG_COUNT);
    sim_test::LogCapture log;
    run([&](Services&) { link(IntercomStatusErrorSync); });
    EXPECT_EQ(0, g.dumps);
    EXPECT_EQ(1, g.suspends) << "the co-processor's log is let go all the same";
    for(uint32_t n = 0; n < SUPERVISOR_FAILURE_LOG_COUNT; n++) EXPECT_EQ("earlier", read_host(path(n)));
    EXPECT_FALSE(std::filesystem::exists(path(SUPERVISOR_FAILURE_LOG_COUNT)));
    EXPECT_TRUE(logged(log, "Supervisor: Every failure log is kept already, not writing another"));
}

struct JsCase {
    const char* name;
    JsRunnerFatal fatal;
    uint32_t at_ms;
    const char* front; // shown, or null when the device reboots
};

class SupervisorJs : public Supervisor, public ::testing::WithParamInterface<JsCase> {};

// The time decides the outcome: an early fatal leaves its warning on screen without a reboot, a
// late one reboots without showing any text.
TEST_P(SupervisorJs, AJavaScriptFatalShowsItsWarningEarlyAndRebootsLater) {
    const JsCase& c = GetParam();
    attach();
    sim_test::LogCapture log;
    run([&](Services& s) {
        teko_delay_ms(c.at_ms - teko_get_tick());
        // The event is a single byte, so the enum is narrowed into a variable of that size before
        // its address is published.
        const uint8_t fatal = c.fatal;
        teko_pubsub_publish(js_runner_get_fatal_pubsub(s.js), &fatal);
        teko_delay_ms(500);
    });
    EXPECT_TRUE(logged(log, "Supervisor: JS fatal event received with code " + std::to_string(int(c.fatal))));
    EXPECT_EQ(c.front ? 0 : 1, g.reboots);
    if(c.front) {
        // The whole list is compared, so the warning must be the only text that appeared.
        EXPECT_EQ(std::vector<std::string>{c.front}, shown("front primary"));
    } else {
        EXPECT_TRUE(shown("front primary").empty());
    }
}

// Out of memory appears at 10 s and at 60 s, so between those two rows only the time differs; the
// generic row checks that each code has its own text.
INSTANTIATE_TEST_SUITE_P(
    Table, SupervisorJs,
    ::testing::Values(JsCase{"OutOfMemoryAtTenSeconds", JsRunnerFatalOutOfMemory, 10000,
                             "App crashed,\nRestart device"},
                      JsCase{"GenericAtTenSeconds", JsRunnerFatalGeneric, 10000, "JS fatal error,\nrestart device"},
                      JsCase{"OutOfMemoryAtSixtySeconds", JsRunnerFatalOutOfMemory, 60000, nullptr}),
    [](const ::testing::TestParamInfo<JsCase>& info) { return std::string(info.param.name); });

TEST_F(Supervisor, ACardWithoutExtShowsBuiltInIconsSwallowsBackAndFormatsOnOk) {
    attach();
    uint8_t zeros[512] = {};
    // Done before the supervisor starts, so that it meets the damaged partition at its first look.
    ASSERT_TRUE(sim_emmc_raw_write(kExtStart, 1, zeros));
    sim_test::LogCapture log;
    int passed = 0;
    run([&](Services& s) {
        gui_lock(s.gui);
        // A callback on the main layer counts the keys that get past the warning. It keeps the
        // address of passed, which therefore lives outside the run's body.
        gui_layer_add_input_callback(
            gui_get_layer(s.gui, GuiLayerIdMain),
            [](const InputEvent*, void* context) {
                (*static_cast<int*>(context))++;
                // False leaves the event unconsumed, so the probe itself holds no key back.
                return false;
            },
            &passed);
        gui_unlock(s.gui);
        // Sends all three events of one Back press, since letting any of them through would raise
        // the count.
        for(InputType type : {InputTypePress, InputTypeShort, InputTypeRelease}) key(InputKeyBack, type);
        EXPECT_EQ(0, passed) << "Back is swallowed";
        EXPECT_EQ(0, g.reboots);
        key(InputKeyOk, InputTypePress);
        // Leaves time for the format. The recorded reboot does not end the run, so the partition
        // can then be seen mounted again.
        teko_delay_ms(2000);
        EXPECT_EQ(1, g.reboots);
        EXPECT_EQ(FSE_OK, storage_sd_status(g.storage, "/ext"));
    });
    EXPECT_TRUE(logged(log, "Supervisor: External partition not found"));
    // With /ext unreadable the icons can't come from its files, so the views must show image
    // descriptors, which view_parts names by size.
    EXPECT_TRUE(was_shown("front icon", "built-in 8x8"));
    EXPECT_TRUE(was_shown("back icon", "built-in 11x11"));
    EXPECT_TRUE(was_shown("back primary", "Storage error,\npress OK to reset device"));
    EXPECT_TRUE(was_shown("front primary", "Resetting device...\nPlease wait"));
    EXPECT_TRUE(logged(log, "Supervisor: Formatting /ext partition..."));
    EXPECT_TRUE(logged(log, "Supervisor: Partition /ext formatted successfully"));
}

TEST_F(Supervisor, WillRebootAndANotReadyBatteryAtStartShowTheirWarnings) {
    attach();
    // Set before run, because the supervisor asks for this state as it starts and no event
    // announces it here.
    g.battery_ready = false;
    sim_test::LogCapture log;
    int passed = 0;
    run([&](Services& s) {
        gui_lock(s.gui);
        gui_layer_add_input_callback(
            gui_get_layer(s.gui, GuiLayerIdMain),
            [](const InputEvent*, void* context) {
                (*static_cast<int*>(context))++;
                return false;
            },
            &passed);
        gui_unlock(s.gui);
        key(InputKeyOk, InputTypePress);
        EXPECT_EQ(0, passed) << "the battery warning swallows every key, Ok too";
        const MatterEvent reboot = {MatterEventTypeWillReboot, {}};
        teko_pubsub_publish(matter_get_pubsub(s.matter), &reboot);
        // The restart notice was raised while the battery warning was showing; removing that
        // warning brings the notice up.
        board_test::power_publish(PowerEventBatteryPresent);
        teko_delay_ms(100);
        key(InputKeyOk, InputTypePress);
        EXPECT_EQ(0, passed) << "the restart notice swallows keys";
        board_test::power_publish(PowerEventBatteryCriticalStart);
        teko_delay_ms(100);
        key(InputKeyOk, InputTypePress);
        EXPECT_EQ(1, passed) << "the countdown on top lets keys through";
    });
    // The order proves which warning was on top at each step: battery issue, then restart notice,
    // then charger. The size is asserted first because the second to last entry is indexed.
    const std::vector<std::string> front = shown("front primary");
    ASSERT_GE(front.size(), 3u);
    EXPECT_EQ("Battery issue,\ncontact support", front.front());
    EXPECT_EQ("Restarting device", front[front.size() - 2]);
    EXPECT_EQ("Connect charger", front.back());
    EXPECT_TRUE(was_shown("back icon", "/ext/apps_assets/shared/animations/spinner_back_16x16.anim (animated)"));
    // Ok was pressed under three different warnings, and none of the presses may be taken for the
    // one that starts a format.
    EXPECT_FALSE(logged(log, "Supervisor: OK pressed event received"));
}

} // namespace
