#pragma once

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Keep the debug connection alive in the chip's Stop and Standby modes, or stop doing so. */
void teko_hal_debug_enable(void);
void teko_hal_debug_disable(void);
bool teko_hal_debug_is_enabled(void);

#ifdef __cplusplus
}
#endif
