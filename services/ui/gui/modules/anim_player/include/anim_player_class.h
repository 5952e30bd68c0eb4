#pragma once

// The player's object, for classes derived from it.

#include "anim_player.h"

#include <widget_class.h>

typedef struct Storage Storage;

struct AnimPlayer {
    Widget base;
    lv_obj_t* canvas;
    uint8_t* canvas_buf;
    size_t canvas_w, canvas_h;
    lv_timer_t* timer;
    char* file_path;
    Storage* storage;
    AnimFile* file;
    AnimPlayerOption option;
    AnimPlayerFrameCallback frame_cb;
    void* frame_cb_context;
};

#ifdef __cplusplus
extern "C" {
#endif

extern const lv_obj_class_t anim_player_lvgl_class;

#ifdef __cplusplus
}
#endif
