#include "bq25798/bq25798.h"

#include <core/check.h>
#include <core/log.h>

#define TAG "bq25798"

namespace {

constexpr uint32_t kTimeoutMs = 50;

constexpr uint8_t kRegChargeVoltageLimit = 0x01;
constexpr uint8_t kRegChargeCurrentLimit = 0x03;
constexpr uint8_t kRegInputCurrentLimit = 0x06;
constexpr uint8_t kRegTermination = 0x09;
constexpr uint8_t kRegChargerControl0 = 0x0F;
constexpr uint8_t kRegChargerControl1 = 0x10;
constexpr uint8_t kRegChargerControl2 = 0x11;
constexpr uint8_t kRegChargerControl3 = 0x12;
constexpr uint8_t kRegChargerControl5 = 0x14;
constexpr uint8_t kRegTemperatureControl = 0x17;
constexpr uint8_t kRegNtcControl0 = 0x18;
constexpr uint8_t kRegStatus0 = 0x1B;
constexpr uint8_t kRegFault0 = 0x20;
constexpr uint8_t kRegFlag0 = 0x22;
constexpr uint8_t kRegMask0 = 0x28;
constexpr uint8_t kRegAdcControl = 0x2E;
constexpr uint8_t kRegIbusAdc = 0x31;
constexpr uint8_t kRegVbatAdc = 0x3B;
constexpr uint8_t kRegPartInfo = 0x48;

constexpr uint8_t kRegRst = 0x40;
constexpr uint8_t kWdRst = 1u << 3;
constexpr uint8_t kEnChg = 1u << 5;
constexpr uint8_t kPfmFwdDis = 1u << 4;
constexpr uint8_t kEnExtIlim = 1u << 1;
constexpr uint8_t kEnIbat = 1u << 5;
constexpr uint8_t kSfetPresent = 1u << 7;
constexpr uint8_t kSdrvDly = 1u << 0;
constexpr uint8_t kAdcEn = 0x80;

uint16_t be16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}

} // namespace

extern "C" {

bool bq25798_read_mem(TekoHalI2cBusHandle* handle, uint8_t reg, uint8_t* buffer, size_t length) {
    teko_check(handle);
    return teko_hal_i2c_read_mem(handle, BQ25798_ADDRESS, reg, buffer, length, kTimeoutMs);
}

bool bq25798_read_reg_8(TekoHalI2cBusHandle* handle, uint8_t reg, uint8_t* value) {
    teko_check(handle);
    return teko_hal_i2c_read_reg_8(handle, BQ25798_ADDRESS, reg, value, kTimeoutMs);
}

bool bq25798_write_reg_8(TekoHalI2cBusHandle* handle, uint8_t reg, uint8_t value) {
    teko_check(handle);
    return teko_hal_i2c_write_reg_8(handle, BQ25798_ADDRESS, reg, value, kTimeoutMs);
}

bool bq25798_write_reg_16(TekoHalI2cBusHandle* handle, uint8_t reg, uint16_t value) {
    teko_check(handle);
    return teko_hal_i2c_write_reg_16(handle, BQ25798_ADDRESS, reg, value, kTimeoutMs);
}

bool bq25798_init(TekoHalI2cBusHandle* handle) {
    uint8_t info = 0;
    const bool ret = bq25798_read_reg_8(handle, kRegPartInfo, &info);
    const unsigned part = (info >> 3) & 0x7;
    TEKO_LOG_I(TAG, "ret: %u pn: %u rev: %u", unsigned(ret), part, unsigned(info & 0x7));
    return ret && part == 3;
}

bool bq25798_reset(TekoHalI2cBusHandle* handle) {
    return bq25798_write_reg_8(handle, kRegTermination, kRegRst);
}

bool bq25798_set_cfg(TekoHalI2cBusHandle* handle) {
    uint8_t value = 0;
    // Watchdog off, kicked once so the change holds.
    bq25798_read_reg_8(handle, kRegChargerControl1, &value);
    bq25798_write_reg_8(handle, kRegChargerControl1, uint8_t((value & 0xF0) | kWdRst));
    // Only VBUS-present may raise the interrupt line.
    bq25798_write_reg_8(handle, kRegMask0, 0xFE);
    for(uint8_t reg = kRegMask0 + 1; reg <= kRegMask0 + 3; reg++) bq25798_write_reg_8(handle, reg, 0xFF);
    bq25798_write_reg_8(handle, kRegAdcControl, kAdcEn);
    bq25798_write_reg_8(handle, kRegChargerControl2, 0x00);
    value = 0;
    bq25798_read_reg_8(handle, kRegChargerControl3, &value);
    bq25798_write_reg_8(handle, kRegChargerControl3, uint8_t(value | kPfmFwdDis));
    value = 0;
    bq25798_read_reg_8(handle, kRegChargerControl5, &value);
    bq25798_write_reg_8(handle, kRegChargerControl5, uint8_t((value & ~kEnExtIlim) | kEnIbat | kSfetPresent));
    bq25798_write_reg_8(handle, kRegTemperatureControl, 0x72);
    bq25798_write_reg_8(handle, kRegNtcControl0, 0x34);
    bq25798_set_input_current_limit(handle, 500);
    return true;
}

bool bq25798_adc_enable(TekoHalI2cBusHandle* handle, bool enabled) {
    return bq25798_write_reg_8(handle, kRegAdcControl, enabled ? kAdcEn : 0x00);
}

bool bq25798_get_charger_status(TekoHalI2cBusHandle* handle, Bq25798ChargerStatus* status) {
    teko_check(status);
    return bq25798_read_mem(handle, kRegStatus0, status->status, sizeof status->status);
}

bool bq25798_get_charger_fault(TekoHalI2cBusHandle* handle, Bq25798ChargerFault* fault) {
    teko_check(fault);
    return bq25798_read_mem(handle, kRegFault0, fault->fault, sizeof fault->fault);
}

bool bq25798_get_charger_irq_flags(TekoHalI2cBusHandle* handle, uint32_t* flags) {
    teko_check(flags);
    uint8_t raw[4] = {};
    const bool ret = bq25798_read_mem(handle, kRegFlag0, raw, sizeof raw);
    *flags = uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24;
    return ret;
}

bool bq25798_get_adc_values(TekoHalI2cBusHandle* handle, Bq25798AdcValues* values) {
    teko_check(values);
    uint8_t raw[8];
    if(!bq25798_read_mem(handle, kRegIbusAdc, raw, 6)) return false;
    // IBUS, IBAT and TDIE are two's complement; VBUS, VBAT, VSYS and TS are not.
    values->usb_i = int16_t(be16(&raw[0]));
    values->bat_i = int16_t(be16(&raw[2]));
    values->usb_v = be16(&raw[4]);
    // A failed second read leaves its values as they were rather than filling them from a stale buffer.
    if(!bq25798_read_mem(handle, kRegVbatAdc, raw, 8)) return false;
    values->bat_v = be16(&raw[0]);
    values->sys_v = be16(&raw[2]);
    values->temp_bat_pct = float(be16(&raw[4])) * 0.0976563f;
    values->temp_charger = float(int16_t(be16(&raw[6]))) * 0.5f;
    return true;
}

bool bq25798_set_input_current_limit(TekoHalI2cBusHandle* handle, uint32_t value_ma) {
    teko_check(value_ma <= 3300);
    bq25798_write_reg_16(handle, kRegInputCurrentLimit, uint16_t(value_ma / 10));
    return true;
}

bool bq25798_set_charge_current_limit(TekoHalI2cBusHandle* handle, uint32_t value_ma) {
    teko_check(value_ma <= 5000);
    return bq25798_write_reg_16(handle, kRegChargeCurrentLimit, uint16_t((value_ma / 10) & 0x1FF));
}

bool bq25798_set_charge_voltage_limit(TekoHalI2cBusHandle* handle, uint32_t value_mv) {
    teko_check(value_mv <= 4200);
    return bq25798_write_reg_16(handle, kRegChargeVoltageLimit, uint16_t((value_mv / 10) & 0x7FF));
}

bool bq25798_charge_enable(TekoHalI2cBusHandle* handle, bool enable) {
    uint8_t value = 0;
    if(!bq25798_read_reg_8(handle, kRegChargerControl0, &value)) return false;
    value = enable ? uint8_t(value | kEnChg) : uint8_t(value & ~kEnChg);
    return bq25798_write_reg_8(handle, kRegChargerControl0, value);
}

bool bq25798_is_charge_enabled(TekoHalI2cBusHandle* handle) {
    uint8_t value = 0;
    return bq25798_read_reg_8(handle, kRegChargerControl0, &value) && (value & kEnChg);
}

bool bq25798_power_switch(TekoHalI2cBusHandle* handle, Bq25798PowerSwitch value) {
    teko_check(uint32_t(value) <= 3);
    uint8_t reg = 0;
    if(!bq25798_read_reg_8(handle, kRegChargerControl2, &reg)) return false;
    reg = uint8_t((reg & ~0x06u) | kSdrvDly | (uint32_t(value) << 1));
    return bq25798_write_reg_8(handle, kRegChargerControl2, reg);
}

} // extern "C"
