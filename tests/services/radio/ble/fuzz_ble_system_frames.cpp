// A frame of channel 5 as the co-processor sends it, through the checks the engine relies on: whatever passes must
// be within what the engine and the mirror act on; whatever is dropped says why.

#include "ble_i.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BleFrameHeader h;
    const char* reason = ble_frame_check(data, size, &h);
    if(reason) {
        if(*reason == '\0') std::abort();
        return 0;
    }
    if(size < BLE_FRAME_HEADER_SIZE || size > BLE_FRAME_MAX || h.data_size > size - BLE_FRAME_HEADER_SIZE) std::abort();
    if(h.source == BleIntercomFrameSourceSystem) {
        if(h.command < BleCommandInit || h.command > BleCommandForgetPairing) std::abort();
        if(h.command == BleCommandSetStatus && h.result &&
           (h.data_size < BLE_STATE_SIZE || data[BLE_FRAME_HEADER_SIZE] > BleServiceStatusError))
            std::abort();
    } else if(h.source != BleIntercomFrameSourceService || h.service_index >= BLE_SERVICE_COUNT) {
        std::abort();
    }
    return 0;
}
