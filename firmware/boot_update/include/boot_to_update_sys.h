#pragma once

// Entry of the boot-time update loader and its set-up of the card and volumes.

#include "boot_to_update.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Runs the loader; returns only when no stage was started (the caller resets into a normal boot). */
void platform_boot_to_update(void);

void platform_boot_update_sys_init(void);
void platform_boot_update_sys_deinit(void);
/** Brings up the card and mounts both volumes. */
bool platform_boot_update_mount_fs(void);
/** Mount, then pointer, manifest, stage and jump; reports whether the volumes were mounted. */
void platform_boot_exec_update(TekoString** out_update_config_path, bool* out_fs_mounted);

#ifdef __cplusplus
}
#endif
