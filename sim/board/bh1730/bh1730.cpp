#include "sim_bh1730.h"

#include <sim_cpu.h>
#include <sim_i2c.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t kAddress = 0x52;
constexpr uint8_t kCommand = 0x80;
constexpr uint8_t kRegControl = 0x00, kRegTiming = 0x01, kRegGain = 0x07, kRegId = 0x12, kRegData0 = 0x14;
constexpr uint8_t kPower = 0x01, kAdcEn = 0x02, kAdcValid = 0x10;
constexpr float kCycleMs = 2.7f;

struct Chip {
    uint8_t reg[0x18] = {};
    uint8_t pointer = 0;
    bool first = false;
    float lux = 0.0f;
    float ratio = 0.0f;
    bool forced = false;
    uint16_t data0 = 0, data1 = 0;
    uint64_t running_since = 0;
};

Chip chip;

float gain() {
    switch(chip.reg[kRegGain] & 0x03) {
    case 1:
        return 2.0f;
    case 2:
        return 64.0f;
    case 3:
        return 128.0f;
    default:
        return 1.0f;
    }
}

float integration_ms() {
    return kCycleMs * float(256 - chip.reg[kRegTiming]) + 0.0f;
}

// Counts that the conversion of the driver's formula turns back into the scenario's lux.
void compute_counts() {
    if(chip.forced) return;
    const float r = chip.ratio;
    float per_count;
    if(r < 0.26f) {
        per_count = 1.29f - 2.733f * r;
    } else if(r < 0.55f) {
        per_count = 0.795f - 0.859f * r;
    } else if(r < 1.09f) {
        per_count = 0.51f - 0.345f * r;
    } else if(r < 2.13f) {
        per_count = 0.276f - 0.13f * r;
    } else {
        per_count = 0.0f;
    }
    const float scale = gain() * integration_ms() / 102.6f;
    const float d0 = per_count > 0.0f ? chip.lux / per_count * scale : chip.lux * scale;
    chip.data0 = uint16_t(std::clamp(std::lround(d0), 0l, 65535l));
    chip.data1 = uint16_t(std::clamp(std::lround(d0 * r), 0l, 65535l));
}

bool running() {
    return (chip.reg[kRegControl] & (kPower | kAdcEn)) == (kPower | kAdcEn);
}

void refresh() {
    if(!running()) return;
    const uint64_t integration_ns = uint64_t(integration_ms() * 1e6f);
    if(sim_clock_now_ns() < chip.running_since + integration_ns) return;
    compute_counts();
    chip.reg[kRegData0] = uint8_t(chip.data0);
    chip.reg[kRegData0 + 1] = uint8_t(chip.data0 >> 8);
    chip.reg[kRegData0 + 2] = uint8_t(chip.data1);
    chip.reg[kRegData0 + 3] = uint8_t(chip.data1 >> 8);
    chip.reg[kRegControl] |= kAdcValid;
}

void power_on_values() {
    std::memset(chip.reg, 0, sizeof chip.reg);
    chip.reg[kRegTiming] = 0xDA;
    chip.reg[0x06] = 0x00;
    chip.reg[kRegId] = 0x71;
}

void write_register(uint8_t r, uint8_t value) {
    if(r >= sizeof chip.reg || r == kRegId || r >= kRegData0) return;
    if(r == kRegControl) {
        const bool was = running();
        value = uint8_t((value & ~kAdcValid) | (chip.reg[kRegControl] & kAdcValid));
        if(!(value & kPower)) value &= uint8_t(~kAdcValid);
        chip.reg[r] = value & 0x3F;
        if(!was && running()) chip.running_since = sim_clock_now_ns();
        return;
    }
    chip.reg[r] = value;
}

const SimI2cDevice kDevice = {
    [](void*, bool read) {
        if(!read) chip.first = true;
        refresh();
        return true;
    },
    [](void*, uint8_t byte) {
        if(chip.first) {
            chip.first = false;
            if(!(byte & kCommand)) return false;
            if((byte & 0xE0) == 0xE0) {
                if(byte == 0xE4) power_on_values();
                if(byte == 0xE1) chip.reg[kRegControl] &= uint8_t(~0x20u);
                return true;
            }
            chip.pointer = byte & 0x1F;
            return true;
        }
        write_register(chip.pointer++, byte);
        return true;
    },
    [](void*) -> uint8_t {
        const uint8_t r = chip.pointer++;
        return r < sizeof chip.reg ? chip.reg[r] : 0;
    },
    nullptr,
};

} // namespace

extern "C" {

void sim_bh1730_attach(void) {
    chip = Chip{};
    power_on_values();
    sim_i2c_attach(&sim_i2c1, kAddress, &kDevice, nullptr);
}

void sim_bh1730_detach(void) {
    sim_i2c_detach(&sim_i2c1, kAddress);
}

void sim_bh1730_set_light(float lux, float ir_ratio) {
    chip.lux = lux;
    chip.ratio = ir_ratio;
    chip.forced = false;
}

void sim_bh1730_set_counts(uint16_t data0, uint16_t data1) {
    chip.forced = true;
    chip.data0 = data0;
    chip.data1 = data1;
}

uint8_t sim_bh1730_peek(uint8_t reg) {
    refresh();
    return reg < sizeof chip.reg ? chip.reg[reg] : 0;
}

bool sim_bh1730_is_powered(void) {
    return (chip.reg[kRegControl] & kPower) != 0;
}

} // extern "C"
