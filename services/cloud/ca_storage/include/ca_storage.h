#pragma once

// The CA bundle (record "ca_storage"): the certificates of "/ext/apps_assets/shared/ca/cacert.pem", loaded once
// at start by the hook `ca_storage_on_system_start` and shared read-only by every TLS session. A missing or
// unreadable bundle leaves the chain empty, so verified handshakes fail.

#include <mbedtls/x509_crt.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_CA_STORAGE "ca_storage"
#define CA_STORAGE_BUNDLE_PATH "/ext/apps_assets/shared/ca/cacert.pem"
#define CA_STORAGE_BUNDLE_MAX 350000u

typedef struct CaStorage CaStorage;

/** The start-up hook: loads the bundle and publishes the record. */
void ca_storage_on_system_start(void);
/** Loads the bundle at `path` (the hook's is CA_STORAGE_BUNDLE_PATH). */
CaStorage* ca_storage_alloc(const char* path);
void ca_storage_free(CaStorage* storage);
/** The chain loaded at start, possibly empty (no certificate: its `version` is 0). */
mbedtls_x509_crt* ca_storage_get_cert_chain(CaStorage* storage);
/** Certificates in the chain. */
size_t ca_storage_count(CaStorage* storage);

#ifdef __cplusplus
}
#endif
