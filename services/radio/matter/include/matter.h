#pragma once

// Stand-in of the Matter service: the on/off switch that smart-home controllers see, as a value cell, and the
// request to change it, and the event hub. A controller's change arrives as a new value of the cell.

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

typedef enum {
    MatterStatusOk = 0,
    MatterStatusTimeout = 1,
    MatterStatusError = 2,
} MatterStatus;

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
/** Serves change requests on the calling thread until matter_stop. */
void matter_serve(Matter* matter);
void matter_stop(Matter* matter);
int32_t matter_srv(void* p);

#ifdef __cplusplus
}
#endif
