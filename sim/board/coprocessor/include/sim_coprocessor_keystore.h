#pragma once

// The simulated co-processor's key store: the device's Intermediate and Device certificates (DER) and its P-256
// private key, on channel TlsCrypto (7: certificates and signatures over the SHA-256 of a message), and its
// 20480-byte user-data area on channel CryptoBackup (6: init, read, wipe, write, deinit). The keys and the
// area live in files of a folder (the state folder's), made on first use and signed here on the host side;
// without a folder they are made once per process and kept in memory. Call from device context or a task.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_COPROCESSOR_BACKUP_CHANNEL 6u
#define SIM_COPROCESSOR_TLS_CHANNEL 7u
#define SIM_COPROCESSOR_USER_DATA_SIZE 20480u

/** Installs the handlers of channels 6 and 7 (after sim_coprocessor_attach); `folder` may be null. Faults are
 * cleared. */
void sim_coprocessor_keystore_attach(const char* folder);

/* ---- channel 7 ---- */
/** Answers nothing while set. */
void sim_coprocessor_tls_set_silent(bool silent);
/** Sends an answer with the previous request's id before each real answer. */
void sim_coprocessor_tls_set_stale_first(bool stale);
uint32_t sim_coprocessor_tls_requests(void);
/** The DER certificate of key id 0 (Intermediate) or 1 (Device) into `out`; its length, 0 when it does not fit. */
size_t sim_coprocessor_tls_certificate(uint8_t key_id, uint8_t* out, size_t size);
/** True when `signature` (DER) is the device key's over the SHA-256 of the message. */
bool sim_coprocessor_tls_verify(const uint8_t* message, size_t length, const uint8_t* signature, size_t size);

/* ---- channel 6 ---- */
/** Refuses (Nack) the Write of chunk `index` (offset / 512); -1 for none. */
void sim_coprocessor_backup_set_nack_chunk(int index);
/** Answers Read with one 512-byte frame more than the area holds. */
void sim_coprocessor_backup_set_overlong(bool overlong);
/** Answers nothing while set. */
void sim_coprocessor_backup_set_silent(bool silent);
/** Frames of command `cmd` (0 Read ... 4 UserDataWipe) received since attach. */
uint32_t sim_coprocessor_backup_count(uint32_t cmd);
/** The area into `out` (SIM_COPROCESSOR_USER_DATA_SIZE bytes). */
void sim_coprocessor_user_data_get(uint8_t* out);
/** Changes one byte of the area (and its file). */
void sim_coprocessor_user_data_poke(size_t offset, uint8_t value);

#ifdef __cplusplus
}
#endif
