#pragma once

// The frames of channel TlsCrypto: requests of 812 bytes, responses of 808, little-endian.

#include "tls_crypto.h"

#include <stddef.h>
#include <stdint.h>

#define TLS_CRYPTO_REQUEST_SIZE 812u
#define TLS_CRYPTO_RESPONSE_SIZE 808u

typedef enum {
    TlsCryptoRequestTypeGetCertificate = 0,
    TlsCryptoRequestTypeSignMessage = 1,
} TlsCryptoRequestType;

/** A response read off the wire; `payload` and `length` are the certificate's or the signature's. */
typedef struct {
    uint8_t type;
    uint8_t status;
    uint16_t id;
    const uint8_t* payload;
    uint32_t length;
} TlsCryptoResponse;

/** The request into `out` (812 bytes). */
void tls_crypto_request_build(uint8_t* out, uint8_t type, uint16_t id, uint8_t key_id, const uint8_t* message,
                              size_t length);
/** False for a frame that is not 808 bytes, of an unknown type, or whose length exceeds its field (800 for a
 * certificate, 80 for a signature). */
bool tls_crypto_response_parse(const uint8_t* frame, size_t size, TlsCryptoResponse* response);
