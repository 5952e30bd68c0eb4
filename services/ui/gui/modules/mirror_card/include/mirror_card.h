#pragma once

// MirrorCard: a white card with a header (two indicator images around a text), a live copy of the front display
// magnified twice, and a primary and a secondary footer text. Hiding the header or the footer keeps its space.
// Calls need the GUI lock.

#include <widget.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MirrorCard MirrorCard;

MirrorCard* mirror_card_alloc(Widget* parent);
void mirror_card_free(MirrorCard* card);
Widget* mirror_card_get_base(MirrorCard* card);
void mirror_card_set_show_header(MirrorCard* card, bool show);
void mirror_card_set_header_text(MirrorCard* card, const char* text);
void mirror_card_set_show_footer(MirrorCard* card, bool show);
void mirror_card_set_footer_primary_text(MirrorCard* card, const char* text);
void mirror_card_set_footer_secondary_text(MirrorCard* card, const char* text);

#ifdef __cplusplus
}
#endif
