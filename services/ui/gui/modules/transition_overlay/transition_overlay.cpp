#include "transition_overlay.h"

#include <anim_player.h>
#include <snap_image.h>
#include <widget_class.h>

#include <core/check.h>

struct TransitionOverlay {
    Widget base;
    SnapImage* snap;
    AnimPlayer* mask;
    lv_obj_t* color;
    Widget* press_widget;
    TransitionOverlayPreset preset;
};

namespace {

constexpr int32_t kPressDepth = 3;

lv_obj_t* obj_of(void* widget) {
    return reinterpret_cast<lv_obj_t*>(widget);
}

void set_hidden(lv_obj_t* obj, bool hidden) {
    if(hidden) {
        lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
    } else {
        lv_obj_remove_flag(obj, LV_OBJ_FLAG_HIDDEN);
    }
}

void color_step(void* var, int32_t value) {
    auto* overlay = static_cast<TransitionOverlay*>(var);
    lv_obj_set_style_bg_opa(overlay->color, lv_opa_t(value), LV_PART_MAIN);
    if(value >= 255) set_hidden(obj_of(overlay->snap), true);
}

void mask_step(void* var, int32_t value) {
    auto* overlay = static_cast<TransitionOverlay*>(var);
    if(value >= 1) set_hidden(obj_of(overlay->snap), true);
}

void press_step(void* var, int32_t value) {
    auto* overlay = static_cast<TransitionOverlay*>(var);
    lv_obj_set_y(obj_of(overlay->snap), value);
    if(overlay->press_widget) lv_obj_set_y(obj_of(overlay->press_widget), value);
}

void finished(lv_anim_t* a) {
    auto* overlay = static_cast<TransitionOverlay*>(a->var);
    set_hidden(obj_of(overlay->snap), false);
    set_hidden(&overlay->base.obj, true);
}

void run(TransitionOverlay* overlay, lv_anim_exec_xcb_t step, int32_t end, uint32_t in_ms, uint32_t out_ms,
         lv_anim_path_cb_t path, lv_anim_completed_cb_t done) {
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, overlay);
    lv_anim_set_exec_cb(&a, step);
    lv_anim_set_values(&a, 0, end);
    lv_anim_set_duration(&a, in_ms);
    lv_anim_set_playback_duration(&a, out_ms);
    lv_anim_set_path_cb(&a, path);
    if(done) lv_anim_set_completed_cb(&a, done);
    lv_anim_start(&a);
}

void reset(TransitionOverlay* overlay) {
    lv_anim_delete(overlay, nullptr);
    anim_player_pause(overlay->mask);
    anim_player_set_section(overlay->mask, AnimFilePlayFlagNone, "default");
    if(overlay->press_widget) lv_obj_set_pos(obj_of(overlay->press_widget), 0, 0);
    lv_obj_set_pos(obj_of(overlay->snap), 0, 0);
}

void overlay_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* overlay = reinterpret_cast<TransitionOverlay*>(obj);
    Widget* base = &overlay->base;
    overlay->snap = snap_image_alloc(base);
    overlay->color = lv_obj_create(obj);
    lv_obj_remove_style_all(overlay->color);
    lv_obj_set_size(overlay->color, LV_PCT(100), LV_PCT(100));
    overlay->mask = anim_player_alloc(base);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

void overlay_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_anim_delete(obj, nullptr);
}

const lv_obj_class_t transition_overlay_lvgl_class = {
    &widget_lvgl_class,
    overlay_constructor,
    overlay_destructor,
    nullptr,
    nullptr,
    "widget-transition-overlay",
    LV_PCT(100),
    LV_PCT(100),
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(TransitionOverlay),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

} // namespace

extern "C" {

TransitionOverlay* transition_overlay_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&transition_overlay_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return reinterpret_cast<TransitionOverlay*>(obj);
}

void transition_overlay_free(TransitionOverlay* overlay) {
    teko_check(overlay);
    lv_obj_delete(&overlay->base.obj);
}

Widget* transition_overlay_get_base(TransitionOverlay* overlay) {
    teko_check(overlay);
    return &overlay->base;
}

void transition_overlay_set_preset(TransitionOverlay* overlay, const TransitionOverlayPreset* preset) {
    teko_check(overlay);
    teko_check(preset);
    overlay->preset = *preset;
    if(preset->type == TransitionOverlayTypeColor) {
        const Color c = preset->mask.color;
        lv_obj_set_style_bg_color(overlay->color, lv_color_make(c.r, c.g, c.b), LV_PART_MAIN);
    } else {
        anim_player_set_source(overlay->mask, preset->mask.file_path);
        anim_player_pause(overlay->mask);
    }
}

void transition_overlay_set_pressed_widget(TransitionOverlay* overlay, Widget* widget) {
    teko_check(overlay);
    overlay->press_widget = widget;
}

void transition_overlay_show(TransitionOverlay* overlay) {
    teko_check(overlay);
    reset(overlay);
    snap_image_capture_display(overlay->snap);
    set_hidden(overlay->color, true);
    set_hidden(obj_of(overlay->mask), true);
    set_hidden(&overlay->base.obj, false);
}

void transition_overlay_start(TransitionOverlay* overlay) {
    teko_check(overlay);
    if(lv_obj_has_flag(&overlay->base.obj, LV_OBJ_FLAG_HIDDEN)) return;
    const TransitionOverlayPreset& p = overlay->preset;
    if(p.type == TransitionOverlayTypeColor) {
        lv_blend_mode_t mode = LV_BLEND_MODE_NORMAL;
        if(p.blend_mode == TransitionOverlayBlendModeMultiply) {
            mode = LV_BLEND_MODE_MULTIPLY;
        } else if(p.blend_mode == TransitionOverlayBlendModeAdd) {
            mode = LV_BLEND_MODE_ADDITIVE;
        } else {
            teko_check(p.blend_mode == TransitionOverlayBlendModeNormal);
        }
        lv_obj_set_style_blend_mode(overlay->color, mode, LV_PART_MAIN);
        lv_obj_set_style_bg_opa(overlay->color, LV_OPA_TRANSP, LV_PART_MAIN);
        run(overlay, color_step, 255, p.timings.in_ms, p.timings.out_ms, lv_anim_path_ease_in_out, finished);
        set_hidden(overlay->color, false);
    } else {
        teko_check(p.blend_mode == TransitionOverlayBlendModeMultiply || p.blend_mode == TransitionOverlayBlendModeAdd);
        lv_obj_set_style_blend_mode(obj_of(overlay->mask),
                                    p.blend_mode == TransitionOverlayBlendModeMultiply ? LV_BLEND_MODE_MULTIPLY
                                                                                       : LV_BLEND_MODE_ADDITIVE,
                                    LV_PART_MAIN);
        run(overlay, mask_step, 1, p.timings.in_ms, p.timings.out_ms, lv_anim_path_linear, finished);
        anim_player_start(overlay->mask);
        set_hidden(obj_of(overlay->mask), false);
    }
    if(p.effect == TransitionOverlayEffectPress) {
        run(overlay, press_step, kPressDepth, p.timings.in_ms, p.timings.in_ms, lv_anim_path_ease_in, nullptr);
    }
}

} // extern "C"
