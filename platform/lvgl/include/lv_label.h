#pragma once

// Labels: a text drawn with the object's text styles, sized to the text where the object's size is content,
// and five ways to treat a text longer than the object.

#include "lv_obj.h"
#include "lv_text.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LV_LABEL_LONG_WRAP, /**< break lines at the width; content height grows */
    LV_LABEL_LONG_DOT, /**< as wrap, and the last line that fits ends in "..." when the rest does not */
    LV_LABEL_LONG_SCROLL, /**< one line per paragraph, scrolled back and forth when wider than the object */
    LV_LABEL_LONG_SCROLL_CIRCULAR, /**< one line per paragraph, scrolled round with a gap of three spaces */
    LV_LABEL_LONG_CLIP, /**< as wrap, cut at the object's edges; a content width keeps lines whole, cut at
                             the maximum width */
} lv_label_long_mode_enum_t;
typedef uint8_t lv_label_long_mode_t;

/** Scroll speed when the animation-duration style is 0: pixels per second. */
#define LV_LABEL_DEF_SCROLL_SPEED 25
/** Spaces between the end and the start of a circularly scrolled text. */
#define LV_LABEL_WAIT_CHAR_COUNT 3

typedef struct {
    lv_obj_t obj;
    char* text;
    char* dot_text; /**< the shortened text shown in dot mode, or null */
    lv_point_t offset; /**< scroll position of the text */
    lv_point_t text_size; /**< the laid-out text */
    lv_label_long_mode_t long_mode;
    bool static_txt;
    bool recolor;
} lv_label_t;

extern const lv_obj_class_t lv_label_class;

lv_obj_t* lv_label_create(lv_obj_t* parent);
/** Copies the text; null shows the current text again (after it was changed in place). */
void lv_label_set_text(lv_obj_t* obj, const char* text);
void lv_label_set_text_fmt(lv_obj_t* obj, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/** Shows a text the caller keeps alive and unchanged (or calls set_text_static again after a change). */
void lv_label_set_text_static(lv_obj_t* obj, const char* text);
const char* lv_label_get_text(const lv_obj_t* obj);
void lv_label_set_long_mode(lv_obj_t* obj, lv_label_long_mode_t long_mode);
lv_label_long_mode_t lv_label_get_long_mode(const lv_obj_t* obj);
/** Turns the inline colour commands "#RRGGBB text#" on or off. */
void lv_label_set_recolor(lv_obj_t* obj, bool en);
bool lv_label_get_recolor(const lv_obj_t* obj);
/** The text as drawn now (dot mode's shortened text). */
const char* lv_label_get_shown_text(const lv_obj_t* obj);

#ifdef __cplusplus
}
#endif
