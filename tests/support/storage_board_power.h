#pragma once

// The power record of the test board: a hub the test publishes on.

#include <core/pubsub.h>

struct Power {
    TekoPubSub* event_pubsub;
};
