/*
 * Loads a CA bundle from storage into an mbedTLS certificate chain and publishes it at system
 * start as a shared record. The file is read whole into a temporary heap buffer, parsed, and the
 * buffer is then released, so just the parsed chain stays. A file that is absent, empty, too large
 * or cut short is logged and leaves the chain empty, so users of the record must cope with zero
 * certificates.
 */
#include "ca_storage.h"

#include <storage.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <cstdlib>

namespace {

constexpr const char* kTag = "CaStorage";

// The whole file plus a NUL, or null with the reason logged.
char* read_bundle(Storage* storage, const char* path, size_t* size) {
    File* file = storage_file_alloc(storage);
    char* text = nullptr;
    if(!storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING)) {
        TEKO_LOG_E(kTag, "Failed to open CA bundle file: %s", path);
    } else {
        const uint64_t length = storage_file_size(file);
        if(length == 0) {
            TEKO_LOG_E(kTag, "CA bundle file is empty");
        } else if(length > CA_STORAGE_BUNDLE_MAX) {
            TEKO_LOG_E(kTag, "CA bundle file size exceeds %llu KB", (unsigned long long)(CA_STORAGE_BUNDLE_MAX / 1000));
        } else {
            // The extra byte holds the NUL that mbedTLS needs to recognise PEM text, and the
            // reported size must count it: a 1000-byte file gives 1001.
            text = static_cast<char*>(std::malloc(size_t(length) + 1));
            const size_t got = storage_file_read(file, text, size_t(length));
            if(got != length) {
                TEKO_LOG_E(kTag, "Failed to read CA bundle file: expected %llu, read %llu bytes",
                           (unsigned long long)length, (unsigned long long)got);
                std::free(text);
                text = nullptr;
            } else {
                text[length] = '\0';
                *size = size_t(length) + 1;
                TEKO_LOG_D(kTag, "Load CA bundle file OK");
            }
        }
        storage_file_close(file);
    }
    storage_file_free(file);
    return text;
}

} // namespace

struct CaStorage {
    mbedtls_x509_crt chain;
};

extern "C" {

CaStorage* ca_storage_alloc(const char* path) {
    teko_check(path != nullptr);
    auto* ca = new CaStorage;
    mbedtls_x509_crt_init(&ca->chain);
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    size_t size = 0;
    char* text = read_bundle(storage, path, &size);
    teko_record_close(RECORD_STORAGE);
    if(text == nullptr) return ca;
    int rc = mbedtls_x509_crt_parse(&ca->chain, reinterpret_cast<const unsigned char*>(text), size);
    // A positive result counts the certificates that were skipped; those that parsed stay in the
    // chain and remain usable.
    if(rc == 0) {
        TEKO_LOG_I(kTag, "Load CA bundle OK");
    } else if(rc > 0) {
        TEKO_LOG_W(kTag, "Failed to parse %d certificates in the chain", rc);
    } else {
        TEKO_LOG_E(kTag, "Failed to parse CA bundle file: -0x%04X", unsigned(-rc));
    }
    std::free(text);
    return ca;
}

void ca_storage_free(CaStorage* storage) {
    teko_check(storage != nullptr);
    mbedtls_x509_crt_free(&storage->chain);
    delete storage;
}

mbedtls_x509_crt* ca_storage_get_cert_chain(CaStorage* storage) {
    teko_check(storage != nullptr);
    // Borrowed pointer into the object, valid until ca_storage_free.
    return &storage->chain;
}

size_t ca_storage_count(CaStorage* storage) {
    teko_check(storage != nullptr);
    size_t n = 0;
    // The head node is embedded, so it exists even when nothing was parsed; its version of 0 then
    // makes the count 0.
    for(const mbedtls_x509_crt* c = &storage->chain; c != nullptr && c->version != 0; c = c->next) n++;
    return n;
}

void ca_storage_on_system_start(void) {
    teko_record_create(RECORD_CA_STORAGE, ca_storage_alloc(CA_STORAGE_BUNDLE_PATH));
}

} // extern "C"
