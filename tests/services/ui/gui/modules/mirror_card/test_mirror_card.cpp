// The mirror card: its fonts held for its life, header and footer hidden without moving the mirror.

#include <mirror_card.h>

#include <frame_board.h>

#include <golden.h>

namespace {

// Builds a mirror card on the back display and checks its layout, its font references and its
// golden image. Child 0 of the card is the header and child 1 the mirror, and the tests reach both
// by that order. The card holds one reference to its font from allocation until it is freed.
class MirrorCardTest : public text_board::Board {};

lv_obj_t* mirror_of(MirrorCard* card) {
    return lv_obj_get_child(&mirror_card_get_base(card)->obj, 1);
}

TEST_F(MirrorCardTest, HidingTheHeaderKeepsTheMirrorInPlace) {
    run([](gui_test::Displays& d, FontRegistry* registry) {
        MirrorCard* card = mirror_card_alloc(d.root(WidgetDisplayBack));
        EXPECT_EQ(text_board::references(registry, text_board::kCardFont), 1u);
        mirror_card_set_header_text(card, "ACTIVE");
        d.refresh();
        lv_area_t before, after;
        // LVGL moves objects only when the layout runs, so each reading of the coordinates follows
        // a refresh.
        lv_obj_get_coords(mirror_of(card), &before);
        mirror_card_set_show_header(card, false);
        mirror_card_set_show_footer(card, false);
        d.refresh();
        lv_obj_get_coords(mirror_of(card), &after);
        EXPECT_EQ(before.y1, after.y1);
        EXPECT_EQ(before.x1, after.x1);
        lv_obj_t* header = lv_obj_get_child(&mirror_card_get_base(card)->obj, 0);
        // The header's child turns transparent, and the mirror below must not move up into its
        // place.
        EXPECT_EQ(lv_obj_get_style_opa(lv_obj_get_child(header, 1), LV_PART_MAIN), LV_OPA_TRANSP);
        mirror_card_free(card);
        EXPECT_EQ(text_board::references(registry, text_board::kCardFont), 0u);
    });
}

TEST_F(MirrorCardTest, CardOnTheBackDisplay) {
    run([](gui_test::Displays& d, FontRegistry*) {
        MirrorCard* card = mirror_card_alloc(d.root(WidgetDisplayBack));
        mirror_card_set_header_text(card, "ACTIVE");
        mirror_card_set_footer_primary_text(card, "Canvas");
        mirror_card_set_footer_secondary_text(card, "by remote app");
        d.refresh();
        d.refresh();
        EXPECT_TRUE(golden::matches("mirror_card_back", d.back.image()));
    });
}

} // namespace
