#pragma once

// Covers a screen change: `transition_overlay_show` freezes the display's picture while the caller builds the new
// screen beneath, `transition_overlay_start` fades the frozen picture out under a colour or an animated mask
// (over `in_ms`, back over `out_ms`), optionally dipping it and a pressed widget by 3 pixels; then the overlay
// hides (GUI lock held).

#include <widget.h>

#include <toolbox/color.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TransitionOverlay TransitionOverlay;

typedef enum {
    TransitionOverlayTypeColor = 0,
    TransitionOverlayTypeMask = 1,
} TransitionOverlayType;

typedef enum {
    TransitionOverlayBlendModeNormal = 0,
    TransitionOverlayBlendModeMultiply = 1,
    TransitionOverlayBlendModeAdd = 2,
} TransitionOverlayBlendMode;

typedef struct {
    uint32_t in_ms;
    uint32_t out_ms;
} TransitionOverlayTimings;

typedef enum {
    TransitionOverlayEffectNone = 0,
    TransitionOverlayEffectPress = 1,
} TransitionOverlayEffect;

typedef struct {
    uint8_t type; /**< TransitionOverlayType */
    uint8_t blend_mode; /**< TransitionOverlayBlendMode */
    TransitionOverlayTimings timings;
    TransitionOverlayEffect effect;
    union {
        Color color; /**< type Color */
        const char* file_path; /**< type Mask: an ".anim" file */
    } mask;
} TransitionOverlayPreset;

TransitionOverlay* transition_overlay_alloc(Widget* parent);
void transition_overlay_free(TransitionOverlay* overlay);
Widget* transition_overlay_get_base(TransitionOverlay* overlay);
void transition_overlay_set_preset(TransitionOverlay* overlay, const TransitionOverlayPreset* preset);
/** Null: none. */
void transition_overlay_set_pressed_widget(TransitionOverlay* overlay, Widget* widget);
void transition_overlay_show(TransitionOverlay* overlay);
/** Nothing while the overlay is hidden. */
void transition_overlay_start(TransitionOverlay* overlay);

#ifdef __cplusplus
}
#endif
