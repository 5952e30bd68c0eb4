#pragma once

// The link by which an event loop watches one synchronisation object. The objects notify it after every state
// change; the loop reads the object's level through its contract.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoEventLoopEventIn = 0x00000001U,
    TekoEventLoopEventOut = 0x00000002U,
    TekoEventLoopEventMask = 0x00000003U,
    TekoEventLoopEventFlagEdge = 0x00000004U,
    TekoEventLoopEventFlagOnce = 0x00000008U,
    TekoEventLoopEventFlagMask = 0xFFFFFFFCU,
    TekoEventLoopEventReserved = 0xFFFFFFFFU,
} TekoEventLoopEvent;

typedef struct TekoEventLoopItem TekoEventLoopItem;

typedef struct {
    TekoEventLoopItem* item_in;
    TekoEventLoopItem* item_out;
} TekoEventLoopLink;

typedef void* TekoEventLoopObject;

typedef TekoEventLoopLink* (*TekoEventLoopContractGetLink)(TekoEventLoopObject object);
typedef bool (*TekoEventLoopContractGetLevel)(TekoEventLoopObject object, TekoEventLoopEvent event);

typedef struct {
    TekoEventLoopContractGetLink get_link;
    TekoEventLoopContractGetLevel get_level;
} TekoEventLoopContract;

/** Wakes the loop item watching `event` (In first, else Out); callable from any context. */
void teko_event_loop_link_notify(TekoEventLoopLink* link, TekoEventLoopEvent event);

#ifdef __cplusplus
}
#endif
