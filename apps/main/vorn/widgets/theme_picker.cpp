/*
 * Shows one theme of a model at a time and lets the user step through them with the keys. A still
 * image and an animation player lie on top of each other, and show_item() reveals whichever one
 * suits the current theme. The input callback moves the current index and passes it to the owner's
 * callback when the choice ends. A model has to be set before an item can be selected. The picker
 * keeps the model's pointer but does not free the model.
 */
#include "theme_picker.h"

#include <anim_player.h>
#include <image.h>
#include <theme_picker_model.h>
#include <widget_class.h>

#include <core/check.h>

namespace {

constexpr int32_t kSideWidth = 10;
constexpr int32_t kSideHeight = 16;

} // namespace

struct ThemePicker {
    Widget base;
    Image* image;
    AnimPlayer* anim_player;
    ThemePickerModel* model;
    uint32_t current_idx;
    ThemePickerCallback callback;
    void* callback_context;
};

extern "C" {
// side() calls label functions on objects of this class, so it has to stay a label class.
WIDGET_LABEL_PART_CLASS(theme_picker_arrow_lvgl_class, "theme-picker-arrow")
}

namespace {

// The cast holds only while base is the first member and the LVGL object comes first inside
// Widget.
ThemePicker* of(lv_obj_t* obj) {
    return reinterpret_cast<ThemePicker*>(obj);
}

// Needs a model and an index below its item count; the callers check both. In either branch the
// outgoing layer is hidden first and the incoming one is revealed only after it has its new
// source, so the two are not visible together and the previous theme does not flash up.
void show_item(ThemePicker* picker) {
    VornThemeInfo info{};
    vorn_theme_get_info(theme_picker_model_get_item(picker->model, picker->current_idx), &info);
    lv_obj_t* image = &image_get_base(picker->image)->obj;
    lv_obj_t* player = &anim_player_get_base(picker->anim_player)->obj;
    if(info.bg_type == VornThemeFileTypeAnim) {
        image_set_source(picker->image, nullptr);
        lv_obj_add_flag(image, LV_OBJ_FLAG_HIDDEN);
        anim_player_set_source(picker->anim_player, info.bg_path);
        anim_player_start(picker->anim_player);
        lv_obj_remove_flag(player, LV_OBJ_FLAG_HIDDEN);
    } else {
        anim_player_pause(picker->anim_player);
        lv_obj_add_flag(player, LV_OBJ_FLAG_HIDDEN);
        image_set_source(picker->image, info.bg_path);
        lv_obj_remove_flag(image, LV_OBJ_FLAG_HIDDEN);
    }
}

// Returns true for the keys it handles. Before a model is set it turns down all input, which keeps
// the count query away from a null model.
bool theme_picker_input_callback(Widget* widget, const InputEvent* event) {
    ThemePicker* picker = of(&widget->obj);
    if(event->type != InputTypeShort || !picker->model) return false;
    const auto count = uint32_t(theme_picker_model_get_item_count(picker->model));
    switch(event->key) {
    case InputKeyUp:
        if(count == 0) return true;
        // Wraps at the end: with 3 items, index 2 gives 3 < 3, which is false, so it goes to 0.
        picker->current_idx = picker->current_idx + 1 < count ? picker->current_idx + 1 : 0;
        show_item(picker);
        return true;
    case InputKeyDown:
        if(count == 0) return true;
        // Wraps at the start: with 3 items, index 0 goes to 2. The empty case has to return before
        // this, as count - 1 would be 4294967295.
        picker->current_idx = picker->current_idx > 0 ? picker->current_idx - 1 : count - 1;
        show_item(picker);
        return true;
    // These keys all report the current index, so the callback cannot tell leaving with Back from
    // confirming. With an empty model the key is still consumed, but nothing is reported.
    case InputKeyOk:
    case InputKeyStart:
    case InputKeyBack:
        // The callback may free the picker: nothing is read after it.
        if(picker->callback && count > 0) picker->callback(picker->current_idx, picker->callback_context);
        return true;
    default:
        return false;
    }
}

const WidgetClassData theme_picker_class_data = {theme_picker_input_callback, {nullptr, nullptr}, nullptr};

// A darkening edge with its arrow: the gradient runs from white inside to black at the display's edge.
void side(ThemePicker* picker, bool left) {
    lv_obj_t* box = &widget_alloc(&picker->base)->obj;
    lv_obj_remove_flag(box, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_size(box, kSideWidth, kSideHeight);
    lv_obj_align(box, left ? LV_ALIGN_TOP_LEFT : LV_ALIGN_TOP_RIGHT, 0, 0);
    lv_obj_t* shade = &widget_alloc(reinterpret_cast<Widget*>(box))->obj;
    lv_obj_remove_flag(shade, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_size(shade, LV_PCT(100), LV_PCT(100));
    lv_obj_set_style_bg_opa(shade, LV_OPA_COVER, LV_PART_MAIN);
    lv_obj_set_style_bg_color(shade, left ? lv_color_black() : lv_color_white(), LV_PART_MAIN);
    lv_obj_set_style_bg_grad_color(shade, left ? lv_color_white() : lv_color_black(), LV_PART_MAIN);
    lv_obj_set_style_bg_grad_dir(shade, LV_GRAD_DIR_HOR, LV_PART_MAIN);
    // Multiplying by white leaves the picture as it is and multiplying by black gives black, so
    // the picture fades out towards the edge.
    lv_obj_set_style_blend_mode(shade, LV_BLEND_MODE_MULTIPLY, LV_PART_MAIN);
    // The arrow is a child of the box and not of the shade: inside the shade it would be
    // multiplied too, and white would vanish into the picture. Being created after the shade, it
    // is drawn over it.
    lv_obj_t* arrow = widget_obj_create(&theme_picker_arrow_lvgl_class, box);
    lv_label_set_text(arrow, left ? "<" : ">");
    lv_obj_set_style_text_color(arrow, lv_color_white(), LV_PART_MAIN);
    lv_obj_set_style_pad_all(arrow, 1, LV_PART_MAIN);
    lv_obj_align(arrow, left ? LV_ALIGN_LEFT_MID : LV_ALIGN_RIGHT_MID, 0, 0);
}

// LVGL draws later children over earlier ones, so the two sides have to be created after the image
// and the player. Both picture layers start hidden until show_item() picks one.
void theme_picker_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    ThemePicker* picker = of(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    picker->image = image_alloc(&picker->base);
    lv_obj_add_flag(&image_get_base(picker->image)->obj, LV_OBJ_FLAG_HIDDEN);
    picker->anim_player = anim_player_alloc(&picker->base);
    lv_obj_add_flag(&anim_player_get_base(picker->anim_player)->obj, LV_OBJ_FLAG_HIDDEN);
    side(picker, true);
    side(picker, false);
}

} // namespace

extern "C" {

// The input callback travels in user_data, and instance_size makes room for the picker's own
// fields behind the Widget. No destructor is needed, because the layers are child objects that
// LVGL deletes with their parent.
const lv_obj_class_t theme_picker_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = theme_picker_constructor,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = const_cast<WidgetClassData*>(&theme_picker_class_data),
    .name = "widget-theme-picker",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(ThemePicker),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

ThemePicker* theme_picker_alloc(Widget* parent) {
    teko_check(parent);
    return of(widget_obj_create(&theme_picker_lvgl_class, &parent->obj));
}

void theme_picker_free(ThemePicker* picker) {
    teko_check(picker);
    lv_obj_delete(&picker->base.obj);
}

Widget* theme_picker_get_base(ThemePicker* picker) {
    teko_check(picker);
    return &picker->base;
}

// Starts again at the first item without calling the callback. An empty model has no item 0 to ask
// for, so show_item() is skipped.
void theme_picker_set_model(ThemePicker* picker, ThemePickerModel* model) {
    teko_check(picker);
    teko_check(model);
    picker->model = model;
    picker->current_idx = 0;
    if(theme_picker_model_get_item_count(model) > 0) show_item(picker);
}

void theme_picker_set_callback(ThemePicker* picker, ThemePickerCallback callback, void* context) {
    teko_check(picker);
    picker->callback = callback;
    picker->callback_context = context;
}

// Call it after theme_picker_set_model(), which puts the index back to 0. With an empty model no
// index passes the check.
void theme_picker_set_current_item(ThemePicker* picker, uint32_t index) {
    teko_check(picker);
    teko_check(picker->model);
    teko_check(index < theme_picker_model_get_item_count(picker->model));
    picker->current_idx = index;
    show_item(picker);
}

} // extern "C"
