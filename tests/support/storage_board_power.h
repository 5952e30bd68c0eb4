#pragma once

// The power record of the test board: a hub the test publishes on, and the battery facts it gives.

#include <core/pubsub.h>

#include <power.h>

struct Power {
    TekoPubSub* event_pubsub;
};

/** What power_get_info gives from now on (at first: 80 %, not charging). */
void storage_board_power_set_info(const PowerInfo& info);
/** Reboots asked for with power_reboot, and the mode of the last one. */
int storage_board_power_reboots(PowerRebootMode* last);
