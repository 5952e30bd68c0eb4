#pragma once

// AnimTitleCard: an animated icon and a title in a centred row; each run of the wave drawn over them makes both
// bob with it and then leaves the card as it was. Calls need the GUI lock.

#include <widget.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AnimTitleCard AnimTitleCard;

AnimTitleCard* anim_title_card_alloc(Widget* parent);
void anim_title_card_free(AnimTitleCard* card);
/** Loads an ".anim" file into the icon, paused. */
void anim_title_card_set_icon(AnimTitleCard* card, const char* file_path);
void anim_title_card_set_title(AnimTitleCard* card, const char* title);
/** Shows the wave and plays it once from its start. */
void anim_title_card_run_background_anim(AnimTitleCard* card);
/** Plays a section of the icon once; a missing section is logged and the icon started anyway. */
void anim_title_card_run_icon_anim(AnimTitleCard* card, const char* section);

#ifdef __cplusplus
}
#endif
