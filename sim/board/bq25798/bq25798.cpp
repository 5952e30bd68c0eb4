#include "sim_bq25798.h"

#include <sim_cpu.h>
#include <sim_gpio.h>
#include <sim_i2c.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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

struct Battery {
    bool modelled = false;
    bool present = true;
    double charge = 50.0; // percent
    uint32_t load_ma = 120;
    bool vbus = false;
    uint32_t vbus_mv = 5000;
    uint64_t last_ns = 0;
};

struct Chip {
    uint8_t reg[SIM_BQ25798_REGISTERS] = {};
    uint8_t pointer = 0;
    bool first = false;
    SimBq25798Scenario scenario{};
    uint32_t kicks = 0;
    uint64_t pulse = 0;
    Battery battery;
    SimBq25798PowerSwitchHandler power_switch = nullptr;
    void* power_switch_context = nullptr;
};

Chip chip;

constexpr double kCapacityMah = 2000.0;
constexpr uint8_t kRegChargeCurrent = 0x03;
constexpr uint8_t kRegInputCurrent = 0x06;
constexpr uint8_t kRegChargerControl0 = 0x0F;
constexpr uint8_t kRegChargerControl2 = 0x11;
constexpr uint8_t kEnChg = 0x20;

// The battery's voltage over charge (0, 5, ..., 100 %) at -3000, 0 and +3000 mA; between them linear.
constexpr int kRows[3][21] = {
    {2643, 2738, 2849, 2956, 3034, 3094, 3141, 3190, 3239, 3288, 3336,
     3384, 3419, 3472, 3512, 3560, 3609, 3649, 3678, 3705, 3893},
    {3026, 3251, 3338, 3412, 3475, 3530, 3573, 3619, 3663, 3709, 3755,
     3801, 3845, 3884, 3924, 3974, 4020, 4056, 4076, 4094, 4173},
    {3433, 3737, 3787, 3807, 3833, 3859, 3885, 3904, 3925, 3950, 3980,
     4008, 4032, 4053, 4077, 4104, 4133, 4151, 4160, 4182, 4213},
};

double row_voltage(int row, double percent) {
    const double at = std::clamp(percent, 0.0, 100.0) / 5.0;
    const int i = std::min(int(at), 19);
    return kRows[row][i] + (kRows[row][i + 1] - kRows[row][i]) * (at - i);
}

// The firmware's table steps 300 mA between rows; rounding the voltage to those steps keeps readings on them.
double battery_voltage(double percent, int32_t current_ma) {
    const double c = std::clamp(double(current_ma), -3000.0, 3000.0);
    const double rest = row_voltage(1, percent);
    const double end = row_voltage(c < 0 ? 0 : 2, percent);
    return rest + (end - rest) * std::fabs(c) / 3000.0;
}

uint32_t reg16(uint8_t r) {
    return uint32_t(chip.reg[r] << 8 | chip.reg[r + 1]);
}

bool battery_charging() {
    const Battery& b = chip.battery;
    return b.vbus && b.present && (chip.reg[kRegChargerControl0] & kEnChg) && b.charge < 100.0;
}

int32_t battery_current() {
    const Battery& b = chip.battery;
    if(!b.present) return 0;
    if(!b.vbus) return -int32_t(b.load_ma);
    if(!battery_charging()) return 0;
    const double input_ma = double((reg16(kRegInputCurrent) & 0x1FF) * 10);
    const double available = input_ma * b.vbus_mv / 3800.0 * 0.9 - b.load_ma;
    const double charge_limit = double((reg16(kRegChargeCurrent) & 0x1FF) * 10);
    // Taper: the current falls over the last 5 %.
    const double taper = b.charge > 95.0 ? (100.0 - b.charge) / 5.0 : 1.0;
    return int32_t(std::max(0.0, std::min(available, charge_limit) * taper));
}

// Moves the charge on by the time since the last look.
void battery_advance() {
    Battery& b = chip.battery;
    const uint64_t now = sim_clock_now_ns();
    if(b.present && now > b.last_ns) {
        const double hours = double(now - b.last_ns) / 3.6e12;
        b.charge = std::clamp(b.charge + battery_current() * hours / kCapacityMah * 100.0, 0.0, 100.0);
    }
    b.last_ns = now;
}

void battery_scenario(SimBq25798Scenario& s) {
    const Battery& b = chip.battery;
    const int32_t ibat = battery_current();
    s.usb_present = b.vbus;
    s.vbus_stat = 3;
    s.vbus_mv = uint16_t(b.vbus ? b.vbus_mv : 0);
    s.vbat_mv = uint16_t(b.present ? std::lround(battery_voltage(b.charge, ibat)) : 0);
    s.ibat_ma = int16_t(ibat);
    s.vsys_mv = uint16_t(b.vbus ? 3900 : s.vbat_mv);
    s.ts_pct = 59.22f; // the thermistor at 25 C
    const double system_ma = b.load_ma + std::max<int32_t>(ibat, 0);
    s.ibus_ma = int16_t(b.vbus ? std::lround(system_ma * 3800.0 / b.vbus_mv) : 0);
    if(battery_charging()) {
        s.charge_stat = b.charge > 95.0 ? 4 : 3;
    } else {
        s.charge_stat = b.vbus && b.present && b.charge >= 100.0 ? 7 : 0;
    }
}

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
    if(chip.battery.modelled) {
        battery_advance();
        battery_scenario(chip.scenario);
    }
    const SimBq25798Scenario& s = chip.scenario;
    chip.reg[kRegStatus0] = uint8_t((chip.reg[kRegStatus0] & ~0x01u) | (s.usb_present ? 0x01 : 0x00));
    chip.reg[0x1C] = uint8_t(((s.charge_stat & 7u) << 5) | ((s.usb_present ? s.vbus_stat & 0xFu : 0u) << 1));
    const bool battery = chip.battery.modelled ? chip.battery.present : true;
    chip.reg[0x1D] = uint8_t((chip.reg[0x1D] & ~0x01u) | (battery ? 0x01 : 0x00));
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
    sim_gpio_drive(&sim_gpio_port_c, kIntPin, 1); // the board's pull-up
}

void raise_flag(uint8_t index, uint8_t bit) {
    chip.reg[kRegFlag0 + index] |= bit;
    if(chip.reg[kRegMask0 + index] & bit) return;
    sim_gpio_drive(&sim_gpio_port_c, kIntPin, 0);
    if(chip.pulse) sim_event_cancel(chip.pulse);
    chip.pulse = sim_event_schedule_in(kIntPulseNs, release_int, nullptr);
}

void power_switch_event(void* context) {
    const int value = int(reinterpret_cast<uintptr_t>(context));
    if(chip.power_switch) {
        chip.power_switch(value, chip.power_switch_context);
    } else if(value == 2) {
        std::fflush(stdout);
        _exit(0);
    } else {
        sim_cpu_reset();
    }
}

void power_switch_written(uint8_t value) {
    const int sdrv = (value >> 1) & 0x3;
    if(sdrv < 2) return;
    // The delay bit set means no 10 s wait; the switch still takes a moment.
    const uint64_t delay = (value & 0x01) ? 1000000u : 10000000000u;
    sim_event_schedule_in(delay, power_switch_event, reinterpret_cast<void*>(uintptr_t(sdrv)));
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
    if(r == kRegChargerControl2) power_switch_written(value);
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
        // The battery moves on between reads: the first byte of a block read brings it up to date.
        if(chip.battery.modelled && (r == kRegStatus0 || r == kRegAdcFirst || r == 0x3B)) update_status();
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
    chip.battery = Battery{};
    chip.battery.last_ns = sim_clock_now_ns();
    update_status();
    sim_gpio_drive(&sim_gpio_port_c, kIntPin, 1); // the board's pull-up
    sim_i2c_attach(&sim_i2c1, kAddress, &kDevice, nullptr);
}

void sim_bq25798_detach(void) {
    sim_i2c_detach(&sim_i2c1, kAddress);
    if(chip.pulse) sim_event_cancel(chip.pulse);
    chip.pulse = 0;
}

void sim_bq25798_set_scenario(const SimBq25798Scenario* scenario) {
    const bool was_present = chip.scenario.usb_present;
    chip.battery.modelled = false;
    chip.scenario = *scenario;
    update_status();
    if(was_present != scenario->usb_present) raise_flag(0, 0x01);
}

static void model_battery() {
    if(!chip.battery.modelled) {
        chip.battery.modelled = true;
        chip.battery.last_ns = sim_clock_now_ns();
    }
    battery_advance();
}

void sim_bq25798_battery_set_charge(float percent) {
    model_battery();
    chip.battery.charge = std::clamp(double(percent), 0.0, 100.0);
    update_status();
}

float sim_bq25798_battery_charge(void) {
    model_battery();
    return float(chip.battery.charge);
}

void sim_bq25798_battery_set_present(bool present) {
    model_battery();
    chip.battery.present = present;
    update_status();
}

void sim_bq25798_set_load(uint32_t load_ma) {
    model_battery();
    chip.battery.load_ma = load_ma;
    update_status();
}

void sim_bq25798_set_vbus(bool present, uint32_t millivolts) {
    model_battery();
    const bool was = chip.battery.vbus;
    chip.battery.vbus = present;
    chip.battery.vbus_mv = millivolts;
    update_status();
    if(was != present) raise_flag(0, 0x01);
}

bool sim_bq25798_vbus_present(void) {
    return chip.battery.modelled ? chip.battery.vbus : chip.scenario.usb_present;
}

int32_t sim_bq25798_battery_current(void) {
    model_battery();
    return battery_current();
}

void sim_bq25798_set_power_switch_handler(SimBq25798PowerSwitchHandler handler, void* context) {
    chip.power_switch = handler;
    chip.power_switch_context = context;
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
