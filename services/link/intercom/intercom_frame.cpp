/*
 * Builds and checks the link's frames, with a CRC that covers the header and the used payload but
 * not the unused rest.
 */
#include "intercom_frame.h"

#include <cstring>

static_assert(sizeof(IntercomFrame) == INTERCOM_FRAME_SIZE, "the wire frame has no padding");
static_assert(offsetof(IntercomFrame, check) == 1022, "the check sits at byte 1022");

extern "C" {

uint16_t intercom_crc16(const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for(size_t i = 0; i < size; i++) {
        uint16_t a = uint16_t(data[i] ^ (crc >> 8));
        // Multiplies the byte by 7, the polynomial, in one step: with crc 0, byte 0x01 gives
        // 0x0007 and 0x80 gives 0x0380.
        crc = uint16_t((a << 1) ^ (a << 2) ^ a ^ (crc << 8));
    }
    return crc;
}

size_t intercom_frame_build(IntercomFrame* frame, uint8_t channel_id, const void* data, size_t size) {
    if(size > INTERCOM_FRAME_DATA_SIZE) size = INTERCOM_FRAME_DATA_SIZE;
    frame->channel_id = channel_id;
    frame->data_size = uint16_t(size);
    if(size) memcpy(frame->data, data, size);
    frame->check = intercom_crc16(reinterpret_cast<const uint8_t*>(frame), INTERCOM_FRAME_HEADER_SIZE + size);
    return size;
}

bool intercom_frame_is_valid(const IntercomFrame* frame) {
    // Checked first, since it bounds the CRC's read to 1022 bytes.
    if(frame->data_size > INTERCOM_FRAME_DATA_SIZE) return false;
    return frame->check ==
           intercom_crc16(reinterpret_cast<const uint8_t*>(frame), INTERCOM_FRAME_HEADER_SIZE + frame->data_size);
}

} // extern "C"
