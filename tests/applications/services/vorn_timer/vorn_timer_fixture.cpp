#include "vorn_timer_fixture.h"

// The storage service subscribes to the power service's hub; the fixture's power record holds one.
extern "C" TekoPubSub* power_get_pubsub(Power* power) {
    return power->event_pubsub;
}
