// The certification declarations on the card and the selection of the one the co-processor is given.

#include "matter_i.h"

#include <storage.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <cstdio>
#include <cstring>

namespace {

// Picks the declaration file for the co-processor. A small text file names the wanted type, and
// loading tries that type's file and then the ones after it until one can be read. Choosing a type
// only rewrites the text file, so it counts from the next load on. The words below are indexed by
// MatterCertificationType and serve both as selection text and as part of the file name, so their
// order and spelling must fit the files on the card.
constexpr const char* kNames[] = {"production", "dev", "certification"};
constexpr size_t kSelectionMax = 64;

// The whole file into `out` (at most `size` bytes); false when it cannot be opened. `total` is its full size.
bool read_file(const char* path, uint8_t* out, size_t size, size_t* read, uint64_t* total) {
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    File* file = storage_file_alloc(storage);
    bool ok = storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING);
    if(ok) {
        *total = storage_file_size(file);
        *read = storage_file_read(file, out, size);
    }
    // Reached after a failed open too, so the file object and the record are given back on both
    // paths.
    storage_file_close(file);
    storage_file_free(file);
    teko_record_close(RECORD_STORAGE);
    return ok;
}

MatterStatus load_wanted(MatterCertificationType* wanted) {
    // One zeroed byte more than is ever read, so the text is terminated even when the file fills
    // all 64 bytes.
    char text[kSelectionMax + 1] = {};
    size_t read = 0;
    uint64_t total = 0;
    if(!read_file(MATTER_SELECTION_PATH, reinterpret_cast<uint8_t*>(text), kSelectionMax, &read, &total) || read == 0)
        return MatterStatusFsError;
    for(uint8_t type = 0; type < MatterCertificationTypeNone; type++) {
        // The whole text must match: "dev" selects type 1, while "dev" with a line break after it
        // matches nothing and gives MatterStatusBadConfig.
        if(std::strcmp(text, kNames[type]) == 0) {
            *wanted = MatterCertificationType(type);
            return MatterStatusOk;
        }
    }
    return MatterStatusBadConfig;
}

} // namespace

extern "C" {

const char* matter_certification_file_name(MatterCertificationType type) {
    return type < MatterCertificationTypeNone ? kNames[type] : nullptr;
}

// Type 1 reads cd-dev.der. The structure is cleared first, so the bytes behind a short declaration
// are zero.
MatterStatus matter_certification_get_cd(MatterCertificationType type, MatterCertificateDeclaration* cd) {
    teko_check(type < MatterCertificationTypeNone && cd);
    std::memset(cd, 0, sizeof(*cd));
    char path[64];
    std::snprintf(path, sizeof(path), MATTER_CD_DIR "/cd-%s.der", kNames[type]);
    size_t read = 0;
    uint64_t total = 0;
    if(!read_file(path, cd->data, MATTER_CD_MAX, &read, &total) || read == 0) {
        TEKO_LOG_E(MATTER_CERT_TAG, "Failed to read certification data file");
        return MatterStatusFsError;
    }
    // A cut declaration would fail the attestation of every controller: the file is not taken.
    if(total > MATTER_CD_MAX) {
        TEKO_LOG_E(MATTER_CERT_TAG, "Certification data file over %u bytes", MATTER_CD_MAX);
        std::memset(cd, 0, sizeof(*cd));
        return MatterStatusFsError;
    }
    cd->length = uint16_t(read);
    TEKO_LOG_D(MATTER_CERT_TAG, "Certification data file read success");
    return MatterStatusOk;
}

void matter_certification_load(MatterCertificationConfig* config) {
    config->wanted = MatterCertificationTypeNone;
    if(load_wanted(&config->wanted) != MatterStatusOk) {
        TEKO_LOG_W(MATTER_CERT_TAG, "Certification type not configured or invalid, falling back");
        config->wanted = MatterCertificationTypeNone;
    }
    config->actual = MatterCertificationTypeNone;
    // The search only goes upwards. Without a selection it starts at production; if dev is wanted
    // but cannot be read, certification is tried next, but production is not. If nothing is found,
    // actual stays None and init_backend refuses to send.
    const uint8_t first = config->wanted == MatterCertificationTypeNone ? 0 : config->wanted;
    for(uint8_t type = first; type < MatterCertificationTypeNone; type++) {
        MatterCertificateDeclaration cd;
        if(matter_certification_get_cd(MatterCertificationType(type), &cd) == MatterStatusOk) {
            config->actual = MatterCertificationType(type);
            break;
        }
    }
    if(config->actual == MatterCertificationTypeNone) {
        TEKO_LOG_E(MATTER_CERT_TAG, "No certification data available");
        TEKO_LOG_E(MATTER_TAG, "Failed to load certification config");
    } else {
        TEKO_LOG_I(MATTER_CERT_TAG, "Config loaded");
    }
}

MatterStatus matter_certification_set_config(MatterCertificationType type) {
    teko_check(type < MatterCertificationTypeNone);
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    // The directory has to exist before the file in it can be created.
    storage_simply_mkdir(storage, MATTER_SELECTION_DIR);
    File* file = storage_file_alloc(storage);
    const size_t size = std::strlen(kNames[type]);
    // Creating the file anew drops the old text; writing "dev" over "certification" in place would
    // leave a tail that load_wanted does not recognise. A short write counts as a failure.
    const bool ok = storage_file_open(file, MATTER_SELECTION_PATH, FSAM_WRITE, FSOM_CREATE_ALWAYS) &&
                    storage_file_write(file, kNames[type], size) == size;
    storage_file_close(file);
    storage_file_free(file);
    teko_record_close(RECORD_STORAGE);
    if(!ok) {
        TEKO_LOG_E(MATTER_CERT_TAG, "Failed to set config");
        return MatterStatusFsError;
    }
    TEKO_LOG_I(MATTER_CERT_TAG, "Config set successfully");
    return MatterStatusOk;
}

} // extern "C"
