// Battery calibration files from the card. A file that loads must be usable: every reading on it gives a percent
// of 0 to 100, whatever its row count and range.

#include "power_service/power_i.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at;
};

size_t read_bytes(void* context, void* buffer, size_t size) {
    auto* b = static_cast<Bytes*>(context);
    const size_t n = size < b->size - b->at ? size : b->size - b->at;
    std::memcpy(buffer, b->data + b->at, n);
    b->at += n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes bytes = {data, size, 0};
    PowerBatCalibration* cal = power_bat_calibration_read(read_bytes, &bytes, "/fuzz.bat_cal");
    if(!cal) return 0;
    for(int32_t current : {-100000, -3000, -1, 0, 1, 2, 1500, 65535, 100000}) {
        for(int32_t mv : {0, 2500, 3700, 4200, 70000}) {
            if(power_get_battery_charge(cal, mv, current) > 100) std::abort();
        }
    }
    power_free_bat_calibration(cal);
    return 0;
}
