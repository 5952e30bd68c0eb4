// The status view: its texts and icon shown only when set, the fonts of each display's style held for the view's
// life, and its two layouts.

#include <status_view.h>

#include <frame_board.h>

#include <golden.h>

#include <string>
#include <vector>

namespace {

class StatusViewTest : public frame_board::AnimBoard {};

/** The labels and the icons, found by walking the view. */
struct Parts {
    lv_obj_t* icon_box;
    lv_obj_t* icon_animated;
    lv_obj_t* primary;
    lv_obj_t* auxiliary;
};

Parts parts_of(StatusView* view) {
    lv_obj_t* inner = lv_obj_get_child(&status_view_get_base(view)->obj, 0);
    lv_obj_t* labels = lv_obj_get_child(inner, 2);
    return {lv_obj_get_child(inner, 0), lv_obj_get_child(inner, 1), lv_obj_get_child(labels, 0),
            lv_obj_get_child(labels, 1)};
}

bool hidden(lv_obj_t* obj) {
    return lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN);
}

TEST_F(StatusViewTest, PartsShowOnlyWhileSet) {
    run([](gui_test::Displays& d, FontRegistry*) {
        frame_board::Icons icons;
        StatusView* view = status_view_alloc(d.root(WidgetDisplayBack));
        const Parts p = parts_of(view);
        EXPECT_TRUE(hidden(p.icon_box) && hidden(p.icon_animated) && hidden(p.primary) && hidden(p.auxiliary));
        status_view_set_primary_text(view, "Low battery");
        status_view_set_auxiliary_text(view, "Plug in");
        status_view_set_icon(view, "M:/icon_8x8.image", false);
        EXPECT_FALSE(hidden(p.icon_box) || hidden(p.primary) || hidden(p.auxiliary));
        EXPECT_STREQ(lv_label_get_text(p.primary), "Low battery");
        status_view_set_primary_text(view, nullptr);
        status_view_set_icon(view, nullptr, false);
        EXPECT_TRUE(hidden(p.primary) && hidden(p.icon_box));
        EXPECT_STREQ(lv_label_get_text(p.primary), "");
        EXPECT_EQ(lv_image_get_src(lv_obj_get_child(p.icon_box, 0)), nullptr);
        // One icon at a time; an animated one plays on its own.
        status_view_set_icon(view, "M:/icon_8x8.image", false);
        status_view_set_icon(view, "/ext/apps_assets/shared/animations/spinner_back_16x16.anim", true);
        EXPECT_TRUE(hidden(p.icon_box));
        EXPECT_FALSE(hidden(p.icon_animated));
        EXPECT_EQ(lv_image_get_src(lv_obj_get_child(p.icon_box, 0)), nullptr);
        d.refresh();
        const std::vector<uint8_t> first = d.back.image().pixels;
        frame_board::play_for(300);
        d.refresh();
        EXPECT_NE(d.back.image().pixels, first) << "the spinner turned";
        status_view_set_icon(view, "M:/icon_8x8.image", false);
        EXPECT_TRUE(hidden(p.icon_animated));
        EXPECT_FALSE(hidden(p.icon_box));
        status_view_set_icon(view, "/ext/apps_assets/shared/animations/spinner_back_16x16.anim", true);
        status_view_set_icon(view, nullptr, true);
        EXPECT_TRUE(hidden(p.icon_animated) && hidden(p.icon_box));
    });
}

TEST_F(StatusViewTest, FontsAreHeldForTheViewsLife) {
    run([](gui_test::Displays& d, FontRegistry* registry) {
        StatusView* back = status_view_alloc(d.root(WidgetDisplayBack));
        StatusView* front = status_view_alloc(d.root(WidgetDisplayFront));
        EXPECT_EQ(text_board::references(registry, text_board::kCardFont), 1u) << "the back's auxiliary font";
        EXPECT_EQ(lv_obj_get_style_text_font(parts_of(back).auxiliary, LV_PART_MAIN)->line_height, 7);
        EXPECT_EQ(lv_obj_get_style_text_font(parts_of(front).auxiliary, LV_PART_MAIN), &lv_font_vorn_regular_5);
        status_view_free(back);
        EXPECT_EQ(text_board::references(registry, text_board::kCardFont), 0u);
        status_view_free(front);
    });
}

TEST_F(StatusViewTest, RowOnTheFrontColumnOnTheBack) {
    run([](gui_test::Displays& d, FontRegistry*) {
        frame_board::Icons icons;
        for(WidgetDisplay display : {WidgetDisplayFront, WidgetDisplayBack}) {
            StatusView* view = status_view_alloc(d.root(display));
            status_view_set_icon(view, "M:/icon_8x8.image", false);
            status_view_set_primary_text(view, "Battery low");
            status_view_set_auxiliary_text(view, "Off in 0:30");
        }
        d.refresh();
        d.refresh();
        EXPECT_TRUE(golden::matches("status_view_front", d.front.image()));
        EXPECT_TRUE(golden::matches("status_view_back", d.back.image()));
    });
}

TEST_F(StatusViewTest, AFrontSecondLineWiderThanTheRowRunsRoundInsideIt) {
    run([](gui_test::Displays& d, FontRegistry*) {
        frame_board::Icons icons;
        StatusView* view = status_view_alloc(d.root(WidgetDisplayFront));
        status_view_set_icon(view, "M:/icon_8x8.image", false);
        status_view_set_primary_text(view, "Connect charger");
        status_view_set_auxiliary_text(view, "Power off in 00:30");
        d.refresh();
        const Parts p = parts_of(view);
        lv_area_t room, line;
        lv_obj_get_coords(lv_obj_get_parent(p.auxiliary), &room);
        lv_obj_get_coords(p.auxiliary, &line);
        EXPECT_EQ(std::vector<int32_t>({line.x1, line.x2}), std::vector<int32_t>({room.x1, room.x2}));
        const std::vector<uint8_t> first = d.front.image().pixels;
        frame_board::play_for(400);
        d.refresh();
        EXPECT_NE(d.front.image().pixels, first) << "the line moved";
        // A line that fits stays put.
        status_view_set_auxiliary_text(view, "Off in 0:30");
        d.refresh();
        const std::vector<uint8_t> still = d.front.image().pixels;
        frame_board::play_for(400);
        d.refresh();
        EXPECT_EQ(d.front.image().pixels, still);
    });
}

} // namespace
