#pragma once

// TitleCard: an icon and a title in a centred container, looked as the display's theme sets it. Calls need the
// GUI lock.

#include <widget.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TitleCard TitleCard;

TitleCard* title_card_alloc(Widget* parent);
void title_card_free(TitleCard* title_card);
void title_card_set_icon(TitleCard* title_card, const char* file_path);
void title_card_set_title(TitleCard* title_card, const char* title);

#ifdef __cplusplus
}
#endif
