// The title card: its icon and title centred on either display in the theme's look.

#include <title_card.h>

#include <frame_board.h>

#include <golden.h>

namespace {

class TitleCardTest : public text_board::Board {};

TEST_F(TitleCardTest, IconAndTitleCentredOnTheBack) {
    run([](gui_test::Displays& d, FontRegistry*) {
        frame_board::Icons icons;
        TitleCard* card = title_card_alloc(d.root(WidgetDisplayBack));
        title_card_set_icon(card, "M:/icon_8x8.image");
        title_card_set_title(card, "Timer");
        TitleCard* front = title_card_alloc(d.root(WidgetDisplayFront));
        title_card_set_icon(front, "M:/icon_5x5.image");
        title_card_set_title(front, "Timer");
        d.refresh();
        d.refresh();
        EXPECT_TRUE(golden::matches("title_card_back", d.back.image()));
        EXPECT_TRUE(golden::matches("title_card_front", d.front.image()));
        title_card_free(card);
        title_card_free(front);
    });
}

} // namespace
