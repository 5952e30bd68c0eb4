#include "sim_bq25798.h"

#include <sim_cpu.h>
#include <sim_gpio.h>
#include <sim_i2c.h>

#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t kAddress = 0xD6;
constexpr uint8_t kIntPin = 6; // PC6
constexpr uint64_t kIntPulseNs = 256000;

// Power-on defaults of the registers the board uses; the rest read 0.
struct Default {
    uint8_t reg;
    uint8_t value;
};
constexpr Default kDefaults[] = {
    {0x00, 0x0C}, // minimal system voltage
    {0x01, 0x01}, {0x02, 0xA4}, // charge voltage 4200 mV
    {0x03, 0x00}, {0x04, 0x64}, // charge current 1000 mA
    {0x05, 0x36}, // input voltage limit
    {0x06, 0x01}, {0x07, 0x2C}, // input current 3000 mA
    {0x08, 0xC3}, {0x09, 0x05}, {0x0A, 0x7A}, {0x0B, 0x0D}, {0x0C, 0xC0}, {0x0D, 0x4B},
    {0x0E, 0x3D}, {0x0F, 0xA2}, // EN_CHG set
    {0x10, 0x85}, // watchdog 40 s
    {0x11, 0x00}, {0x12, 0x00}, {0x13, 0x00}, {0x14, 0x16}, // EN_EXTILIM set
    {0x15, 0xAA}, {0x16, 0xC0}, {0x17, 0x7A}, {0x18, 0x54}, {0x19, 0x00}, {0x1A, 0x00},
    {0x2E, 0x30}, {0x2F, 0x00}, {0x30, 0x00}, {0x47, 0x00}, {0x48, 0x19}, // part number 3, revision 1
};

constexpr uint8_t kRegTermination = 0x09;
constexpr uint8_t kRegControl1 = 0x10;
constexpr uint8_t kRegStatus0 = 0x1B;
constexpr uint8_t kRegFlag0 = 0x22;
constexpr uint8_t kRegMask0 = 0x28;
constexpr uint8_t kRegAdcControl = 0x2E;
constexpr uint8_t kRegAdcFirst = 0x31;
constexpr uint8_t kRegAdcLast = 0x42;

struct Chip {
    uint8_t reg[SIM_BQ25798_REGISTERS] = {};
    uint8_t pointer = 0;
    bool first = false;
    SimBq25798Scenario scenario{};
    uint32_t kicks = 0;
    uint64_t pulse = 0;
};

Chip chip;

uint8_t default_of(uint8_t r) {
    for(const auto& d : kDefaults) {
        if(d.reg == r) return d.value;
    }
    return 0;
}

void load_defaults() {
    for(unsigned r = 0; r < SIM_BQ25798_REGISTERS; r++) {
        // Status, flags and ADC results are not configuration: a register reset keeps them.
        if(r >= kRegStatus0 && r <= 0x27) continue;
        if(r >= kRegAdcFirst && r <= kRegAdcLast) continue;
        chip.reg[r] = default_of(uint8_t(r));
    }
}

void put16(uint8_t r, uint16_t value) {
    chip.reg[r] = uint8_t(value >> 8);
    chip.reg[r + 1] = uint8_t(value);
}

void update_status() {
    const SimBq25798Scenario& s = chip.scenario;
    chip.reg[kRegStatus0] = uint8_t((chip.reg[kRegStatus0] & ~0x01u) | (s.usb_present ? 0x01 : 0x00));
    chip.reg[0x1C] = uint8_t(((s.charge_stat & 7u) << 5) | ((s.usb_present ? s.vbus_stat & 0xFu : 0u) << 1));
    if(!(chip.reg[kRegAdcControl] & 0x80)) return;
    put16(0x31, uint16_t(s.ibus_ma));
    put16(0x33, uint16_t(s.ibat_ma));
    put16(0x35, s.usb_present ? s.vbus_mv : 0);
    put16(0x3B, s.vbat_mv);
    put16(0x3D, s.vsys_mv);
    put16(0x3F, uint16_t(std::lround(s.ts_pct / 0.0976563f)));
    put16(0x41, uint16_t(int16_t(std::lround(s.tdie_c * 2.0f))));
}

void release_int(void*) {
    chip.pulse = 0;
    sim_gpio_drive(&sim_gpio_port_c, kIntPin, -1);
}

void raise_flag(uint8_t index, uint8_t bit) {
    chip.reg[kRegFlag0 + index] |= bit;
    if(chip.reg[kRegMask0 + index] & bit) return;
    sim_gpio_drive(&sim_gpio_port_c, kIntPin, 0);
    if(chip.pulse) sim_event_cancel(chip.pulse);
    chip.pulse = sim_event_schedule_in(kIntPulseNs, release_int, nullptr);
}

void write_register(uint8_t r, uint8_t value) {
    if(r >= SIM_BQ25798_REGISTERS) return;
    if(r >= kRegStatus0 && r <= 0x27) return; // read-only
    if(r >= kRegAdcFirst || r == 0x48) return;
    if(r == kRegTermination && (value & 0x40)) {
        load_defaults();
        update_status();
        return;
    }
    if(r == kRegControl1 && (value & 0x08)) {
        chip.kicks++;
        value &= uint8_t(~0x08u);
    }
    chip.reg[r] = value;
    if(r == kRegAdcControl) update_status();
}

const SimI2cDevice kDevice = {
    [](void*, bool read) {
        if(!read) chip.first = true;
        return true;
    },
    [](void*, uint8_t byte) {
        if(chip.first) {
            chip.pointer = byte;
            chip.first = false;
        } else {
            write_register(chip.pointer++, byte);
        }
        return true;
    },
    [](void*) -> uint8_t {
        const uint8_t r = chip.pointer++;
        if(r >= SIM_BQ25798_REGISTERS) return 0;
        const uint8_t value = chip.reg[r];
        if(r >= kRegFlag0 && r < kRegFlag0 + 4) chip.reg[r] = 0;
        return value;
    },
    nullptr,
};

} // namespace

extern "C" {

void sim_bq25798_attach(void) {
    std::memset(chip.reg, 0, sizeof chip.reg);
    load_defaults();
    chip.scenario = SimBq25798Scenario{false, 0, 0, 0, 0, 3800, -120, 3850, 50.0f, 30.0f};
    chip.kicks = 0;
    chip.pulse = 0;
    update_status();
    sim_gpio_drive(&sim_gpio_port_c, kIntPin, -1);
    sim_i2c_attach(&sim_i2c1, kAddress, &kDevice, nullptr);
}

void sim_bq25798_detach(void) {
    sim_i2c_detach(&sim_i2c1, kAddress);
    if(chip.pulse) sim_event_cancel(chip.pulse);
    chip.pulse = 0;
}

void sim_bq25798_set_scenario(const SimBq25798Scenario* scenario) {
    const bool was_present = chip.scenario.usb_present;
    chip.scenario = *scenario;
    update_status();
    if(was_present != scenario->usb_present) raise_flag(0, 0x01);
}

uint8_t sim_bq25798_peek(uint8_t reg) {
    return reg < SIM_BQ25798_REGISTERS ? chip.reg[reg] : 0;
}

void sim_bq25798_poke(uint8_t reg, uint8_t value) {
    if(reg < SIM_BQ25798_REGISTERS) chip.reg[reg] = value;
}

uint8_t sim_bq25798_default(uint8_t reg) {
    return default_of(reg);
}

uint32_t sim_bq25798_watchdog_kicks(void) {
    return chip.kicks;
}

} // extern "C"
