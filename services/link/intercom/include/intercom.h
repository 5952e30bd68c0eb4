#pragma once

// The co-processor link (record "intercom"): eleven channels in 1024-byte frames over USART1, announced by
// each side on the meta channel. A link error is final for the run; a reset of the co-processor through the
// link brings it up again. The state cell tells.

#include <core/state.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_INTERCOM "intercom"

typedef enum {
    IntercomChannelIdInput = 0,
    IntercomChannelIdWifiControl = 1,
    IntercomChannelIdWifiData = 2,
    IntercomChannelIdStatusLights = 3,
    IntercomChannelIdCli = 4,
    IntercomChannelIdBle = 5,
    IntercomChannelIdCryptoBackup = 6,
    IntercomChannelIdTlsCrypto = 7,
    IntercomChannelIdMatter = 8,
    IntercomChannelIdSlInfo = 9,
    IntercomChannelIdDebug = 10,
    IntercomChannelIdMax = 11,
} IntercomChannelId;

typedef enum {
    IntercomStatusOk = 0,
    IntercomStatusUnknown = 1,
    IntercomStatusErrorSync = 2,
    IntercomStatusErrorFraming = 3,
    IntercomStatusErrorTimeout = 4,
} IntercomStatus;

typedef struct Intercom Intercom;
typedef struct IntercomChannel IntercomChannel;

/** Runs on the receive thread with the payload of one frame, valid only during the call. */
typedef void (*IntercomRxCallback)(const uint8_t* data, size_t size, void* context);

/** Service body "IntercomSrv". */
int32_t intercom_srv(void* context);
Intercom* intercom_alloc(void);
/** Sets the channel's callback and announces the channel; returns once the link is up. */
IntercomChannel* intercom_channel_open(Intercom* intercom, IntercomChannelId channel_id, IntercomRxCallback callback,
                                       void* context);
/** Waits until the co-processor has announced the channel, then sends in frames of at most 1019 bytes, all
 * within `timeout_ms`; the bytes handed to the transmitter. */
size_t intercom_tx(IntercomChannel* channel, const void* data, size_t data_size, uint32_t timeout_ms);
/** Resets the co-processor into its firmware and syncs with it again, as at start: meanwhile the state is
 * Unknown and sends fail at once; the channels this side opened are announced again. Any thread; returns at
 * once. A link stopped by a framing or transmit error stays stopped. */
void intercom_reset_other_side(Intercom* intercom);
/** Cell of one IntercomStatus byte. */
TekoState* intercom_get_state(const Intercom* intercom);
/** The handshake text: the build's commit hash. */
const char* intercom_get_version_string(void);
const char* intercom_channel_get_name(IntercomChannelId channel_id);

#ifdef __cplusplus
}
#endif
