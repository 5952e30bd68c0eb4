#include "power_i.h"

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <storage.h>

#include <cstdlib>
#include <cstring>

namespace {

// Beyond these a file is not a calibration of this battery but damage: its rows would not fit in memory.
constexpr uint16_t kMaxPercentPoints = 101;
constexpr uint16_t kMaxCurrentPoints = 64;

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

PowerBatCalibration* read_calibration(File* file, const char* path) {
    uint8_t header[16];
    if(storage_file_read(file, header, sizeof header) != sizeof header) {
        TEKO_LOG_E(POWER_SOC_TAG, "Incomplete header: %s", path);
        return nullptr;
    }
    if(std::memcmp(header, "qrvbcal", 7) != 0) {
        TEKO_LOG_E(POWER_SOC_TAG, "Signature mismatch: %s", path);
        return nullptr;
    }
    if(header[7] != 0) {
        TEKO_LOG_E(POWER_SOC_TAG, "Unsupported version: %s declares %hhu, we only support %d", path, header[7], 0);
        return nullptr;
    }
    const uint16_t tolerance = le16(&header[8]);
    const uint16_t range = le16(&header[10]);
    const uint16_t percent_points = le16(&header[12]);
    const uint16_t current_points = le16(&header[14]);
    // A zero range or row count would divide by zero; sizes past the bounds would exhaust the heap.
    if(percent_points < 4 || percent_points > kMaxPercentPoints || current_points == 0 ||
       current_points > kMaxCurrentPoints || range == 0) {
        TEKO_LOG_E(POWER_SOC_TAG, "Malformed header: %s (%hu points, %hu rows, range %hu mA)", path, percent_points,
                   current_points, range);
        return nullptr;
    }
    const size_t size = size_t(current_points) * (size_t(percent_points) + 4);
    auto* curves = static_cast<uint8_t*>(malloc(size));
    if(storage_file_read(file, curves, size) != size) {
        TEKO_LOG_E(POWER_SOC_TAG, "Incomplete curves: %s", path);
        free(curves);
        return nullptr;
    }
    TEKO_LOG_I(POWER_SOC_TAG, "Loaded cal: -%hdmA<=I<=%hdmA, Istep=%hdmA, %%step=%hd%%, tol=+/-%hd%%", int16_t(range),
               int16_t(range), int16_t(2 * range / current_points), int16_t(100 / percent_points), int16_t(tolerance));
    auto* cal = static_cast<PowerBatCalibration*>(malloc(sizeof(PowerBatCalibration)));
    *cal = PowerBatCalibration{curves, percent_points, current_points, range, tolerance, false};
    return cal;
}

} // namespace

extern "C" PowerBatCalibration* power_load_bat_calibration(const char* path) {
    teko_check(path);
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    File* file = storage_file_alloc(storage);
    PowerBatCalibration* cal = nullptr;
    if(!storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING)) {
        TEKO_LOG_E(POWER_SOC_TAG, "Failed to open file: %s", path);
    } else {
        cal = read_calibration(file, path);
    }
    storage_file_close(file);
    storage_file_free(file);
    teko_record_close(RECORD_STORAGE);
    return cal;
}
