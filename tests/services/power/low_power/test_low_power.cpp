// The low-power arbiter's count of holders against devices recorded by this test: which sequences put the three
// devices to sleep or wake them, and requests that find the queue full.

#include <low_power.h>

#include <back_display.h>
#include <front_display.h>
#include <light_sensor.h>

#include <core_test.h>
#include <log_capture.h>

#include <core/kernel.h>
#include <core/record.h>
#include <core/thread.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Filled by the three device functions below in the order they are called, with entries such as
// "front sleep" or "back wake". SetUp empties it, so a test sees only its own calls.
std::vector<std::string> g_calls;
// While set, the front display's sleep call does not return: the arbiter is stuck in it.
bool g_hold_front = false;

void record(const char* device, bool sleep) {
    g_calls.push_back(std::string(device) + (sleep ? " sleep" : " wake"));
}

} // namespace

extern "C" {
// The call is recorded before the wait, so "front sleep" is already in g_calls while the caller is
// held. The flag is polled every 10 ms, so clearing it frees the caller at the next poll.
void front_display_sleep_mode(FrontDisplaySrv*, bool sleep) {
    record("front", sleep);
    while(g_hold_front) teko_delay_ms(10);
}
void back_display_sleep_mode(BackDisplaySrv*, bool sleep) {
    record("back", sleep);
}
bool light_sensor_sleep(LightSensor*, bool sleep) {
    record("sensor", sleep);
    return true;
}
}

namespace {

// Vectors compare element by element, so the order front, back, sensor is part of what the tests
// demand.
const std::vector<std::string> kSleep = {"front sleep", "back sleep", "sensor sleep"};
const std::vector<std::string> kWake = {"front wake", "back wake", "sensor wake"};

// The left side is taken by value, so the constants stay unchanged and sums can be chained: kSleep
// + kWake + kSleep gives nine entries.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class LowPowerArbiter : public sim_test::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        g_calls.clear();
        g_hold_front = false;
    }

    void run(const std::function<void(LowPower*)>& body) {
        sim_test::run([&] {
            sim_test::start_reaper();
            sim_test::run_as_thread([&] {
                static int marker;
                // One marker can stand for all three devices because the functions above ignore
                // their device argument. It is static, so its address outlives this lambda.
                for(const char* name : {RECORD_LIGHT_SENSOR, RECORD_BACK_DISPLAY, RECORD_FRONT_DISPLAY})
                    teko_record_create(name, &marker);
                TekoThread* service = teko_thread_alloc_ex("LowPowerSrv", 1024, low_power_srv, nullptr);
                teko_thread_start(service);
                body(static_cast<LowPower*>(teko_record_open(RECORD_LOW_POWER)));
            });
        });
    }
};

struct Sequence {
    const char* requests; // L lock, U unlock, from a fresh start
    std::vector<std::string> calls;
};

class LowPowerSequence : public LowPowerArbiter, public ::testing::WithParamInterface<Sequence> {};

// The table shows that a fresh start counts as one holder: "U" alone sleeps the devices, while
// "LU" goes 1, 2, 1 and calls nothing. Surplus unlocks don't push the count below zero, so in
// "UUUL" the single lock still wakes them.
TEST_P(LowPowerSequence, TheLastUnlockSleepsAllThreeAndTheNextLockWakesThem) {
    const Sequence& c = GetParam();
    run([&](LowPower* low_power) {
        for(const char* r = c.requests; *r; r++) {
            (*r == 'L' ? low_power_lock : low_power_unlock)(low_power);
            teko_delay_ms(5);
        }
    });
    EXPECT_EQ(c.calls, g_calls);
}

INSTANTIATE_TEST_SUITE_P(Table, LowPowerSequence,
                         ::testing::Values(Sequence{"LU", {}}, Sequence{"U", kSleep}, Sequence{"LUU", kSleep},
                                           Sequence{"ULU", kSleep + kWake + kSleep}, Sequence{"UU", kSleep},
                                           Sequence{"UUL", kSleep + kWake}, Sequence{"UUUL", kSleep + kWake},
                                           Sequence{"ULLUU", kSleep + kWake + kSleep}));

TEST_F(LowPowerArbiter, ARequestThatFindsTheQueueFullStillCounts) {
    sim_test::LogCapture log;
    run([](LowPower* low_power) {
        g_hold_front = true;
        low_power_unlock(low_power);
        // The pause lets the service take the unlock off the queue before it gets stuck, so the
        // sixteen locks that follow have the whole queue to themselves.
        teko_delay_ms(5); // asleep-to-be, stuck in the front display
        for(int i = 0; i < 16; i++) low_power_lock(low_power);
        const uint32_t before = teko_get_tick();
        low_power_lock(low_power); // the 18th holder: no room
        EXPECT_GE(teko_get_tick() - before, 1000u);
        g_hold_front = false;
        teko_delay_ms(50);
        // The sixteen queued locks and the late one make 17 holders, yet the devices wake once, on
        // the step from 0 to 1. Sixteen unlocks then leave 1, and the last one brings the second
        // sleep.
        EXPECT_EQ(kSleep + kWake, g_calls);
        for(int i = 0; i < 16; i++) low_power_unlock(low_power);
        teko_delay_ms(50);
        EXPECT_EQ(kSleep + kWake, g_calls) << "one holder is left: the late one";
        low_power_unlock(low_power);
        teko_delay_ms(50);
        EXPECT_EQ(kSleep + kWake + kSleep, g_calls);
    });
    bool logged = false;
    for(const std::string& line : log.lines('E'))
        logged |= line == "LowPower: Service is not responding, request deferred";
    EXPECT_TRUE(logged) << log.text();
}

} // namespace
