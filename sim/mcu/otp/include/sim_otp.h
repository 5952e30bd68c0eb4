#pragma once

// The one-time-programmable area of the simulated chip (512 bytes at 0x0BFA0000, erased bytes read 0xFF, a bit
// once programmed stays 0) and the flash interface's operations on it: the lock keys, the status flags,
// quad-word programming through the write buffer, and the user option bytes with their reload. Registers are
// modelled by meaning. Programming completes at once, so the busy and write-buffer flags read clear unless a test
// holds them.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_OTP_DEVICE_ADDRESS 0x0BFA0000u
#define SIM_OTP_SIZE 512u

/** The area's bytes; always valid. Erased (0xFF) at power-on without a file. */
const uint8_t* sim_otp_memory(void);
/** Backs the area by `path` (created erased when missing or short; shared mapping, so programming reaches the
 * file at once). False when the file cannot be opened or mapped. */
bool sim_otp_map_file(const char* path);
/** Returns to process memory, erased. */
void sim_otp_unmap(void);
/** Factory or test set-up: programs bytes directly (each bit can only go from 1 to 0). */
void sim_otp_factory_program(uint32_t offset, const uint8_t* data, size_t size);

/* ---- flash interface ---- */
#define SIM_FLASH_KEY1 0x45670123u
#define SIM_FLASH_KEY2 0xCDEF89ABu
#define SIM_FLASH_OPTION_KEY1 0x08192A3Bu
#define SIM_FLASH_OPTION_KEY2 0x4C5D6E7Fu

typedef enum {
    SimFlashStatusEop = 1u << 0, /**< end of operation */
    SimFlashStatusOperr = 1u << 1,
    SimFlashStatusProgerr = 1u << 3, /**< target not erased */
    SimFlashStatusWrperr = 1u << 4, /**< target not programmable */
    SimFlashStatusPgaerr = 1u << 5, /**< alignment */
    SimFlashStatusSizerr = 1u << 6,
    SimFlashStatusPgserr = 1u << 7, /**< sequence: locked, not in programming mode, out-of-order words */
    SimFlashStatusOptwerr = 1u << 13, /**< option write */
    SimFlashStatusBsy = 1u << 16,
    SimFlashStatusWdw = 1u << 17, /**< write buffer holds words of an unfinished quad word */
    SimFlashStatusErrors = SimFlashStatusOperr | SimFlashStatusProgerr | SimFlashStatusWrperr | SimFlashStatusPgaerr |
                           SimFlashStatusSizerr | SimFlashStatusPgserr | SimFlashStatusOptwerr,
} SimFlashStatus;

/** Key register: KEY1 then KEY2 unlocks; any other sequence keeps it locked until the next reset. */
void sim_flash_write_key(uint32_t key);
bool sim_flash_is_locked(void);
/** Sets LOCK (also locks the option bytes). */
void sim_flash_lock(void);
/** Option key register: the option keys, accepted only while the controller is unlocked. */
void sim_flash_write_option_key(uint32_t key);
bool sim_flash_option_is_locked(void);

void sim_flash_set_programming(bool on); /**< PG */
bool sim_flash_get_programming(void);
void sim_flash_set_burst(bool on); /**< BWR */
bool sim_flash_get_burst(void);

uint32_t sim_flash_get_status(void);
/** Write-one-to-clear of the end-of-operation and error flags. */
void sim_flash_clear_status(uint32_t mask);

/** A 32-bit store at a device address while programming: four stores of one 16-byte-aligned unit program it. */
void sim_flash_write_word(uint32_t device_address, uint32_t word);

/** Option bytes waiting to be programmed (they read as those in force until changed). */
uint32_t sim_flash_get_option_program(void);
void sim_flash_set_option_program(uint32_t options);
/** OPTSTRT: stores the pending options (they take effect at the next option load); needs both unlocked. */
void sim_flash_start_option_programming(void);
/** OBL_LAUNCH: loads the stored options into the chip and resets it through the load hook. */
void sim_flash_launch_option_load(void);
/** Default: sim_cpu_reset. Tests install one that returns, to see what follows. */
void sim_flash_set_option_load_hook(void (*hook)(void));

/* ---- test controls ---- */
/** Keeps these of Bsy and Wdw set regardless of activity (0 releases them). */
void sim_flash_hold_status(uint32_t flags);
/** The next quad word programmed raises these error flags instead of programming. */
void sim_flash_inject_error(uint32_t flags);
/** Quad words programmed since the last sim_flash_reset. */
uint32_t sim_flash_get_quad_words_programmed(void);
/** The controller as after reset: locked, flags clear, no pending words, no test controls; contents kept. */
void sim_flash_reset(void);

#ifdef __cplusplus
}
#endif
