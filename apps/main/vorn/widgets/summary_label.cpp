/*
 * Holds two centred parts in the same place, a tick with a cycle count and a message, and
 * cross-fades between them. show_target is the part due to come in and hide_target the one due to
 * leave; they change roles when a switch completes, so the next switch goes the other way. The
 * count is meant to be set first, which shows it at once, and the switch then brings in the
 * message.
 */
#include "summary_label.h"

#include <image.h>
#include "widget_text.h"

#include <widget_class.h>

#include <core/check.h>

#include <utility>

namespace {

constexpr const char* kTickImage = "/ext/apps_assets/vorn/images/tick_red_6x5.image";
constexpr uint32_t kSwitchMs = 250;

} // namespace

// base leads the struct so that of() can turn the object pointer back into the label.
struct SummaryLabel {
    Widget base;
    lv_obj_t* cycles_layout;
    lv_obj_t* cycles_label;
    lv_obj_t* message_label;
    lv_obj_t* show_target;
    lv_obj_t* hide_target;
};

namespace {

SummaryLabel* of(lv_obj_t* obj) {
    return reinterpret_cast<SummaryLabel*>(obj);
}

lv_obj_t* white_label(lv_obj_t* parent, const char* text) {
    lv_obj_t* label = lv_label_create(parent);
    lv_label_set_text(label, text);
    lv_obj_set_style_text_color(label, lv_color_white(), LV_PART_MAIN);
    return label;
}

// Divisions toward zero: the part coming in rises from 7 px above, the one leaving goes up by as much.
void switch_step(void* var, int32_t v) {
    SummaryLabel* label = of(static_cast<lv_obj_t*>(var));
    lv_obj_set_style_opa(label->show_target, lv_opa_t(v), LV_PART_MAIN);
    // Goes from -7 at v = 0 through -3 at v = 128 to 0 at v = 255, so the part comes down into
    // place.
    lv_obj_set_style_translate_y(label->show_target, (v - 255) / 32, LV_PART_MAIN);
    lv_obj_set_style_opa(label->hide_target, lv_opa_t(255 - v), LV_PART_MAIN);
    // The minus applies before the division: 0 at the start, -4 at v = 128, -7 at the end.
    lv_obj_set_style_translate_y(label->hide_target, -v / 32, LV_PART_MAIN);
}

// Runs on completion, not when a switch is replaced, so the roles change just after a full fade.
void switch_done(lv_anim_t* a) {
    SummaryLabel* label = of(static_cast<lv_obj_t*>(a->var));
    std::swap(label->show_target, label->hide_target);
}

void summary_label_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    SummaryLabel* label = of(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    vorn_widget_use_theme_font(obj);
    label->cycles_layout = &widget_alloc(&label->base)->obj;
    lv_obj_remove_flag(label->cycles_layout, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_size(label->cycles_layout, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_flex_flow(label->cycles_layout, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(label->cycles_layout, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    lv_obj_set_style_pad_column(label->cycles_layout, 2, LV_PART_MAIN);
    lv_obj_align(label->cycles_layout, LV_ALIGN_CENTER, 0, 0);
    Image* tick = image_alloc(reinterpret_cast<Widget*>(label->cycles_layout));
    image_set_source(tick, kTickImage);
    label->cycles_label = white_label(label->cycles_layout, "");
    // Both parts overlap, so one has to be transparent; a new label shows the message.
    lv_obj_set_style_opa(label->cycles_layout, LV_OPA_TRANSP, LV_PART_MAIN);
    label->message_label = white_label(obj, "Well done!");
    lv_obj_align(label->message_label, LV_ALIGN_CENTER, 0, 0);
    // These roles fit the state that summary_label_set_cycles_count leaves behind: the count
    // visible, the message next.
    label->show_target = label->message_label;
    label->hide_target = label->cycles_layout;
}

} // namespace

extern "C" {

const lv_obj_class_t summary_label_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = summary_label_constructor,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "widget-summary-label",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(SummaryLabel),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

SummaryLabel* summary_label_alloc(Widget* parent) {
    teko_check(parent);
    return of(widget_obj_create(&summary_label_lvgl_class, &parent->obj));
}

void summary_label_free(SummaryLabel* label) {
    teko_check(label);
    lv_obj_delete(&label->base.obj);
}

Widget* summary_label_get_base(SummaryLabel* label) {
    teko_check(label);
    return &label->base;
}

// A count of 4 reads 4/4. The roles of the two parts aren't touched, so call this while the
// message is the one due to come in.
void summary_label_set_cycles_count(SummaryLabel* label, uint32_t count) {
    teko_check(label);
    const auto n = static_cast<unsigned long>(count);
    lv_label_set_text_fmt(label->cycles_label, "%lu/%lu", n, n);
    lv_obj_set_style_opa(label->cycles_layout, LV_OPA_COVER, LV_PART_MAIN);
    lv_obj_set_style_opa(label->message_label, LV_OPA_TRANSP, LV_PART_MAIN);
}

// A call during a running switch starts it over in the same direction, since LVGL replaces the
// animation and the roles haven't changed yet.
void summary_label_switch_display(SummaryLabel* label) {
    teko_check(label);
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, label);
    lv_anim_set_exec_cb(&a, switch_step);
    // The value doubles as the opacity of the incoming part, hence the range up to 255.
    lv_anim_set_values(&a, 0, 255);
    lv_anim_set_duration(&a, kSwitchMs);
    lv_anim_set_path_cb(&a, lv_anim_path_ease_in_out);
    lv_anim_set_completed_cb(&a, switch_done);
    lv_anim_start(&a);
}

} // extern "C"
