/*
 * Logs a warning and returns to the caller, starting no update.
 */
#include "hal_pending.h"

#include <core/log.h>

extern "C" {

void platform_boot_to_update(void) {
    TEKO_LOG_W("Boot2Update", "No update loader in this build");
}

} // extern "C"
