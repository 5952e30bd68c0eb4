// The drawing canvas module: pixels and lines straight into its buffer and never past it, rectangles through the
// layer inside drawing sections, one invalidation per outermost section.

#include <gui_canvas.h>

#include <crash_test.h>
#include <golden.h>
#include <gui_test.h>

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>

namespace {

// Draws on small canvases and reads the result from the canvas buffer, from the front display
// after a refresh, or from a golden image. Lines and pixels work at any time, while rectangles
// need an open section between canvas_draw_begin and canvas_draw_end. Sections nest, and only the
// end of the outermost one marks the canvas for redrawing. Most expectations compare the set of
// pixels that are not black, which works because a new or cleared canvas is black.
const Color kWhite = {255, 255, 255, 255};
// The fields of Color run blue, green, red, alpha, so the third value is the red one.
const Color kRed = {0, 0, 255, 255};

// The module's base widget holds the LVGL canvas as its first child; reading pixels there needs no
// refresh.
lv_obj_t* inner(Canvas* c) {
    return lv_obj_get_child(&canvas_get_base(c)->obj, 0);
}

// The pixels that are not black.
std::set<std::pair<int, int>> lit(Canvas* c, int w, int h) {
    // A set makes the comparison independent of drawing order. Alpha is not looked at, so a
    // coloured pixel with alpha 0 counts as lit.
    std::set<std::pair<int, int>> out;
    for(int y = 0; y < h; y++)
        for(int x = 0; x < w; x++) {
            const lv_color32_t p = lv_canvas_get_px(inner(c), x, y);
            if(p.red || p.green || p.blue) out.insert({x, y});
        }
    return out;
}

// A line's two end points and the pixels it must light on a canvas 6 wide and 4 high; the name
// becomes the test's suffix.
struct LineCase {
    const char* name;
    int32_t x1, y1, x2, y2;
    std::set<std::pair<int, int>> expected;
};

class CanvasLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CanvasLines, SetTheBresenhamPointsInsideTheCanvas) {
    const LineCase& c = GetParam();
    gui_test::run([&](gui_test::Displays& d) {
        // No section is opened and no colour set: a line goes straight into the buffer in the
        // default colour.
        Canvas* canvas = canvas_alloc(d.root(WidgetDisplayFront), 6, 4);
        canvas_draw_line(canvas, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(c.expected, lit(canvas, 6, 4));
        canvas_free(canvas);
    });
}

// Both end points belong to the line, and direction does not matter. The line from x 4 to 8 keeps
// only 4 and 5, as the last column is 5. The longest diagonal keeps four points, as the last row
// is 3.
INSTANTIATE_TEST_SUITE_P(
    Table, CanvasLines,
    ::testing::Values(LineCase{"ShallowSlope", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
                      LineCase{"OnePoint", 2, 2, 2, 2, {{2, 2}}},
                      LineCase{"Backwards", 3, 1, 0, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
                      LineCase{"LeavingTheCanvas", 4, 2, 8, 2, {{4, 2}, {5, 2}}},
                      LineCase{"Outside", -5, -5, -1, 10, {}},
                      // Cut to the canvas before it is walked: four billion points would take minutes.
                      LineCase{"FromCornerToCornerOfTheIntegers",
                               INT32_MIN,
                               INT32_MIN,
                               INT32_MAX,
                               INT32_MAX,
                               {{0, 0}, {1, 1}, {2, 2}, {3, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasModule, PixelsOutsideChangeNothing) {
    gui_test::run([](gui_test::Displays& d) {
        Canvas* canvas = canvas_alloc(d.root(WidgetDisplayFront), 4, 3);
        // The first four points lie one step past the right, left, bottom and top edges. The whole
        // canvas is then scanned, so a write that landed on another row would show.
        for(auto [x, y] : std::vector<std::pair<int32_t, int32_t>>{{4, 0}, {-1, 0}, {0, 3}, {0, -1}, {INT32_MAX, 0}})
            canvas_draw_pixel(canvas, x, y, kWhite);
        EXPECT_TRUE(lit(canvas, 4, 3).empty());
        canvas_draw_pixel(canvas, 3, 2, kRed);
        EXPECT_EQ(255, lv_canvas_get_px(inner(canvas), 3, 2).red);
        canvas_free(canvas);
    });
}

TEST(CanvasModule, NestedSectionsInvalidateOnceAtTheOutermostEnd) {
    gui_test::run([](gui_test::Displays& d) {
        Canvas* canvas = canvas_alloc(d.root(WidgetDisplayFront), 8, 8);
        // Creating the canvas invalidates areas too; this refresh uses them up so that the counts
        // below start from zero.
        d.refresh();
        canvas_draw_begin(canvas);
        canvas_draw_begin(canvas);
        canvas_draw_pixel(canvas, 1, 1, kWhite);
        canvas_draw_rect(canvas, 2, 2, 3, 3, true);
        canvas_draw_end(canvas);
        // The pixel, the rectangle and the inner end have all passed, yet nothing may be marked
        // while the outer section is open.
        EXPECT_EQ(0u, lv_display_get_invalid_count(d.front.disp));
        canvas_draw_end(canvas);
        EXPECT_EQ(1u, lv_display_get_invalid_count(d.front.disp));
        d.refresh();
        EXPECT_EQ(255, d.front.px(1, 1)[0]);
        EXPECT_EQ(255, d.front.px(3, 3)[0]);
        canvas_free(canvas);
    });
}

TEST(CanvasModule, RectanglesUseTheDrawingState) {
    gui_test::run([](gui_test::Displays& d) {
        Canvas* canvas = canvas_alloc(d.root(WidgetDisplayFront), 8, 8);
        canvas_set_line_color(canvas, kRed);
        canvas_draw_begin(canvas);
        // A rectangle of one pixel without a fill is all border, so it lights one pixel in the
        // line colour.
        canvas_draw_rect(canvas, 1, 1, 1, 1, false);
        canvas_draw_end(canvas);
        EXPECT_EQ((std::set<std::pair<int, int>>{{1, 1}}), lit(canvas, 8, 8));
        EXPECT_EQ(255, lv_canvas_get_px(inner(canvas), 1, 1).red);
        // A border of width 2 around a fill; a rectangle reaching far outside keeps its visible part.
        canvas_clear(canvas);
        canvas_set_line_width(canvas, 2);
        canvas_set_fill_color(canvas, Color{0, 255, 0, 0});
        canvas_draw_begin(canvas);
        // The border takes rows and columns 0, 1, 4 and 5 of the 6x6 square, so (1, 1) is border
        // and (2, 2) the first filled pixel. (6, 6) lies outside both rectangles.
        canvas_draw_rect(canvas, 0, 0, 6, 6, true);
        // 7 + INT32_MAX does not fit in 32 bits, so the bottom edge cannot be worked out as a
        // plain int32_t sum. The left edge is far outside, but the top border starts on row 7 and
        // must still show.
        canvas_draw_rect(canvas, -1000, 7, INT32_MAX, INT32_MAX, false);
        canvas_draw_end(canvas);
        EXPECT_EQ(255, lv_canvas_get_px(inner(canvas), 1, 1).red);
        EXPECT_EQ(255, lv_canvas_get_px(inner(canvas), 2, 2).green) << "filled although its alpha is 0";
        EXPECT_EQ(0, lv_canvas_get_px(inner(canvas), 6, 6).green);
        EXPECT_EQ(255, lv_canvas_get_px(inner(canvas), 4, 7).red) << "the top border of the far rectangle";
        canvas_free(canvas);
    });
}

TEST(CanvasModule, FillIsOpaqueAndClearEmptiesTheWholeBufferWhereverItIs) {
    gui_test::run([](gui_test::Displays& d) {
        Canvas* canvas = canvas_alloc(d.root(WidgetDisplayFront), 10, 6);
        widget_set_pos(canvas_get_base(canvas), 30, 5);
        canvas_set_fill_color(canvas, Color{1, 2, 3, 0});
        canvas_fill(canvas);
        // All 10 * 6 pixels take the fill colour although its alpha is 0.
        EXPECT_EQ(60u, lit(canvas, 10, 6).size());
        d.refresh();
        // With the canvas at (30, 5), its last pixel (9, 5) appears at (39, 10) on the display;
        // channel 2 is red, set to 3 above.
        EXPECT_EQ(3, d.front.px(39, 10)[2]);
        canvas_clear(canvas);
        EXPECT_TRUE(lit(canvas, 10, 6).empty());
        d.refresh();
        EXPECT_EQ(0, d.front.px(39, 10)[2]);
        canvas_free(canvas);
    });
}

TEST(CanvasModuleDeathTest, MisuseIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_CRASH(gui_test::run([](gui_test::Displays& d) { canvas_alloc(d.root(WidgetDisplayFront), 0, 4); }), "");
    // The drawing state has defaults, so what is wrong here is only that no section is open. The
    // other two cases are a width of zero and an end without a begin.
    EXPECT_CRASH(gui_test::run([](gui_test::Displays& d) {
                     canvas_draw_rect(canvas_alloc(d.root(WidgetDisplayFront), 4, 4), 0, 0, 2, 2, false);
                 }),
                 "");
    EXPECT_CRASH(
        gui_test::run([](gui_test::Displays& d) { canvas_draw_end(canvas_alloc(d.root(WidgetDisplayFront), 4, 4)); }),
        "");
}

TEST(CanvasModuleGolden, Front) {
    gui_test::run([](gui_test::Displays& d) {
        Canvas* canvas = canvas_alloc(d.root(WidgetDisplayFront), 72, 16);
        canvas_set_fill_color(canvas, Color{0x30, 0x10, 0x08, 255});
        canvas_fill(canvas);
        canvas_draw_begin(canvas);
        canvas_set_line_color(canvas, Color{0xFF, 0xC0, 0x40, 255});
        canvas_set_line_width(canvas, 1);
        canvas_set_fill_color(canvas, Color{0x20, 0x80, 0xFF, 255});
        canvas_draw_rect(canvas, 2, 2, 20, 12, true);
        canvas_set_line_width(canvas, 2);
        canvas_draw_rect(canvas, 26, 1, 14, 14, false);
        canvas_set_line_color(canvas, Color{0x40, 0xFF, 0x40, 255});
        // A fan from (44, 15) to the top row, from vertical to nearly flat. The last line ends at
        // x = 44 + 7 * 4 = 72, one past the last column, so its tip is cut.
        for(int i = 0; i < 8; i++) canvas_draw_line(canvas, 44, 15, 44 + i * 4, 0);
        // Both ends lie outside the canvas, so the line is cut on the left and on the right.
        canvas_draw_line(canvas, -20, 8, 100, 12);
        for(int i = 0; i < 16; i++) canvas_draw_pixel(canvas, 70 - (i % 3), i, Color{0xFF, 0xFF, 0xFF, 255});
        canvas_draw_end(canvas);
        d.refresh();
        EXPECT_TRUE(golden::matches("canvas_module_front", d.front.image()));
        canvas_free(canvas);
    });
}

} // namespace
