#include "nav_bar_i.h"

#include <widget_class.h>
#include <core/check.h>

namespace {

constexpr int32_t kGap = 3;
constexpr int32_t kFaderWidth = 10;
constexpr int32_t kFitSlack = 5;
constexpr const char* kHairSpace = "\xE2\x80\x8A";

NavBar* of(lv_obj_t* obj) {
    return reinterpret_cast<NavBar*>(obj);
}

std::string upper(const char* text) {
    std::string out(text);
    for(char& c : out) {
        if(c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return out;
}

void append_crumb(std::string& out, const char* text) {
    out += kHairSpace;
    out += text;
    out += kHairSpace;
    out += '>';
}

lv_obj_t* make_label(lv_obj_t* parent, lv_color_t color) {
    lv_obj_t* label = lv_label_create(parent);
    const lv_theme_t* theme = lv_theme_get_from_obj(parent);
    if(theme && theme->font_small) lv_obj_set_style_text_font(label, theme->font_small, LV_PART_MAIN);
    lv_obj_set_style_pad_top(label, 1, LV_PART_MAIN);
    lv_obj_set_style_text_letter_space(label, 1, LV_PART_MAIN);
    lv_obj_set_style_text_color(label, color, LV_PART_MAIN);
    lv_label_set_long_mode(label, LV_LABEL_LONG_CLIP);
    lv_obj_add_flag(label, LV_OBJ_FLAG_HIDDEN);
    return label;
}

int32_t text_width(lv_obj_t* label, const std::string& text) {
    const lv_font_t* font = lv_obj_get_style_text_font(label, LV_PART_MAIN);
    const int32_t spacing = lv_obj_get_style_text_letter_space(label, LV_PART_MAIN);
    return lv_text_get_width(text.c_str(), uint32_t(text.size()), font, spacing, LV_TEXT_FLAG_NONE);
}

void nav_bar_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    NavBar* bar = of(obj);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_style_pad_column(obj, kGap, LV_PART_MAIN);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    bar->header_image = lv_image_create(obj);
    lv_obj_add_flag(bar->header_image, LV_OBJ_FLAG_HIDDEN);
    bar->prefix_label = make_label(obj, lv_color_hex(0x777777));
    bar->active_label = make_label(obj, lv_color_white());
    bar->header_text = nullptr;
    bar->locations = new std::vector<std::string>();
}

void nav_bar_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    NavBar* bar = of(obj);
    delete bar->header_text;
    delete bar->locations;
}

void draw_fader(lv_obj_t* obj, lv_layer_t* layer) {
    lv_area_t area;
    lv_obj_get_coords(obj, &area);
    area.x1 = area.x2 - (kFaderWidth - 1);
    widget_draw_fade_out(layer, &area);
}

void nav_bar_lvgl_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    lv_obj_t* obj = lv_event_get_current_target_obj(e);
    const lv_event_code_t code = lv_event_get_code(e);
    if(code == LV_EVENT_SIZE_CHANGED) {
        nav_bar_update_breadcrumbs(of(obj));
    } else if(code == LV_EVENT_DRAW_POST) {
        draw_fader(obj, lv_event_get_layer(e));
    }
    lv_obj_event_base(class_p, e);
}

} // namespace

extern "C" const lv_obj_class_t nav_bar_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = nav_bar_constructor,
    .destructor_cb = nav_bar_destructor,
    .event_cb = nav_bar_lvgl_event,
    .user_data = nullptr,
    .name = "widget-nav-bar",
    .width_def = LV_PCT(100),
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(NavBar),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

void nav_bar_update_breadcrumbs(NavBar* bar) {
    // The theme's styles reach the bar before its constructor has made the labels.
    if(!bar->locations) return;
    const std::vector<std::string>& stack = *bar->locations;
    if(stack.empty()) {
        lv_label_set_text(bar->prefix_label, bar->header_text ? bar->header_text->c_str() : "");
        lv_obj_remove_flag(bar->prefix_label, LV_OBJ_FLAG_HIDDEN);
        lv_obj_add_flag(bar->active_label, LV_OBJ_FLAG_HIDDEN);
        return;
    }
    lv_obj_t* obj = &bar->widget.obj;
    int32_t available = lv_obj_get_content_width(obj) - kGap;
    if(!lv_obj_has_flag(bar->header_image, LV_OBJ_FLAG_HIDDEN)) {
        available -= kGap + lv_obj_get_width(bar->header_image);
    }
    if(available < 0) available = 0;
    const std::string& active = stack.back();
    const int32_t active_width = text_width(bar->active_label, active);

    std::string prefix;
    for(size_t start = 0; start < stack.size(); start++) {
        prefix.clear();
        prefix.push_back('>');
        if(start > 0) append_crumb(prefix, "...");
        for(size_t i = start; i + 1 < stack.size(); i++) append_crumb(prefix, stack[i].c_str());
        if(available + kFitSlack >= active_width + text_width(bar->prefix_label, prefix)) break;
    }
    lv_label_set_text(bar->prefix_label, prefix.c_str());
    lv_label_set_text(bar->active_label, active.c_str());
    lv_obj_remove_flag(bar->prefix_label, LV_OBJ_FLAG_HIDDEN);
    lv_obj_remove_flag(bar->active_label, LV_OBJ_FLAG_HIDDEN);
}

extern "C" {

NavBar* nav_bar_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&nav_bar_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    nav_bar_update_breadcrumbs(of(obj));
    return of(obj);
}

Widget* nav_bar_get_base(NavBar* nav_bar) {
    teko_check(nav_bar);
    return &nav_bar->widget;
}

void nav_bar_set_header_image(NavBar* nav_bar, const char* path) {
    teko_check(nav_bar);
    lv_image_set_src(nav_bar->header_image, path);
    lv_obj_update_flag(nav_bar->header_image, LV_OBJ_FLAG_HIDDEN, path == nullptr);
    lv_obj_update_layout(&nav_bar->widget.obj);
    nav_bar_update_breadcrumbs(nav_bar);
}

void nav_bar_set_header_text(NavBar* nav_bar, const char* text) {
    teko_check(nav_bar);
    delete nav_bar->header_text;
    nav_bar->header_text = text ? new std::string(upper(text)) : nullptr;
    nav_bar_update_breadcrumbs(nav_bar);
}

void nav_bar_push_location(NavBar* nav_bar, const char* location_name) {
    teko_check(nav_bar);
    teko_check(location_name);
    nav_bar->locations->push_back(upper(location_name));
    nav_bar_update_breadcrumbs(nav_bar);
}

void nav_bar_pop_location(NavBar* nav_bar) {
    nav_bar_pop_locations(nav_bar, 1);
}

void nav_bar_pop_locations(NavBar* nav_bar, size_t count) {
    teko_check(nav_bar);
    teko_check(count <= nav_bar->locations->size(), "popping more locations than held");
    nav_bar->locations->resize(nav_bar->locations->size() - count);
    nav_bar_update_breadcrumbs(nav_bar);
}

void nav_bar_reset_location(NavBar* nav_bar) {
    teko_check(nav_bar);
    nav_bar->locations->clear();
    nav_bar_update_breadcrumbs(nav_bar);
}

} // extern "C"
