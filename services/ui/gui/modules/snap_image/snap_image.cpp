#include "snap_image.h"

#include <widget_class.h>

#include <core/check.h>

#include <cstring>
#include <vector>

struct SnapImage {
    Widget base;
    lv_obj_t* canvas;
    uint8_t* canvas_buf;
    uint8_t effect_strength[SnapImageEffectMax];
};

namespace {

// Each pixel: the sum of its 3 x 3 neighbourhood inside the picture over 9, so the border darkens.
void effect_blur(uint8_t* px, int32_t w, int32_t h, uint8_t strength) {
    const int passes = strength / 127;
    std::vector<uint8_t> copy(size_t(w) * size_t(h) * 3);
    for(int pass = 0; pass < passes; pass++) {
        std::memcpy(copy.data(), px, copy.size());
        for(int32_t y = 0; y < h; y++) {
            for(int32_t x = 0; x < w; x++) {
                unsigned sum[3] = {0, 0, 0};
                for(int32_t dy = -1; dy <= 1; dy++) {
                    for(int32_t dx = -1; dx <= 1; dx++) {
                        const int32_t sx = x + dx, sy = y + dy;
                        if(sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                        const uint8_t* s = &copy[(size_t(sy) * size_t(w) + size_t(sx)) * 3];
                        sum[0] += s[0], sum[1] += s[1], sum[2] += s[2];
                    }
                }
                uint8_t* d = &px[(size_t(y) * size_t(w) + size_t(x)) * 3];
                d[0] = uint8_t(sum[0] / 9), d[1] = uint8_t(sum[1] / 9), d[2] = uint8_t(sum[2] / 9);
            }
        }
    }
}

void effect_dim(uint8_t* px, int32_t w, int32_t h, uint8_t strength) {
    for(size_t i = 0; i < size_t(w) * size_t(h); i++) {
        uint8_t* p = &px[i * 3];
        const lv_color_t c = lv_color_darken(lv_color_t{p[0], p[1], p[2]}, strength);
        p[0] = c.blue, p[1] = c.green, p[2] = c.red;
    }
}

typedef void (*EffectHandler)(uint8_t* px, int32_t w, int32_t h, uint8_t strength);
const EffectHandler effect_handlers[SnapImageEffectMax] = {effect_blur, effect_dim};

void snap_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    SnapImage* snap = reinterpret_cast<SnapImage*>(obj);
    lv_display_t* disp = lv_obj_get_display(obj);
    lv_draw_buf_t* frame = lv_display_get_buf_active(disp);
    teko_check(frame && frame->data);
    snap->canvas_buf = static_cast<uint8_t*>(lv_malloc_zeroed(frame->data_size));
    LV_ASSERT_MALLOC(snap->canvas_buf);
    snap->canvas = lv_canvas_create(obj);
    lv_canvas_set_buffer(snap->canvas, snap->canvas_buf, lv_display_get_horizontal_resolution(disp),
                         lv_display_get_vertical_resolution(disp), lv_display_get_color_format(disp));
}

void snap_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    SnapImage* snap = reinterpret_cast<SnapImage*>(obj);
    // The canvas child is deleted before this runs.
    lv_free(snap->canvas_buf);
    snap->canvas_buf = nullptr;
}

const lv_obj_class_t snap_image_lvgl_class = {
    &widget_lvgl_class,
    snap_constructor,
    snap_destructor,
    nullptr,
    nullptr,
    "widget-snap-image",
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(SnapImage),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

} // namespace

SnapImage* snap_image_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&snap_image_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return reinterpret_cast<SnapImage*>(obj);
}

void snap_image_set_effect(SnapImage* snap, SnapImageEffect effect, uint8_t strength) {
    teko_check(snap);
    teko_check(effect < SnapImageEffectMax);
    snap->effect_strength[effect] = strength;
}

void snap_image_capture_display(SnapImage* snap) {
    teko_check(snap);
    lv_display_t* disp = lv_obj_get_display(&snap->base.obj);
    lv_draw_buf_t* frame = lv_display_get_buf_active(disp);
    lv_draw_buf_t* own = lv_canvas_get_draw_buf(snap->canvas);
    teko_check(frame && own && frame->data_size <= own->data_size);
    std::memcpy(snap->canvas_buf, frame->data, frame->data_size);
    for(int e = 0; e < SnapImageEffectMax; e++) {
        if(!snap->effect_strength[e]) continue;
        teko_check(lv_display_get_color_format(disp) == LV_COLOR_FORMAT_RGB888, "SnapImage: effects need RGB888");
        effect_handlers[e](snap->canvas_buf, int32_t(own->header.w), int32_t(own->header.h), snap->effect_strength[e]);
    }
    lv_obj_invalidate(&snap->base.obj);
}
