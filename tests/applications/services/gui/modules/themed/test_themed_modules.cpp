// The themes' rows for module classes come alive when the modules are linked: the real label and countdown get
// the focused style (white text) on both displays, and their own widget scrollbar.

#include <countdown.h>
#include <label.h>
#include <text_board.h>

namespace {

class ThemedModules : public text_board::Board {};

uint32_t text_rgb(Widget* w) {
    return lv_color_to_u32(lv_obj_get_style_text_color(reinterpret_cast<lv_obj_t*>(w), LV_PART_MAIN)) & 0xFFFFFF;
}

TEST_F(ThemedModules, LabelAndCountdownAreWhiteOnBothDisplays) {
    run([](gui_test::Displays& d, FontRegistry*) {
        for(const WidgetDisplay display : {WidgetDisplayFront, WidgetDisplayBack}) {
            SCOPED_TRACE(display);
            Widget* label = label_get_base(label_alloc(d.root(display)));
            Widget* countdown = countdown_get_base(countdown_alloc(d.root(display)));
            EXPECT_EQ(text_rgb(label), 0xFFFFFFu);
            EXPECT_EQ(text_rgb(countdown), 0xFFFFFFu);
            EXPECT_EQ(lv_obj_get_style_width(reinterpret_cast<lv_obj_t*>(label), LV_PART_SCROLLBAR), 1);
        }
        // A plain widget beside them keeps the display's grey.
        EXPECT_EQ(text_rgb(widget_alloc(d.root(WidgetDisplayBack))), 0xAAAAAAu);
    });
}

} // namespace
