/*
 * Styling is addressed by a selector, which names a part of an object and the states it must be
 * in, and by a property id, whose value travels in a small union. One table macro lists the
 * properties and is expanded here twice, into the ids and into the typed setter declarations, so a
 * new row reaches both. A style is initialised, filled through the setters or lv_style_set_prop,
 * read with lv_style_get_prop and finally reset to release its lists. A property that no style
 * supplies ends at its default value, after the ancestors have been asked if it is inherited.
 */
#pragma once

// Styles: property lists that objects take by part and state. Every property has a style setter
// (lv_style_set_NAME), a local setter on an object (lv_obj_set_style_NAME) and a getter
// (lv_obj_get_style_NAME).

#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The state is 16 bits wide because it fills the low half of a selector, while a part starts at
// bit 16. A state flag beyond 0x8000 would run into the part bits.
typedef uint16_t lv_state_t;
typedef uint32_t lv_part_t;

// States are single bits and may be ORed: checked, focused and pressed together give 0x0001 |
// 0x0002 | 0x0020 = 0x0023. The default state is the absence of every bit, so it cannot be tested
// for with a bitwise AND.
#define LV_STATE_DEFAULT ((lv_state_t)0x0000)
#define LV_STATE_CHECKED ((lv_state_t)0x0001)
#define LV_STATE_FOCUSED ((lv_state_t)0x0002)
#define LV_STATE_FOCUS_KEY ((lv_state_t)0x0004)
#define LV_STATE_EDITED ((lv_state_t)0x0008)
#define LV_STATE_HOVERED ((lv_state_t)0x0010)
#define LV_STATE_PRESSED ((lv_state_t)0x0020)
#define LV_STATE_SCROLLED ((lv_state_t)0x0040)
#define LV_STATE_DISABLED ((lv_state_t)0x0080)
// Sets all 16 bits, including the ones that have no name above, so it is not the same as
// LV_STATE_DEFAULT, which is 0.
#define LV_STATE_ANY ((lv_state_t)0xFFFF)

// Parts are numbers in bits 16 to 19, not flags, so two of them must not be ORed: scrollbar |
// indicator is 0x030000, which is the knob. Because the main part and the default state are both
// 0, a selector of plain 0 means the main part in its default state.
#define LV_PART_MAIN ((lv_part_t)0x000000)
#define LV_PART_SCROLLBAR ((lv_part_t)0x010000)
#define LV_PART_INDICATOR ((lv_part_t)0x020000)
#define LV_PART_KNOB ((lv_part_t)0x030000)
#define LV_PART_SELECTED ((lv_part_t)0x040000)
#define LV_PART_ITEMS ((lv_part_t)0x050000)
#define LV_PART_CURSOR ((lv_part_t)0x060000)
// Equals none of the parts above, so a plain equality test against a real part does not match it;
// code that accepts this value has to check for it separately.
#define LV_PART_ANY ((lv_part_t)0x0F0000)

/** A part ORed with a state. */
typedef uint32_t lv_style_selector_t;
// Keeps bits 16 to 23 and leaves them in place, so the result compares directly with the LV_PART_
// constants: knob | pressed is 0x030020 and gives 0x030000.
static inline lv_part_t lv_obj_style_get_selector_part(lv_style_selector_t s) {
    return s & 0xFF0000u;
}
// Takes the low 16 bits, so the cast to the narrower type loses nothing: 0x030020 gives 0x0020,
// pressed.
static inline lv_state_t lv_obj_style_get_selector_state(lv_style_selector_t s) {
    return (lv_state_t)(s & 0xFFFFu);
}

// One bit per side, so sides combine: bottom | top is 0x03, and the full border is all four, 1 + 2
// + 4 + 8 = 0x0F. In C++ such a combination is an int and needs a cast back to this type before it
// goes to the setter.
typedef enum {
    LV_BORDER_SIDE_NONE = 0x00,
    LV_BORDER_SIDE_BOTTOM = 0x01,
    LV_BORDER_SIDE_TOP = 0x02,
    LV_BORDER_SIDE_LEFT = 0x04,
    LV_BORDER_SIDE_RIGHT = 0x08,
    LV_BORDER_SIDE_FULL = 0x0F,
} lv_border_side_t;

typedef enum {
    LV_TEXT_ALIGN_AUTO,
    LV_TEXT_ALIGN_LEFT,
    LV_TEXT_ALIGN_CENTER,
    LV_TEXT_ALIGN_RIGHT,
} lv_text_align_t;

// The values are alternatives despite their hexadecimal form: RTL | AUTO would be 3, which names
// no direction. The matching property is inherited, so a direction set on a parent reaches
// children that set none.
typedef enum {
    LV_BASE_DIR_LTR = 0x00,
    LV_BASE_DIR_RTL = 0x01,
    LV_BASE_DIR_AUTO = 0x02,
} lv_base_dir_t;

// The layout property is declared as uint16_t in the table, not as this enum, so its getter and
// setters deal in plain numbers.
typedef enum {
    LV_LAYOUT_NONE = 0,
    LV_LAYOUT_FLEX,
} lv_layout_t;

// The bits that the flow values are built from. A row is simply a flow without the column bit, so
// testing for a row means testing that this bit is clear; bit 1 is used by no flow.
#define _LV_FLEX_COLUMN (1 << 0)
#define _LV_FLEX_WRAP (1 << 2)
#define _LV_FLEX_REVERSE (1 << 3)

// Each value is an OR of the three bits above, so code can test one trait without listing the
// flows: column, wrap and reverse together are 1 + 4 + 8 = 13.
typedef enum {
    LV_FLEX_FLOW_ROW = 0x00,
    LV_FLEX_FLOW_COLUMN = _LV_FLEX_COLUMN,
    LV_FLEX_FLOW_ROW_WRAP = _LV_FLEX_WRAP,
    LV_FLEX_FLOW_ROW_REVERSE = _LV_FLEX_REVERSE,
    LV_FLEX_FLOW_ROW_WRAP_REVERSE = _LV_FLEX_WRAP | _LV_FLEX_REVERSE,
    LV_FLEX_FLOW_COLUMN_WRAP = _LV_FLEX_COLUMN | _LV_FLEX_WRAP,
    LV_FLEX_FLOW_COLUMN_REVERSE = _LV_FLEX_COLUMN | _LV_FLEX_REVERSE,
    LV_FLEX_FLOW_COLUMN_WRAP_REVERSE = _LV_FLEX_COLUMN | _LV_FLEX_WRAP | _LV_FLEX_REVERSE,
} lv_flex_flow_t;

// Shared by the main, cross and track placement properties. In flexbox terms, three items with 60
// pixels to spare get four gaps of 15 when spaced evenly, 10 at the ends and 20 between when
// spaced around, and two gaps of 30 when spaced between.
typedef enum {
    LV_FLEX_ALIGN_START,
    LV_FLEX_ALIGN_END,
    LV_FLEX_ALIGN_CENTER,
    LV_FLEX_ALIGN_SPACE_EVENLY,
    LV_FLEX_ALIGN_SPACE_AROUND,
    LV_FLEX_ALIGN_SPACE_BETWEEN,
} lv_flex_align_t;

// Carries no tag for the member in use; the fourth column of the property table is the only record
// of it, and reader and writer must both follow it. Setting a narrow member may leave the
// remaining bytes unspecified, so compare values by member and not as raw memory.
typedef union {
    int32_t num;
    const void* ptr;
    lv_color_t color;
} lv_style_value_t;

// NAME, name, C type, member of lv_style_value_t, inherited by children
#define LV_STYLE_PROPS(P_)                                                                                             \
    P_(WIDTH, width, int32_t, num, 0)                                                                                  \
    P_(MIN_WIDTH, min_width, int32_t, num, 0)                                                                          \
    P_(MAX_WIDTH, max_width, int32_t, num, 0)                                                                          \
    P_(HEIGHT, height, int32_t, num, 0)                                                                                \
    P_(MIN_HEIGHT, min_height, int32_t, num, 0)                                                                        \
    P_(MAX_HEIGHT, max_height, int32_t, num, 0)                                                                        \
    P_(LENGTH, length, int32_t, num, 0)                                                                                \
    P_(X, x, int32_t, num, 0)                                                                                          \
    P_(Y, y, int32_t, num, 0)                                                                                          \
    P_(ALIGN, align, lv_align_t, num, 0)                                                                               \
    P_(TRANSLATE_X, translate_x, int32_t, num, 0)                                                                      \
    P_(TRANSLATE_Y, translate_y, int32_t, num, 0)                                                                      \
    P_(PAD_TOP, pad_top, int32_t, num, 0)                                                                              \
    P_(PAD_BOTTOM, pad_bottom, int32_t, num, 0)                                                                        \
    P_(PAD_LEFT, pad_left, int32_t, num, 0)                                                                            \
    P_(PAD_RIGHT, pad_right, int32_t, num, 0)                                                                          \
    P_(PAD_ROW, pad_row, int32_t, num, 0)                                                                              \
    P_(PAD_COLUMN, pad_column, int32_t, num, 0)                                                                        \
    P_(MARGIN_TOP, margin_top, int32_t, num, 0)                                                                        \
    P_(MARGIN_BOTTOM, margin_bottom, int32_t, num, 0)                                                                  \
    P_(MARGIN_LEFT, margin_left, int32_t, num, 0)                                                                      \
    P_(MARGIN_RIGHT, margin_right, int32_t, num, 0)                                                                    \
    P_(BG_COLOR, bg_color, lv_color_t, color, 0)                                                                       \
    P_(BG_OPA, bg_opa, lv_opa_t, num, 0)                                                                               \
    P_(BG_GRAD_COLOR, bg_grad_color, lv_color_t, color, 0)                                                             \
    P_(BG_GRAD_DIR, bg_grad_dir, lv_grad_dir_t, num, 0)                                                                \
    P_(BG_MAIN_STOP, bg_main_stop, int32_t, num, 0)                                                                    \
    P_(BG_GRAD_STOP, bg_grad_stop, int32_t, num, 0)                                                                    \
    P_(BG_MAIN_OPA, bg_main_opa, lv_opa_t, num, 0)                                                                     \
    P_(BG_GRAD_OPA, bg_grad_opa, lv_opa_t, num, 0)                                                                     \
    P_(BG_GRAD, bg_grad, const lv_grad_dsc_t*, ptr, 0)                                                                 \
    P_(BORDER_COLOR, border_color, lv_color_t, color, 0)                                                               \
    P_(BORDER_OPA, border_opa, lv_opa_t, num, 0)                                                                       \
    P_(BORDER_WIDTH, border_width, int32_t, num, 0)                                                                    \
    P_(BORDER_SIDE, border_side, lv_border_side_t, num, 0)                                                             \
    P_(OUTLINE_WIDTH, outline_width, int32_t, num, 0)                                                                  \
    P_(OUTLINE_COLOR, outline_color, lv_color_t, color, 0)                                                             \
    P_(OUTLINE_OPA, outline_opa, lv_opa_t, num, 0)                                                                     \
    P_(OUTLINE_PAD, outline_pad, int32_t, num, 0)                                                                      \
    P_(IMAGE_OPA, image_opa, lv_opa_t, num, 0)                                                                         \
    P_(IMAGE_RECOLOR, image_recolor, lv_color_t, color, 0)                                                             \
    P_(IMAGE_RECOLOR_OPA, image_recolor_opa, lv_opa_t, num, 0)                                                         \
    P_(LINE_WIDTH, line_width, int32_t, num, 0)                                                                        \
    P_(LINE_COLOR, line_color, lv_color_t, color, 0)                                                                   \
    P_(LINE_OPA, line_opa, lv_opa_t, num, 0)                                                                           \
    P_(TEXT_COLOR, text_color, lv_color_t, color, 1)                                                                   \
    P_(TEXT_OPA, text_opa, lv_opa_t, num, 1)                                                                           \
    P_(TEXT_FONT, text_font, const lv_font_t*, ptr, 1)                                                                 \
    P_(TEXT_LETTER_SPACE, text_letter_space, int32_t, num, 1)                                                          \
    P_(TEXT_LINE_SPACE, text_line_space, int32_t, num, 1)                                                              \
    P_(TEXT_ALIGN, text_align, lv_text_align_t, num, 1)                                                                \
    P_(RADIUS, radius, int32_t, num, 0)                                                                                \
    P_(CLIP_CORNER, clip_corner, bool, num, 0)                                                                         \
    P_(OPA, opa, lv_opa_t, num, 0)                                                                                     \
    P_(OPA_LAYERED, opa_layered, lv_opa_t, num, 0)                                                                     \
    P_(ANIM, anim, const lv_anim_t*, ptr, 0)                                                                           \
    P_(ANIM_DURATION, anim_duration, uint32_t, num, 0)                                                                 \
    P_(BLEND_MODE, blend_mode, lv_blend_mode_t, num, 0)                                                                \
    P_(LAYOUT, layout, uint16_t, num, 0)                                                                               \
    P_(BASE_DIR, base_dir, lv_base_dir_t, num, 1)                                                                      \
    P_(FLEX_FLOW, flex_flow, lv_flex_flow_t, num, 0)                                                                   \
    P_(FLEX_MAIN_PLACE, flex_main_place, lv_flex_align_t, num, 0)                                                      \
    P_(FLEX_CROSS_PLACE, flex_cross_place, lv_flex_align_t, num, 0)                                                    \
    P_(FLEX_TRACK_PLACE, flex_track_place, lv_flex_align_t, num, 0)                                                    \
    P_(FLEX_GROW, flex_grow, uint8_t, num, 0)

// Ids follow the table's row order starting at 1 for WIDTH, which leaves 0 free as the invalid id.
// Inserting or moving a row renumbers those after it, so ids should not be stored outside a build.
// LV_STYLE_PROP_COUNT is one more than the last id, so an array of that size can be indexed by id
// directly, with slot 0 unused.
typedef enum {
    LV_STYLE_PROP_INV = 0,
#define LV_STYLE_PROP_ENUM_(NAME, name, type, member, inherit) LV_STYLE_##NAME,
    LV_STYLE_PROPS(LV_STYLE_PROP_ENUM_)
#undef LV_STYLE_PROP_ENUM_
        LV_STYLE_PROP_COUNT,
} lv_style_prop_enum_t;
// Ids are kept in one byte, so the table cannot grow past id 255 without widening this type; a
// larger enum value would be cut silently on conversion.
typedef uint8_t lv_style_prop_t;

// Ids and values sit in two separate lists, which avoids padding each one-byte id to the alignment
// of the union. The struct owns both lists: a copy made by assignment shares them, and resetting
// both copies would free the same memory twice.
typedef struct {
    lv_style_prop_t* props;
    lv_style_value_t* values;
    uint16_t count;
    uint16_t capacity;
} lv_style_t;

// Must come before any other call on a style in automatic or malloc memory, whose list pointers
// and counts are indeterminate until then.
void lv_style_init(lv_style_t* style);
/** Empties the style and frees its lists; the style may be used again after lv_style_init. */
void lv_style_reset(lv_style_t* style);
// The untyped way in, which the compiler cannot check: the caller has to fill the union member
// that the table names for this property, for example color for BG_COLOR and ptr for TEXT_FONT.
// The typed setters below spare the caller that choice.
void lv_style_set_prop(lv_style_t* style, lv_style_prop_t prop, lv_style_value_t value);
// Removing differs from setting 0: a stored 0 still counts as set and hides the default, while a
// removed property makes lv_style_get_prop return false so that the lookup goes on elsewhere.
bool lv_style_remove_prop(lv_style_t* style, lv_style_prop_t prop);
/** True when the style holds the property, its value in `value`. */
bool lv_style_get_prop(const lv_style_t* style, lv_style_prop_t prop, lv_style_value_t* value);
bool lv_style_is_empty(const lv_style_t* style);
// In the table the text properties and BASE_DIR are marked as inherited; sizes, padding,
// backgrounds, borders and even OPA are not.
bool lv_style_prop_is_inherited(lv_style_prop_t prop);
/** The value a property has when no style of the object or its ancestors sets it. */
lv_style_value_t lv_style_prop_get_default(lv_style_prop_t prop);

// Turns a table row into a prototype with the row's own C type: the BG_OPA row becomes void
// lv_style_set_bg_opa(lv_style_t* style, lv_opa_t value). All five parameters must be listed
// although only two are used, since the table passes five.
#define LV_STYLE_SETTER_DECL_(NAME, name, type, member, inherit)                                                       \
    void lv_style_set_##name(lv_style_t* style, type value);
LV_STYLE_PROPS(LV_STYLE_SETTER_DECL_)
#undef LV_STYLE_SETTER_DECL_

void lv_style_set_pad_all(lv_style_t* style, int32_t value);
// The shorthands from here on have no table row and therefore no property id: hor stands for left
// and right, ver for top and bottom, gap for row and column. To read or remove what they set, use
// the individual properties.
void lv_style_set_pad_hor(lv_style_t* style, int32_t value);
void lv_style_set_pad_ver(lv_style_t* style, int32_t value);
void lv_style_set_pad_gap(lv_style_t* style, int32_t value);
void lv_style_set_margin_hor(lv_style_t* style, int32_t value);
void lv_style_set_margin_ver(lv_style_t* style, int32_t value);
void lv_style_set_size(lv_style_t* style, int32_t width, int32_t height);

#ifdef __cplusplus
}
#endif
