// The frames of channel 8 as the firmware reads and builds them.

#include "matter_i.h"

#include <cstring>

extern "C" {

const char* matter_frame_decode(const uint8_t* frame, size_t size, MatterPeerFrame* out) {
    if(size != MATTER_FRAME_SIZE) return "not 538 bytes";
    std::memset(out, 0, sizeof(*out));
    out->type = frame[0];
    switch(frame[0]) {
    case MatterIntercomFrameTypeSwitchState:
        if(frame[2] != MatterSwitchStateOff && frame[2] != MatterSwitchStateOn) return "an unknown switch state";
        out->state = frame[2];
        return nullptr;
    case MatterIntercomFrameTypePairingCodes:
        out->codes.success = frame[2] != 0;
        std::memcpy(out->codes.qr_code, frame + 3, 255);
        std::memcpy(out->codes.manual_code, frame + 259, 26);
        return nullptr;
    case MatterIntercomFrameTypeCommissionStatus:
        if(frame[2] > MatterCommissioningStatusFailed) return "an unknown commissioning status";
        out->status = frame[2];
        return nullptr;
    case MatterIntercomFrameTypeFabricCountUpdate:
        out->fabric_count = frame[2];
        return nullptr;
    default:
        if(frame[0] > MatterIntercomFrameTypeFabricCountUpdate) return "an unknown type";
        return nullptr;
    }
}

void matter_frame_build_init(uint8_t frame[MATTER_FRAME_SIZE], uint8_t hw_version, const char* hw_version_str,
                             const MatterCertificateDeclaration* cd) {
    std::memset(frame, 0, MATTER_FRAME_SIZE);
    frame[0] = MatterIntercomFrameTypeInitialization;
    frame[2] = hw_version;
    std::strncpy(reinterpret_cast<char*>(frame + 3), hw_version_str, 19);
    std::memcpy(frame + 24, cd->data, sizeof(cd->data));
    frame[536] = uint8_t(cd->length);
    frame[537] = uint8_t(cd->length >> 8);
}

} // extern "C"
