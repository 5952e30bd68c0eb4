// Style property lists.

#include "lv_private.h"

#include <cstring>

// Keeps a style as two parallel arrays, property ids and values, that share one count and one
// capacity. Lookups go through lv_style_find_prop, whose index is valid in both arrays. The typed
// setters and the inheritance table are generated from the LV_STYLE_PROPS list, and each generated
// setter ends in lv_style_set_prop. A style must be zeroed by init before its first use. Init
// frees nothing, so a style that already holds properties has to go through reset instead.
void lv_style_init(lv_style_t* style) {
    std::memset(style, 0, sizeof(*style));
}

// Zeroing after the two frees leaves the style as init does, so it can be filled again and no
// pointer to freed memory remains.
void lv_style_reset(lv_style_t* style) {
    lv_free(style->props);
    lv_free(style->values);
    std::memset(style, 0, sizeof(*style));
}

// Overwrites the value in place when the property is already there, so a property has at most one
// entry and the last set wins.
void lv_style_set_prop(lv_style_t* style, lv_style_prop_t prop, lv_style_value_t value) {
    LV_ASSERT(prop != LV_STYLE_PROP_INV && prop < LV_STYLE_PROP_COUNT);
    const int i = lv_style_find_prop(style, prop);
    if(i >= 0) {
        style->values[i] = value;
        return;
    }
    // Both arrays grow together, to 4 entries at first and then by doubling (8, 16), so one
    // capacity describes both.
    if(style->count == style->capacity) {
        const uint16_t capacity = uint16_t(style->capacity ? style->capacity * 2 : 4);
        style->props = static_cast<lv_style_prop_t*>(lv_realloc(style->props, capacity * sizeof(lv_style_prop_t)));
        style->values = static_cast<lv_style_value_t*>(lv_realloc(style->values, capacity * sizeof(lv_style_value_t)));
        LV_ASSERT_MALLOC(style->props);
        LV_ASSERT_MALLOC(style->values);
        style->capacity = capacity;
    }
    style->props[style->count] = prop;
    style->values[style->count] = value;
    style->count++;
}

bool lv_style_remove_prop(lv_style_t* style, lv_style_prop_t prop) {
    const int i = lv_style_find_prop(style, prop);
    if(i < 0) return false;
    // Shifts the later entries down by one in both arrays, which keeps their order. Removing the
    // first of A, B, C leaves B, C and a count of 2; the capacity stays as it was for later sets.
    for(uint16_t j = uint16_t(i); j + 1 < style->count; j++) {
        style->props[j] = style->props[j + 1];
        style->values[j] = style->values[j + 1];
    }
    style->count--;
    return true;
}

// Leaves *value untouched when the property is absent, so the return value must be checked before
// it is used.
bool lv_style_get_prop(const lv_style_t* style, lv_style_prop_t prop, lv_style_value_t* value) {
    const int i = lv_style_find_prop(style, prop);
    if(i < 0) return false;
    *value = style->values[i];
    return true;
}

bool lv_style_is_empty(const lv_style_t* style) {
    return style->count == 0;
}

bool lv_style_prop_is_inherited(lv_style_prop_t prop) {
    switch(prop) {
// Expands to one case per listed property that returns its inherit flag, so a property added to
// the list is covered here without further edits.
#define LV_STYLE_INHERIT_CASE_(NAME, name, type, member, inherit)                                                      \
    case LV_STYLE_##NAME:                                                                                              \
        return inherit;
        LV_STYLE_PROPS(LV_STYLE_INHERIT_CASE_)
#undef LV_STYLE_INHERIT_CASE_
    default:
        // Ids outside the list count as not inherited.
        return false;
    }
}

lv_style_value_t lv_style_prop_get_default(lv_style_prop_t prop) {
    lv_style_value_t v;
    // Clears the whole value, so properties without a case below come back as zero and no byte is
    // left undefined.
    std::memset(&v, 0, sizeof(v));
    switch(prop) {
    case LV_STYLE_WIDTH:
    case LV_STYLE_HEIGHT:
        v.num = LV_SIZE_CONTENT;
        break;
    case LV_STYLE_MAX_WIDTH:
    case LV_STYLE_MAX_HEIGHT:
        v.num = LV_COORD_MAX;
        break;
    case LV_STYLE_BG_COLOR:
        v.color = lv_color_white();
        break;
    case LV_STYLE_BG_GRAD_STOP:
        v.num = 255;
        break;
    case LV_STYLE_BORDER_SIDE:
        v.num = LV_BORDER_SIDE_FULL;
        break;
    case LV_STYLE_LINE_WIDTH:
        v.num = 1;
        break;
    // Opacities start fully opaque, because the zero from the memset would make these parts
    // invisible.
    case LV_STYLE_BG_MAIN_OPA:
    case LV_STYLE_BG_GRAD_OPA:
    case LV_STYLE_BORDER_OPA:
    case LV_STYLE_OUTLINE_OPA:
    case LV_STYLE_IMAGE_OPA:
    case LV_STYLE_LINE_OPA:
    case LV_STYLE_TEXT_OPA:
    case LV_STYLE_OPA:
    case LV_STYLE_OPA_LAYERED:
        v.num = LV_OPA_COVER;
        break;
    default:
        // colours default to black, numbers to 0, pointers to null
        break;
    }
    return v;
}

// Defines one setter per property. The value is zeroed first and then cast to the type of the
// member that stores it, so enums and other typed arguments fit the shared value type.
#define LV_STYLE_SETTER_DEF_(NAME, name, type, member, inherit)                                                        \
    void lv_style_set_##name(lv_style_t* style, type value) {                                                          \
        lv_style_value_t v;                                                                                            \
        std::memset(&v, 0, sizeof(v));                                                                                 \
        v.member = (decltype(v.member))(value);                                                                        \
        lv_style_set_prop(style, LV_STYLE_##NAME, v);                                                                  \
    }
LV_STYLE_PROPS(LV_STYLE_SETTER_DEF_)
#undef LV_STYLE_SETTER_DEF_

void lv_style_set_pad_all(lv_style_t* style, int32_t value) {
    // Stores four separate properties, so a later single-side setter overrides just its own side:
    // all 10 followed by left 4 leaves the other three at 10.
    lv_style_set_pad_left(style, value);
    lv_style_set_pad_right(style, value);
    lv_style_set_pad_top(style, value);
    lv_style_set_pad_bottom(style, value);
}

void lv_style_set_pad_hor(lv_style_t* style, int32_t value) {
    lv_style_set_pad_left(style, value);
    lv_style_set_pad_right(style, value);
}

void lv_style_set_pad_ver(lv_style_t* style, int32_t value) {
    lv_style_set_pad_top(style, value);
    lv_style_set_pad_bottom(style, value);
}

// Sets the row and column gaps, and leaves the four side paddings alone.
void lv_style_set_pad_gap(lv_style_t* style, int32_t value) {
    lv_style_set_pad_row(style, value);
    lv_style_set_pad_column(style, value);
}

void lv_style_set_margin_hor(lv_style_t* style, int32_t value) {
    lv_style_set_margin_left(style, value);
    lv_style_set_margin_right(style, value);
}

void lv_style_set_margin_ver(lv_style_t* style, int32_t value) {
    lv_style_set_margin_top(style, value);
    lv_style_set_margin_bottom(style, value);
}

// Either argument may also be a special size such as LV_SIZE_CONTENT, since both are stored
// unchanged.
void lv_style_set_size(lv_style_t* style, int32_t width, int32_t height) {
    lv_style_set_width(style, width);
    lv_style_set_height(style, height);
}
