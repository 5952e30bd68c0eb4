#pragma once

// PromptOverlay: a wave that invites a press of Start every three seconds and nudges its target along; holding
// Start lowers the target. Calls need the GUI lock.

#include <widget.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PromptOverlay PromptOverlay;

/** Called once a pass, between two waves. */
typedef void (*PromptOverlayCallback)(void* context);

PromptOverlay* prompt_overlay_alloc(Widget* parent);
void prompt_overlay_free(PromptOverlay* overlay);
Widget* prompt_overlay_get_base(PromptOverlay* overlay);
/** Null: nothing moves. */
void prompt_overlay_set_animation_target(PromptOverlay* overlay, Widget* target);
void prompt_overlay_set_callback(PromptOverlay* overlay, PromptOverlayCallback callback, void* context);

#ifdef __cplusplus
}
#endif
