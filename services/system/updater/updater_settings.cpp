/*
 * Builds a new device's settings over zeroed memory, so unused string bytes are defined; the
 * autoupdate window of minutes 120 to 300 is 02:00 to 05:00 local time.
 */
#include "updater.h"

#include <core/check.h>

#include <cstring>

extern "C" void updater_settings_get_defaults(UpdaterSettings* settings) {
    teko_check(settings);
    memset(settings, 0, sizeof(*settings));
    strcpy(settings->check_url, "default");
    strcpy(settings->check_channel_id, "release");
    settings->check_startup_interval = 600000;
    settings->check_interval = 18000000;
    settings->autoupdate_enabled = true;
    settings->autoupdate_interval_start = 120;
    settings->autoupdate_interval_end = 300;
    settings->autoupdate_attempt_delay = 300000;
}
