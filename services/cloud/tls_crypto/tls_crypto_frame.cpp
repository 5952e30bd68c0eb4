#include "tls_crypto_frame.h"

#include <cstring>

namespace {

void put_u16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

void tls_crypto_request_build(uint8_t* out, uint8_t type, uint16_t id, uint8_t key_id, const uint8_t* message,
                              size_t length) {
    std::memset(out, 0, TLS_CRYPTO_REQUEST_SIZE);
    out[0] = type;
    put_u16(out + 2, id);
    out[4] = key_id;
    if(type == TlsCryptoRequestTypeSignMessage && message != nullptr && length <= TLS_CRYPTO_MESSAGE_MAX) {
        std::memcpy(out + 8, message, length);
        const uint32_t n = uint32_t(length);
        for(int i = 0; i < 4; i++) out[808 + i] = uint8_t(n >> (8 * i));
    }
}

bool tls_crypto_response_parse(const uint8_t* frame, size_t size, TlsCryptoResponse* response) {
    if(frame == nullptr || size != TLS_CRYPTO_RESPONSE_SIZE) return false;
    response->type = frame[0];
    response->status = frame[1];
    response->id = uint16_t(frame[2] | (frame[3] << 8));
    if(response->type == TlsCryptoRequestTypeGetCertificate) {
        response->payload = frame + 4;
        response->length = get_u32(frame + 804);
        return response->length <= TLS_CRYPTO_CERTIFICATE_MAX;
    }
    if(response->type == TlsCryptoRequestTypeSignMessage) {
        response->payload = frame + 4;
        response->length = get_u32(frame + 84);
        return response->length <= TLS_CRYPTO_SIGNATURE_MAX;
    }
    return false;
}
