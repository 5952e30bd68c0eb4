#include "bh1730/bh1730.h"

#include <core/check.h>

namespace {

constexpr uint32_t kTimeoutMs = 50;
constexpr uint8_t kTiming = 0xDA; // 256 - 218 = 38 integration cycles
constexpr float kIntegrationMs = 102.5696f;

bool write_reg(TekoHalI2cBusHandle* handle, uint8_t reg, uint8_t value) {
    return teko_hal_i2c_write_reg_8(handle, BH1730_ADDRESS, uint8_t(BH1730_COMMAND | reg), value, kTimeoutMs);
}

bool read(TekoHalI2cBusHandle* handle, uint8_t reg, uint8_t* data, size_t size) {
    return teko_hal_i2c_read_mem(handle, BH1730_ADDRESS, uint8_t(BH1730_COMMAND | reg), data, size, kTimeoutMs);
}

} // namespace

extern "C" {

bool bh1730_init(TekoHalI2cBusHandle* handle) {
    teko_check(handle);
    teko_hal_i2c_acquire(handle);
    const bool ret = write_reg(handle, Bh1730RegControl, Bh1730ControlPower | Bh1730ControlAdcEn) &&
                     write_reg(handle, Bh1730RegTiming, kTiming) && write_reg(handle, Bh1730RegGain, 0x00);
    teko_hal_i2c_release(handle);
    return ret;
}

bool bh1730_sleep_mode(TekoHalI2cBusHandle* handle, bool sleep) {
    teko_check(handle);
    teko_hal_i2c_acquire(handle);
    uint8_t control = 0;
    bool ret = read(handle, Bh1730RegControl, &control, 1);
    if(ret) {
        control = sleep ? uint8_t(control & ~Bh1730ControlPower) : uint8_t(control | Bh1730ControlPower);
        ret = write_reg(handle, Bh1730RegControl, control);
    }
    teko_hal_i2c_release(handle);
    return ret;
}

bool bh1730_read_raw_data(TekoHalI2cBusHandle* handle, uint16_t* value, uint8_t reg) {
    teko_check(handle);
    teko_check(value);
    uint8_t raw[2];
    teko_hal_i2c_acquire(handle);
    const bool ret = read(handle, reg, raw, sizeof raw);
    teko_hal_i2c_release(handle);
    if(ret) *value = uint16_t(raw[0] | (raw[1] << 8));
    return ret;
}

bool bh1730_read_raw_data0(TekoHalI2cBusHandle* handle, uint16_t* value) {
    return bh1730_read_raw_data(handle, value, Bh1730RegData0);
}

bool bh1730_read_raw_data1(TekoHalI2cBusHandle* handle, uint16_t* value) {
    return bh1730_read_raw_data(handle, value, Bh1730RegData1);
}

float bh1730_lux_from_data(uint16_t data0, uint16_t data1) {
    if(data0 == 0) return 0.0f;
    const float d0 = float(data0), d1 = float(data1);
    const float ratio = d1 / d0;
    float lux;
    if(ratio < 0.26f) {
        lux = 1.29f * d0 - 2.733f * d1;
    } else if(ratio < 0.55f) {
        lux = 0.795f * d0 - 0.859f * d1;
    } else if(ratio < 1.09f) {
        lux = 0.51f * d0 - 0.345f * d1;
    } else if(ratio < 2.13f) {
        lux = 0.276f * d0 - 0.13f * d1;
    } else {
        lux = 0.0f;
    }
    return lux * 102.6f / kIntegrationMs;
}

bool bh1730_read_lux(TekoHalI2cBusHandle* handle, float* lux) {
    teko_check(handle);
    teko_check(lux);
    uint8_t raw[4];
    teko_hal_i2c_acquire(handle);
    const bool ret = read(handle, Bh1730RegData0, raw, sizeof raw);
    teko_hal_i2c_release(handle);
    if(ret) *lux = bh1730_lux_from_data(uint16_t(raw[0] | (raw[1] << 8)), uint16_t(raw[2] | (raw[3] << 8)));
    return ret;
}

} // extern "C"
