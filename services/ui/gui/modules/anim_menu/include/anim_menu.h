#pragma once

// A menu drawn by one animation: item N loops section "item-N"; a move from item P to C plays
// "transition-P-to-C" and then loops "item-C" (without that section the picture stays while the index moves).
// Short Up goes to the next item, Short Down to the previous one, without wrapping; Ok and Start choose. The
// player calls work on its base (GUI lock held).

#include <anim_player.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AnimMenu AnimMenu;

typedef void (*AnimMenuCallback)(uint32_t index, void* context);

AnimMenu* anim_menu_alloc(Widget* parent);
/** A null path or no options is fatal; loops "item-0" (the index stays as it is) and says whether it exists. */
bool anim_menu_set_source(AnimMenu* menu, const char* path, size_t option_count);
void anim_menu_set_callback(AnimMenu* menu, AnimMenuCallback callback, void* context);

#ifdef __cplusplus
}
#endif
