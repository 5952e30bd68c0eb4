// A frame of channel 8 as the co-processor sends it: whatever the decoder lets through must be within what the
// service acts on (a known switch state, a known commissioning status, terminated codes).

#include "matter_i.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MatterPeerFrame frame;
    const char* reason = matter_frame_decode(data, size, &frame);
    if(reason) {
        if(*reason == '\0') std::abort();
        return 0;
    }
    if(size != MATTER_FRAME_SIZE || frame.type > MatterIntercomFrameTypeFabricCountUpdate) std::abort();
    if(frame.type == MatterIntercomFrameTypeSwitchState && frame.state != MatterSwitchStateOff &&
       frame.state != MatterSwitchStateOn)
        std::abort();
    if(frame.type == MatterIntercomFrameTypeCommissionStatus && frame.status > MatterCommissioningStatusFailed)
        std::abort();
    if(frame.type == MatterIntercomFrameTypePairingCodes &&
       (memchr(frame.codes.qr_code, 0, sizeof(frame.codes.qr_code)) == nullptr ||
        memchr(frame.codes.manual_code, 0, sizeof(frame.codes.manual_code)) == nullptr))
        std::abort();
    return 0;
}
