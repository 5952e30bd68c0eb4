/*
 * Estimates battery charge from voltage and current by looking up a voltage curve per current
 * level, and holds the small decision rules built on that charge. Curves come either from a table
 * encoded at compile time or from a calibration read through a callback; both use the same packed
 * row layout, so one decoder serves both. A lookup picks a row by current, then walks it for the
 * nearest voltage. The state, limit and smoothing functions keep no state of their own: the caller
 * passes in the previous value.
 */
#include "power_i.h"

#include <core/check.h>
#include <core/log.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint16_t kPercentPoints = 21;
constexpr uint16_t kCurrentPoints = 21;
constexpr size_t kRowBytes = kPercentPoints + 4;

using Row = std::array<int, kPercentPoints>;

// Measured at -3000, 0 and +3000 mA; the rows between are interpolated.
constexpr Row kDischarge = {2643, 2738, 2849, 2956, 3034, 3094, 3141, 3190, 3239, 3288, 3336,
                            3384, 3419, 3472, 3512, 3560, 3609, 3649, 3678, 3705, 3893};
constexpr Row kRest = {3026, 3251, 3338, 3412, 3475, 3530, 3573, 3619, 3663, 3709, 3755,
                       3801, 3845, 3884, 3924, 3974, 4020, 4056, 4076, 4094, 4173};
constexpr Row kCharge = {3433, 3737, 3787, 3807, 3833, 3859, 3885, 3904, 3925, 3950, 3980,
                         4008, 4032, 4053, 4077, 4104, 4133, 4151, 4160, 4182, 4213};

// Integer division truncates towards zero, so negative sums are mirrored to round the same way.
// Between 2643 and 3026 at step 1 the sum is 26813, giving 2681.
constexpr int lerp(int a, int b, int step) {
    // step of 10 between the measured rows, rounded to the nearest millivolt
    const int num = a * (10 - step) + b * step;
    return num >= 0 ? (num + 5) / 10 : -((-num + 5) / 10);
}

// Bucket 0 is the full discharge row, 10 the rest row and 20 the full charge row, so neighbouring
// buckets are 300 mA apart.
constexpr Row row_of(int bucket) {
    Row row{};
    for(size_t p = 0; p < kPercentPoints; p++) {
        row[p] = bucket <= 10 ? lerp(kDischarge[p], kRest[p], bucket) : lerp(kRest[p], kCharge[p], bucket - 10);
    }
    return row;
}

// Each row packs as two 16-bit voltages, 17 signed one-byte differences, then two more 16-bit
// voltages: 4 + 17 + 4 = 25 bytes. The ends are stored whole because the curve is steep there; the
// rest row climbs 225 mV between its first two points, too much for a signed byte. Any change here
// must be matched in power_get_battery_charge.
constexpr std::array<uint8_t, kCurrentPoints * kRowBytes> encode_table() {
    std::array<uint8_t, kCurrentPoints * kRowBytes> out{};
    for(int bucket = 0; bucket < kCurrentPoints; bucket++) {
        const Row row = row_of(bucket);
        size_t at = size_t(bucket) * kRowBytes;
        // Low byte first, the order le16 reads back.
        auto put16 = [&](int v) {
            out[at++] = uint8_t(v & 0xFF);
            out[at++] = uint8_t((v >> 8) & 0xFF);
        };
        put16(row[0]);
        put16(row[1]);
        for(size_t p = 2; p + 2 < kPercentPoints; p++) out[at++] = uint8_t(int8_t(row[p] - row[p - 1]));
        put16(row[kPercentPoints - 2]);
        put16(row[kPercentPoints - 1]);
    }
    return out;
}

// Guards the narrowing cast in encode_table: a step outside -128..127 would wrap silently and
// shift every later difference-coded point in the row, so the build stops instead.
constexpr bool differences_fit() {
    for(int bucket = 0; bucket < kCurrentPoints; bucket++) {
        const Row row = row_of(bucket);
        for(size_t p = 2; p + 2 < kPercentPoints; p++) {
            const int d = row[p] - row[p - 1];
            if(d < -128 || d > 127) return false;
        }
    }
    return true;
}
static_assert(differences_fit(), "a point of the built-in table is too far from the one before");

constexpr auto kCrudeCurves = encode_table();
static_assert(kCrudeCurves.size() == 525);

// The true flag marks static storage, which power_free_bat_calibration must leave alone.
const PowerBatCalibration kCrude = {kCrudeCurves.data(), kPercentPoints, kCurrentPoints, 3000, 10, true};

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
long round_away(double v) {
    return long(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// Beyond these a file is not a calibration of this battery but damage: its rows would not fit in memory.
constexpr uint16_t kMaxPercentPoints = 101;
constexpr uint16_t kMaxCurrentPoints = 64;

} // namespace

// Reads the header and then the curves with two consecutive calls, so the callback must carry on
// where it stopped. On success the caller owns the result and releases it with
// power_free_bat_calibration.
extern "C" PowerBatCalibration* power_bat_calibration_read(PowerBatCalRead read, void* context, const char* path) {
    uint8_t header[16];
    if(read(context, header, sizeof header) != sizeof header) {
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
    // Four points is the minimum because a row always holds two whole voltages at each end.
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
    if(read(context, curves, size) != size) {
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

extern "C" {

const PowerBatCalibration* power_get_crude_calibration(void) {
    return &kCrude;
}

// The struct and its curves are separate allocations, and the curves go first because their
// pointer lives in the struct.
void power_free_bat_calibration(PowerBatCalibration* cal) {
    if(cal == nullptr || cal->is_in_flash) return;
    free(const_cast<uint8_t*>(cal->curves));
    free(cal);
}

uint8_t power_get_battery_charge(const PowerBatCalibration* cal, int32_t voltage_mv, int32_t current_ma) {
    teko_check(cal);
    teko_check(cal->percent_points >= 4 && cal->current_points > 0 && cal->current_range > 0);
    if(current_ma >= 2) voltage_mv -= 10;
    const long half = cal->current_points / 2;
    // With 21 rows and a 3000 mA range, 0 mA gives bucket 10 and 1500 mA gives 15. Currents beyond
    // the range are clamped to the first or last row below and marked in the log.
    const long bucket = round_away(double(half) + double(half) * current_ma / cal->current_range);
    const bool out_of_range = bucket < 0 || bucket >= cal->current_points;
    const long row_index = bucket < 0 ? 0 : (bucket >= cal->current_points ? cal->current_points - 1 : bucket);
    const uint16_t points = cal->percent_points;
    const uint8_t* row = cal->curves + size_t(row_index) * (points + 4u);

    long best_percent = 0;
    long best_distance = -1;
    int32_t mv = 0;
    for(uint16_t i = 0; i < points; i++) {
        if(i < 2) {
            mv = le16(row + 2 * i);
        } else if(i + 2 < points) {
            // Differences build on the previous point, so the walk must start at the first point
            // and cannot skip ahead.
            mv += int8_t(row[4 + (i - 2)]);
        } else {
            mv = le16(row + 4 + (points - 4) + 2 * (i - (points - 2)));
        }
        const long distance = std::labs(long(mv) - long(voltage_mv));
        // Strict comparison keeps the lower percentage on a tie. At 3755 mV and 0 mA the built-in
        // table matches point 10, giving 10 * 100 / 20 = 50%.
        if(best_distance < 0 || distance < best_distance) {
            best_distance = distance;
            best_percent = long(i) * 100 / (points - 1);
        }
    }
    TEKO_LOG_T(POWER_SOC_TAG, "%ldmV, %ldmA => %ld%% (%ld%%..%ld%%), Ibkt=%ld%s, ΔmV=%ld", long(voltage_mv),
               long(current_ma), best_percent, long(best_percent * (100 - cal->tolerance) / 100),
               long(best_percent * (100 + cal->tolerance) / 100), row_index, out_of_range ? " (out of range)" : "",
               best_distance);
    return uint8_t(best_percent);
}

// A higher percent gives a larger r and a lower temperature. About 59.2 percent makes r 10000,
// where the logarithm is zero and the result is 25 °C. The logarithm needs a positive r, which
// holds for inputs above 0 and below roughly 85.8.
float power_get_temperature_battery_celsius(float percent) {
    const double p = 1.0 - double(percent) / 100.0;
    const double r = 1.0 / (p / ((1.0 - p) * 5230.0) - 3.164557e-5);
    return float(1.0 / (std::log(r / 10000.0) * 2.95858e-4 + 0.0033540165) - 273.15);
}

// The thresholds overlap so that a wavering reading does not flip the state: Low starts at 11 but
// ends only above 18, and Critical starts at 1 but holds up to 8.
PowerBatteryState power_battery_state_next(PowerBatteryState state, uint8_t p, bool charging) {
    if(charging) return PowerBatteryStateNormal;
    switch(state) {
    case PowerBatteryStateNormal:
        if(p <= 1) return PowerBatteryStateCritical;
        if(p <= 11) return PowerBatteryStateLow;
        return state;
    case PowerBatteryStateLow:
        if(p > 18) return PowerBatteryStateNormal;
        if(p <= 1) return PowerBatteryStateCritical;
        return state;
    case PowerBatteryStateCritical:
        if(p > 18) return PowerBatteryStateNormal;
        if(p >= 9) return PowerBatteryStateLow;
        return state;
    }
    return state;
}

int power_charge_limit_action(uint32_t limit, uint8_t charge) {
    // Limits of 10 or less are ignored too, which keeps the unsigned subtraction below from
    // wrapping.
    if(limit >= 100 || limit <= 10) return 0;
    if(charge >= limit) return -1;
    // The 10-point gap prevents rapid switching: with a limit of 80, charging stops at 80, resumes
    // at 70, and 71 to 79 changes nothing.
    if(charge <= limit - 10) return 1;
    return 0;
}

float power_charge_smooth(float last, uint8_t q, int32_t current_ma) {
    // A negative last means there is no earlier value, so the reading is taken whole.
    if(last < 0) return float(q);
    // Readings that contradict the current's direction are dropped. From 50 while charging, a
    // reading of 60 gives 50.5, but 40 leaves 50.
    const bool towards = current_ma > 0 ? float(q) > last : float(q) < last;
    return towards ? 0.95f * last + 0.05f * float(q) : last;
}

} // extern "C"
