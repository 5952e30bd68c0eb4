#pragma once

// The Matter service's public interface: the on/off switch that smart-home controllers see, as a value cell, and
// the request to change it, the event hub, commissioning, the fabrics, the factory reset and the certification
// configuration. An instance made with matter_alloc and served with matter_serve without the link (the tests of
// its clients) is its own switch: the cell follows each change as asked, and every call to the peer fails.

#include <core/base.h>
#include <core/pubsub.h>
#include <core/state.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_MATTER "matter"

typedef enum : uint8_t {
    MatterSwitchStateUnknown = 0,
    MatterSwitchStateOff = 1,
    MatterSwitchStateOn = 2,
    MatterSwitchStateMax = 3,
} MatterSwitchState;

typedef enum : uint8_t {
    MatterSwitchStartupModeOff = 0,
    MatterSwitchStartupModeOn = 1,
    MatterSwitchStartupModeToggle = 2,
    MatterSwitchStartupModeLast = 3,
} MatterSwitchStartupMode;

typedef enum : uint8_t {
    MatterCommissioningStatusNeverStarted = 0,
    MatterCommissioningStatusStarted = 1,
    MatterCommissioningStatusComplete = 2,
    MatterCommissioningStatusFailed = 3,
} MatterCommissioningStatus;

typedef enum : uint8_t {
    MatterStatusOk = 0,
    MatterStatusError = 1,
    MatterStatusTimeout = 2,
    MatterStatusFsError = 3,
    MatterStatusBadConfig = 4,
    MatterStatusUnprovisioned = 5,
} MatterStatus;

typedef enum : uint8_t {
    MatterRebootAutomatically = 0,
    MatterRebootManually = 1,
} MatterReboot;

typedef struct {
    uint32_t count;
    MatterCommissioningStatus last_status;
    uint64_t last_status_at; /**< RTC time in ms of the last status report; 0 when none */
} MatterCommissionedFabrics;

typedef struct {
    char qr_code[256];
    char manual_code[27];
    uint32_t window_duration_s;
} MatterCommissioningInfo;

typedef enum : uint8_t {
    MatterCertificationTypeProduction = 0,
    MatterCertificationTypeDevelopment = 1,
    MatterCertificationTypeProvisional = 2,
    MatterCertificationTypeNone = 3,
} MatterCertificationType;

typedef struct {
    MatterCertificationType wanted;
    MatterCertificationType actual;
} MatterCertificationConfig;

typedef enum : uint8_t {
    MatterEventTypeCommissioning = 0,
    MatterEventTypeFabricCountChanged = 1,
    /** The co-processor's smart-home stack is about to restart the device. */
    MatterEventTypeWillReboot = 2,
} MatterEventType;

typedef struct {
    MatterEventType type;
    union {
        struct {
            uint8_t status;
        } commissioning;
        uint32_t fabric_count;
    };
} MatterEvent;

typedef struct Matter Matter;

Matter* matter_alloc(void);
void matter_free(Matter* matter);
/** Value cell of MatterSwitchState; a new subscriber is called at once with the current value. */
TekoState* matter_get_switch_state(Matter* matter);
/** Hub of MatterEvent. */
TekoPubSub* matter_get_pubsub(Matter* matter);
/** Queues a change of the switch; the cell follows when the change is made. */
MatterStatus matter_set_switch_state(Matter* matter, MatterSwitchState state);
/** What the switch does when the co-processor starts. */
MatterStatus matter_set_switch_startup_mode(Matter* matter, MatterSwitchStartupMode mode);
/** Opens a commissioning window: the QR code payload, the manual code and the window's length. */
MatterStatus matter_enable_commissioning(Matter* matter, MatterCommissioningInfo* info);
MatterStatus matter_get_commissioned_fabrics(Matter* matter, MatterCommissionedFabrics* fabrics);
/** The co-processor forgets every fabric; with MatterRebootAutomatically the device reboots shortly after. */
MatterStatus matter_factory_reset(Matter* matter, MatterReboot reboot);
/** Takes effect at the next start. */
MatterStatus matter_set_certification_config(Matter* matter, MatterCertificationType type);
MatterStatus matter_get_certification_config(Matter* matter, MatterCertificationConfig* config);
/** Posts the co-processor's initialisation (once, at start). */
void matter_init_backend(Matter* matter);
/** Serves requests on the calling thread until matter_stop. */
void matter_serve(Matter* matter);
void matter_stop(Matter* matter);
int32_t matter_srv(void* p);

#ifdef __cplusplus
}
#endif
