#pragma once

// Hardware modules whose own code has not landed yet, as empty stand-ins kept in hal_pending.cpp. When a module
// lands, delete its stand-in and this declaration (the linker reports a duplicate otherwise).

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The boot-time update loader: returns when no stage was started. */
void platform_boot_to_update(void);

#ifdef __cplusplus
}
#endif
