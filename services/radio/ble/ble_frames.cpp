// The frames of channel 5 as the firmware reads them: every check a peer's frame must pass before the engine or
// the mirror acts on it.

#include "ble_i.h"

extern "C" {

// Packs field by field at fixed offsets, so struct padding and the host's byte order never reach
// the wire: a num of 0x01020304 fills bytes 4 to 7 as 04 03 02 01.
void ble_frame_header_write(uint8_t out[BLE_FRAME_HEADER_SIZE], const BleFrameHeader* h) {
    out[0] = h->result ? 1 : 0;
    out[1] = h->command;
    ble_put16(out + 2, h->service_index);
    ble_put32(out + 4, h->num);
    out[8] = h->source;
    out[9] = h->frame_type;
    ble_put32(out + 10, h->data_size);
}

// Takes no size, so the caller must hold at least 14 readable bytes. Any nonzero first byte reads
// as a true result.
void ble_frame_header_read(const uint8_t in[BLE_FRAME_HEADER_SIZE], BleFrameHeader* h) {
    h->result = in[0] != 0;
    h->command = in[1];
    h->service_index = ble_get16(in + 2);
    h->num = ble_get32(in + 4);
    h->source = in[8];
    h->frame_type = in[9];
    h->data_size = ble_get32(in + 10);
}

// A wrong size leaves h untouched, since both length tests come before the header is read; later
// refusals leave it filled.
const char* ble_frame_check(const uint8_t* frame, size_t size, BleFrameHeader* h) {
    if(size < BLE_FRAME_HEADER_SIZE) return "shorter than its header";
    if(size > BLE_FRAME_MAX) return "longer than 1004 bytes";
    ble_frame_header_read(frame, h);
    if(h->source != BleIntercomFrameSourceSystem && h->source != BleIntercomFrameSourceService) return "unknown source";
    if(h->frame_type != BleIntercomFrameTypeRequest && h->frame_type != BleIntercomFrameTypeResponse)
        return "unknown frame type";
    // The size test above keeps this subtraction from wrapping, and no sum is formed that a huge
    // data_size could overflow. A 20-byte frame has room for 6 data bytes, so a data_size of 7 is
    // refused.
    if(h->data_size > size - BLE_FRAME_HEADER_SIZE) return "data past the end";
    const uint8_t* data = frame + BLE_FRAME_HEADER_SIZE;
    if(h->source == BleIntercomFrameSourceSystem) {
        if(h->command == BleCommandUnknown || h->command > BleCommandForgetPairing) return "unknown command";
        const bool response = h->frame_type == BleIntercomFrameTypeResponse;
        if(response && (h->command == BleCommandDeinit || h->command == BleCommandSetStatus))
            return "a response nobody asked for";
        if(h->command == BleCommandSetStatus && h->result) {
            // Must come before data[0] is read, as the frame may end right after its header.
            if(h->data_size < BLE_STATE_SIZE) return "a status report shorter than 19 bytes";
            if(data[0] > BleServiceStatusError) return "a status above 6";
        }
        // The length is tested before data[0], so an answer without data causes no read past the
        // frame.
        if(h->command == BleCommandEnable && response && h->result && h->data_size == 1 &&
           data[0] > BleServiceStatusError)
            return "a status above 6";
        if(h->command == BleCommandGetStatus && response && h->result && h->data_size == BLE_STATE_SIZE &&
           data[0] > BleServiceStatusError)
            return "a status above 6";
        return nullptr;
    }
    if(h->service_index >= BLE_SERVICE_COUNT) return "no such service";
    if(h->command < BleServiceCommandInit || h->command > BleServiceCommandUpdate) return "unknown service command";
    if(h->command == BleServiceCommandInit && h->frame_type == BleIntercomFrameTypeRequest)
        return "an Init request from the peer";
    return nullptr;
}

} // extern "C"
