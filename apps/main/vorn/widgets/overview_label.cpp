/*
 * Builds an LVGL widget of two equal columns, each a title over a length, that start dim and light
 * up in turn. The constructor makes the columns, loads the small font and starts both animations,
 * so the sequence runs once from creation, whether or not the lengths are set by then. light_step
 * turns the animation value into colours, while overview_label_set_intervals changes only the
 * lower texts.
 */
#include "overview_label.h"

#include <font_registry.h>
#include <widget_class.h>

#include <core/check.h>
#include <core/record.h>

#include <cstdio>

namespace {

constexpr const char* kFontTiny = "/ext/apps_assets/shared/fonts/vorn_tiny.font";
constexpr uint32_t kDim = 0x3f444d;
// A column takes 250 + 750 + 250 = 1250 ms to light, hold and dim. Rest starts at 1000 ms, just as
// work begins to dim, so the two cross-fade until 1250 ms and the sequence ends at 2250 ms.
constexpr uint32_t kLightUpMs = 250;
constexpr uint32_t kHoldMs = 750;
constexpr uint32_t kRestDelayMs = 1000;

struct ColumnLook {
    const char* title;
    uint32_t accent;
};
// Indexed by OverviewLabelColumnIdx, so the rows must keep the enum's order.
constexpr ColumnLook kColumns[OverviewLabelColumnIdxMax] = {{"WORK", 0xff0000}, {"REST", 0x13f562}};

} // namespace

struct OverviewLabelColumn {
    lv_obj_t* top_label;
    lv_obj_t* bottom_label;
};

struct OverviewLabel {
    // Must stay the first member: of() casts the object pointer LVGL hands out straight to
    // OverviewLabel.
    Widget base;
    OverviewLabelColumn columns[OverviewLabelColumnIdxMax];
    FontRegistry* font_registry;
    const lv_font_t* font_vorn_tiny;
};

namespace {

OverviewLabel* of(lv_obj_t* obj) {
    return reinterpret_cast<OverviewLabel*>(obj);
}

void light_step(lv_anim_t* a, int32_t value) {
    auto* label = static_cast<OverviewLabel*>(a->var);
    const size_t idx = reinterpret_cast<uintptr_t>(a->user_data);
    const OverviewLabelColumn& column = label->columns[idx];
    const auto mix = uint8_t(value);
    // lv_color_mix weights its first colour: 0 gives kDim, 255 the full accent, or white for the
    // length below. Playback runs the value back to 0, which leaves the column dim again.
    lv_obj_set_style_text_color(
        column.top_label, lv_color_mix(lv_color_hex(kColumns[idx].accent), lv_color_hex(kDim), mix), LV_PART_MAIN);
    lv_obj_set_style_text_color(column.bottom_label, lv_color_mix(lv_color_white(), lv_color_hex(kDim), mix),
                                LV_PART_MAIN);
}

void light_up(OverviewLabel* label, size_t idx, uint32_t delay_ms) {
    lv_anim_t a;
    lv_anim_init(&a);
    // The label is also the LVGL object, so deleting the object removes its animations too. Both
    // animations share this target, which is why the column index travels in the user data.
    lv_anim_set_var(&a, label);
    lv_anim_set_custom_exec_cb(&a, light_step);
    lv_anim_set_user_data(&a, reinterpret_cast<void*>(uintptr_t(idx)));
    lv_anim_set_values(&a, 0, 255);
    lv_anim_set_duration(&a, kLightUpMs);
    lv_anim_set_playback_delay(&a, kHoldMs);
    lv_anim_set_playback_duration(&a, kLightUpMs);
    lv_anim_set_delay(&a, delay_ms);
    lv_anim_start(&a);
}

void overview_label_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    OverviewLabel* label = of(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    // The record stays open until the destructor, because the title labels use the loaded font for
    // as long as they live.
    label->font_registry = static_cast<FontRegistry*>(teko_record_open(RECORD_FONT_REGISTRY));
    label->font_vorn_tiny = font_registry_load_font(label->font_registry, kFontTiny);
    const lv_theme_t* theme = lv_theme_get_from_obj(obj);
    for(size_t i = 0; i < OverviewLabelColumnIdxMax; i++) {
        lv_obj_t* column = &widget_alloc(&label->base)->obj;
        lv_obj_remove_flag(column, LV_OBJ_FLAG_SCROLLABLE);
        lv_obj_set_height(column, LV_SIZE_CONTENT);
        // The same grow factor on both columns splits the width evenly.
        lv_obj_set_flex_grow(column, 1);
        lv_obj_set_style_pad_top(column, 1, LV_PART_MAIN);
        lv_obj_set_flex_flow(column, LV_FLEX_FLOW_COLUMN);
        lv_obj_set_flex_align(column, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
        OverviewLabelColumn& c = label->columns[i];
        c.top_label = lv_label_create(column);
        lv_label_set_text(c.top_label, kColumns[i].title);
        lv_obj_set_style_text_font(c.top_label, label->font_vorn_tiny, LV_PART_MAIN);
        c.bottom_label = lv_label_create(column);
        lv_label_set_text(c.bottom_label, "");
        // Without a theme or a large font in it, the length keeps the font it inherits.
        if(theme && theme->font_large) lv_obj_set_style_text_font(c.bottom_label, theme->font_large, LV_PART_MAIN);
        lv_obj_set_style_text_color(c.top_label, lv_color_hex(kDim), LV_PART_MAIN);
        lv_obj_set_style_text_color(c.bottom_label, lv_color_hex(kDim), LV_PART_MAIN);
    }
    light_up(label, OverviewLabelColumnIdxWork, 0);
    light_up(label, OverviewLabelColumnIdxRest, kRestDelayMs);
}

void overview_label_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    OverviewLabel* label = of(obj);
    // The font goes back before the record of the registry that loaded it is closed. The columns
    // and their labels need no code here, as LVGL deletes children with their parent.
    font_registry_unload_font(label->font_registry, label->font_vorn_tiny);
    teko_record_close(RECORD_FONT_REGISTRY);
}

// Picks the shortest form that loses nothing: 25 gives "25m", 120 gives "2h" and 90 gives "1:30".
// Zero gives "0m".
void set_length(lv_obj_t* text, uint32_t minutes) {
    const unsigned long m = minutes;
    if(m < 60) {
        lv_label_set_text_fmt(text, "%lum", m);
    } else if(m % 60 == 0) {
        lv_label_set_text_fmt(text, "%luh", m / 60);
    } else {
        lv_label_set_text_fmt(text, "%lu:%02lu", m / 60, m % 60);
    }
}

} // namespace

extern "C" {

// LVGL allocates instance_size bytes for an object, so this has to be the size of the whole
// struct, not of its base. Base constructors run first, so the widget part is ready when
// overview_label_constructor starts.
const lv_obj_class_t overview_label_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = overview_label_constructor,
    .destructor_cb = overview_label_destructor,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "widget-overview-label",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(OverviewLabel),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

OverviewLabel* overview_label_alloc(Widget* parent) {
    teko_check(parent);
    return of(widget_obj_create(&overview_label_lvgl_class, &parent->obj));
}

void overview_label_free(OverviewLabel* label) {
    teko_check(label);
    // Deleting through LVGL runs the destructor and frees the memory, so the label pointer is
    // invalid afterwards.
    lv_obj_delete(&label->base.obj);
}

Widget* overview_label_get_base(OverviewLabel* label) {
    teko_check(label);
    return &label->base;
}

void overview_label_set_intervals(OverviewLabel* label, uint32_t work_min, uint32_t rest_min) {
    teko_check(label);
    set_length(label->columns[OverviewLabelColumnIdxWork].bottom_label, work_min);
    set_length(label->columns[OverviewLabelColumnIdxRest].bottom_label, rest_min);
}

} // extern "C"
