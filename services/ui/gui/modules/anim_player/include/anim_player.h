#pragma once

// Plays an ".anim" file on a canvas at the file's frame rate; a new source always plays "default" in a loop.
// Opens the record "storage" while it lives (GUI lock held).

#include <anim_file/anim_file.h>
#include <widget.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AnimPlayer AnimPlayer;

typedef enum {
    AnimPlayerOptionNone = 0,
    /** Lets the player be smaller than its animation and take sub-pixel offsets (the reader's option). */
    AnimPlayerOptionIntermediateInternalBuffer = 1,
    AnimPlayerOptionMAX = 2,
} AnimPlayerOption;

/** Called after each frame step, also the one that finishes; the player may be freed from here. */
typedef void (*AnimPlayerFrameCallback)(AnimPlayer* player, const AnimFileFrameInfo* info, void* context);

AnimPlayer* anim_player_alloc(Widget* parent);
void anim_player_free(AnimPlayer* player);
Widget* anim_player_get_base(AnimPlayer* player);
bool anim_player_set_source(AnimPlayer* player, const char* path);
/** True when an animation is loaded; null unloads. The same path again keeps a loaded animation playing as it
 * is, and loads again after a failure. */
bool anim_player_set_source_ex(AnimPlayer* player, const char* path, AnimPlayerOption option);
/** False without a file. */
bool anim_player_set_section(AnimPlayer* player, AnimFilePlayFlag flags, const char* name);
bool anim_player_start(AnimPlayer* player);
bool anim_player_pause(AnimPlayer* player);
bool anim_player_set_offset(AnimPlayer* player, float x, float y);
/** A null callback with a context is fatal. */
void anim_player_set_frame_callback(AnimPlayer* player, AnimPlayerFrameCallback callback, void* context);

#ifdef __cplusplus
}
#endif
