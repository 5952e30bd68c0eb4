#pragma once

// The factory layout of the card: partition 1 of 0x80000 sectors (the backup volume) and partition 2 with the
// rest, both exFAT and labelled "Velmora SD". Written straight to the attached card, outside the firmware.

#include <stdint.h>

#include "sim_emmc.h"

#ifdef __cplusplus
extern "C" {
#endif

/** False when a step fails (no card attached, a FAT layer error). The FAT layer's host root must be set. */
bool sim_emmc_make_factory_card(void);
/** The same with another size of partition 1 (an older layout has a bigger one). */
bool sim_emmc_make_card_layout(uint32_t backup_sectors);

/** The board's set-up for a state folder: attaches the card over <state>/emmc.img (config null: the default
 * card), keeps the volumes' files in <state>/fat, and gives a new image the factory layout. A new image is made
 * as <state>/emmc.img.part and renamed when complete, so a set-up stopped half-way is made again; files already
 * in <state>/fat when there is no image move to <state>/fat-kept-N (said on standard error). */
bool sim_emmc_board_setup(const char* state_folder, const SimEmmcConfig* config);
/** Why the last set-up failed: what it did, the file and the cause. */
const char* sim_emmc_board_setup_error(void);

#ifdef __cplusplus
}
#endif
