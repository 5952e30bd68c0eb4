#include "storage_board_power.h"

#include <power.h>

// The power service's stand-in on the test board; a test that runs the service itself links its own.
extern "C" __attribute__((weak)) TekoPubSub* power_get_pubsub(Power* power) {
    return power->event_pubsub;
}
