#pragma once

// Label: a text in a font of the font registry, scrolled or cut when longer than the widget. The widget
// owns the text; the inner label shows it without a copy. Calls need the GUI lock.

#include <widget.h>

#include <toolbox/color.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Label Label;

/** The graphics layer's long modes, in its numbering. */
typedef enum {
    LabelLongContentModeWrap = 0,
    LabelLongContentModeDots = 1,
    LabelLongContentModeScroll = 2,
    LabelLongContentModeScrollCircular = 3,
    LabelLongContentModeClip = 4,
    LabelLongContentModeCount = 5,
} LabelLongContentMode;

Label* label_alloc(Widget* parent);
void label_free(Label* label);
Widget* label_get_base(Label* label);

void label_set_text(Label* label, const char* text);
void label_set_text_fmt(Label* label, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/** Colour from b, g, r; text opacity from a. */
void label_set_text_color(Label* label, Color color);
/** Turns the inline colour commands "#RRGGBB text#" on or off. */
void label_set_inline_text_color_formatting(Label* label, bool enabled);
void label_set_line_spacing(Label* label, int32_t spacing);
/** LabelLongContentModeCount or more is fatal. */
void label_set_long_content_mode(Label* label, LabelLongContentMode mode);
void label_set_long_content_anim_start_delay(Label* label, uint32_t delay_ms);
void label_set_long_content_anim_repeat_delay(Label* label, uint32_t delay_ms);
/** Pixels per minute; 0 is fatal. */
void label_set_long_content_anim_speed(Label* label, uint32_t px_per_min);
/** Gives the previous font back to the registry and takes this one from it. */
void label_set_font(Label* label, const char* font_path);

#ifdef __cplusplus
}
#endif
