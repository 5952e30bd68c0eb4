/*
 * Builds a white card as a vertical flex of header, front display copy and footer, all made once
 * in the class constructor. The setters afterwards change only label texts and the opacity of
 * single parts, so the structure stays the same for the life of the card. Two fonts come from the
 * font registry and are held, with its record, until the destructor runs. The display copy is used
 * only if its module is linked; otherwise a plain widget takes its place and gets the same styles.
 */
#include "mirror_card.h"

#include <widget_class.h>

#include <core/check.h>
#include <core/record.h>
#include <font_registry.h>

#include <initializer_list>

#define MIRROR_CARD_PATH_REGULAR_7 "/ext/apps_assets/shared/fonts/vorn_regular_7.font"
#define MIRROR_CARD_INDICATOR_LEFT "/ext/apps_assets/shared/images/active_indicator_left_28x7.image"
#define MIRROR_CARD_INDICATOR_RIGHT "/ext/apps_assets/shared/images/active_indicator_right_28x7.image"

// The display mirror is a module of its own; the card holds a black frame of the mirror's size where it is not
// linked in, as the themes do with classes of modules that are not linked.
typedef struct DisplayMirror DisplayMirror;
// Weak: if nothing defines the function, the program still links and its address is null, which
// make_mirror and the constructor test.
extern "C" DisplayMirror* display_mirror_alloc(Widget* parent) __attribute__((weak));
extern "C" Widget* display_mirror_get_base(DisplayMirror* mirror) __attribute__((weak));

// A const object in C++ is local to its source file by default; this declaration gives the class
// external linkage.
extern "C" const lv_obj_class_t mirror_card_lvgl_class;

struct MirrorCard {
    Widget widget;
    lv_obj_t* header;
    lv_obj_t* header_left_image;
    lv_obj_t* header_right_image;
    lv_obj_t* header_label;
    Widget* display_mirror;
    lv_obj_t* footer;
    lv_obj_t* footer_primary_label;
    lv_obj_t* footer_secondary_label;
    FontRegistry* font_registry;
    const lv_font_t* font_vorn_regular_5;
    const lv_font_t* font_vorn_regular_7;
};

namespace {

// Front display size in LEDs. Doubled, it gives a frame of 144 x 32 pixels.
constexpr int32_t kFrontWidth = 72, kFrontHeight = 16;

MirrorCard* of(lv_obj_t* obj) {
    return reinterpret_cast<MirrorCard*>(obj);
}

lv_obj_t* plain_row(lv_obj_t* parent) {
    lv_obj_t* row = lv_obj_create(parent);
    // Comes before the other settings, because it removes local styles too and would wipe the size
    // and flex flow set below.
    lv_obj_remove_style_all(row);
    lv_obj_set_size(row, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
    lv_obj_remove_flag(row, LV_OBJ_FLAG_SCROLLABLE);
    return row;
}

// The style keeps the font pointer, so the font must stay loaded as long as the label exists.
lv_obj_t* black_label(lv_obj_t* parent, const lv_font_t* font) {
    lv_obj_t* label = lv_label_create(parent);
    lv_label_set_text(label, "");
    lv_obj_set_style_text_font(label, font, LV_PART_MAIN);
    lv_obj_set_style_text_color(label, lv_color_black(), LV_PART_MAIN);
    return label;
}

Widget* make_mirror(Widget* parent) {
    // Both functions are tested, as calling a weak one that is not linked would jump to address
    // null.
    if(display_mirror_alloc && display_mirror_get_base) return display_mirror_get_base(display_mirror_alloc(parent));
    Widget* frame = widget_alloc(parent);
    widget_set_size(frame, kFrontWidth * 2, kFrontHeight * 2);
    return frame;
}

void mirror_card_lvgl_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    MirrorCard* card = of(obj);
    // The registry comes first: the header and footer labels made below need its fonts.
    card->font_registry = static_cast<FontRegistry*>(teko_record_open(RECORD_FONT_REGISTRY));
    card->font_vorn_regular_5 = font_registry_load_font(card->font_registry, FONT_REGISTRY_PATH_REGULAR_5);
    card->font_vorn_regular_7 = font_registry_load_font(card->font_registry, MIRROR_CARD_PATH_REGULAR_7);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    // In a column flow this is the vertical gap between header, mirror and footer, whose creation
    // order is their order from top to bottom.
    lv_obj_set_style_pad_row(obj, 8, LV_PART_MAIN);
    lv_obj_set_style_radius(obj, 4, LV_PART_MAIN);
    lv_obj_set_style_bg_color(obj, lv_color_white(), LV_PART_MAIN);
    lv_obj_set_style_bg_opa(obj, LV_OPA_COVER, LV_PART_MAIN);

    card->header = plain_row(obj);
    lv_obj_set_flex_align(card->header, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_START);
    lv_obj_set_style_pad_column(card->header, 4, LV_PART_MAIN);
    lv_obj_set_style_pad_top(card->header, 3, LV_PART_MAIN);
    lv_obj_set_style_pad_bottom(card->header, 1, LV_PART_MAIN);
    // The label is made between the two images, as the row places its children in creation order.
    card->header_left_image = lv_image_create(card->header);
    lv_image_set_src(card->header_left_image, MIRROR_CARD_INDICATOR_LEFT);
    card->header_label = black_label(card->header, card->font_vorn_regular_5);
    lv_obj_set_style_pad_left(card->header_label, 1, LV_PART_MAIN);
    card->header_right_image = lv_image_create(card->header);
    lv_image_set_src(card->header_right_image, MIRROR_CARD_INDICATOR_RIGHT);

    card->display_mirror = make_mirror(&card->widget);
    lv_obj_t* mirror = &card->display_mirror->obj;
    // From here on the linked mirror and the plain frame are treated alike: a black box with
    // rounded corners, to which the content is clipped, and a rim of one pixel.
    lv_obj_set_style_pad_all(mirror, 1, LV_PART_MAIN);
    lv_obj_set_style_radius(mirror, 3, LV_PART_MAIN);
    lv_obj_set_style_clip_corner(mirror, true, LV_PART_MAIN);
    lv_obj_set_style_bg_color(mirror, lv_color_black(), LV_PART_MAIN);
    lv_obj_set_style_bg_opa(mirror, LV_OPA_COVER, LV_PART_MAIN);
    // The linked mirror wraps its content plus the padding. The plain frame has no content to
    // measure and would collapse, so it keeps its 144 x 32.
    if(display_mirror_alloc) lv_obj_set_size(mirror, LV_SIZE_CONTENT, LV_SIZE_CONTENT);

    card->footer = plain_row(obj);
    // Aligned at the bottom, so the two texts in fonts of different height end on the same lower
    // edge.
    lv_obj_set_flex_align(card->footer, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_END);
    lv_obj_set_style_pad_column(card->footer, 2, LV_PART_MAIN);
    // Shifts the footer up after the layout is done, so the header and the mirror do not move.
    lv_obj_set_style_translate_y(card->footer, -2, LV_PART_MAIN);
    card->footer_primary_label = black_label(card->footer, card->font_vorn_regular_7);
    card->footer_secondary_label = black_label(card->footer, card->font_vorn_regular_5);
}

// The child labels are already deleted, so the fonts are no longer in use. Both are given back
// before the record of their registry is closed.
void mirror_card_lvgl_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    MirrorCard* card = of(obj);
    font_registry_unload_font(card->font_registry, card->font_vorn_regular_7);
    font_registry_unload_font(card->font_registry, card->font_vorn_regular_5);
    teko_record_close(RECORD_FONT_REGISTRY);
}

// Works through opacity because a hidden object would drop out of the flex layout and the other
// parts would move; a transparent one keeps its place.
void set_shown(lv_obj_t* obj, bool show) {
    lv_obj_set_style_opa(obj, show ? LV_OPA_COVER : LV_OPA_TRANSP, LV_PART_MAIN);
}

} // namespace

extern "C" {

const lv_obj_class_t mirror_card_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = mirror_card_lvgl_constructor,
    .destructor_cb = mirror_card_lvgl_destructor,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "widget-mirror-card",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(MirrorCard),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

MirrorCard* mirror_card_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&mirror_card_lvgl_class, &parent->obj);
    // Runs the constructors, the base widget's before the card's, so the card is complete once
    // this returns.
    lv_obj_class_init_obj(obj);
    return of(obj);
}

void mirror_card_free(MirrorCard* card) {
    teko_check(card);
    // Deletes the children and runs the destructor; the card and the widget from
    // mirror_card_get_base are invalid afterwards.
    lv_obj_delete(&card->widget.obj);
}

Widget* mirror_card_get_base(MirrorCard* card) {
    teko_check(card);
    return &card->widget;
}

void mirror_card_set_show_header(MirrorCard* card, bool show) {
    teko_check(card);
    for(lv_obj_t* part : {card->header_left_image, card->header_label, card->header_right_image}) {
        set_shown(part, show);
    }
}

void mirror_card_set_header_text(MirrorCard* card, const char* text) {
    teko_check(card);
    teko_check(text);
    // The label grows with its text, so a longer one pushes the two indicators apart while the
    // header stays centred in the card. The text is copied by LVGL, so the caller may reuse its
    // buffer.
    lv_label_set_text(card->header_label, text);
}

void mirror_card_set_show_footer(MirrorCard* card, bool show) {
    teko_check(card);
    set_shown(card->footer_primary_label, show);
    set_shown(card->footer_secondary_label, show);
}

void mirror_card_set_footer_primary_text(MirrorCard* card, const char* text) {
    teko_check(card);
    teko_check(text);
    // A longer primary text moves the secondary one to the right, as it follows in the same row
    // after a gap of 2 pixels.
    lv_label_set_text(card->footer_primary_label, text);
}

void mirror_card_set_footer_secondary_text(MirrorCard* card, const char* text) {
    teko_check(card);
    teko_check(text);
    // An empty string is allowed and leaves the label blank, as it is after construction; null is
    // fatal.
    lv_label_set_text(card->footer_secondary_label, text);
}

} // extern "C"
