// The light level's arithmetic (clamping, mean, hysteresis), and the service and the `light_sensor` command
// against the sensor model on the simulated I2C bus.

#include <light_sensor.h>
#include "light_sensor_data.h"

#include <hal_test.h>
#include <core_test.h>
#include <log_capture.h>
#include <shell_test.h>

#include <sim_bh1730.h>
#include <sim_gpio.h>
#include <sim_i2c.h>
#include <sim_test.h>
#include <teko_hal_bus.h>
#include <teko_hal_i2c.h>
#include <teko_hal_i2c_config.h>
#include <teko_hal_light_sensor.h>

#include <core/record.h>
#include <core/thread.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

extern "C" void cli_command_light_sensor(PipeSide* pipe, TekoString* args, void* context);

namespace {

// The mean that puts the scaled logarithm at `a`.
float lux_for(float a) {
    return std::exp(a / 1.6286043f);
}

bool logged(const sim_test::LogCapture& log, const std::string& line) {
    for(const std::string& seen : log.lines())
        if(seen == line) return true;
    return false;
}

void fill(LightSensorData* data, float lux) {
    for(int i = 0; i < 5; i++) light_sensor_data_add_measurement(data, lux);
}

TEST(LightSensorData, ClampsEveryReadingAndAveragesTheLastFive) {
    const struct {
        const char* name;
        std::vector<float> readings;
        float mean, instant;
        uint8_t level;
    } cases[] = {
        {"nothing read yet", {}, 1, 1, 0},
        {"bright daylight is 10000 at most", {20000, 20000, 20000, 20000, 20000}, 10000, 10000, 15},
        {"exactly 10000", {10000, 10000, 10000, 10000, 10000}, 10000, 10000, 15},
        {"darkness and below", {0, -5, 1, 0.5f, 0}, 1, 1, 0},
        {"not a number counts as darkness", {std::numeric_limits<float>::quiet_NaN()}, 1, 1, 0},
        {"one reading among the starting ones", {501}, 101, 501, 7},
        {"the oldest of six falls out", {1000, 1, 1, 1, 1, 11}, 3, 11, 1},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LightSensorData data;
        light_sensor_data_init(&data);
        for(float lux : c.readings) light_sensor_data_add_measurement(&data, lux);
        EXPECT_FLOAT_EQ(c.mean, data.state.lux.mean);
        EXPECT_FLOAT_EQ(c.instant, data.state.lux.instant);
        EXPECT_EQ(c.level, data.state.level.val);
    }
}

TEST(LightSensorData, TheLevelFallsJustBelowAndRisesOnlyAtTheNextWholeLevel) {
    LightSensorData data;
    light_sensor_data_init(&data);
    fill(&data, lux_for(7.5f));
    ASSERT_EQ(7, data.state.level.val);
    const struct {
        float a;
        uint8_t level;
    } steps[] = {{6.98f, 7}, {6.96f, 6}, {6.99f, 6}, {7.0f, 7}, {7.99f, 7}, {8.0f, 8}, {0.0f, 0}};
    for(const auto& step : steps) {
        fill(&data, lux_for(step.a));
        EXPECT_EQ(step.level, data.state.level.val) << "a = " << step.a;
    }
}

// The board from power-on with the sensor on I2C1 (unless `attached` is false) and the power record it waits for.
class LightSensorBoard : public sim_test::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        hal_test::power_on_models();
        sim_cpu_set_core_clock_hz(160000000);
        sim_gpio_reset();
        sim_i2c_reset(&sim_i2c1);
        teko_hal_bus_init_early();
    }
    void TearDown() override { sim_bh1730_detach(); }

    // Starts the service and runs `body` once its record exists.
    void boot(const std::function<void(LightSensor*)>& body) {
        sim_test::run([&] {
            teko_hal_i2c_init_early();
            sim_test::start_reaper();
            static int power_marker;
            if(!teko_record_exists("power")) teko_record_create("power", &power_marker);
            sim_test::run_as_thread([&] {
                TekoThread* service = teko_thread_alloc_ex("LightSensorSrv", 1024, light_sensor_srv, nullptr);
                teko_thread_start(service);
                auto* sensor = static_cast<LightSensor*>(teko_record_open(RECORD_LIGHT_SENSOR));
                body(sensor);
                teko_record_close(RECORD_LIGHT_SENSOR);
            });
        });
    }
};

TEST_F(LightSensorBoard, SamplesEverySecondAndPublishesTheMeanAndLevel) {
    sim_bh1730_attach();
    sim_bh1730_set_light(250, 0.1f);
    sim_test::LogCapture log;
    boot([](LightSensor* sensor) {
        std::vector<LightSensorState> seen;
        TekoStateSub* sub = teko_state_subscribe(
            light_sensor_get_state(sensor),
            [](const void* value, void* context) {
                static_cast<std::vector<LightSensorState>*>(context)->push_back(
                    *static_cast<const LightSensorState*>(value));
            },
            &seen);
        sim_test::advance_ms(5500);
        ASSERT_EQ(6u, seen.size()) << "the value at once, then one a second";
        EXPECT_NEAR(250, seen.back().lux.instant, 2.5);
        EXPECT_NEAR(250, seen.back().lux.mean, 2.5) << "the starting readings are gone after five samples";
        EXPECT_EQ(8, seen.back().level.val);
        EXPECT_NEAR((250 + 4) / 5.0, seen[1].lux.mean, 1) << "the first sample joins four starting ones";
        uint16_t raw = 0;
        EXPECT_TRUE(light_sensor_get_raw_data(sensor, LightSensorLightWavelength600nm, &raw));
        EXPECT_GT(raw, 200);
        EXPECT_FALSE(light_sensor_get_raw_data(sensor, LightSensorLightWavelength(2), &raw));
        EXPECT_TRUE(light_sensor_sleep(sensor, true));
        EXPECT_FALSE(sim_bh1730_is_powered());
        sim_test::advance_ms(3000);
        EXPECT_EQ(6u, seen.size()) << "no darkness is sampled while asleep";
        EXPECT_TRUE(light_sensor_sleep(sensor, false));
        EXPECT_TRUE(sim_bh1730_is_powered());
        sim_test::advance_ms(1000);
        teko_state_unsubscribe(sub);
        ASSERT_EQ(7u, seen.size());
        EXPECT_NEAR(250, seen.back().lux.mean, 2.5);
    });
    EXPECT_EQ(std::string::npos, log.text().find("Failed")) << log.text();
}

TEST_F(LightSensorBoard, WithoutTheSensorTheServiceStillStartsAndStaysAtOneLux) {
    sim_test::LogCapture log;
    boot([](LightSensor* sensor) {
        sim_test::advance_ms(3000);
        LightSensorState state;
        teko_state_get(light_sensor_get_state(sensor), &state);
        EXPECT_FLOAT_EQ(1, state.lux.mean);
        EXPECT_EQ(0, state.level.val);
        uint16_t raw = 7;
        EXPECT_FALSE(light_sensor_get_raw_data(sensor, LightSensorLightWavelength600nm, &raw));
        EXPECT_EQ(7, raw);
    });
    EXPECT_TRUE(logged(log, "LightSensor: Failed to initialize light sensor")) << log.text();
    EXPECT_EQ(std::string::npos, log.text().find("Failed to read")) << "no sampling after a failed start";
}

TEST_F(LightSensorBoard, TheCommandReadsTheChipOrSaysItCannotReachIt) {
    const struct {
        bool attached;
        std::vector<std::string> lines;
    } cases[] = {
        {true, {"data0: ", "\r\ndata1: ", "\r\nlux  : "}},
        {false, {"Error: Can't reach sensor via I2C."}},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.attached);
        SetUp();
        if(c.attached) {
            sim_bh1730_attach();
            sim_bh1730_set_light(250, 0.1f);
        }
        std::string reply;
        sim_test::run([&] {
            teko_hal_i2c_init_early();
            sim_test::start_reaper();
            if(c.attached) {
                // As the service's start leaves it: powered, one integration done.
                ASSERT_TRUE(teko_hal_light_sensor_init(&teko_hal_i2c_handle_1));
                sim_test::advance_ms(200);
            }
            shell_test::with_shell({{"light_sensor", cli_command_light_sensor}},
                                   [&](cli_test::Terminal& t) { reply = t.exchange("light_sensor\r", 300); });
            teko_hal_i2c_deinit_early();
        });
        for(const std::string& line : c.lines) EXPECT_NE(std::string::npos, reply.find(line)) << reply;
        const size_t at = reply.find("lux  : ");
        if(c.attached && at != std::string::npos) {
            EXPECT_NEAR(250, std::stod(reply.substr(at + 7)), 2.5) << reply;
            EXPECT_NE(std::string::npos, reply.find(".", at)) << "two decimals: " << reply;
        }
        TearDown();
    }
}

} // namespace
