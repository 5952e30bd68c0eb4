// Frames of both displays compared with the checked-in golden pictures.

#include "scenes.h"

#include <golden.h>

namespace {

using lv_test::box;
using lv_test::screen_of;

// Builds a shared scene on the back display and draws it at once with lv_refr_now, so the frame is
// complete when it is compared. The display lives inside the run callback, and the comparison has
// to happen there too.
TEST(LvGolden, RectStylesBack) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_test::build_rect_styles(d);
        lv_refr_now(d.disp);
        EXPECT_TRUE(golden::matches("rect_styles_back", d.image()));
    });
}

// The front display gets its own scene and picture, since its frames are in colour where those of
// the back are grey.
TEST(LvGolden, BlendModesFront) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_front(d);
        lv_test::build_blend_modes(d);
        lv_refr_now(d.disp);
        EXPECT_TRUE(golden::matches("blend_modes_front", d.image()));
    });
}

TEST(LvGolden, OpacityLayersBack) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* scr = screen_of(d, 0x000000);
        box(scr, 0, 30, 160, 20, 0x808080);
        // Left: object opacity reaches each child, so their overlap shows through.
        // Right: a layered opacity blends the finished group once.
        for(int side = 0; side < 2; side++) {
            // The group's own background is transparent, so only its children show and the two
            // halves differ by nothing but the kind of opacity.
            lv_obj_t* group = box(scr, 10 + 80 * side, 10, 60, 60, 0, LV_OPA_TRANSP);
            if(side == 0) lv_obj_set_style_opa(group, LV_OPA_50, LV_PART_MAIN);
            else lv_obj_set_style_opa_layered(group, LV_OPA_50, LV_PART_MAIN);
            box(group, 0, 0, 40, 40, 0xFFFFFF);
            // The children overlap on screen rows 30 to 49, exactly over the grey band. There the
            // left side blends white twice, from 128 to about 191 and then about 223, while the
            // right side stays at about 191.
            lv_obj_t* second = box(group, 20, 20, 40, 40, 0xFFFFFF);
            // Nested opacity multiplies.
            box(second, 25, 25, 10, 10, 0x000000, LV_OPA_COVER);
            // On the left the small black box ends at a quarter opacity and darkens about 127 to
            // about 95. On the right it is blended at half inside the group, which is then halved
            // as a whole, giving about 64.
            lv_obj_set_style_opa(lv_obj_get_child(second, 0), LV_OPA_50, LV_PART_MAIN);
        }
        lv_refr_now(d.disp);
        EXPECT_TRUE(golden::matches("opacity_layers_back", d.image()));
    });
}

TEST(LvGolden, FlexLayoutsBack) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* scr = screen_of(d, 0x000000);
        const lv_flex_align_t places[] = {LV_FLEX_ALIGN_START,        LV_FLEX_ALIGN_END,
                                          LV_FLEX_ALIGN_CENTER,       LV_FLEX_ALIGN_SPACE_EVENLY,
                                          LV_FLEX_ALIGN_SPACE_AROUND, LV_FLEX_ALIGN_SPACE_BETWEEN};
        for(int i = 0; i < 6; i++) {
            lv_obj_t* row = box(scr, 2, 2 + 11 * i, 100, 10, 0x202020);
            lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
            // The items fill 36 of 100 columns, so each placement shares out the remaining 64:
            // space between puts 32 between neighbours, and space evenly puts 16 at each gap and
            // each end.
            lv_obj_set_flex_align(row, places[i], LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_START);
            // Heights of 6, 8 and 6 make the centring across the row visible, and the three greys
            // show the order. The zero positions have no effect, because the layout places the
            // items.
            for(int k = 0; k < 3; k++) box(row, 0, 0, 12, 6 + 2 * (k % 2), 0x606060 + 0x303030 * k);
        }
        // A wrapping column with growing items and a gap below zero.
        lv_obj_t* col = box(scr, 106, 2, 52, 76, 0x202020);
        lv_obj_set_flex_flow(col, LV_FLEX_FLOW_ROW_WRAP);
        lv_obj_set_style_pad_all(col, 2, LV_PART_MAIN);
        // Lines overlap by one row, so the one-pixel borders of neighbouring lines fall on the
        // same row.
        lv_obj_set_style_pad_row(col, -1, LV_PART_MAIN);
        lv_obj_set_style_pad_column(col, 2, LV_PART_MAIN);
        for(int k = 0; k < 7; k++) {
            // The padding leaves 48 columns inside. Three items of 14 with gaps of 2 take 46, so
            // the fourth has to wrap.
            lv_obj_t* item = box(col, 0, 0, 14, 12, 0x505050 + 0x181818 * k);
            lv_obj_set_style_border_width(item, 1, LV_PART_MAIN);
            lv_obj_set_style_border_color(item, lv_color_white(), LV_PART_MAIN);
            // This item takes the free width of its line, so the picture covers growing and
            // wrapping together.
            if(k == 3) lv_obj_set_flex_grow(item, 1);
        }
        lv_refr_now(d.disp);
        EXPECT_TRUE(golden::matches("flex_layouts_back", d.image()));
    });
}

TEST(LvGolden, ScrollSnapBack) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* scr = screen_of(d, 0x000000);
        // The Main layer's root on the back display leaves 12 columns for the status bar.
        lv_obj_t* main = box(scr, 0, 0, 148, 80, 0, LV_OPA_TRANSP);
        lv_obj_remove_flag(main, LV_OBJ_FLAG_SCROLLABLE);
        lv_obj_t* list = box(main, 0, 0, LV_PCT(100), LV_PCT(100), 0, LV_OPA_TRANSP);
        lv_obj_set_flex_flow(list, LV_FLEX_FLOW_COLUMN);
        lv_obj_set_style_pad_row(list, 2, LV_PART_MAIN);
        lv_obj_set_style_pad_hor(list, 4, LV_PART_MAIN);
        lv_obj_set_scroll_snap_y(list, LV_SCROLL_SNAP_CENTER);
        // Rows refer to this style by pointer, so it has to outlive their drawing. It is reset
        // only after the frame has been compared.
        lv_style_t focused;
        lv_style_init(&focused);
        lv_style_set_bg_color(&focused, lv_color_white());
        lv_style_set_border_width(&focused, 0);
        lv_group_t* group = lv_group_create();
        lv_group_set_wrap(group, false);
        for(int i = 0; i < 10; i++) {
            // The product is formed before the halving, so the steps are 0x0C per channel: row 0
            // is 0x0C0C0C and row 9 is 0x787878. Each channel stays even before the division, so
            // nothing carries into the next.
            lv_obj_t* row = box(list, 0, 0, LV_PCT(100), 14, 0x181818 * (i + 1) / 2);
            lv_obj_set_style_radius(row, 4, LV_PART_MAIN);
            lv_obj_set_style_border_width(row, 1, LV_PART_MAIN);
            lv_obj_set_style_border_color(row, lv_color_hex(0x808080), LV_PART_MAIN);
            lv_obj_add_style(row, &focused, LV_STATE_FOCUSED);
            // A notch per row: its index in pixels from the left.
            box(row, 4 + 6 * i, 4, 4, 4, 0xFFFFFF);
            lv_group_add_obj(group, row);
        }
        // The first row added to the group takes the focus by itself, so five steps lead to index
        // 5.
        for(int i = 0; i < 5; i++) lv_group_focus_next(group);
        // Following the focus scrolls the list over time, so the timers have to run until it
        // rests. A single refresh would catch it on the way.
        lv_test::pump(600);
        EXPECT_EQ(lv_obj_get_index(lv_group_get_focused(group)), 5);
        // Rows are 14 high with a gap of 2, so row 5 starts at 80 and has its centre at 87.
        // Snapping puts that on the middle of the 80-pixel view, at 40, which gives a scroll of
        // 47.
        EXPECT_EQ(lv_obj_get_scroll_y(list), 5 * 16 + 7 - 40);
        EXPECT_TRUE(golden::matches("scroll_snap_back", d.image()));
        lv_group_delete(group);
        lv_style_reset(&focused);
    });
}

// Runs during the refresh as the object's draw handler, with the image passed as user data, so the
// image descriptor and its pixels must still be alive then.
void draw_stretched(lv_event_t* e) {
    const lv_image_dsc_t* img = static_cast<const lv_image_dsc_t*>(lv_event_get_user_data(e));
    lv_obj_t* obj = lv_event_get_current_target_obj(e);
    lv_draw_image_dsc_t dsc;
    lv_draw_image_dsc_init(&dsc);
    dsc.src = img;
    // A scale of 256 is life size. Multiplying first keeps fractions of a scale step: 256 * 144 /
    // 72 = 512, which is twice the size, and the height gives 512 as well.
    dsc.scale_x = 256 * lv_obj_get_width(obj) / int32_t(img->header.w);
    dsc.scale_y = 256 * lv_obj_get_height(obj) / int32_t(img->header.h);
    lv_draw_image(lv_event_get_layer(e), &dsc, &obj->coords);
}

TEST(LvGolden, Stretch2xBack) {
    lv_test::run([] {
        // A front frame (72x16 RGB888) with colour bars, a diagonal and corner marks.
        lv_test::Display front;
        lv_test::make_front(front);
        lv_obj_t* fs = screen_of(front, 0x000000);
        const uint32_t bars[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
        for(int i = 0; i < 6; i++) box(fs, 12 * i, 0, 12, 8, bars[i]);
        for(int i = 0; i < 8; i++) box(fs, 4 + 8 * i, 8 + i, 8, 1, 0xFFFFFF);
        // The two lower corners get different greys, so a flipped picture or a lost last row or
        // column shows.
        box(fs, 0, 15, 1, 1, 0xFFFFFF);
        box(fs, 71, 15, 1, 1, 0x808080);
        lv_refr_now(front.disp);
        lv_image_dsc_t img = {};
        img.header.magic = LV_IMAGE_HEADER_MAGIC;
        img.header.cf = LV_COLOR_FORMAT_RGB888;
        img.header.w = 72;
        img.header.h = 16;
        // Three bytes per pixel with no padding: 72 * 3 = 216 per row, and 16 rows make 3456
        // bytes.
        img.header.stride = 216;
        // Points into the front display's frame buffer, so the front has to be drawn first and
        // stay in scope until the back has been refreshed.
        img.data = front.buffer.data();
        img.data_size = 3456;

        lv_test::Display back;
        lv_test::make_back(back);
        lv_obj_t* scr = screen_of(back, 0x202020);
        lv_obj_t* mirror = lv_obj_create(scr);
        // Without styles the object paints nothing itself, and the handler's image is all that
        // appears.
        lv_obj_remove_style_all(mirror);
        lv_obj_set_size(mirror, 144, 32);
        lv_obj_center(mirror);
        lv_obj_add_event_cb(mirror, draw_stretched, LV_EVENT_DRAW_MAIN, &img);
        lv_refr_now(back.disp);
        EXPECT_TRUE(golden::matches("stretch_2x_back", back.image()));
        // Each source pixel is a 2x2 block in grey.
        const uint8_t* p = back.px(8, 24);
        EXPECT_EQ(p[0], lv_color_luminance(lv_color_hex(0xFF0000)));
        EXPECT_EQ(p[1], p[0]);
        EXPECT_EQ(p[160], p[0]);
    });
}

} // namespace
