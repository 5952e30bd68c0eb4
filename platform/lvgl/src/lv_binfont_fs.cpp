// Card fonts by path, read whole through the file system (the path's drive, or the default one).

#include "lv_private.h"

lv_font_t* lv_binfont_create(const char* path) {
    LV_ASSERT_NULL(path);
    lv_fs_file_t file;
    if(lv_fs_open(&file, path, LV_FS_MODE_RD) != LV_FS_RES_OK) return nullptr;
    uint32_t size = 0;
    // The size is asked of the file first, so a file too large for memory is refused before any of it is held.
    const bool sized = lv_fs_seek(&file, 0, LV_FS_SEEK_END) == LV_FS_RES_OK &&
                       lv_fs_tell(&file, &size) == LV_FS_RES_OK && lv_fs_seek(&file, 0, LV_FS_SEEK_SET) == LV_FS_RES_OK;
    lv_font_t* font = nullptr;
    if(sized && size > 0 && size <= LV_BINFONT_MAX_FILE_SIZE) {
        uint8_t* data = static_cast<uint8_t*>(lv_malloc_try(size));
        uint32_t got = 0;
        if(data && lv_fs_read(&file, data, size, &got) == LV_FS_RES_OK && got == size) {
            font = lv_binfont_create_from_buffer(data, size);
        }
        lv_free(data);
    }
    lv_fs_close(&file);
    return font;
}
