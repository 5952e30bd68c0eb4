#pragma once

// TLS for the system's client connections: `mongoose_tls_init` puts an Mbed TLS client session on a connection
// at MG_EV_CONNECT, verifying the server against the CA bundle (record "ca_storage") and presenting no client
// certificate, one from files, or the device's own, whose private key stays on the radio co-processor (record
// "tls_crypto").
//
// This build links Debian's Mbed TLS 2.28, which speaks TLS 1.2 only. In TLS 1.2 the client signs a hash of the
// handshake, which the co-processor (it signs whole messages) cannot do: a server that asks for a client
// certificate refuses the device key. The key's whole-message signing serves TLS 1.3 once the library speaks it.

#include <mg_net.h>

#include <mbedtls/md.h>
#include <mbedtls/pk.h>

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TlsClientCertTypeNone = 0,
    TlsClientCertTypeDevice = 1,
    TlsClientCertTypeCustom = 2,
    TlsClientCertTypeInvalid = 3,
} TlsClientCertType;

typedef struct {
    const char* certificate;
    const char* private_key;
} TlsClientCertPaths;

typedef struct {
    TlsClientCertType type;
    TlsClientCertPaths paths; /**< Custom only: PEM or DER files, the key without a password */
} TlsClientCertInfo;

typedef struct {
    TlsClientCertInfo client_cert_info;
    bool is_server_cert_ignored;
} TlsConfig;

typedef enum {
    TlsConfigValidationStatusOk = 0,
    TlsConfigValidationStatusInvalidType = 1,
    TlsConfigValidationStatusClientCertNotSpecified = 2,
    TlsConfigValidationStatusPrivateKeyNotSpecified = 3,
} TlsConfigValidationStatus;

/** None, no paths, verification on. */
void tls_config_init(TlsConfig* config);
TlsConfigValidationStatus tls_config_validate(const TlsConfig* config);

/** At MG_EV_CONNECT on the connection's manager thread: true when TLS is set up (the handshake follows); on
 * false the caller closes the connection. */
bool mongoose_tls_init(struct mg_connection* c, const char* url, const TlsConfig* config);

/** The device key's whole-message signing: SHA-256 only; the co-processor hashes and signs. An Mbed TLS error
 * code, or 0 with the DER signature in `sig` and its length in `sig_len`. */
int mongoose_tls_pk_sign_with_hw_crypto(mbedtls_md_type_t md_alg, const unsigned char* message, size_t length,
                                        unsigned char* sig, size_t sig_size, size_t* sig_len);
/** Sets `key` up as the device key (type EC, name "ECDSA_HW", 256 bits, no local operations). */
int mongoose_tls_device_key_setup(mbedtls_pk_context* key);

#ifdef __cplusplus
}
#endif
