#include "slider_view.h"

#include <font_registry.h>
#include <input.h>
#include <widget_class.h>

#include <core/check.h>
#include <core/record.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr const char* kFrontFont = "/ext/apps_assets/shared/fonts/vorn_regular_7.font";
constexpr const char* kBackFont = FONT_REGISTRY_PATH_REGULAR_9;
constexpr int32_t kBackBarMarginLeft = 2;
constexpr int32_t kBackBarMarginRight = 4;

struct SliderViewLevelImage {
    int32_t level;
    char* path;
};

} // namespace

struct SliderView {
    Widget base;
    lv_obj_t* bar;
    lv_obj_t* image;
    lv_obj_t* text_container;
    lv_obj_t* left_arrow_label;
    lv_obj_t* value_label;
    lv_obj_t* right_arrow_label;
    FontRegistry* font_registry;
    const lv_font_t* font_text;
    SliderViewLevelImage* level_images;
    size_t level_image_count;
    const char* active_image_path;
    char* suffix;
    int32_t min_value;
    int32_t max_value;
    int32_t step;
    int32_t value;
    SliderViewCallback callback;
    void* callback_context;
};

namespace {

SliderView* of(lv_obj_t* obj) {
    return reinterpret_cast<SliderView*>(obj);
}

char* copy(const char* text) {
    if(!text) return nullptr;
    char* out = strdup(text);
    teko_check(out);
    return out;
}

void redraw(SliderView* slider) {
    lv_bar_set_value(slider->bar, slider->value, LV_ANIM_OFF);
    const char* path = nullptr;
    for(size_t i = 0; i < slider->level_image_count; i++) {
        if(slider->level_images[i].level <= slider->value) {
            path = slider->level_images[i].path;
            break;
        }
    }
    if(path != slider->active_image_path) {
        lv_image_set_src(slider->image, path);
        lv_obj_update_flag(slider->image, LV_OBJ_FLAG_HIDDEN, path == nullptr);
        slider->active_image_path = path;
    }
    if(slider->suffix) {
        lv_label_set_text_fmt(slider->value_label, "%li%s", long(slider->value), slider->suffix);
    } else {
        lv_label_set_text_fmt(slider->value_label, "%li", long(slider->value));
    }
    lv_obj_set_state(slider->left_arrow_label, LV_STATE_DISABLED, slider->value <= slider->min_value);
    lv_obj_set_state(slider->right_arrow_label, LV_STATE_DISABLED, slider->value >= slider->max_value);
}

int32_t clamp(const SliderView* slider, int64_t value) {
    if(value < slider->min_value) return slider->min_value;
    if(value > slider->max_value) return slider->max_value;
    return int32_t(value);
}

bool slider_view_input(Widget* widget, const InputEvent* event) {
    SliderView* slider = of(&widget->obj);
    if(event->type != InputTypeShort || (event->key != InputKeyUp && event->key != InputKeyDown)) return false;
    const int64_t step = event->key == InputKeyUp ? slider->step : -int64_t(slider->step);
    slider->value = clamp(slider, int64_t(slider->value) + step);
    redraw(slider);
    // Also at a bound, where the value stays: the caller hears every press.
    if(slider->callback) slider->callback(slider->value, slider->callback_context);
    return true;
}

void load_font(SliderView* slider, const char* path) {
    if(slider->font_text) font_registry_unload_font(slider->font_registry, slider->font_text);
    slider->font_text = font_registry_load_font(slider->font_registry, path);
    lv_obj_set_style_text_font(slider->text_container, slider->font_text, LV_PART_MAIN);
}

void slider_view_style_front(const lv_obj_class_t* class_p, Widget* widget) {
    widget_style(class_p, widget);
    SliderView* slider = of(&widget->obj);
    load_font(slider, kFrontFont);
    lv_obj_set_size(slider->bar, LV_PCT(100), LV_PCT(100));
    lv_obj_align(slider->bar, LV_ALIGN_TOP_LEFT, 0, 0);
    lv_obj_align(slider->image, LV_ALIGN_LEFT_MID, 0, 0);
    lv_obj_set_style_pad_left(slider->image, 1, LV_PART_MAIN);
    lv_obj_align(slider->text_container, LV_ALIGN_RIGHT_MID, 0, 0);
    lv_obj_set_style_pad_column(slider->text_container, 1, LV_PART_MAIN);
    lv_obj_set_style_pad_right(slider->text_container, 1, LV_PART_MAIN);
    lv_obj_set_style_pad_bottom(slider->text_container, 1, LV_PART_MAIN);
    for(lv_obj_t* arrow : {slider->left_arrow_label, slider->right_arrow_label}) {
        lv_obj_set_style_text_opa(arrow, 127, LV_STATE_DISABLED);
    }
}

// The back bar spans the widget less its margins: a percentage width would not leave room for them.
void back_size_changed(lv_event_t* e) {
    SliderView* slider = static_cast<SliderView*>(lv_event_get_user_data(e));
    lv_area_t content;
    lv_obj_get_content_coords(&slider->base.obj, &content);
    const int32_t width = lv_area_get_width(&content) - kBackBarMarginLeft - kBackBarMarginRight;
    lv_obj_set_width(slider->bar, width > 0 ? width : 0);
}

void slider_view_style_back(const lv_obj_class_t* class_p, Widget* widget) {
    widget_style(class_p, widget);
    SliderView* slider = of(&widget->obj);
    load_font(slider, kBackFont);
    lv_obj_t* obj = &widget->obj;
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_COLUMN_REVERSE);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_style_pad_row(obj, 6, LV_PART_MAIN);
    lv_obj_set_height(slider->bar, 6);
    lv_obj_set_style_margin_left(slider->bar, kBackBarMarginLeft, LV_PART_MAIN);
    lv_obj_set_style_margin_right(slider->bar, kBackBarMarginRight, LV_PART_MAIN);
    lv_obj_set_style_radius(slider->bar, 4, LV_PART_MAIN);
    lv_obj_set_style_radius(slider->bar, 4, LV_PART_INDICATOR);
    lv_obj_set_style_bg_color(slider->bar, lv_color_hex(0x444444), LV_PART_MAIN);
    lv_obj_set_style_bg_opa(slider->bar, LV_OPA_COVER, LV_PART_MAIN);
    lv_obj_add_event_cb(obj, back_size_changed, LV_EVENT_SIZE_CHANGED, slider);
    lv_obj_set_style_image_recolor(slider->image, lv_color_white(), LV_PART_MAIN);
    lv_obj_set_style_image_recolor_opa(slider->image, LV_OPA_COVER, LV_PART_MAIN);
    lv_obj_set_style_pad_column(slider->text_container, 4, LV_PART_MAIN);
    for(lv_obj_t* arrow : {slider->left_arrow_label, slider->right_arrow_label}) {
        lv_obj_set_style_text_color(arrow, lv_color_hex(0x444444), LV_STATE_DISABLED);
    }
}

lv_obj_t* text(lv_obj_t* parent, const char* value) {
    lv_obj_t* label = lv_label_create(parent);
    lv_label_set_text(label, value);
    lv_obj_set_style_text_color(label, lv_color_white(), LV_PART_MAIN);
    return label;
}

void slider_view_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    SliderView* slider = of(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    slider->font_registry = static_cast<FontRegistry*>(teko_record_open(RECORD_FONT_REGISTRY));
    slider->min_value = 0;
    slider->max_value = 100;
    slider->step = 1;
    // Drawn first, so that it lies behind the text and the icon on the front.
    slider->bar = lv_bar_create(obj);
    lv_obj_set_style_bg_color(slider->bar, lv_color_white(), LV_PART_INDICATOR);
    lv_obj_set_style_bg_opa(slider->bar, LV_OPA_COVER, LV_PART_INDICATOR);
    // The back's column runs from the bottom up: the bar, the text, the icon.
    slider->text_container = lv_obj_create(obj);
    lv_obj_remove_flag(slider->text_container, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_size(slider->text_container, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_flex_flow(slider->text_container, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(slider->text_container, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    slider->left_arrow_label = text(slider->text_container, "<");
    slider->value_label = text(slider->text_container, "");
    slider->right_arrow_label = text(slider->text_container, ">");
    slider->image = lv_image_create(obj);
    lv_obj_add_flag(slider->image, LV_OBJ_FLAG_HIDDEN);
}

void slider_view_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    SliderView* slider = of(obj);
    if(slider->font_text) font_registry_unload_font(slider->font_registry, slider->font_text);
    slider->font_text = nullptr;
    teko_record_close(RECORD_FONT_REGISTRY);
    free(slider->suffix);
    for(size_t i = 0; i < slider->level_image_count; i++) free(slider->level_images[i].path);
    free(slider->level_images);
    slider->level_images = nullptr;
    slider->level_image_count = 0;
}

const WidgetClassData slider_view_class_data = {
    slider_view_input, {slider_view_style_front, slider_view_style_back}, nullptr};

} // namespace

extern "C" {

const lv_obj_class_t slider_view_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = slider_view_constructor,
    .destructor_cb = slider_view_destructor,
    .event_cb = nullptr,
    .user_data = const_cast<WidgetClassData*>(&slider_view_class_data),
    .name = "widget-slider-view",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(SliderView),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

SliderView* slider_view_alloc(Widget* parent) {
    teko_check(parent);
    SliderView* slider = of(widget_obj_create(&slider_view_lvgl_class, &parent->obj));
    redraw(slider);
    return slider;
}

void slider_view_free(SliderView* slider) {
    teko_check(slider);
    lv_obj_delete(&slider->base.obj);
}

Widget* slider_view_get_base(SliderView* slider) {
    teko_check(slider);
    return &slider->base;
}

void slider_view_set_range(SliderView* slider, int32_t min, int32_t max) {
    teko_check(slider);
    teko_check(min <= max, "slider range upside down");
    slider->min_value = min;
    slider->max_value = max;
    lv_bar_set_range(slider->bar, min, max);
    slider->value = clamp(slider, slider->value);
    redraw(slider);
}

void slider_view_set_step(SliderView* slider, int32_t step) {
    teko_check(slider);
    teko_check(step > 0, "slider step below 1");
    slider->step = step;
}

void slider_view_set_value(SliderView* slider, int32_t value) {
    teko_check(slider);
    slider->value = clamp(slider, value);
    redraw(slider);
}

int32_t slider_view_get_value(const SliderView* slider) {
    teko_check(slider);
    return slider->value;
}

void slider_view_set_suffix(SliderView* slider, const char* suffix) {
    teko_check(slider);
    free(slider->suffix);
    slider->suffix = copy(suffix);
    redraw(slider);
}

void slider_view_add_level_image(SliderView* slider, int32_t level, const char* path) {
    teko_check(slider && path);
    auto* images = static_cast<SliderViewLevelImage*>(
        realloc(slider->level_images, (slider->level_image_count + 1) * sizeof(SliderViewLevelImage)));
    teko_check(images);
    slider->level_images = images;
    images[slider->level_image_count++] = {level, copy(path)};
    redraw(slider);
}

void slider_view_set_bar_gradient(SliderView* slider, Color color, Color gradient_color) {
    teko_check(slider);
    lv_obj_set_style_bg_color(slider->bar, lv_color_make(color.r, color.g, color.b), LV_PART_INDICATOR);
    lv_obj_set_style_bg_grad_color(slider->bar, lv_color_make(gradient_color.r, gradient_color.g, gradient_color.b),
                                   LV_PART_INDICATOR);
    lv_obj_set_style_bg_grad_dir(slider->bar, LV_GRAD_DIR_HOR, LV_PART_INDICATOR);
}

void slider_view_set_callback(SliderView* slider, SliderViewCallback callback, void* context) {
    teko_check(slider);
    slider->callback = callback;
    slider->callback_context = context;
}

} // extern "C"
