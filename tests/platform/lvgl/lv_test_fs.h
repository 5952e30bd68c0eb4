/*
 * Serves the layer's file calls from a map of byte vectors through a registered driver, whose
 * callbacks find their drive through the driver's user data. Opening looks up the path, fails with
 * null if it is absent, and allocates a cursor that read, seek and tell share until close frees
 * it. The drive must stay at one address, and a file must stay in the map while it is open.
 */
#pragma once

// A drive of files held in memory, with counts of what the layer asked of it.

#include <lvgl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace lv_test {

struct MemoryDrive {
    lv_fs_drv_t drv;
    std::map<std::string, std::vector<uint8_t>> files;
    uint32_t opens = 0, reads = 0;

    struct Open {
        MemoryDrive* drive;
        std::vector<uint8_t>* data;
        uint32_t pos;
    };

    explicit MemoryDrive(char letter = 'C', uint32_t cache_size = 0) {
        lv_fs_drv_init(&drv);
        drv.letter = letter;
        drv.cache_size = cache_size;
        drv.user_data = this;
        drv.open_cb = [](lv_fs_drv_t* d, const char* path, lv_fs_mode_t) -> void* {
            auto* self = static_cast<MemoryDrive*>(d->user_data);
            auto it = self->files.find(path);
            if(it == self->files.end()) return nullptr;
            self->opens++;
            return new Open{self, &it->second, 0};
        };
        drv.close_cb = [](lv_fs_drv_t*, void* f) {
            delete static_cast<Open*>(f);
            return LV_FS_RES_OK;
        };
        drv.read_cb = [](lv_fs_drv_t*, void* f, void* buf, uint32_t btr, uint32_t* br) {
            auto* o = static_cast<Open*>(f);
            o->drive->reads++;
            const uint32_t size = uint32_t(o->data->size());
            // Reads stop at the end and still succeed: with 10 bytes and the cursor at 8, a
            // request for 4 returns 2, the next one 0.
            const uint32_t n = o->pos >= size ? 0 : std::min(btr, size - o->pos);
            std::memcpy(buf, o->data->data() + o->pos, n);
            o->pos += n;
            *br = n;
            return LV_FS_RES_OK;
        };
        drv.seek_cb = [](lv_fs_drv_t*, void* f, uint32_t pos, lv_fs_whence_t whence) {
            auto* o = static_cast<Open*>(f);
            // An offset from the end counts backwards and stops at the start: in 10 bytes, 4 gives
            // position 6 and 12 gives 0.
            if(whence == LV_FS_SEEK_SET) o->pos = pos;
            else if(whence == LV_FS_SEEK_CUR) o->pos += pos;
            else o->pos = uint32_t(o->data->size()) - std::min(pos, uint32_t(o->data->size()));
            return LV_FS_RES_OK;
        };
        drv.tell_cb = [](lv_fs_drv_t*, void* f, uint32_t* pos) {
            *pos = static_cast<Open*>(f)->pos;
            return LV_FS_RES_OK;
        };
        lv_fs_drv_register(&drv);
    }
};

} // namespace lv_test
