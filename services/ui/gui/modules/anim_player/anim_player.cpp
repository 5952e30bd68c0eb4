#include "anim_player_class.h"

#include <builtin_images.h>
#include <storage.h>
#include <widget_class.h>

#include <core/check.h>
#include <core/record.h>

#include <algorithm>
#include <cstring>

namespace {

void resize_canvas(AnimPlayer* player, size_t width, size_t height) {
    if(!player->file) return;
    const AnimFileInfo info = anim_file_info(player->file);
    const size_t shown_w = std::min(width ? width : 1, info.width);
    const size_t shown_h = std::min(height ? height : 1, info.height);
    // Without the reader's own buffer it draws only at the file's size: draw that, and clip the canvas to the
    // player.
    const bool own_size = player->option == AnimPlayerOptionIntermediateInternalBuffer;
    const size_t w = own_size ? shown_w : info.width;
    const size_t h = own_size ? shown_h : info.height;
    lv_free(player->canvas_buf);
    player->canvas_buf = static_cast<uint8_t*>(lv_malloc_zeroed(w * h * 4));
    LV_ASSERT_MALLOC(player->canvas_buf);
    player->canvas_w = w;
    player->canvas_h = h;
    anim_file_set_out_buf(player->file, w, h, player->canvas_buf);
    lv_canvas_set_buffer(player->canvas, player->canvas_buf, int32_t(w), int32_t(h), LV_COLOR_FORMAT_ARGB8888);
    lv_obj_set_size(player->canvas, int32_t(shown_w), int32_t(shown_h));
}

void size_changed(lv_event_t* e) {
    auto* player = static_cast<AnimPlayer*>(lv_event_get_user_data(e));
    const int32_t w = lv_obj_get_width(&player->base.obj);
    const int32_t h = lv_obj_get_height(&player->base.obj);
    if(w > 0 && h > 0) resize_canvas(player, size_t(w), size_t(h));
}

// Nothing of the player is touched after the callback: it may free the player or change its source.
void frame_step(lv_timer_t* timer) {
    auto* player = static_cast<AnimPlayer*>(lv_timer_get_user_data(timer));
    teko_check(player->file);
    const AnimFileFrameInfo info = anim_file_frame(player->file);
    lv_obj_invalidate(player->canvas);
    if(info.flags & AnimFileFrameFlagFinished) lv_timer_pause(player->timer);
    if(player->frame_cb) player->frame_cb(player, &info, player->frame_cb_context);
}

void unload(AnimPlayer* player) {
    lv_free(player->file_path);
    player->file_path = nullptr;
    lv_timer_pause(player->timer);
    if(player->file) anim_file_free(player->file);
    player->file = nullptr;
}

void player_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* player = reinterpret_cast<AnimPlayer*>(obj);
    player->canvas = lv_canvas_create(obj);
    lv_obj_set_size(player->canvas, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    player->storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    player->timer = lv_timer_create(frame_step, UINT32_MAX, player);
    lv_timer_set_repeat_count(player->timer, -1);
    lv_timer_pause(player->timer);
    lv_obj_add_event_cb(obj, size_changed, LV_EVENT_SIZE_CHANGED, player);
}

void player_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* player = reinterpret_cast<AnimPlayer*>(obj);
    unload(player); // pauses the timer, so it goes after
    lv_timer_delete(player->timer);
    player->timer = nullptr;
    lv_free(player->canvas_buf);
    player->canvas_buf = nullptr;
    teko_record_close(RECORD_STORAGE);
}

} // namespace

const lv_obj_class_t anim_player_lvgl_class = {
    &widget_lvgl_class,
    player_constructor,
    player_destructor,
    nullptr,
    nullptr,
    "widget-anim-play",
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(AnimPlayer),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

namespace {

char* copy_of(const char* text) {
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(lv_malloc(size));
    std::memcpy(copy, text, size);
    return copy;
}

} // namespace

extern "C" {

AnimPlayer* anim_player_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&anim_player_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return reinterpret_cast<AnimPlayer*>(obj);
}

void anim_player_free(AnimPlayer* player) {
    teko_check(player);
    lv_obj_delete(&player->base.obj);
}

Widget* anim_player_get_base(AnimPlayer* player) {
    teko_check(player);
    return &player->base;
}

bool anim_player_set_source(AnimPlayer* player, const char* path) {
    return anim_player_set_source_ex(player, path, AnimPlayerOptionNone);
}

bool anim_player_set_source_ex(AnimPlayer* player, const char* path, AnimPlayerOption option) {
    teko_check(player);
    teko_check(option < AnimPlayerOptionMAX);
    // The same path keeps a loaded animation; after a failed load it is tried again.
    if(path && player->file_path && player->file && std::strcmp(path, player->file_path) == 0) return true;
    unload(player);
    if(!path) return false;
    player->file_path = copy_of(path);
    player->option = option;
    player->file = anim_file_alloc(player->storage, path, AnimFileOption(option));
    if(!player->file) {
        lv_canvas_set_buffer(player->canvas, const_cast<uint8_t*>(I_load_error_9x9.data),
                             int32_t(I_load_error_9x9.header.w), int32_t(I_load_error_9x9.header.h),
                             lv_color_format_t(I_load_error_9x9.header.cf));
        lv_obj_set_size(player->canvas, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
        lv_obj_invalidate(player->canvas);
        return false;
    }
    const AnimFileInfo info = anim_file_info(player->file);
    resize_canvas(player, info.width, info.height);
    anim_file_set_section(player->file, AnimFilePlayFlagLoop, "default");
    lv_timer_set_period(player->timer, info.fps ? uint32_t(1000 / info.fps) : 0);
    anim_player_start(player);
    return true;
}

bool anim_player_set_section(AnimPlayer* player, AnimFilePlayFlag flags, const char* name) {
    teko_check(player);
    return player->file && anim_file_set_section(player->file, flags, name);
}

bool anim_player_start(AnimPlayer* player) {
    teko_check(player);
    if(!player->file) return false;
    lv_timer_resume(player->timer);
    lv_timer_ready(player->timer);
    return true;
}

bool anim_player_pause(AnimPlayer* player) {
    teko_check(player);
    if(!player->file) return false;
    lv_timer_pause(player->timer);
    return true;
}

bool anim_player_set_offset(AnimPlayer* player, float x, float y) {
    teko_check(player);
    if(!player->file) return false;
    anim_file_set_offset(player->file, x, y);
    return true;
}

void anim_player_set_frame_callback(AnimPlayer* player, AnimPlayerFrameCallback callback, void* context) {
    teko_check(player);
    teko_check(callback || !context);
    player->frame_cb = callback;
    player->frame_cb_context = context;
}

} // extern "C"
