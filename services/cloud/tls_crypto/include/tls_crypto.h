#pragma once

// The TLS crypto service (record "tls_crypto"): the device's certificates and signatures with its private key,
// which never leaves the radio co-processor, over link channel TlsCrypto (7). One request at a time; callers
// take turns, and each request ends within about 4 s (1 s to send, at most 3 s for its answer).

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_TLS_CRYPTO "tls_crypto"

#define TLS_CRYPTO_CERTIFICATE_MAX 800u
#define TLS_CRYPTO_SIGNATURE_MAX 80u
#define TLS_CRYPTO_MESSAGE_MAX 800u

typedef enum {
    TlsCryptoKeyIdIntermediate = 0,
    TlsCryptoKeyIdDevice = 1,
} TlsCryptoKeyId;

typedef enum {
    TlsCryptoStatusOk = 0,
    TlsCryptoStatusErrorTimeout = 1,
    TlsCryptoStatusErrorInternal = 2,
} TlsCryptoStatus;

/** A DER certificate. */
typedef struct {
    uint8_t bytes[TLS_CRYPTO_CERTIFICATE_MAX];
    uint32_t length;
} TlsCryptoCertificate;

typedef struct {
    uint8_t bytes[TLS_CRYPTO_SIGNATURE_MAX];
    uint32_t length;
} TlsCryptoSignature;

typedef struct TlsCrypto TlsCrypto;

/** Service body "TlsCryptoSrv"; never returns. */
int32_t tls_crypto_srv(void* context);

/** Blocks until served. A key id above 1 or a null pointer is fatal. */
TlsCryptoStatus tls_crypto_get_certificate(TlsCrypto* crypto, TlsCryptoKeyId key_id, TlsCryptoCertificate* certificate);
/** The co-processor signs the SHA-256 of the message (1 to 800 bytes; anything else is fatal). */
TlsCryptoStatus tls_crypto_sign(TlsCrypto* crypto, TlsCryptoKeyId key_id, const uint8_t* message, size_t length,
                                TlsCryptoSignature* signature);

#ifdef __cplusplus
}
#endif
