#pragma once

// Backup SRAM of the simulated microcontroller (2 KiB at 0x40036400 on the chip) and the power-controller bits
// that guard it. The memory is process memory until sim_bkpsram_map_file() puts it in a shared file mapping:
// stores then reach the file at once, so a crash or an exec loses nothing.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_BKPSRAM_DEVICE_ADDRESS 0x40036400u
#define SIM_BKPSRAM_SIZE 2048u

/** The memory; always valid. Zero at power-on without a file. */
uint8_t* sim_bkpsram_memory(void);

/** Backs the memory by `path` (created zero-filled and sized when missing or short). The previous contents are
 * dropped, as the file is the battery-backed state. False when the file cannot be opened or mapped. */
bool sim_bkpsram_map_file(const char* path);
/** Returns to process memory (zero-filled), closing any file. */
void sim_bkpsram_unmap(void);

/** Test control: the backup domain lost power; contents become zero. */
void sim_bkpsram_power_loss(void);

/* Power-controller bits. Both are clear after reset. */
void sim_bkpsram_set_retention(bool on); /**< BREN: keep contents in Standby and VBAT modes */
bool sim_bkpsram_get_retention(void);
void sim_bkpsram_set_write_access(bool on); /**< DBP: backup-domain writes allowed */
bool sim_bkpsram_get_write_access(void);
/** Test control: the retention bit takes this many reads before it reads back set (0: at once). */
void sim_bkpsram_set_retention_delay(uint32_t reads);

/** The power-controller bits as after a reset (contents kept). */
void sim_bkpsram_reset(void);

#ifdef __cplusplus
}
#endif
