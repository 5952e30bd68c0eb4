#pragma once

// The command `crypto_backup`: the radio co-processor's user-data area (20480 bytes of the device's keys) saved
// to "/bkp/crypto_backup.bin", written back, compared, or the file removed, over link channel CryptoBackup (6).
// The backup partition is read-only until `sysctl storage_bkp_unlock 1` unlocks it.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CRYPTO_BACKUP_PATH "/bkp/crypto_backup.bin"
#define CRYPTO_BACKUP_AREA_SIZE 20480u
#define CRYPTO_BACKUP_FRAME_SIZE 524u
#define CRYPTO_BACKUP_CHUNK 512u

typedef enum {
    CryptoBackupCmdRead = 0,
    CryptoBackupCmdWrite = 1,
    CryptoBackupCmdNwpInit = 2,
    CryptoBackupCmdNwpDeinit = 3,
    CryptoBackupCmdUserDataWipe = 4,
    CryptoBackupCmdAsk = 5,
    CryptoBackupCmdNack = 6,
} CryptoBackupCmd;

/** One frame as read off the channel; `data` points into the frame. */
typedef struct {
    uint32_t cmd;
    uint32_t address;
    uint32_t data_size;
    const uint8_t* data;
} CryptoBackupEvent;

/** False for a frame the command must drop: not 524 bytes, a command other than Read, Write, Ask or Nack, or a
 * data size above 512. */
bool crypto_backup_frame_parse(const uint8_t* frame, size_t size, CryptoBackupEvent* event);
/** The frame of a command into `out` (524 bytes), zero-filled but for the fields given. */
void crypto_backup_frame_build(uint8_t* out, uint32_t cmd, uint32_t address, const uint8_t* data, size_t size);

#ifdef __cplusplus
}
#endif
