// Charger driver against the charger model: the set-up table's register image, limits, ship-mode control, signed
// ADC readings, part check, flags and the interrupt line.

#include "driver_test.h"

#include <bq25798/bq25798.h>
#include <sim_bq25798.h>

#include <map>

namespace {

class Bq25798 : public driver_test::Board {
  protected:
    void SetUp() override {
        Board::SetUp();
        sim_bq25798_attach();
    }
};

// Unlike the light sensor's functions, these are called with the bus already acquired.
void held(std::function<void(TekoHalI2cBusHandle*)> body) {
    driver_test::on_i2c(body, true);
}

TEST_F(Bq25798, SetUpTableLeavesTheRegisterImage) {
    // Register -> value after the set-up; every other register keeps its default.
    const std::map<uint8_t, uint8_t> expected = {
        {0x10, 0x80}, // watchdog off (the reset bit clears itself)
        {0x28, 0xFE}, {0x29, 0xFF}, {0x2A, 0xFF}, {0x2B, 0xFF},
        {0x2E, 0x80}, {0x11, 0x00}, {0x12, 0x10}, // PFM in forward mode off
        {0x14, 0xB4}, // 0x16: external limit off, battery current sensing and ship FET on
        {0x17, 0x72}, {0x18, 0x34}, {0x06, 0x00}, {0x07, 0x32}, // 500 mA
    };
    held([](TekoHalI2cBusHandle* h) { EXPECT_TRUE(bq25798_set_cfg(h)); });
    // The watchdog must be kicked exactly once in the whole set-up.
    EXPECT_EQ(sim_bq25798_watchdog_kicks(), 1u);
    // A register that is not in the map must still hold the model's default, so a write that
    // changes a wrong register fails as well. Two ranges are compared, 0x00 to 0x1A here and 0x28
    // to 0x30 below; the registers between them are not looked at.
    for(unsigned reg = 0; reg <= 0x1A; reg++) {
        const auto it = expected.find(uint8_t(reg));
        const uint8_t want = it != expected.end() ? it->second : sim_bq25798_default(uint8_t(reg));
        EXPECT_EQ(sim_bq25798_peek(uint8_t(reg)), want) << std::hex << "register 0x" << reg;
    }
    for(unsigned reg = 0x28; reg <= 0x30; reg++) {
        const auto it = expected.find(uint8_t(reg));
        const uint8_t want = it != expected.end() ? it->second : sim_bq25798_default(uint8_t(reg));
        EXPECT_EQ(sim_bq25798_peek(uint8_t(reg)), want) << std::hex << "register 0x" << reg;
    }
}

TEST_F(Bq25798, ResetRestoresTheDefaults) {
    held([](TekoHalI2cBusHandle* h) {
        bq25798_set_cfg(h);
        EXPECT_TRUE(bq25798_reset(h));
    });
    // These all appear in the set-up's register image, so the set-up has written them before the
    // reset has to bring the defaults back.
    for(unsigned reg : {0x06u, 0x07u, 0x10u, 0x14u, 0x28u, 0x2Eu}) {
        EXPECT_EQ(sim_bq25798_peek(uint8_t(reg)), sim_bq25798_default(uint8_t(reg))) << reg;
    }
}

// One limit call and its effect: `value` goes to the driver, `reg` is the register of the high
// byte, with the low byte in the next one, and `written` is the value divided by ten.
struct LimitCase {
    const char* name;
    bool (*set)(TekoHalI2cBusHandle*, uint32_t);
    uint32_t value;
    uint8_t reg;
    uint16_t written;
};

// The division drops the remainder: 3009 becomes 300, or 0x012C, so register 0x01 holds 0x01 and
// 0x02 holds 0x2C. The maxima 5000, 3300 and 4200 must still be accepted; the next test goes one
// above each.
TEST_F(Bq25798, LimitsAreWrittenInTensHighByteFirst) {
    const LimitCase cases[] = {
        {"charge current", bq25798_set_charge_current_limit, 1234, 0x03, 123},
        {"charge current max", bq25798_set_charge_current_limit, 5000, 0x03, 500},
        {"charge current 0", bq25798_set_charge_current_limit, 0, 0x03, 0},
        {"input current", bq25798_set_input_current_limit, 500, 0x06, 50},
        {"input current max", bq25798_set_input_current_limit, 3300, 0x06, 330},
        {"charge voltage", bq25798_set_charge_voltage_limit, 4200, 0x01, 420},
        {"charge voltage low", bq25798_set_charge_voltage_limit, 3009, 0x01, 300},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.name);
        held([&](TekoHalI2cBusHandle* h) { EXPECT_TRUE(c.set(h, c.value)); });
        EXPECT_EQ(sim_bq25798_peek(c.reg), c.written >> 8);
        EXPECT_EQ(sim_bq25798_peek(uint8_t(c.reg + 1)), c.written & 0xFF);
    }
}

TEST_F(Bq25798, LimitsAboveTheChipsRangeAreFatal) {
    EXPECT_CRASH(held([](TekoHalI2cBusHandle* h) { bq25798_set_charge_current_limit(h, 5001); }), "");
    EXPECT_CRASH(held([](TekoHalI2cBusHandle* h) { bq25798_set_input_current_limit(h, 3301); }), "");
    EXPECT_CRASH(held([](TekoHalI2cBusHandle* h) { bq25798_set_charge_voltage_limit(h, 4201); }), "");
    // The field in register 0x11 has two bits, so 4 does not fit.
    EXPECT_CRASH(held([](TekoHalI2cBusHandle* h) { bq25798_power_switch(h, Bq25798PowerSwitch(4)); }), "");
    EXPECT_CRASH(held([](TekoHalI2cBusHandle*) { bq25798_adc_enable(nullptr, true); }), "");
}

// The field is bits 1 and 2, and bit 0 is the no-delay bit. From 0xF6, idle must give 0xF1: the
// field is cleared, bit 0 set and the upper five bits kept.
TEST_F(Bq25798, PowerSwitchSetsTheFieldAndNoDelayKeepingOtherBits) {
    const struct {
        Bq25798PowerSwitch value;
        uint8_t expected;
    } cases[] = {
        {Bq25798PowerIdle, 0xF1},
        {Bq25798PowerShutdown, 0xF3},
        {Bq25798PowerOff, 0xF5},
        {Bq25798PowerReset, 0xF7},
    };
    for(const auto& c : cases) {
        // Poked anew for each case, with the field full. A driver that only set bits and cleared
        // none would end at 0xF7 every time.
        sim_bq25798_poke(0x11, 0xF6); // field at 3, other bits set
        held([&](TekoHalI2cBusHandle* h) { EXPECT_TRUE(bq25798_power_switch(h, c.value)); });
        EXPECT_EQ(sim_bq25798_peek(0x11), c.expected) << int(c.value);
    }
}

// The bit is 0x20 of register 0x0F: 0xA2 with charging on, 0x82 with it off. The other bits have
// to come through both writes, and charging is on before the first one.
TEST_F(Bq25798, ChargeEnableIsReadModifyWriteOfOneBit) {
    held([](TekoHalI2cBusHandle* h) {
        EXPECT_TRUE(bq25798_is_charge_enabled(h));
        EXPECT_TRUE(bq25798_charge_enable(h, false));
        EXPECT_FALSE(bq25798_is_charge_enabled(h));
        EXPECT_EQ(sim_bq25798_peek(0x0F), 0x82);
        EXPECT_TRUE(bq25798_charge_enable(h, true));
        EXPECT_EQ(sim_bq25798_peek(0x0F), 0xA2);
    });
}

// The second scenario carries the negative readings. Taken as an unsigned 16-bit word, -250 would
// come back as 65286.
TEST_F(Bq25798, AdcReadingsKeepTheirSigns) {
    const SimBq25798Scenario scenarios[] = {
        {true, 3, 3, 5020, 1500, 4012, 1234, 4100, 48.5f, 41.5f},
        {true, 7, 0, 5100, -250, 3650, -1200, 3600, 60.0f, -12.5f}, // driving the port, cold die
        {false, 0, 0, 0, 0, 3300, -80, 3320, 0.0f, 0.0f},
    };
    for(const auto& s : scenarios) {
        sim_bq25798_set_scenario(&s);
        held([&](TekoHalI2cBusHandle* h) {
            bq25798_adc_enable(h, true);
            Bq25798AdcValues v{};
            EXPECT_TRUE(bq25798_get_adc_values(h, &v));
            EXPECT_EQ(v.usb_i, s.ibus_ma);
            EXPECT_EQ(v.bat_i, s.ibat_ma);
            // Without USB the port's voltage is expected to be 0, and so is the port status
            // further down, whatever the scenario holds.
            EXPECT_EQ(v.usb_v, s.usb_present ? s.vbus_mv : 0);
            EXPECT_EQ(v.bat_v, s.vbat_mv);
            EXPECT_EQ(v.sys_v, s.vsys_mv);
            // The battery's temperature percentage gets a margin of 0.1, while the die
            // temperatures are multiples of 0.5 here and must come back as they were set.
            EXPECT_NEAR(v.temp_bat_pct, s.ts_pct, 0.1);
            EXPECT_FLOAT_EQ(v.temp_charger, s.tdie_c);
            Bq25798ChargerStatus status;
            EXPECT_TRUE(bq25798_get_charger_status(h, &status));
            // Bit 0 of the first status byte tells whether USB is present.
            EXPECT_EQ(status.status[0] & 1, s.usb_present ? 1 : 0);
            EXPECT_EQ(bq25798_status_vbus(&status), s.usb_present ? s.vbus_stat : 0);
            EXPECT_EQ(bq25798_status_charge(&status), s.charge_stat);
        });
    }
}

TEST_F(Bq25798, FailedReadsLeaveTheValuesAsTheyWere) {
    sim_bq25798_detach();
    held([](TekoHalI2cBusHandle* h) {
        Bq25798AdcValues v{};
        // A mark: the failed read must leave it in place and not write zeros or a partial result.
        v.usb_v = 1234;
        EXPECT_FALSE(bq25798_get_adc_values(h, &v));
        EXPECT_EQ(v.usb_v, 1234);
        Bq25798ChargerFault fault{};
        EXPECT_FALSE(bq25798_get_charger_fault(h, &fault));
    });
}

// A chip that answers the current block (every byte 0x01) but refuses the voltage block's register.
struct RefusesVoltageBlock {
    static bool start(void*, bool) { return true; }
    static bool write(void*, uint8_t reg) { return reg != 0x3B; }
    static uint8_t read(void*) { return 0x01; }
};

// The readings come in two blocks. Both bytes of a word are 0x01 from this device, so each value
// of the first block reads 0x0101. That block holds the port's voltage besides the two currents;
// the other four values come from the refused block at 0x3B and must keep what was put in
// beforehand.
TEST_F(Bq25798, FailedSecondAdcReadKeepsOnlyTheCurrentBlock) {
    const SimI2cDevice device = {RefusesVoltageBlock::start, RefusesVoltageBlock::write, RefusesVoltageBlock::read,
                                 nullptr};
    sim_i2c_attach(&sim_i2c1, 0xD6, &device, nullptr);
    held([](TekoHalI2cBusHandle* h) {
        Bq25798AdcValues v{};
        v.bat_v = 3700;
        v.sys_v = 3710;
        v.temp_bat_pct = 40.0f;
        v.temp_charger = 30.0f;
        EXPECT_FALSE(bq25798_get_adc_values(h, &v));
        EXPECT_EQ(v.usb_i, 0x0101);
        EXPECT_EQ(v.bat_i, 0x0101);
        EXPECT_EQ(v.usb_v, 0x0101);
        EXPECT_EQ(v.bat_v, 3700);
        EXPECT_EQ(v.sys_v, 3710);
        EXPECT_EQ(v.temp_bat_pct, 40.0f);
        EXPECT_EQ(v.temp_charger, 30.0f);
    });
}

// The part number is in bits 3 to 5 of register 0x48 and the revision in bits 0 to 2: 0x19 gives
// part 3, revision 1, and 0x22 gives part 4, revision 2. Only part 3 passes.
TEST_F(Bq25798, InitChecksThePartNumber) {
    const struct {
        bool attached;
        uint8_t part_info;
        bool result;
        const char* line;
    } cases[] = {
        {true, 0x19, true, "ret: 1 pn: 3 rev: 1"},
        {true, 0x22, false, "ret: 1 pn: 4 rev: 2"},
        {false, 0x19, false, "ret: 0 pn: 0 rev: 0"},
    };
    for(const auto& c : cases) {
        // Attached again in each round, before the poke, so that a case does not depend on how the
        // one before it left the model.
        sim_bq25798_attach();
        sim_bq25798_poke(0x48, c.part_info);
        // The part byte was poked before this, yet the log must show zeros, since the read itself
        // fails.
        if(!c.attached) sim_bq25798_detach();
        sim_test::LogCapture log;
        held([&](TekoHalI2cBusHandle* h) { EXPECT_EQ(bq25798_init(h), c.result); });
        EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
    }
}

TEST_F(Bq25798, UsbPlugRaisesTheUnmaskedFlagOnTheInterruptLineAndReadingClearsIt) {
    sim_gpio_set_mode(&sim_gpio_port_c, 6, SimGpioModeInput);
    // The pull-up gives the idle level: the line is high until the charger pulls it low.
    sim_gpio_set_pull(&sim_gpio_port_c, 6, SimGpioPullUp);
    held([](TekoHalI2cBusHandle* h) {
        // The set-up writes 0xFE to mask register 0x28, which leaves bit 0 unmasked. The 0xFF
        // written later masks that bit as well.
        bq25798_set_cfg(h);
        EXPECT_TRUE(sim_gpio_get_level(&sim_gpio_port_c, 6));
        SimBq25798Scenario plugged = {true, 3, 3, 5000, 500, 3900, 400, 3950, 50.0f, 35.0f};
        sim_bq25798_set_scenario(&plugged);
        // The interrupt is a short low pulse and not a held level: low right after the plug, high
        // again within 1 ms, although the flag has not been read yet.
        EXPECT_FALSE(sim_gpio_get_level(&sim_gpio_port_c, 6));
        sim_test::advance_ms(1);
        EXPECT_TRUE(sim_gpio_get_level(&sim_gpio_port_c, 6));
        uint32_t flags = 0;
        EXPECT_TRUE(bq25798_get_charger_irq_flags(h, &flags));
        EXPECT_EQ(flags, 0x01u);
        // The second read finds 0, because the first one cleared the flag.
        EXPECT_TRUE(bq25798_get_charger_irq_flags(h, &flags));
        EXPECT_EQ(flags, 0u);
        // With the flag masked the line stays high, the flag is still recorded.
        bq25798_write_reg_8(h, 0x28, 0xFF);
        // Unplugging sets the same flag as plugging in, so the flag tells of a change and not of
        // its direction.
        plugged.usb_present = false;
        sim_bq25798_set_scenario(&plugged);
        EXPECT_TRUE(sim_gpio_get_level(&sim_gpio_port_c, 6));
        EXPECT_TRUE(bq25798_get_charger_irq_flags(h, &flags));
        EXPECT_EQ(flags, 0x01u);
    });
}

} // namespace
