// The TLS set-up of client connections over the networking layer's TLS attachment.
#include "mongoose_tls.h"

#include <ca_storage.h>
#include <mg_tls.h>
#include <storage.h>
#include <tls_crypto.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <mbedtls/debug.h>
#include <mbedtls/error.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kTag = "MongooseTls";

// The session of one connection in a single heap block. ssl keeps a pointer to conf, and conf
// keeps pointers to own_chain and own_key, so the block must neither move nor be freed in parts.
// The two flags only help handshake_failed to explain an error.
struct MongooseTls {
    mbedtls_ssl_context ssl;
    mbedtls_ssl_config conf;
    mbedtls_x509_crt own_chain;
    mbedtls_pk_context own_key;
    bool device_key;
    bool empty_ca;
};

// Mbed TLS expects 0 for success, the reverse of mg_random's bool.
int tls_random(void*, unsigned char* out, size_t len) {
    return mg_random(out, len) ? 0 : MBEDTLS_ERR_SSL_INTERNAL_ERROR;
}

void tls_debug(void* context, int level, const char*, int, const char* text) {
    // Mbed TLS ends its debug lines with a newline, which is left out: "abc\n" has n = 4 and
    // prints 3 characters. An empty text prints none. The context is the connection's id in
    // pointer form, not an address to follow.
    size_t n = std::strlen(text);
    TEKO_LOG_I(kTag, "%lu %d %.*s", (unsigned long)reinterpret_cast<uintptr_t>(context), level, int(n > 0 ? n - 1 : 0),
               text);
}

// Serves both as the release hook and as the clean-up of a failed mongoose_tls_init. The CA chain
// is not freed here, since it belongs to the CA storage and conf only points to it.
void release(void* state) {
    auto* tls = static_cast<MongooseTls*>(state);
    mbedtls_ssl_free(&tls->ssl);
    mbedtls_ssl_config_free(&tls->conf);
    mbedtls_x509_crt_free(&tls->own_chain);
    mbedtls_pk_free(&tls->own_key);
    std::free(tls);
}

// Adds a readable reason for two failures that the error code alone does not explain; other codes
// pass without a message.
void handshake_failed(mg_connection* c, int code, void* state) {
    auto* tls = static_cast<MongooseTls*>(state);
    if(tls->device_key && code == MBEDTLS_ERR_PK_TYPE_MISMATCH) {
        TEKO_LOG_E(kTag,
                   "%lu The server asked for a client certificate: the device key signs for TLS 1.3 only, and "
                   "this build speaks TLS 1.2",
                   c->id);
    } else if(tls->empty_ca && code == MBEDTLS_ERR_X509_CERT_VERIFY_FAILED) {
        TEKO_LOG_E(kTag, "%lu No CA bundle loaded: the server cannot be verified", c->id);
    }
}

// Handed over by address, so it has static lifetime.
const mg_tls_hooks kHooks = {release, handshake_failed};

// The file's whole text plus a NUL (PEM parsing wants it; DER ignores it), or null with the reason logged.
unsigned char* read_file(const char* path, size_t* size) {
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    File* file = storage_file_alloc(storage);
    unsigned char* bytes = nullptr;
    if(!storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING)) {
        TEKO_LOG_E(kTag, "Failed to open file for reading: %s", storage_file_get_error_desc(file));
    } else {
        const uint64_t length = storage_file_size(file);
        // A certificate or key is a few kilobytes; a larger file is no such thing.
        if(length <= 65536) bytes = static_cast<unsigned char*>(std::malloc(size_t(length) + 1));
        // A null buffer here means either a file above 65536 bytes or no memory. A short read
        // counts as a failure too, so a partial certificate never reaches the parser.
        if(bytes == nullptr || storage_file_read(file, bytes, size_t(length)) != length) {
            TEKO_LOG_E(kTag, "Failed to read file: %s", path);
            std::free(bytes);
            bytes = nullptr;
        } else {
            // The NUL goes into the extra byte and is counted in the size: a file of 1200 bytes
            // gives 1201. The caller frees the buffer.
            bytes[length] = 0;
            *size = size_t(length) + 1;
        }
        storage_file_close(file);
    }
    storage_file_free(file);
    teko_record_close(RECORD_STORAGE);
    return bytes;
}

bool load_cert_file(const char* path, mbedtls_x509_crt* chain) {
    size_t size = 0;
    unsigned char* bytes = read_file(path, &size);
    if(bytes == nullptr) return false;
    // A positive result is the number of PEM certificates that could not be parsed, so one bad
    // entry rejects the whole file.
    int rc = mbedtls_x509_crt_parse(chain, bytes, size);
    std::free(bytes);
    // Mbed TLS errors are negative and usually written in hex: -9984 is logged as -0x2700.
    if(rc != 0) TEKO_LOG_E(kTag, "Cert parse error -0x%04X", unsigned(-rc));
    return rc == 0;
}

bool load_key_file(const char* path, mbedtls_pk_context* key) {
    size_t size = 0;
    unsigned char* bytes = read_file(path, &size);
    if(bytes == nullptr) return false;
    // No password is given, so an encrypted key fails to parse.
    int rc = mbedtls_pk_parse_key(key, bytes, size, nullptr, 0);
    // Wipes the key text before the heap gets the memory back. A plain memset just before free
    // could be optimised away.
    mbedtls_platform_zeroize(bytes, size);
    std::free(bytes);
    if(rc != 0) TEKO_LOG_E(kTag, "Key parse error -0x%04X", unsigned(-rc));
    return rc == 0;
}

bool load_cert_from_hw_crypto(TlsCryptoKeyId key_id, mbedtls_x509_crt* chain) {
    auto* crypto = static_cast<TlsCrypto*>(teko_record_open(RECORD_TLS_CRYPTO));
    // Static to keep over 800 bytes off the stack. All calls share it, so they must not overlap;
    // the parser copies the bytes, which lets the next call reuse it.
    static TlsCryptoCertificate certificate;
    TlsCryptoStatus status = tls_crypto_get_certificate(crypto, key_id, &certificate);
    // Closed before the status is looked at, so each return below leaves the record closed.
    teko_record_close(RECORD_TLS_CRYPTO);
    if(status == TlsCryptoStatusErrorTimeout) {
        TEKO_LOG_E(kTag, "Failed to get certificate from hw crypto: timeout");
        return false;
    }
    if(status != TlsCryptoStatusOk) {
        TEKO_LOG_E(kTag, "Failed to get certificate from hw crypto: internal error");
        return false;
    }
    int rc = mbedtls_x509_crt_parse_der(chain, certificate.bytes, certificate.length);
    if(rc != 0) TEKO_LOG_E(kTag, "Cert parse error -0x%04X", unsigned(-rc));
    return rc == 0;
}

// The result tells whether the set-up may go on, and loaded whether there is a certificate to
// present: None gives true with loaded false.
bool load_client_certificate(MongooseTls* tls, const TlsConfig* config, bool* loaded) {
    *loaded = false;
    switch(config->client_cert_info.type) {
    case TlsClientCertTypeNone:
        return true;
    case TlsClientCertTypeDevice:
        // The order counts: each parse appends to own_chain, and the device's own certificate must
        // come first because it is the one that own_key belongs to. The intermediate follows it.
        if(!load_cert_from_hw_crypto(TlsCryptoKeyIdDevice, &tls->own_chain) ||
           !load_cert_from_hw_crypto(TlsCryptoKeyIdIntermediate, &tls->own_chain) ||
           mongoose_tls_device_key_setup(&tls->own_key) != 0) {
            return false;
        }
        tls->device_key = true;
        *loaded = true;
        return true;
    case TlsClientCertTypeCustom:
        // The config is validated before its paths are used to open files.
        if(tls_config_validate(config) != TlsConfigValidationStatusOk ||
           !load_cert_file(config->client_cert_info.paths.certificate, &tls->own_chain) ||
           !load_key_file(config->client_cert_info.paths.private_key, &tls->own_key)) {
            return false;
        }
        *loaded = true;
        return true;
    default:
        return false;
    }
}

// Steps 2 to 9 of the set-up; false with the reason logged.
bool setup(mg_connection* c, MongooseTls* tls, const char* url, const TlsConfig* config) {
    // All four contexts are initialised before the first step that can fail, because release frees
    // all four wherever the set-up stopped.
    mbedtls_ssl_init(&tls->ssl);
    mbedtls_ssl_config_init(&tls->conf);
    mbedtls_x509_crt_init(&tls->own_chain);
    mbedtls_pk_init(&tls->own_key);
    mbedtls_ssl_conf_dbg(&tls->conf, tls_debug, reinterpret_cast<void*>(uintptr_t(c->id)));
    // The defaults also set the version range and the authentication mode, so the choices made
    // below have to come after this call.
    int rc = mbedtls_ssl_config_defaults(&tls->conf, c->is_client ? MBEDTLS_SSL_IS_CLIENT : MBEDTLS_SSL_IS_SERVER,
                                         MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT);
    if(rc != 0) {
        TEKO_LOG_E(kTag, "mbedtls_ssl_config_defaults() failed: -%04X", unsigned(-rc));
        return false;
    }
    mbedtls_ssl_conf_rng(&tls->conf, tls_random, nullptr);
    // TLS 1.2 is the only version this library speaks; 1.3 would be the maximum.
    mbedtls_ssl_conf_min_version(&tls->conf, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    // Protocol number 3.3 is TLS 1.2. With minimum and maximum equal, nothing else is negotiated.
    mbedtls_ssl_conf_max_version(&tls->conf, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    auto* ca = static_cast<CaStorage*>(teko_record_open(RECORD_CA_STORAGE));
    // Only a pointer is taken, and the handshake uses it long after the record is closed, so the
    // chain must outlive the connection.
    mbedtls_x509_crt* chain = ca_storage_get_cert_chain(ca);
    teko_record_close(RECORD_CA_STORAGE);
    // A chain into which nothing was parsed still has version 0; a parsed certificate has 1 to 3.
    // An empty chain does not stop the set-up: with verification on, the handshake fails later and
    // handshake_failed names the cause.
    tls->empty_ca = chain->version == 0;
    mbedtls_ssl_conf_ca_chain(&tls->conf, chain, nullptr);
    struct mg_str host = mg_url_host(url);
    if(host.len == 0) {
        TEKO_LOG_E(kTag, "Failed to determine hostname");
        return false;
    }
    // REQUIRED ends the handshake when the server's certificate does not verify; NONE lets it go
    // on regardless.
    mbedtls_ssl_conf_authmode(&tls->conf,
                              config->is_server_cert_ignored ? MBEDTLS_SSL_VERIFY_NONE : MBEDTLS_SSL_VERIFY_REQUIRED);
    bool loaded = false;
    if(!load_client_certificate(tls, config, &loaded)) {
        TEKO_LOG_E(kTag, "Failed to load client certificates");
        return false;
    }
    if(loaded) {
        rc = mbedtls_ssl_conf_own_cert(&tls->conf, &tls->own_chain, &tls->own_key);
        if(rc != 0) {
            TEKO_LOG_E(kTag, "mbedtls_ssl_conf_own_cert() failed: -%04X", unsigned(-rc));
            return false;
        }
    }
    // Comes after the last change to conf, because ssl refers to conf from here on rather than
    // copying it.
    rc = mbedtls_ssl_setup(&tls->ssl, &tls->conf);
    if(rc != 0) {
        TEKO_LOG_E(kTag, "mbedtls_ssl_setup() failed: -%04X", unsigned(-rc));
        return false;
    }
    // The host is a slice of the URL without a NUL, so it is copied into a string first.
    const std::string name(host.buf, host.len);
    // This name is sent to the server as SNI and is also what its certificate is checked against.
    // Mbed TLS keeps its own copy, so the local string may go.
    rc = mbedtls_ssl_set_hostname(&tls->ssl, name.c_str());
    if(rc != 0) {
        TEKO_LOG_E(kTag, "Failed to determine hostname");
        return false;
    }
    return true;
}

} // namespace

extern "C" {

bool mongoose_tls_init(struct mg_connection* c, const char* url, const TlsConfig* config) {
    teko_check(c != nullptr && config != nullptr);
    if(c->is_listening) return false;
    // Zeroed memory starts both flags as false.
    auto* tls = static_cast<MongooseTls*>(std::calloc(1, sizeof(MongooseTls)));
    if(tls == nullptr) return false;
    // Attaching is tried only after a complete set-up. Once it succeeds the block belongs to the
    // connection and is freed through kHooks; on either failure it is still ours to release.
    if(!setup(c, tls, url, config) || !mg_tls_attach(c, &tls->ssl, tls, &kHooks)) {
        release(tls);
        return false;
    }
    return true;
}

} // extern "C"
