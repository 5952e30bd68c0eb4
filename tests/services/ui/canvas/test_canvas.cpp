// The canvas service's rules (who may draw, how long an element stays, which ids fit) and where its elements
// land: the rectangle widget's fills and border, and anchors placed in the element area of each display.

#include "canvas_i.h"
#include "widgets/rectangle.h"

#include <crash_test.h>
#include <golden.h>
#include <gui_test.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// With a drawing on screen, the bar is the higher of the app's and the drawing's priority. The
// drawing's own app only has to reach it, another app has to exceed it: at a bar of 20, a request
// of 20 passes for the first and is rejected for the second. With nothing on screen, only the
// app's priority counts and reaching it is enough.
TEST(CanvasPriority, RuleOverScreenStateAndApp) {
    struct Case {
        const char* name;
        CanvasPriorityState state;
        size_t priority;
        bool rejected;
    };
    // The state is filled by position: a drawing is on screen, the request comes from the app that
    // drew it, the app's priority, the drawing's priority.
    const Case cases[] = {
        {"closed, below the app", {false, false, 9, 0}, 5, true},
        {"closed, equal to the app", {false, false, 9, 0}, 9, false},
        {"closed, above the app", {false, false, 9, 0}, 10, false},
        {"closed, a stale screen priority is ignored", {false, false, 0, 50}, 1, false},
        {"same app, below its drawing", {true, true, 0, 20}, 19, true},
        {"same app, equal to its drawing", {true, true, 0, 20}, 20, false},
        {"same app, above its drawing", {true, true, 0, 20}, 21, false},
        {"same app, loader above the drawing", {true, true, 101, 20}, 20, true},
        {"other app, below", {true, false, 0, 20}, 19, true},
        {"other app, equal", {true, false, 0, 20}, 20, true},
        {"other app, above", {true, false, 0, 20}, 21, false},
        {"other app, equal to the loader above the drawing", {true, false, 30, 20}, 30, true},
    };
    for(const Case& c : cases) {
        EXPECT_EQ(canvas_draw_rejected(&c.state, c.priority), c.rejected) << c.name;
    }
}

// Both inputs are in seconds and the result is in milliseconds: a timeout of 3 gives 3000, and
// `now + 42` gives 42000. 5,000,000 s would be 5,000,000,000 ms, more than 32 bits hold, so it
// becomes `UINT32_MAX` instead of wrapping to a short time. For `INT64_MAX` the cap has to come
// before the multiplication by 1000, which would overflow even 64 bits.
TEST(CanvasTimeLimit, FromTimeoutOrDisplayUntil) {
    constexpr int64_t now = 1'700'000'000;
    struct Case {
        const char* name;
        uint32_t timeout;
        int64_t display_until;
        CanvasTimeLimitKind kind;
        uint32_t ms;
    };
    // Zero or a negative time means "not set". A time equal to `now` is already expired, not a
    // timer of 0 ms.
    const Case cases[] = {
        {"neither", 0, 0, CanvasTimeLimitNone, 0},
        {"negative time", 0, -5, CanvasTimeLimitNone, 0},
        {"timeout", 3, 0, CanvasTimeLimitTimer, 3000},
        {"timeout past 32-bit ms is capped", 5'000'000, 0, CanvasTimeLimitTimer, UINT32_MAX},
        {"largest timeout is capped", UINT32_MAX, 0, CanvasTimeLimitTimer, UINT32_MAX},
        {"until later", 0, now + 42, CanvasTimeLimitTimer, 42000},
        {"until now", 0, now, CanvasTimeLimitExpired, 0},
        {"until the past", 0, now - 1, CanvasTimeLimitExpired, 0},
        {"until far future is capped", 0, INT64_MAX, CanvasTimeLimitTimer, UINT32_MAX},
    };
    for(const Case& c : cases) {
        CanvasTimeLimit limit = canvas_time_limit(c.timeout, c.display_until, now);
        EXPECT_EQ(limit.kind, c.kind) << c.name;
        EXPECT_EQ(limit.ms, c.ms) << c.name;
    }
}

TEST(CanvasTimeLimit, BothLimitsSetIsFatal) {
    // Each limit would be valid alone; together they are a caller's error, and neither wins
    // silently.
    EXPECT_CRASH(canvas_time_limit(3, 10, 0), "teko_check failed");
}

TEST(CanvasElements, NewIdsStopAtTheLimitKnownOnesStillUpdate) {
    // The count is of elements already held, so one below the limit still leaves room for a last
    // new id. Updating a known id adds nothing and passes even when full.
    EXPECT_TRUE(canvas_element_admitted(CANVAS_MAX_ELEMENTS - 1, false));
    EXPECT_FALSE(canvas_element_admitted(CANVAS_MAX_ELEMENTS, false));
    EXPECT_TRUE(canvas_element_admitted(CANVAS_MAX_ELEMENTS, true));
}

Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    // `Color` is filled in the order blue, green, red, alpha, so `rgba(255, 0, 0)` becomes `{0, 0,
    // 255, 255}`. Passing the values straight through would swap red and blue in the golden
    // images.
    return Color{b, g, r, a};
}

// An element area the size of the display's drawing area, as the service makes it on the Top layer.
Widget* element_area(gui_test::Displays& d, WidgetDisplay display, int32_t w, int32_t h) {
    // Callers also set the maximum size, because `placed` measures the area by its maximum width
    // and height.
    Widget* area = widget_alloc(d.root(display));
    widget_set_size(area, w, h);
    widget_set_padding(area, 0, 0, 0, 0);
    widget_set_pos(area, 0, 0);
    return area;
}

// Takes the anchor point in area coordinates. Aligned widgets are positioned relative to their
// aligned corner or centre, so the point is first turned into an offset from there: for
// bottom-right at (71, 15) in a 72x16 area that offset is zero, as the point is the area's last
// pixel.
RectangleWidget* placed(Widget* area, Align align, int32_t x, int32_t y, int32_t w, int32_t h) {
    RectangleWidget* rect = rectangle_widget_alloc(area);
    rectangle_widget_set_size(rect, w, h, 0);
    int32_t ox, oy;
    canvas_anchor_offset(align, x, y, widget_get_max_width(area), widget_get_max_height(area), &ox, &oy);
    Widget* base = rectangle_widget_get_base(rect);
    widget_set_align(base, align);
    widget_set_pos(base, ox, oy);
    return rect;
}

TEST(CanvasAnchors, TheAnchorPointLandsOnThePixel) {
    gui_test::run([](gui_test::Displays& d) {
        struct Case {
            const char* name;
            Align align;
            int32_t x, y;
            lv_area_t expected; // inclusive corners of a 5x3 box
        };
        // In the centre case a 5x3 box around (36, 8) would start at 33.5 and 6.5; both round
        // down, giving columns 33 to 37 and rows 6 to 8.
        const Case cases[] = {
            {"top-left", AlignTopLeft, 2, 1, {2, 1, 6, 3}},
            {"bottom-right on the last pixel", AlignBottomRight, 71, 15, {67, 13, 71, 15}},
            {"top-right", AlignTopRight, 71, 0, {67, 0, 71, 2}},
            {"bottom-left", AlignBottomLeft, 0, 15, {0, 13, 4, 15}},
            {"centre, halves rounding toward the top-left", AlignCenter, 36, 8, {33, 6, 37, 8}},
        };
        Widget* area = element_area(d, WidgetDisplayFront, 72, 16);
        widget_set_max_size(area, 72, 16);
        for(const Case& c : cases) {
            RectangleWidget* rect = placed(area, c.align, c.x, c.y, 5, 3);
            // LVGL works out positions lazily, so the coordinates are read only after a refresh.
            d.refresh();
            lv_area_t got;
            lv_obj_get_coords(&rectangle_widget_get_base(rect)->obj, &got);
            EXPECT_EQ(got.x1, c.expected.x1) << c.name;
            EXPECT_EQ(got.y1, c.expected.y1) << c.name;
            EXPECT_EQ(got.x2, c.expected.x2) << c.name;
            EXPECT_EQ(got.y2, c.expected.y2) << c.name;
            rectangle_widget_free(rect);
        }
        widget_free(area);
    });
}

TEST(CanvasAnchors, ZeroSizedAreaIsFatal) {
    int32_t x, y;
    EXPECT_CRASH(canvas_anchor_offset(AlignCenter, 0, 0, 0, 16, &x, &y), "teko_check failed");
}

// Every fill with a border, and a second drawing of one rectangle that takes its fill away.
void draw_rectangles(Widget* area, int32_t w, int32_t h) {
    struct Fill {
        RectangleWidgetBackgroundType type;
        Color first, second;
        int32_t border;
    };
    const Fill fills[] = {
        {RectangleWidgetBackgroundSolid, rgba(255, 0, 0), rgba(0, 0, 0), 0},
        {RectangleWidgetBackgroundGradientH, rgba(0, 0, 255), rgba(0, 255, 0), 0},
        {RectangleWidgetBackgroundGradientV, rgba(255, 255, 255), rgba(40, 40, 40), 1},
        {RectangleWidgetBackgroundNone, rgba(0, 0, 0), rgba(0, 0, 0), 1},
    };
    // Leaves a one-pixel margin and two pixels between boxes: with a width of 12 they start at 1,
    // 15, 29 and 43, the last ending at 54.
    int32_t x = 1;
    for(const Fill& f : fills) {
        RectangleWidget* rect = placed(area, AlignTopLeft, x, 1, w, h);
        rectangle_widget_set_background(rect, f.type, f.first, f.second);
        rectangle_widget_set_border(rect, f.border, rgba(255, 200, 0));
        x += w + 2;
    }
    RectangleWidget* round =
        placed(area, AlignBottomRight, widget_get_max_width(area) - 1, widget_get_max_height(area) - 1, w, h);
    // Same size as before, so the anchoring still holds; only the corner radius changes, to 14 / 3
    // = 4 on the front and 40 / 3 = 13 on the back.
    rectangle_widget_set_size(round, w, h, h / 3);
    // Alpha 128 makes the fill half transparent, so the image also covers blending with what lies
    // beneath.
    rectangle_widget_set_background(round, RectangleWidgetBackgroundSolid, rgba(255, 255, 255, 128), rgba(0, 0, 0));
}

TEST(CanvasRectangle, FillsAndBordersOnBothDisplays) {
    gui_test::run([](gui_test::Displays& d) {
        Widget* front = element_area(d, WidgetDisplayFront, 72, 16);
        widget_set_max_size(front, 72, 16);
        draw_rectangles(front, 12, 14);
        Widget* back = element_area(d, WidgetDisplayBack, 148, 80);
        widget_set_max_size(back, 148, 80);
        draw_rectangles(back, 30, 40);
        d.refresh();
        // The images fix every position and colour drawn above, so a change to the sizes, gaps or
        // colours needs new reference images.
        EXPECT_TRUE(golden::matches("canvas_rectangles_front", d.front.image()));
        EXPECT_TRUE(golden::matches("canvas_rectangles_back", d.back.image()));
    });
}

TEST(CanvasRectangle, FillTypeOutOfRangeIsFatal) {
    EXPECT_CRASH(gui_test::run([](gui_test::Displays& d) {
                     RectangleWidget* rect = rectangle_widget_alloc(d.root(WidgetDisplayFront));
                     // The cast forces in a value beyond the four fill types used above.
                     rectangle_widget_set_background(rect, RectangleWidgetBackgroundType(4), rgba(0, 0, 0),
                                                     rgba(0, 0, 0));
                 }),
                 "teko_check failed");
}

} // namespace
