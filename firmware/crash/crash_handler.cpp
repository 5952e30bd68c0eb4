/*
 * Chooses to halt when a debugger is attached or the NVM debug flag is set.
 */
#include "crash_handler.h"

#include "teko_hal_nvm.h"

extern "C" bool teko_crash_handler(bool dap_debug) {
    if(dap_debug) return false;
    return !teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug);
}
