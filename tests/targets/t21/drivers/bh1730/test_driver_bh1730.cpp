// Light-sensor driver against the sensor model: the lux conversion's table, set-up and sleep through the command
// byte, raw channel reads and failures.

#include "driver_test.h"

#include <bh1730/bh1730.h>
#include <sim_bh1730.h>

namespace {

class Bh1730 : public driver_test::Board {
  protected:
    void SetUp() override {
        Board::SetUp();
        // Attached after the base set-up, because that resets the I2C bus the model sits on.
        sim_bh1730_attach();
    }
};

// The functions take and release the bus themselves.
void free_bus(std::function<void(TekoHalI2cBusHandle*)> body) {
    driver_test::on_i2c(body, false);
}

// The formula changes with r = data1 / data0 at 0.26, 0.55, 1.09 and 2.13, and the rows sit on
// both sides of the edges; an edge value belongs to the upper band. For 1000 and 550 that is 510 -
// 0.345 * 550 = 320.25, scaled to about 320.3. A zero data0 must give 0, as r has no value there.
TEST(Bh1730Lux, ConversionTable) {
    const struct {
        uint16_t data0, data1;
        float lux;
    } cases[] = {
        {0, 0, 0.0f},
        {0, 500, 0.0f},
        {1000, 100, (1290.0f - 273.3f) * 102.6f / 102.5696f}, // r = 0.1, about 1017.0
        {1000, 259, (1290.0f - 2.733f * 259) * 102.6f / 102.5696f},
        {1000, 260, (795.0f - 0.859f * 260) * 102.6f / 102.5696f}, // r = 0.26 takes the second band
        {1000, 549, (795.0f - 0.859f * 549) * 102.6f / 102.5696f},
        {1000, 550, (510.0f - 0.345f * 550) * 102.6f / 102.5696f},
        {1000, 1090, (276.0f - 0.13f * 1090) * 102.6f / 102.5696f},
        {1000, 2129, (276.0f - 0.13f * 2129) * 102.6f / 102.5696f},
        {1000, 2130, 0.0f},
        {1000, 3000, 0.0f}, // r = 3
        {65535, 0, 1.29f * 65535 * 102.6f / 102.5696f},
    };
    for(const auto& c : cases) {
        // The margin grows with the value, about 0.011 at 1017 lux; the fixed 0.001 leaves some
        // room where 0 is expected.
        EXPECT_NEAR(bh1730_lux_from_data(c.data0, c.data1), c.lux, c.lux * 1e-5f + 1e-3f) << c.data0 << " " << c.data1;
    }
    // A plain number, so that this check does not share the formula written out in the table.
    EXPECT_NEAR(bh1730_lux_from_data(1000, 100), 1017.0f, 0.1f);
}

TEST_F(Bh1730, InitPowersTheAdcAndLuxFollowsTheLight) {
    free_bus([](TekoHalI2cBusHandle* h) {
        EXPECT_TRUE(bh1730_init(h));
        EXPECT_EQ(sim_bh1730_peek(0x00) & 0x03, 0x03);
        EXPECT_EQ(sim_bh1730_peek(0x01), 0xDA);
        EXPECT_EQ(sim_bh1730_peek(0x07), 0x00);
        // One light for each band of the conversion that gives a result: ratios below 0.26, 0.55,
        // 1.09 and 2.13.
        const struct { float lux, ratio; } lights[] = {{500.0f, 0.1f}, {120.0f, 0.4f}, {20.0f, 0.8f}, {3.0f, 1.5f}};
        for(const auto& l : lights) {
            sim_bh1730_set_light(l.lux, l.ratio);
            sim_test::advance_ms(110); // one integration
            float lux = -1.0f;
            EXPECT_TRUE(bh1730_read_lux(h, &lux));
            EXPECT_NEAR(lux, l.lux, l.lux * 0.02f + 1.0f) << l.ratio;
        }
    });
}

TEST_F(Bh1730, RawReadsAreLowByteFirstAndFailuresLeaveTheValue) {
    // Both counts have unequal bytes, so a swapped read shows: 0x1234 would come back as 0x3412.
    sim_bh1730_set_counts(0x1234, 0xBEEF);
    free_bus([](TekoHalI2cBusHandle* h) {
        bh1730_init(h);
        sim_test::advance_ms(110);
        uint16_t v0 = 0, v1 = 0;
        EXPECT_TRUE(bh1730_read_raw_data0(h, &v0));
        EXPECT_TRUE(bh1730_read_raw_data1(h, &v1));
        EXPECT_EQ(v0, 0x1234);
        EXPECT_EQ(v1, 0xBEEF);
        // With the model gone the transfers fail. The values 7 and 5.0 set below are marks that a
        // failed read must not overwrite.
        sim_bh1730_detach();
        uint16_t untouched = 7;
        EXPECT_FALSE(bh1730_read_raw_data0(h, &untouched));
        EXPECT_EQ(untouched, 7);
        float lux = 5.0f;
        EXPECT_FALSE(bh1730_read_lux(h, &lux));
        EXPECT_EQ(lux, 5.0f);
        EXPECT_FALSE(bh1730_init(h));
    });
    // The bus is free again after every failure.
    EXPECT_EQ(teko_hal_i2c_bus_1.current_handle, nullptr);
}

TEST_F(Bh1730, SleepClearsOnlyThePowerBit) {
    free_bus([](TekoHalI2cBusHandle* h) {
        bh1730_init(h);
        EXPECT_TRUE(bh1730_sleep_mode(h, true));
        EXPECT_FALSE(sim_bh1730_is_powered());
        // Bit 1 has to survive the sleep, as set-up turned on bits 0 and 1 together and waking is
        // only checked for the power.
        EXPECT_EQ(sim_bh1730_peek(0x00) & 0x02, 0x02);
        EXPECT_TRUE(bh1730_sleep_mode(h, false));
        EXPECT_TRUE(sim_bh1730_is_powered());
    });
}

TEST_F(Bh1730, NullArgumentsAreFatal) {
    EXPECT_CRASH(free_bus([](TekoHalI2cBusHandle*) { bh1730_init(nullptr); }), "");
    EXPECT_CRASH(free_bus([](TekoHalI2cBusHandle* h) { bh1730_read_lux(h, nullptr); }), "");
}

} // namespace
