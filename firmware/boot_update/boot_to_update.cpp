#include "boot_to_update.h"

#include <core/check.h>
#include <teko_hal_cmsis.h>
#include <teko_hal_cortex.h>
#include <toolbox/crc32_calc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char g_stage_file[4096] = {};

// Open for reading with the size checked against 1..max; false leaves nothing open.
bool open_sized(FIL* file, const char* path, size_t max, size_t* size) {
    if(f_open(file, path, FA_READ) != FR_OK) return false;
    const FSIZE_t file_size = f_size(file);
    if(file_size == 0 || file_size > max) {
        f_close(file);
        return false;
    }
    *size = size_t(file_size);
    return true;
}

bool read_exact(FIL* file, void* buffer, size_t size) {
    UINT got = 0;
    return f_read(file, buffer, UINT(size), &got) == FR_OK && got == size;
}

} // namespace

extern "C" {

void platform_boot_set_stage_file(const char* path) {
    if(!path) {
        g_stage_file[0] = '\0';
        return;
    }
    teko_check(std::strlen(path) < sizeof(g_stage_file));
    std::strcpy(g_stage_file, path);
}

TekoString* platform_boot_read_manifest_path(const char* pointer_file_path) {
    teko_check(pointer_file_path);
    FIL file;
    if(f_open(&file, pointer_file_path, FA_READ) != FR_OK) return nullptr;
    char text[BOOT_UPDATE_POINTER_MAX + 1] = {};
    UINT got = 0;
    // One byte more than allowed tells a 255-byte pointer from a longer one.
    FRESULT result = f_read(&file, text, sizeof(text), &got);
    f_close(&file);
    if(result != FR_OK || got == 0 || got > BOOT_UPDATE_POINTER_MAX) return nullptr;
    text[got] = '\0';

    TekoString* path = teko_string_alloc_set_str(text);
    if(teko_string_start_with_str(path, "/ext")) {
        teko_string_replace_at(path, 0, 4, "1:/");
    } else if(teko_string_start_with_str(path, "/bkp")) {
        teko_string_replace_at(path, 0, 4, "0:/");
    }
    return path;
}

UpdateManifest* platform_boot_load_update_config(const char* config_path) {
    teko_check(config_path);
    FIL file;
    size_t size = 0;
    if(!open_sized(&file, config_path, BOOT_UPDATE_MANIFEST_MAX, &size)) return nullptr;
    char* text = static_cast<char*>(calloc(size + 1, 1));
    UpdateManifest* manifest = nullptr;
    if(read_exact(&file, text, size)) {
        manifest = updater_manifest_alloc();
        if(!updater_manifest_init_from_memory(manifest, text, size)) {
            updater_manifest_free(manifest);
            manifest = nullptr;
        }
    }
    free(text);
    f_close(&file);
    return manifest;
}

bool platform_boot_load_and_verify_stage(const UpdateManifest* config, uint8_t** stage_buffer, size_t* stage_size) {
    teko_check(config && stage_buffer && stage_size);
    *stage_buffer = nullptr;
    *stage_size = 0;
    const TekoString* path = updater_manifest_get_path(config, UpdateManifestPathStage);
    if(!path || teko_string_empty(path)) return false;

    FIL file;
    size_t size = 0;
    if(!open_sized(&file, teko_string_get_cstr(path), BOOT_UPDATE_STAGE_MAX, &size)) return false;
    auto* buffer = static_cast<uint8_t*>(malloc(size));
    bool ok = buffer && read_exact(&file, buffer, size) &&
              crc32_calc_buffer(0, buffer, size) == updater_manifest_get_updater_stage_crc32(config);
    f_close(&file);
    if(!ok) {
        free(buffer);
        return false;
    }
    *stage_buffer = buffer;
    *stage_size = size;
    return true;
}

void platform_boot_jump_to_stage(uint8_t* stage_buffer, size_t stage_size) {
    __disable_irq();
    if(g_stage_file[0]) {
        // Written whole to a new name first, so a reader never sees half an image.
        std::string partial = std::string(g_stage_file) + ".part";
        FILE* out = std::fopen(partial.c_str(), "wb");
        bool ok = out && std::fwrite(stage_buffer, 1, stage_size, out) == stage_size;
        if(out && std::fclose(out) != 0) ok = false;
        if(ok) std::rename(partial.c_str(), g_stage_file);
    }
    teko_hal_cortex_jump(TekoHalCortexJumpSRAM);
}

void platform_boot_run_stage(TekoString** out_update_config_path) {
    teko_check(out_update_config_path);
    *out_update_config_path = platform_boot_read_manifest_path(BOOT_UPDATE_POINTER_FILE);
    if(!*out_update_config_path) return;
    UpdateManifest* manifest = platform_boot_load_update_config(teko_string_get_cstr(*out_update_config_path));
    if(!manifest) return;

    TekoString* folder = teko_string_alloc_set(*out_update_config_path);
    size_t slash = teko_string_search_rchar(folder, '/', 0);
    if(slash != TEKO_STRING_NOT_FOUND) teko_string_left(folder, slash);
    updater_manifest_prefix_paths(manifest, teko_string_get_cstr(folder));
    teko_string_free(folder);

    uint8_t* stage = nullptr;
    size_t stage_size = 0;
    if(platform_boot_load_and_verify_stage(manifest, &stage, &stage_size)) {
        platform_boot_jump_to_stage(stage, stage_size);
    }
    updater_manifest_free(manifest);
}

} // extern "C"
