#pragma once

// The factory layout of the card: partition 1 of 0x80000 sectors (the backup volume) and partition 2 with the
// rest, both exFAT and labelled "Velmora SD". Written straight to the attached card, outside the firmware.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** False when a step fails (no card attached, a FAT layer error). The FAT layer's host root must be set. */
bool sim_emmc_make_factory_card(void);
/** The same with another size of partition 1 (an older layout has a bigger one). */
bool sim_emmc_make_card_layout(uint32_t backup_sectors);

#ifdef __cplusplus
}
#endif
