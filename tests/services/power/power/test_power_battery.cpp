// The battery arithmetic of the power service: the built-in table, the state of charge, the battery states with
// their hysteresis, the charge limit and the smoothing of the shown charge.

#include <core_test.h>
#include <log_capture.h>
#include <sim_test.h>

#include "power_service/power_i.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class PowerBattery : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { sim_test::init_core_once(); }
};

// The three rows measured, as the table gives them back through the state of charge: each point's voltage reads
// as its own percent.
TEST_F(PowerBattery, BuiltInTableGivesBackItsMeasuredRows) {
    const PowerBatCalibration* cal = power_get_crude_calibration();
    ASSERT_EQ(cal->percent_points, 21);
    ASSERT_EQ(cal->current_points, 21);
    EXPECT_TRUE(cal->is_in_flash);
    struct Row {
        int32_t current;
        std::vector<int32_t> mv;
    };
    const Row rows[] = {
        {-3000, {2643, 2738, 2849, 2956, 3034, 3094, 3141, 3190, 3239, 3288, 3336,
                 3384, 3419, 3472, 3512, 3560, 3609, 3649, 3678, 3705, 3893}},
        {0, {3026, 3251, 3338, 3412, 3475, 3530, 3573, 3619, 3663, 3709, 3755,
             3801, 3845, 3884, 3924, 3974, 4020, 4056, 4076, 4094, 4173}},
        // From 2 mA on, the reading is taken 10 mV lower.
        {3000, {3443, 3747, 3797, 3817, 3843, 3869, 3895, 3914, 3935, 3960, 3990,
                4018, 4042, 4063, 4087, 4114, 4143, 4161, 4170, 4192, 4223}},
    };
    for(const Row& row : rows) {
        for(size_t p = 0; p < row.mv.size(); p++) {
            EXPECT_EQ(power_get_battery_charge(cal, row.mv[p], row.current), p * 5)
                << row.current << " mA, " << row.mv[p] << " mV";
        }
    }
}

TEST_F(PowerBattery, ChargeTakesTheNearestPointAndTheLowerOnATie) {
    const PowerBatCalibration* cal = power_get_crude_calibration();
    struct Case {
        int32_t mv;
        int32_t current;
        uint8_t percent;
    };
    const Case cases[] = {
        {3290, 0, 5}, // 39 from 3251, 48 from 3338
        {3296, 0, 10}, // 45 against 42
        {3596, 0, 30}, // 23 from 3573 and from 3619: the lower point
        {1000, 0, 0}, // below the table
        {5000, 0, 100}, // above it
        {3338, 1, 10}, // 1 mA is no charging current: no 10 mV correction
        {3348, 2, 10}, // 2 mA is, on the row of 0 mA still
        {3000, -9000, 20}, // beyond the range the end row is used: 3034 is nearest there
    };
    for(const Case& c : cases) {
        EXPECT_EQ(power_get_battery_charge(cal, c.mv, c.current), c.percent) << c.mv << " mV, " << c.current << " mA";
    }
}

TEST_F(PowerBattery, RowsBetweenTheMeasuredOnesLieBetweenThem) {
    const PowerBatCalibration* cal = power_get_crude_calibration();
    // Row 5 (-1500 mA) is half-way between rows 0 and 10: at 50 % (3336 and 3755) it holds 3546.
    EXPECT_EQ(power_get_battery_charge(cal, 3546, -1500), 50);
    // Row 15 (+1500 mA) at 40 %: (3663 + 3925) / 2, read 10 mV higher while charging.
    EXPECT_EQ(power_get_battery_charge(cal, 3804, 1500), 40);
}

TEST_F(PowerBattery, NtcConversion) {
    // 10 kOhm at 25 C behind the divider: the thermistor's share of the reading.
    const double parallel = 1.0 / (1.0 / 10000.0 + 1.0 / 31600.0);
    const double percent = parallel / (parallel + 5230.0) * 100.0;
    EXPECT_NEAR(power_get_temperature_battery_celsius(float(percent)), 25.0, 0.05);
    EXPECT_LT(power_get_temperature_battery_celsius(80.0f), power_get_temperature_battery_celsius(70.0f));
}

// Charge falling from 50 % and rising back, the state after each step.
TEST_F(PowerBattery, StatesFollowTheChargeWithHysteresis) {
    struct Step {
        uint8_t charge;
        bool charging;
        PowerBatteryState state;
    };
    const Step steps[] = {
        {50, false, PowerBatteryStateNormal},  {12, false, PowerBatteryStateNormal},
        {11, false, PowerBatteryStateLow},     {2, false, PowerBatteryStateLow},
        {1, false, PowerBatteryStateCritical}, {8, false, PowerBatteryStateCritical},
        {9, false, PowerBatteryStateLow},      {18, false, PowerBatteryStateLow},
        {19, false, PowerBatteryStateNormal},  {1, false, PowerBatteryStateCritical},
        {19, false, PowerBatteryStateNormal},  {5, true, PowerBatteryStateNormal},
    };
    PowerBatteryState state = PowerBatteryStateNormal;
    for(const Step& s : steps) {
        state = power_battery_state_next(state, s.charge, s.charging);
        EXPECT_EQ(state, s.state) << int(s.charge);
    }
}

TEST_F(PowerBattery, LimitStopsAtItAndStartsTenBelow) {
    struct Case {
        uint32_t limit;
        uint8_t charge;
        int action;
    };
    const Case cases[] = {
        {80, 79, 0},   {80, 80, -1}, {80, 95, -1}, {80, 71, 0}, {80, 70, 1},
        {100, 100, 0}, {10, 50, 0},  {11, 11, -1}, {11, 1, 1},
    };
    for(const Case& c : cases) {
        EXPECT_EQ(power_charge_limit_action(c.limit, c.charge), c.action) << c.limit << " at " << int(c.charge);
    }
}

TEST_F(PowerBattery, ShownChargeNeverMovesAgainstTheCurrent) {
    EXPECT_EQ(power_charge_smooth(-1.0f, 42, 0), 42.0f);
    EXPECT_EQ(power_charge_smooth(50.0f, 40, 500), 50.0f) << "charging: no fall";
    EXPECT_EQ(power_charge_smooth(50.0f, 60, 0), 50.0f) << "at rest: no rise";
    EXPECT_EQ(power_charge_smooth(50.0f, 60, -100), 50.0f);
    EXPECT_FLOAT_EQ(power_charge_smooth(50.0f, 60, 1), 50.5f);
    EXPECT_FLOAT_EQ(power_charge_smooth(50.0f, 40, 0), 49.5f);
}

} // namespace
