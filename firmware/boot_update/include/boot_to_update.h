#pragma once

// Boot-time update loader: runs instead of the scheduler when the boot mode asks for an update, loads the stage
// that the pending update's manifest names, checks its CRC-32 and hands the chip to it. Every failure returns,
// silently, and the caller resets into a normal boot.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <core/teko_string.h>
#include <fatfs.h>
#include <update_manifest/update_manifest.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BOOT_UPDATE_POINTER_FILE "1:/.sys_update.txt"
#define BOOT_UPDATE_POINTER_MAX 255u
#define BOOT_UPDATE_MANIFEST_MAX 2047u
#define BOOT_UPDATE_STAGE_MAX 0x200000u

typedef struct {
    FATFS fs;
    char path[256];
} MountPoint;

/** The manifest path the pointer file names, its "/ext" or "/bkp" prefix turned into the drive; null when the
 * file is missing, empty or 256 bytes or more. */
TekoString* platform_boot_read_manifest_path(const char* pointer_file_path);
/** The manifest at `config_path` (1 to 2047 bytes of JSON), or null. */
UpdateManifest* platform_boot_load_update_config(const char* config_path);
/** The stage the manifest names, read whole (1 byte to 2 MiB) and matching its CRC-32; on false both outputs are
 * null and 0 and nothing stays allocated. */
bool platform_boot_load_and_verify_stage(const UpdateManifest* config, uint8_t** stage_buffer, size_t* stage_size);
/** Masks interrupts, places the image at the start of SRAM and enters it; never returns. */
__attribute__((noreturn)) void platform_boot_jump_to_stage(uint8_t* stage_buffer, size_t stage_size);

/** Steps after the mount: pointer, manifest, its folder as the paths' prefix, stage, jump. Returns only when no
 * stage was started; hands the manifest path (if any) to the caller, which frees it. */
void platform_boot_run_stage(TekoString** out_update_config_path);

/** The start of SRAM as the simulator sees it: the host has no memory at 0x20000000, so the jump writes the image
 * to this file (the simulator names one in its state folder) before the jump ends the process. Null: the image
 * is not kept. */
void platform_boot_set_stage_file(const char* path);

#ifdef __cplusplus
}
#endif
