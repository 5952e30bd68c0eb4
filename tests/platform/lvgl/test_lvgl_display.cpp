// Displays: the flush rhythm in virtual time, layer order, direct-mode redraw of dirty areas only, display
// data; the renderer's blits and blend modes on single pixels.

#include "lv_test.h"

namespace {

using lv_test::box;

// Two displays share one timer rhythm, so the test also shows that changes on the front one do not
// cause flushes of the back one.
TEST(LvDisplay, ChangedDisplayFlushesWholeBufferAtMostEvery16MsUnchangedNever) {
    lv_test::run([] {
        lv_test::Display front, back;
        lv_test::make_front(front);
        lv_test::make_back(back);
        lv_obj_t* blinker = box(lv_display_get_screen_active(front.disp), 0, 0, 10, 10, 0xFF0000);
        box(lv_display_get_screen_active(back.disp), 0, 0, 10, 10, 0xFFFFFF);
        // Two passes of 8 ms, enough for the first frame of each display.
        lv_test::pump(16);
        EXPECT_EQ(front.flushes, 1u);
        EXPECT_EQ(back.flushes, 1u);
        // Drops the first frame's tick, so the count and the gaps below belong to the blinking
        // alone.
        front.flush_ticks.clear();
        // A change at every pass of the GUI thread's 8 ms rhythm.
        for(int pass = 0; pass < 40; pass++) {
            // The colour differs from the previous one on each pass, so every pass leaves
            // something to redraw.
            lv_obj_set_style_bg_color(blinker, lv_color_hex(pass % 2 ? 0xFF0000 : 0x00FF00), LV_PART_MAIN);
            lv_test::pump(8);
        }
        // 40 passes of 8 ms are 320 ms, and one flush per 16 ms makes 20: two colour changes share
        // a frame.
        EXPECT_EQ(front.flush_ticks.size(), 20u);
        for(size_t i = 1; i < front.flush_ticks.size(); i++)
            EXPECT_GE(front.flush_ticks[i] - front.flush_ticks[i - 1], 16u);
        // The flag is only ever and-ed in flush_cb, so one partial flush at any point would leave
        // it false here.
        EXPECT_TRUE(front.flush_whole);
        EXPECT_TRUE(back.flush_whole);
        EXPECT_EQ(back.flushes, 1u);
        lv_test::pump(16); // the last change, if still pending
        const uint32_t before = front.flushes;
        // Room for 20 more frames, none of which may come, since nothing changes any more.
        lv_test::pump(320);
        EXPECT_EQ(front.flushes, before);
    });
}

// What the layer reports in the middle of a flush. These are globals because a flush callback is a
// plain function pointer and cannot capture the test's locals.
lv_display_t* g_refreshing_in_flush;
lv_draw_buf_t* g_active_in_flush;
// Samples the layer's state, then hands over to the usual callback, which counts the flush and
// reports it ready unless it is held.
void data_flush(lv_display_t* disp, const lv_area_t* area, uint8_t* px) {
    g_refreshing_in_flush = lv_refr_get_disp_refreshing();
    g_active_in_flush = lv_display_get_buf_active(disp);
    lv_test::flush_cb(disp, area, px);
}

TEST(LvDisplay, DataRefreshingAndHeldFlush) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        int user = 1;
        lv_display_set_user_data(d.disp, &user);
        // User data and driver data are separate slots; flush_cb finds its Display through the
        // driver slot, so setting the first must not disturb the second.
        EXPECT_EQ(lv_display_get_user_data(d.disp), &user);
        EXPECT_EQ(lv_display_get_driver_data(d.disp), &d);
        lv_display_set_flush_cb(d.disp, data_flush);
        lv_obj_t* obj = box(lv_display_get_screen_active(d.disp), 0, 0, 10, 10, 0xFFFFFF);
        lv_refr_now(d.disp);
        EXPECT_EQ(g_refreshing_in_flush, d.disp);
        ASSERT_NE(g_active_in_flush, nullptr);
        EXPECT_EQ(g_active_in_flush->data, d.buffer.data());
        // 160 pixels of one byte each, with no padding between rows.
        EXPECT_EQ(g_active_in_flush->header.stride, 160u);
        // The refreshing display is set only during a refresh, which is why the callback had to
        // record it.
        EXPECT_EQ(lv_refr_get_disp_refreshing(), nullptr);
        // A flush that has not been reported ready holds every later frame back.
        d.hold_flush = true;
        lv_obj_set_style_bg_opa(obj, LV_OPA_50, LV_PART_MAIN);
        lv_test::pump(48);
        // The first flush came from lv_refr_now, the second is the half-opacity frame, which stays
        // unfinished.
        EXPECT_EQ(d.flushes, 2u);
        // Finishes the held flush by hand in place of flush_cb; clearing hold_flush afterwards
        // lets the next frame finish by itself.
        lv_display_flush_ready(d.disp);
        d.hold_flush = false;
        lv_obj_set_style_bg_opa(obj, LV_OPA_COVER, LV_PART_MAIN);
        lv_test::pump(16);
        EXPECT_EQ(d.flushes, 3u);
    });
}

TEST(LvDisplay, LayersDrawBottomScreenTopSystem) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_front(d);
        // Four overlapping bands, each one column further right: the later layer covers the earlier.
        box(lv_display_get_layer_sys(d.disp), 30, 0, 40, 16, 0xFFFFFF);
        // The boxes are made in the reverse of the drawing order, so creation order cannot produce
        // the expected picture by chance.
        box(lv_display_get_layer_top(d.disp), 20, 0, 40, 16, 0x0000FF);
        box(lv_display_get_screen_active(d.disp), 10, 0, 40, 16, 0x00FF00);
        box(lv_display_get_layer_bottom(d.disp), 0, 0, 40, 16, 0xFF0000);
        lv_refr_now(d.disp);
        // Each x has one more band over it than the last: 5 lies in the bottom layer's band only,
        // 35 in all four. Column 71 is past the last band, which ends at 69. Red at 5 also shows
        // that the active screen paints no background over the bottom layer.
        const struct {
            int32_t x;
            uint8_t b, g, r;
        } expected[] = {{5, 0, 0, 255}, {15, 0, 255, 0}, {25, 255, 0, 0}, {35, 255, 255, 255}, {71, 0, 0, 0}};
        for(const auto& e : expected) {
            // RGB888 pixels are stored blue first, so p[0] is blue and p[2] is red.
            const uint8_t* p = d.px(e.x, 8);
            EXPECT_EQ(p[0], e.b) << e.x;
            EXPECT_EQ(p[1], e.g) << e.x;
            EXPECT_EQ(p[2], e.r) << e.x;
        }
    });
}

TEST(LvDisplay, OnlyDirtyAreasAreRedrawn) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        // White everywhere, so a redrawn pixel reads 255 and cannot be mistaken for the marker 7
        // written below.
        box(lv_display_get_screen_active(d.disp), 0, 0, 160, 80, 0xFFFFFF);
        lv_refr_now(d.disp);
        // Pixels the layer did not draw: only the one inside the dirty area is drawn again.
        d.buffer[0] = 7;
        // Row 45, column 105, which is inside the dirty area of columns 100 to 109 and rows 40 to
        // 49.
        d.buffer[45 * 160 + 105] = 7;
        const lv_area_t area = {100, 40, 109, 49};
        lv_display_invalidate_area(d.disp, &area);
        lv_refr_now(d.disp);
        EXPECT_EQ(d.buffer[0], 7);
        EXPECT_EQ(d.buffer[45 * 160 + 105], 255);
        // One flush for the first frame and one for the small redraw: a partial change still
        // flushes once.
        EXPECT_EQ(d.flushes, 2u);
    });
}

// After a root has drawn itself and its children, its Draw Post callback draws on the same layer, over them.
void outline_children(lv_event_t* e) {
    lv_obj_t* root = lv_event_get_current_target_obj(e);
    lv_layer_t* layer = lv_event_get_layer(e);
    ASSERT_NE(layer, nullptr);
    lv_draw_rect_dsc_t dsc;
    lv_draw_rect_dsc_init(&dsc);
    // The descriptor's default fill is opaque and would paint over the children, so only the
    // border is left on.
    dsc.bg_opa = LV_OPA_TRANSP;
    dsc.border_width = 1;
    dsc.border_color = lv_color_hex(0x808080);
    for(uint32_t i = 0; i < lv_obj_get_child_count(root); i++) {
        // An object's coords are absolute, as are the layer's, so they can be passed on without an
        // offset.
        lv_draw_rect(layer, &dsc, &lv_obj_get_child(root, int32_t(i))->coords);
    }
}

TEST(LvDisplay, DrawPostDrawsOverTheChildren) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* root = lv_display_get_screen_active(d.disp);
        box(root, 10, 10, 20, 10, 0xFFFFFF);
        lv_obj_add_event_cb(root, outline_children, LV_EVENT_DRAW_POST, nullptr);
        lv_refr_now(d.disp);
        // The child's corner pixel: grey 0x80 is 128 in L8, and it would read 255 if the callback
        // ran before the children were drawn.
        EXPECT_EQ(d.px(10, 10)[0], 128); // the outline over the white child
        EXPECT_EQ(d.px(15, 15)[0], 255); // inside: the child
        EXPECT_EQ(d.px(9, 9)[0], 0);
    });
}

// The default scrollbar: drawn from the scrollbar part's styles only while the content can move, at the
// thumb's place for the scroll position.
TEST(LvDisplay, ScrollbarFollowsTheScroll) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        // The list and its children are black, so a white pixel can only come from the scrollbar.
        lv_obj_t* list = box(lv_display_get_screen_active(d.disp), 0, 0, 100, 40, 0);
        lv_obj_set_flex_flow(list, LV_FLEX_FLOW_COLUMN);
        // box() removes all styles, so the scrollbar part has just the three set here; its width
        // is the thickness of the bar.
        lv_obj_set_style_width(list, 2, LV_PART_SCROLLBAR);
        lv_obj_set_style_bg_color(list, lv_color_white(), LV_PART_SCROLLBAR);
        lv_obj_set_style_bg_opa(list, LV_OPA_COVER, LV_PART_SCROLLBAR);
        box(list, 0, 0, 90, 20, 0);
        lv_refr_now(d.disp);
        EXPECT_EQ(d.px(99, 0)[0], 0); // everything fits: no bar
        for(int i = 0; i < 3; i++) box(list, 0, 0, 90, 20, 0);
        // Four children of 20 rows make 80, and the list shows 40, so 40 is the furthest scroll
        // position.
        lv_obj_scroll_to_y(list, 40, LV_ANIM_OFF);
        lv_refr_now(d.disp);
        // 40 of 80 rows show: a 20-row thumb, at the bottom when scrolled to the end.
        EXPECT_EQ(d.px(98, 19)[0], 0);
        // The thumb starts at 40 x 40 / 80 = row 20 and fills the remaining 20 rows.
        EXPECT_EQ(d.px(98, 20)[0], 255);
        EXPECT_EQ(d.px(99, 39)[0], 255);
        // A bar 2 wide at the right edge takes columns 98 and 99, so column 97 stays black.
        EXPECT_EQ(d.px(97, 30)[0], 0);
    });
}

// Single pixels of each source format onto a dark grey RGB888 layer.
struct BlitCase {
    const char* name;
    lv_color_format_t cf;
    // One pixel in the case's format, colour bytes in the order blue, green, red; formats under
    // four bytes leave the rest zero.
    uint8_t src[4];
    lv_opa_t opa;
    // For A8 this is the colour that is drawn, even with recolor_opa 0; in the other formats
    // recolor_opa sets how far it replaces the picture's own colour.
    uint32_t recolor;
    lv_opa_t recolor_opa;
    uint8_t b, g, r;
};

TEST(LvRender, BlitsOfEachFormat) {
    // Expected values mix the source over grey 64 and drop the fraction: blue 10 at opacity 128
    // gives (10 x 128 + 64 x 127) / 255 = 36.9, so 36. Alpha in the pixel and opacity in the
    // descriptor must give the same result.
    const BlitCase cases[] = {
        {"L8", LV_COLOR_FORMAT_L8, {200}, 255, 0, 0, 200, 200, 200},
        {"L8 at opacity 0", LV_COLOR_FORMAT_L8, {200}, 0, 0, 0, 64, 64, 64},
        {"A8 takes the recolour", LV_COLOR_FORMAT_A8, {255}, 255, 0xFF0000, 0, 0, 0, 255},
        {"A8 half", LV_COLOR_FORMAT_A8, {128}, 255, 0xFFFFFF, 0, 159, 159, 159},
        {"A8 at half opacity", LV_COLOR_FORMAT_A8, {255}, 128, 0xFFFFFF, 0, 159, 159, 159},
        {"AL88 opaque", LV_COLOR_FORMAT_AL88, {100, 255}, 255, 0, 0, 100, 100, 100},
        {"AL88 transparent", LV_COLOR_FORMAT_AL88, {100, 0}, 255, 0, 0, 64, 64, 64},
        {"RGB888", LV_COLOR_FORMAT_RGB888, {10, 20, 30}, 255, 0, 0, 10, 20, 30},
        {"RGB888 at half opacity", LV_COLOR_FORMAT_RGB888, {10, 20, 30}, 128, 0, 0, 36, 41, 46},
        {"RGB888 recoloured", LV_COLOR_FORMAT_RGB888, {10, 20, 30}, 255, 0xFFFFFF, 255, 255, 255, 255},
        {"ARGB8888", LV_COLOR_FORMAT_ARGB8888, {10, 20, 30, 255}, 255, 0, 0, 10, 20, 30},
        {"ARGB8888 transparent", LV_COLOR_FORMAT_ARGB8888, {10, 20, 30, 0}, 255, 0, 0, 64, 64, 64},
        {"ARGB8888 half", LV_COLOR_FORMAT_ARGB8888, {10, 20, 30, 128}, 255, 0, 0, 36, 41, 46},
        {"ARGB8888 at half opacity", LV_COLOR_FORMAT_ARGB8888, {10, 20, 30, 255}, 128, 0, 0, 36, 41, 46},
    };
    for(const BlitCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t dst[3 * 4];
        for(uint8_t& v : dst) v = 64;
        lv_draw_buf_t buf;
        lv_draw_buf_init(&buf, 4, 1, LV_COLOR_FORMAT_RGB888, 0, dst, sizeof(dst));
        lv_layer_t layer;
        lv_layer_init_draw_buf(&layer, &buf);
        lv_image_dsc_t img = {};
        img.header.magic = LV_IMAGE_HEADER_MAGIC;
        img.header.cf = c.cf;
        img.header.w = 1;
        img.header.h = 1;
        img.data = c.src;
        img.data_size = 4;
        lv_draw_image_dsc_t dsc;
        lv_draw_image_dsc_init(&dsc);
        dsc.src = &img;
        dsc.opa = c.opa;
        dsc.recolor = lv_color_hex(c.recolor);
        dsc.recolor_opa = c.recolor_opa;
        // The second of the four pixels, bytes 3 to 5 of dst; this leaves a neighbour on each side
        // to show a stray write.
        const lv_area_t at = {1, 0, 1, 0};
        lv_draw_image(&layer, &dsc, &at);
        EXPECT_EQ(dst[3], c.b);
        EXPECT_EQ(dst[4], c.g);
        EXPECT_EQ(dst[5], c.r);
        EXPECT_EQ(dst[0], 64); // nothing outside the image
        EXPECT_EQ(dst[6], 64);
    }
}

// Pictures onto a black 6 x 3 L8 layer; an A8 picture in the recolour. Stride 0: rows packed.
struct GreyBlitCase {
    // One picture, its placement and the full layer expected after the draw. The members with
    // defaults come last, so cases that need no stride, opacity or recolour can leave them out.
    const char* name;
    lv_color_format_t cf;
    uint32_t w, h;
    std::vector<uint8_t> src;
    // 256 is the picture's own size and 512 is twice that, used for both axes.
    int32_t scale;
    // `at` is the picture's box before scaling. At scale 512 the 2 x 1 picture at column 1, row 1
    // fills columns 1 to 4 and rows 1 to 2, growing right and down from its corner.
    lv_area_t at, clip;
    uint8_t expected[6 * 3];
    uint32_t stride = 0;
    lv_opa_t opa = LV_OPA_COVER;
    uint32_t recolor = 0;
};

TEST(LvRender, GreyBlitsPlaceEachPixel) {
    // Greys 10 to 90, row by row: equal channels keep their value as L8.
    std::vector<uint8_t> greys;
    for(uint8_t i = 1; i <= 9; i++) greys.insert(greys.end(), {uint8_t(10 * i), uint8_t(10 * i), uint8_t(10 * i)});
    // In the first case the picture starts at column -1, so 10, 40 and 70 fall off the left edge,
    // and the clip ends at row 1, which removes 80 and 90. What remains is 20, 30 above 50, 60.
    // Where rows are padded, 0xEE would show up as 238 if the padding were read as a pixel.
    const GreyBlitCase cases[] = {
        {"at its own size, half off the left edge and cut by the clip at the bottom",
         LV_COLOR_FORMAT_RGB888,
         3,
         3,
         greys,
         256,
         {-1, 0, 1, 2},
         {0, 0, 5, 1},
         {20, 30, 0, 0, 0, 0, 50, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"stretched twice, nearest neighbour",
         LV_COLOR_FORMAT_L8,
         2,
         1,
         {10, 20},
         512,
         {1, 1, 2, 1},
         {0, 0, 5, 2},
         {0, 0, 0, 0, 0, 0, 0, 10, 10, 20, 20, 0, 0, 10, 10, 20, 20, 0}},
        // 0xEE pads each row.
        {"rows a padded stride apart",
         LV_COLOR_FORMAT_RGB888,
         2,
         2,
         {10, 10, 10, 20, 20, 20, 0xEE, 0xEE, 30, 30, 30, 40, 40, 40, 0xEE, 0xEE},
         256,
         {3, 1, 4, 2},
         {0, 0, 5, 2},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 0, 0, 0, 0, 30, 40, 0},
         8},
        // Over black the grey is its alpha times the opacity: 255, 128, 64 at 128 make 128, 64, 32; 0 draws
        // nothing.
        {"A8 in white at opacity 128, a padded stride",
         LV_COLOR_FORMAT_A8,
         2,
         2,
         {255, 128, 0xEE, 64, 0, 0xEE},
         256,
         {0, 0, 1, 1},
         {0, 0, 5, 2},
         {128, 64, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         3,
         128,
         0xFFFFFF},
        // White, grey 200 at alpha 128 (64 with the opacity) and red (grey 76) at opacity 128 make 128, 50 and 38;
        // alpha 0 draws nothing.
        {"ARGB8888 at opacity 128, a padded stride",
         LV_COLOR_FORMAT_ARGB8888,
         2,
         2,
         {255, 255, 255, 255, 200, 200, 200, 128, 0xEE, 0xEE, 0xEE, 0xEE,
          0,   0,   255, 255, 10,  20,  30,  0,   0xEE, 0xEE, 0xEE, 0xEE},
         256,
         {4, 1, 5, 2},
         {0, 0, 5, 2},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 50, 0, 0, 0, 0, 38, 0},
         12,
         128},
    };
    for(const GreyBlitCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t dst[6 * 3] = {};
        lv_draw_buf_t buf;
        lv_draw_buf_init(&buf, 6, 3, LV_COLOR_FORMAT_L8, 0, dst, sizeof(dst));
        lv_layer_t layer;
        lv_layer_init_draw_buf(&layer, &buf);
        // Has to follow the layer's init, which leaves a clip of its own that the other render
        // tests draw with.
        layer._clip_area = c.clip;
        lv_image_dsc_t img = {};
        img.header.magic = LV_IMAGE_HEADER_MAGIC;
        img.header.cf = c.cf;
        img.header.w = c.w;
        img.header.h = c.h;
        img.header.stride = c.stride;
        img.data = c.src.data();
        lv_draw_image_dsc_t dsc;
        lv_draw_image_dsc_init(&dsc);
        dsc.src = &img;
        dsc.scale_x = c.scale;
        dsc.scale_y = c.scale;
        dsc.opa = c.opa;
        dsc.recolor = lv_color_hex(c.recolor);
        lv_draw_image(&layer, &dsc, &c.at);
        // Compares all 18 bytes, so a write outside the picture fails too. The index printed is
        // row x 6 + column: 10 is row 1, column 4.
        for(size_t i = 0; i < sizeof(dst); i++) EXPECT_EQ(dst[i], c.expected[i]) << i;
    }
}

struct BlendCase {
    lv_blend_mode_t mode;
    uint8_t b, g, r;
};

// Sums and differences stop at the ends of the range: additive green is 0xC0 + 0x40 = 0x100, held
// at 0xFF, and subtractive blue is 0x20 - 0xFF, held at 0. Multiply scales by 255: red is 64 x 128
// / 255 = 32, or 0x20. Difference takes the absolute value, so red is 0x40 although the source is
// the smaller.
TEST(LvRender, BlendModes) {
    // Source 0x40C0FF over destination 0x804020, per channel in the order blue, green, red.
    const BlendCase cases[] = {
        {LV_BLEND_MODE_NORMAL, 0xFF, 0xC0, 0x40},      {LV_BLEND_MODE_ADDITIVE, 0xFF, 0xFF, 0xC0},
        {LV_BLEND_MODE_SUBTRACTIVE, 0x00, 0x00, 0x40}, {LV_BLEND_MODE_MULTIPLY, 0x20, 0x30, 0x20},
        {LV_BLEND_MODE_DIFFERENCE, 0xDF, 0x80, 0x40},
    };
    for(const BlendCase& c : cases) {
        // A failure shows the mode as its enumerator's number.
        SCOPED_TRACE(int(c.mode));
        // Set up anew for each case, because the draw overwrites it; blue comes first, so these
        // bytes are the colour 0x804020.
        uint8_t dst[3] = {0x20, 0x40, 0x80};
        lv_draw_buf_t buf;
        lv_draw_buf_init(&buf, 1, 1, LV_COLOR_FORMAT_RGB888, 0, dst, sizeof(dst));
        lv_layer_t layer;
        lv_layer_init_draw_buf(&layer, &buf);
        lv_draw_rect_dsc_t dsc;
        lv_draw_rect_dsc_init(&dsc);
        dsc.bg_color = lv_color_hex(0x40C0FF);
        dsc.blend_mode = c.mode;
        const lv_area_t at = {0, 0, 0, 0};
        lv_draw_rect(&layer, &dsc, &at);
        EXPECT_EQ(dst[0], c.b);
        EXPECT_EQ(dst[1], c.g);
        EXPECT_EQ(dst[2], c.r);
    }
}

} // namespace
