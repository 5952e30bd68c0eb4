#pragma once

// The link's wire frame: 1024 bytes, little-endian fields, a CRC-16 over the header and the payload only.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define INTERCOM_FRAME_SIZE 1024u
#define INTERCOM_FRAME_DATA_SIZE 1019u
#define INTERCOM_FRAME_HEADER_SIZE 3u
#define INTERCOM_META_CHANNEL 11u

typedef struct __attribute__((packed)) {
    uint8_t channel_id;
    uint16_t data_size;
    uint8_t data[INTERCOM_FRAME_DATA_SIZE];
    uint16_t check;
} IntercomFrame;

typedef enum {
    IntercomMetaFrameTypeChannelReady = 0,
    IntercomMetaFrameTypeHeartbeat = 1,
} IntercomMetaFrameType;

typedef struct __attribute__((packed)) {
    uint8_t type;
    uint8_t channel_id;
} IntercomMetaFrame;

/** Polynomial 0x0007, initial 0, most significant bit first, no reflection, no final XOR. */
uint16_t intercom_crc16(const uint8_t* data, size_t size);
/** Fills channel, size (cut at 1019), payload and check; the rest of the data area is left as it was. */
size_t intercom_frame_build(IntercomFrame* frame, uint8_t channel_id, const void* data, size_t size);
/** The size is below 1020 and the check matches the header and payload. */
bool intercom_frame_is_valid(const IntercomFrame* frame);

#ifdef __cplusplus
}
#endif
