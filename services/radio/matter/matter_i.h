#pragma once

// The Matter service's inside, for its own files, its tests and its fuzz target: the frames of link channel 8 and
// the certification declarations.

#include <matter.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MATTER_TAG "Matter"
#define MATTER_CERT_TAG "MatterCert"
#define MATTER_FRAME_SIZE 538u
#define MATTER_CD_MAX 511u
#define MATTER_CD_DIR "/ext/apps_assets/matter"
#define MATTER_SELECTION_DIR "/ext/apps_data/matter"
#define MATTER_SELECTION_PATH MATTER_SELECTION_DIR "/cd_selection.txt"
#define MATTER_WINDOW_S 900u

typedef enum {
    MatterIntercomFrameTypeInitialization = 0,
    MatterIntercomFrameTypeBackendReady = 1,
    MatterIntercomFrameTypeSwitchState = 2,
    MatterIntercomFrameTypeSwitchStartupMode = 3,
    MatterIntercomFrameTypeReset = 4,
    MatterIntercomFrameTypeCommission = 5,
    MatterIntercomFrameTypePairingCodes = 6,
    MatterIntercomFrameTypeCommissionStatus = 7,
    MatterIntercomFrameTypeFabricCountUpdate = 8,
} MatterIntercomFrameType;

typedef struct {
    uint8_t data[512];
    uint16_t length;
} MatterCertificateDeclaration;

/** A frame from the co-processor as the service acts on it. */
typedef struct {
    uint8_t type;
    union {
        uint8_t state; /**< SwitchState: Off or On */
        struct {
            bool success;
            char qr_code[256]; /**< terminated */
            char manual_code[27]; /**< terminated */
        } codes;
        uint8_t status; /**< CommissionStatus: at most Failed */
        uint8_t fabric_count;
    };
} MatterPeerFrame;

/** Reads a frame from the co-processor: null when it may be acted on, else why it is dropped (a size other than
 * 538, a type above 8, a switch state above 2 (or Unknown), a commissioning status above 3). The codes are cut at
 * their fields' ends. */
const char* matter_frame_decode(const uint8_t* frame, size_t size, MatterPeerFrame* out);
/** The 538-byte Initialization frame. */
void matter_frame_build_init(uint8_t frame[MATTER_FRAME_SIZE], uint8_t hw_version, const char* hw_version_str,
                             const MatterCertificateDeclaration* cd);

/** The file name part of a type ("production", "dev", "certification"); null for another value. */
const char* matter_certification_file_name(MatterCertificationType type);
/** Reads the selection and picks the declaration in use. */
void matter_certification_load(MatterCertificationConfig* config);
/** Reads the declaration of `type`: Ok, or FsError when it is missing, empty or over 511 bytes. */
MatterStatus matter_certification_get_cd(MatterCertificationType type, MatterCertificateDeclaration* cd);
MatterStatus matter_certification_set_config(MatterCertificationType type);

#ifdef __cplusplus
}
#endif
