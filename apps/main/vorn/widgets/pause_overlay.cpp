/*
 * Covers its parent with a blurred, dimmed still of the display, with the word PAUSED beside a
 * blinking icon. The constructor builds the parts once and leaves them hidden; showing takes a new
 * still, restarts the blink, the slide and the mask animation, then reveals the overlay. Hiding
 * fades the whole overlay out and sets the hidden flag when the fade ends. The order of the steps
 * in showing matters, since the capture must find the overlay hidden and no earlier fade may still
 * be running.
 */
#include "pause_overlay.h"

#include <anim_player.h>
#include <image.h>
#include <snap_image.h>
#include "widget_text.h"

#include <widget_class.h>

#include <core/check.h>

namespace {

constexpr const char* kPauseImage = "/ext/apps_assets/vorn/images/pause_5x5.image";
constexpr const char* kMaskAnim = "/ext/apps_assets/vorn/animations/transition_pause_72x16.anim";

} // namespace

// base must stay first: of() and the animation calls treat the struct and its LVGL object as one
// address.
struct PauseOverlay {
    Widget base;
    SnapImage* snap;
    AnimPlayer* mask;
    lv_obj_t* layout;
    Image* pause_img;
};

namespace {

PauseOverlay* of(lv_obj_t* obj) {
    return reinterpret_cast<PauseOverlay*>(obj);
}

lv_obj_t* pause_img_obj(PauseOverlay* overlay) {
    return &image_get_base(overlay->pause_img)->obj;
}

void opacity_step(void* var, int32_t value) {
    lv_obj_set_style_opa(static_cast<lv_obj_t*>(var), lv_opa_t(value), LV_PART_MAIN);
}

void layout_y_step(void* var, int32_t value) {
    lv_obj_set_y(static_cast<lv_obj_t*>(var), value);
}

// Runs once the slide's delay is over, so the text isn't seen at its resting place beforehand.
void layout_shown(lv_anim_t* a) {
    lv_obj_remove_flag(static_cast<lv_obj_t*>(a->var), LV_OBJ_FLAG_HIDDEN);
}

// Ends the fade-out. A fade deleted by a new show doesn't get here, so it can't hide the overlay
// again.
void overlay_hidden(lv_anim_t* a) {
    lv_obj_add_flag(static_cast<lv_obj_t*>(a->var), LV_OBJ_FLAG_HIDDEN);
}

// A null callback matches whatever animates the object: the fade on the overlay, the slide on the
// layout, the blink on the icon.
void stop_animations(PauseOverlay* overlay) {
    lv_anim_delete(overlay, nullptr);
    lv_anim_delete(overlay->layout, nullptr);
    lv_anim_delete(pause_img_obj(overlay), nullptr);
}

void pause_overlay_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    PauseOverlay* overlay = of(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    vorn_widget_use_theme_font(obj);
    // LVGL draws siblings in creation order: the still at the back, the text over it, the mask on
    // top.
    overlay->snap = snap_image_alloc(&overlay->base);
    snap_image_set_effect(overlay->snap, SnapImageEffectBlur, 255);
    snap_image_set_effect(overlay->snap, SnapImageEffectDim, 160);

    overlay->layout = &widget_alloc(&overlay->base)->obj;
    lv_obj_remove_flag(overlay->layout, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_size(overlay->layout, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_flex_flow(overlay->layout, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(overlay->layout, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_style_pad_column(overlay->layout, 4, LV_PART_MAIN);
    lv_obj_align(overlay->layout, LV_ALIGN_CENTER, 0, -1);
    overlay->pause_img = image_alloc(reinterpret_cast<Widget*>(overlay->layout));
    image_set_source(overlay->pause_img, kPauseImage);
    lv_obj_t* label = lv_label_create(overlay->layout);
    lv_label_set_text(label, "PAUSED");
    lv_obj_set_style_text_color(label, lv_color_white(), LV_PART_MAIN);

    overlay->mask = anim_player_alloc(&overlay->base);
    anim_player_set_source(overlay->mask, kMaskAnim);
    anim_player_pause(overlay->mask);
    widget_set_blend_mode(anim_player_get_base(overlay->mask), WidgetBlendModeAdditive);
    // Out of sight until the first pause_overlay_show(overlay, true).
    lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

} // namespace

extern "C" {

const lv_obj_class_t pause_overlay_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = pause_overlay_constructor,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "widget-pause-overlay",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(PauseOverlay),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

PauseOverlay* pause_overlay_alloc(Widget* parent) {
    teko_check(parent);
    return of(widget_obj_create(&pause_overlay_lvgl_class, &parent->obj));
}

void pause_overlay_free(PauseOverlay* overlay) {
    teko_check(overlay);
    // Deleting the object takes its children and their running animations with it.
    lv_obj_delete(&overlay->base.obj);
}

Widget* pause_overlay_get_base(PauseOverlay* overlay) {
    teko_check(overlay);
    return &overlay->base;
}

void pause_overlay_show(PauseOverlay* overlay, bool show) {
    teko_check(overlay);
    lv_obj_t* obj = &overlay->base.obj;
    if(!show) {
        // The blink repeats without end, so it is stopped here rather than left running on a
        // hidden overlay.
        lv_anim_delete(pause_img_obj(overlay), nullptr);
        lv_anim_t fade;
        lv_anim_init(&fade);
        lv_anim_set_var(&fade, obj);
        lv_anim_set_exec_cb(&fade, opacity_step);
        lv_anim_set_values(&fade, LV_OPA_COVER, LV_OPA_TRANSP);
        lv_anim_set_duration(&fade, 200);
        lv_anim_set_path_cb(&fade, lv_anim_path_ease_in_out);
        lv_anim_set_completed_cb(&fade, overlay_hidden);
        lv_anim_start(&fade);
        return;
    }
    stop_animations(overlay);
    // The still is of what the timer showed, not of the overlay itself.
    lv_obj_add_flag(obj, LV_OBJ_FLAG_HIDDEN);
    snap_image_capture_display(overlay->snap);

    lv_obj_t* img = pause_img_obj(overlay);
    // The last blink may have been cut off half transparent.
    lv_obj_set_style_opa(img, LV_OPA_COVER, LV_PART_MAIN);
    lv_anim_t blink;
    lv_anim_init(&blink);
    lv_anim_set_var(&blink, img);
    lv_anim_set_exec_cb(&blink, opacity_step);
    lv_anim_set_values(&blink, LV_OPA_COVER, LV_OPA_TRANSP);
    lv_anim_set_duration(&blink, 666);
    lv_anim_set_playback_duration(&blink, 666);
    // The delay applies once; after it the icon fades out and back in cycles of 666 + 666 = 1332
    // ms.
    lv_anim_set_delay(&blink, 416);
    lv_anim_set_early_apply(&blink, false);
    lv_anim_set_path_cb(&blink, lv_anim_path_ease_in_out);
    lv_anim_set_repeat_count(&blink, LV_ANIM_REPEAT_INFINITE);
    lv_anim_start(&blink);

    lv_obj_add_flag(overlay->layout, LV_OBJ_FLAG_HIDDEN);
    lv_anim_t rise;
    lv_anim_init(&rise);
    lv_anim_set_var(&rise, overlay->layout);
    lv_anim_set_exec_cb(&rise, layout_y_step);
    // Y is an offset from the centred place given in the constructor, so the text moves down 3 px
    // to rest at -1.
    lv_anim_set_values(&rise, -4, -1);
    lv_anim_set_duration(&rise, 333);
    lv_anim_set_delay(&rise, 83);
    lv_anim_set_early_apply(&rise, false);
    lv_anim_set_path_cb(&rise, lv_anim_path_custom_bezier3);
    // Control points in 1/1024: about (0.6, 0) and (0.3, 3). The 3 carries the text past -1, to
    // about y = 1, before it settles.
    lv_anim_set_bezier3_param(&rise, 614, 0, 307, 3072);
    lv_anim_set_start_cb(&rise, layout_shown);
    lv_anim_start(&rise);

    // A finished fade leaves the overlay transparent, so clearing the hidden flag alone would show
    // nothing.
    lv_obj_set_style_opa(obj, LV_OPA_COVER, LV_PART_MAIN);
    anim_player_set_section(overlay->mask, AnimFilePlayFlagNone, "default");
    anim_player_start(overlay->mask);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

} // extern "C"
