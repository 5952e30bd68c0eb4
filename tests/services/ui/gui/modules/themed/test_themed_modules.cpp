// The themes' rows for module classes come alive when the modules are linked: the real label and countdown get
// the focused style (white text) on both displays, and their own widget scrollbar; the progress bar and its fill
// their looks.

#include <countdown.h>
#include <label.h>
#include <progress_bar.h>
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

TEST_F(ThemedModules, ProgressBarAndFillLookAsTheThemesSay) {
    run([](gui_test::Displays& d, FontRegistry*) {
        lv_obj_t* front = &progress_bar_get_base(progress_bar_alloc(d.root(WidgetDisplayFront)))->obj;
        lv_obj_t* front_fill = lv_obj_get_child(front, 0);
        EXPECT_TRUE(lv_color_eq(lv_obj_get_style_bg_color(front, LV_PART_MAIN), lv_color_hex(0x333333)));
        EXPECT_EQ(lv_obj_get_style_bg_grad_dir(front_fill, LV_PART_MAIN), LV_GRAD_DIR_HOR);
        lv_obj_t* back = &progress_bar_get_base(progress_bar_alloc(d.root(WidgetDisplayBack)))->obj;
        EXPECT_EQ(lv_obj_get_style_bg_opa(back, LV_PART_MAIN), 51);
        EXPECT_EQ(lv_obj_get_style_radius(lv_obj_get_child(back, 0), LV_PART_MAIN), 3);
    });
}

} // namespace
