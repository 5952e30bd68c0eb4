/*
 * Loads a battery calibration from storage by handing an open file to the parser in the form of a
 * read callback.
 */
#include "power_i.h"

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <storage.h>

#include <cstdlib>
#include <cstring>

namespace {

size_t read_file(void* context, void* buffer, size_t size) {
    return storage_file_read(static_cast<File*>(context), buffer, size);
}

} // namespace

extern "C" PowerBatCalibration* power_load_bat_calibration(const char* path) {
    teko_check(path);
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    File* file = storage_file_alloc(storage);
    PowerBatCalibration* cal = nullptr;
    if(!storage_file_open(file, path, FSAM_READ, FSOM_OPEN_EXISTING)) {
        TEKO_LOG_E(POWER_SOC_TAG, "Failed to open file: %s", path);
    } else {
        cal = power_bat_calibration_read(read_file, file, path);
    }
    // Both outcomes pass through here, releasing in reverse order of acquisition. The calibration
    // outlives the file because its curves sit in their own heap buffer.
    storage_file_close(file);
    storage_file_free(file);
    teko_record_close(RECORD_STORAGE);
    return cal;
}
