// The device key: a key type whose private half stays on the co-processor.
#include "mongoose_tls.h"

#include <tls_crypto.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <mbedtls/pk_internal.h>
#include <mbedtls/ssl.h>

#include <cstring>

namespace {

constexpr const char* kTag = "MongooseTls";

// The record of the device key with its extra operation after the table Mbed TLS knows.
struct DeviceKeyInfo {
    mbedtls_pk_info_t base;
    int (*sign_message_func)(mbedtls_md_type_t, const unsigned char*, size_t, unsigned char*, size_t, size_t*);
};

size_t device_key_bitlen(const void*) {
    return 256;
}

int device_key_can_do(mbedtls_pk_type_t type) {
    return type == MBEDTLS_PK_ECKEY || type == MBEDTLS_PK_ECDSA;
}

// Mbed TLS 2.28 refuses a key type without a context; the device key has nothing to keep.
void* device_key_context() {
    static char unused;
    return &unused;
}

void device_key_context_free(void*) {}

const DeviceKeyInfo& device_key_info() {
    static const DeviceKeyInfo info = [] {
        DeviceKeyInfo i;
        std::memset(&i, 0, sizeof(i));
        i.base.type = MBEDTLS_PK_ECKEY;
        i.base.name = "ECDSA_HW";
        i.base.get_bitlen = device_key_bitlen;
        i.base.can_do = device_key_can_do;
        i.base.ctx_alloc_func = device_key_context;
        i.base.ctx_free_func = device_key_context_free;
        i.sign_message_func = mongoose_tls_pk_sign_with_hw_crypto;
        return i;
    }();
    return info;
}

} // namespace

extern "C" {

int mongoose_tls_device_key_setup(mbedtls_pk_context* key) {
    teko_check(key != nullptr);
    return mbedtls_pk_setup(key, &device_key_info().base);
}

int mongoose_tls_pk_sign_with_hw_crypto(mbedtls_md_type_t md_alg, const unsigned char* message, size_t length,
                                        unsigned char* sig, size_t sig_size, size_t* sig_len) {
    if(md_alg != MBEDTLS_MD_SHA256) {
        TEKO_LOG_E(kTag, "Unsupported MD algorithm 0x%02X", unsigned(md_alg));
        return MBEDTLS_ERR_PK_FEATURE_UNAVAILABLE;
    }
    if(message == nullptr || length == 0 || length > TLS_CRYPTO_MESSAGE_MAX) return MBEDTLS_ERR_PK_BAD_INPUT_DATA;
    auto* crypto = static_cast<TlsCrypto*>(teko_record_open(RECORD_TLS_CRYPTO));
    static TlsCryptoSignature signature;
    TlsCryptoStatus status = tls_crypto_sign(crypto, TlsCryptoKeyIdDevice, message, length, &signature);
    teko_record_close(RECORD_TLS_CRYPTO);
    if(status == TlsCryptoStatusErrorTimeout) {
        TEKO_LOG_E(kTag, "Failed to sign with hw crypto: timeout");
        return MBEDTLS_ERR_SSL_TIMEOUT;
    }
    if(status != TlsCryptoStatusOk) {
        TEKO_LOG_E(kTag, "Failed to sign with hw crypto: internal error");
        return MBEDTLS_ERR_SSL_INTERNAL_ERROR;
    }
    if(signature.length > sig_size) return MBEDTLS_ERR_SSL_BUFFER_TOO_SMALL;
    std::memcpy(sig, signature.bytes, signature.length);
    *sig_len = signature.length;
    return 0;
}

} // extern "C"
