#pragma once

// The board's storage card at the command level: an eMMC (or an SD card) whose blocks live in a sparse image
// file. The SDMMC host model sends it commands and moves data blocks; identity registers, capacity and faults
// are set here. One card per process.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    SimEmmcKindMmc = 0, // high-capacity eMMC (sector addressed)
    SimEmmcKindSd = 1, // high-capacity SD card (answers no MMC command)
    SimEmmcKindNone = 2, // no card: every command goes unanswered
} SimEmmcKind;

typedef struct {
    SimEmmcKind kind;
    uint32_t block_count; // 512-byte blocks
    uint32_t bus_hz; // fastest card clock it accepts (the host's clock above it is cut to it)
    uint8_t manufacturer_id;
    char oem_id[3]; // 2 characters
    char product_name[6]; // 5 characters
    uint8_t revision; // major in the high nibble
    uint32_t serial;
    uint8_t month; // 1-12
    uint8_t year; // since 2000
} SimEmmcConfig;

typedef enum {
    SimEmmcOk = 0,
    SimEmmcNoResponse = 1, // command timeout
    SimEmmcCrc = 2, // data CRC failure
    SimEmmcDataTimeout = 3,
    SimEmmcHang = 4, // (fault only) the data phase never ends
} SimEmmcResult;

/** A 4 GiB eMMC at 52 MHz with a fixed identity. */
SimEmmcConfig sim_emmc_default_config(void);
/** Attaches the card over image_path (created sparse at the configured size when missing or shorter); null path
 * keeps the blocks in memory. False when the file cannot be opened. Detaches an earlier card. */
bool sim_emmc_attach(const char* image_path, const SimEmmcConfig* config);
void sim_emmc_detach(void);
const SimEmmcConfig* sim_emmc_config(void);
/** Power cycle: back to the idle state. */
void sim_emmc_reset(void);

/** One command; resp gets the response (resp[0] for short ones, all four words for the 136-bit ones, most
 * significant word first). */
SimEmmcResult sim_emmc_command(uint8_t index, uint32_t arg, uint32_t resp[4]);
/** The data phase of the last data command (block reads and writes, the extended register, SD status, SCR).
 * bytes must be what the command moves. */
SimEmmcResult sim_emmc_data(uint8_t* buffer, size_t bytes);

/** Direct block access for the board's set-up tools (outside the firmware); false beyond the card. */
bool sim_emmc_raw_read(uint32_t block, uint32_t count, uint8_t* buffer);
bool sim_emmc_raw_write(uint32_t block, uint32_t count, const uint8_t* buffer);

/* Faults. Data transfers are counted from attach, 1-based. */
/** Data transfer number nth (0 clears) fails with result; every one after it works again. */
void sim_emmc_fail_transfer(uint32_t nth, SimEmmcResult result);
uint32_t sim_emmc_transfer_count(void);
/** Called before each write reaches the card (the data phase of a write command, or a raw write), with its
 * number since the process began, 1-based; null removes it. Power-cut faults stop the process there. */
typedef void (*SimEmmcWriteHook)(uint32_t nth);
void sim_emmc_set_write_hook(SimEmmcWriteHook hook);
uint32_t sim_emmc_write_count(void);
/** Status bits the card reports in its next R1 response (e.g. 1 << 7, a switch error); cleared once read. */
void sim_emmc_set_status_error(uint32_t bits);

#ifdef __cplusplus
}
#endif
