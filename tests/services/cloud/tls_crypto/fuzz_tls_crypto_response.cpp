// Responses on the TLS crypto channel come from the co-processor: a length must never reach past its field.

#include "tls_crypto_frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TlsCryptoResponse response;
    if(!tls_crypto_response_parse(data, size, &response)) return 0;
    const size_t limit =
        response.type == TlsCryptoRequestTypeGetCertificate ? TLS_CRYPTO_CERTIFICATE_MAX : TLS_CRYPTO_SIGNATURE_MAX;
    if(response.length > limit || response.payload + response.length > data + size) abort();
    return 0;
}
