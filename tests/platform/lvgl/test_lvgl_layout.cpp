// Layout: sizes, alignment, flex placement and growth, scrolling (bounded, snapped, through ancestors) and
// the scroll events.

#include "lv_test.h"

#include <string>
#include <vector>

namespace {

using lv_test::box;

// One requested width with its limits, and the pixel width the layout must settle on. The limits
// go through style setters just as the width does, so a limit may itself be a percentage.
struct SizeCase {
    const char* name;
    int32_t width, min_width, max_width;
    int32_t expected;
};

TEST(LvLayout, Sizes) {
    // The 100-pixel parent has 5 pixels of padding on each side, so percentages count from 90: 50%
    // gives 45 and a 10% maximum gives 9. The content width ends at the right edge of the inner
    // box, 5 + 20 = 25, so the child's offset counts too. For the limits, 100% is 90 cut to 60,
    // and 10 is raised to 20.
    const SizeCase cases[] = {
        {"pixels", 30, 0, LV_COORD_MAX, 30},
        {"percent of the parent's content", LV_PCT(50), 0, LV_COORD_MAX, 45},
        {"content", LV_SIZE_CONTENT, 0, LV_COORD_MAX, 25},
        {"maximum", LV_PCT(100), 0, 60, 60},
        {"minimum", 10, 20, LV_COORD_MAX, 20},
        {"percent maximum", LV_SIZE_CONTENT, 0, LV_PCT(10), 9},
    };
    for(const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        lv_test::run([&] {
            lv_test::Display d;
            lv_test::make_back(d);
            lv_obj_t* parent = box(lv_display_get_screen_active(d.disp), 0, 0, 100, 50, 0);
            lv_obj_set_style_pad_all(parent, 5, LV_PART_MAIN);
            lv_obj_t* obj = box(parent, 0, 0, c.width, 10, 0);
            lv_obj_set_style_min_width(obj, c.min_width, LV_PART_MAIN);
            lv_obj_set_style_max_width(obj, c.max_width, LV_PART_MAIN);
            // Gives LV_SIZE_CONTENT something to measure; with a pixel or percentage width this
            // child has no influence on the result.
            box(obj, 5, 0, 20, 10, 0);
            // Setters only mark the layout as dirty, and lv_obj_get_width reads the computed
            // coordinates, so the pass has to run before the check.
            lv_obj_update_layout(obj);
            EXPECT_EQ(lv_obj_get_width(obj), c.expected);
        });
    }
}

// Shared by two tests that read x and y differently: relative to the parent's corner in
// AlignInParent, as absolute coordinates in AlignToOutsidePoints.
struct AlignCase {
    lv_align_t align;
    int32_t x, y;
};

TEST(LvLayout, AlignInParent) {
    // A 20x10 object in a 100x50 parent, offset by (1, 2).
    const AlignCase cases[] = {
        {LV_ALIGN_DEFAULT, 1, 2},        {LV_ALIGN_TOP_LEFT, 1, 2},     {LV_ALIGN_TOP_MID, 41, 2},
        {LV_ALIGN_TOP_RIGHT, 81, 2},     {LV_ALIGN_BOTTOM_LEFT, 1, 42}, {LV_ALIGN_BOTTOM_MID, 41, 42},
        {LV_ALIGN_BOTTOM_RIGHT, 81, 42}, {LV_ALIGN_LEFT_MID, 1, 22},    {LV_ALIGN_RIGHT_MID, 81, 22},
        {LV_ALIGN_CENTER, 41, 22},
    };
    lv_test::run([&] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* parent = box(lv_display_get_screen_active(d.disp), 10, 20, 100, 50, 0);
        for(const AlignCase& c : cases) {
            SCOPED_TRACE(int(c.align));
            lv_obj_t* obj = box(parent, 0, 0, 20, 10, 0);
            lv_obj_align(obj, c.align, 1, 2);
            lv_obj_update_layout(obj);
            // Object coordinates are absolute, so the parent's origin (10, 20) is taken off first.
            // Bottom right gives x = 100 - 20 + 1 = 81 and y = 50 - 10 + 2 = 42; the centre gives
            // (100 - 20) / 2 + 1 = 41 and (50 - 10) / 2 + 2 = 22.
            EXPECT_EQ(obj->coords.x1 - 10, c.x);
            EXPECT_EQ(obj->coords.y1 - 20, c.y);
            EXPECT_EQ(lv_obj_get_width(obj), 20);
            lv_obj_delete(obj);
        }
    });
}

TEST(LvLayout, AlignToOutsidePoints) {
    // A 10x6 object against a 30x20 base at (40, 20).
    const AlignCase cases[] = {
        {LV_ALIGN_OUT_TOP_LEFT, 40, 14},    {LV_ALIGN_OUT_TOP_MID, 50, 14},    {LV_ALIGN_OUT_TOP_RIGHT, 60, 14},
        {LV_ALIGN_OUT_BOTTOM_LEFT, 40, 40}, {LV_ALIGN_OUT_BOTTOM_MID, 50, 40}, {LV_ALIGN_OUT_BOTTOM_RIGHT, 60, 40},
        {LV_ALIGN_OUT_LEFT_TOP, 30, 20},    {LV_ALIGN_OUT_LEFT_MID, 30, 27},   {LV_ALIGN_OUT_LEFT_BOTTOM, 30, 34},
        {LV_ALIGN_OUT_RIGHT_TOP, 70, 20},   {LV_ALIGN_OUT_RIGHT_MID, 70, 27},  {LV_ALIGN_OUT_RIGHT_BOTTOM, 70, 34},
        {LV_ALIGN_CENTER, 50, 27},          {LV_ALIGN_BOTTOM_RIGHT, 60, 34},
    };
    lv_test::run([&] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* parent = box(lv_display_get_screen_active(d.disp), 0, 0, 160, 80, 0);
        // The padding moves the base from its requested (37, 17) to (40, 20). It also makes
        // absolute and content-relative positions differ, so an alignment that ignored the padding
        // would land 3 pixels out.
        lv_obj_set_style_pad_all(parent, 3, LV_PART_MAIN);
        lv_obj_t* base = box(parent, 37, 17, 30, 20, 0);
        for(const AlignCase& c : cases) {
            SCOPED_TRACE(int(c.align));
            lv_obj_t* obj = box(parent, 0, 0, 10, 6, 0);
            // With no offset, "out top mid" gives x = 40 + (30 - 10) / 2 = 50 and y = 20 - 6 = 14,
            // and "out right bottom" gives x = 40 + 30 = 70 and y = 20 + 20 - 6 = 34. The last two
            // cases use inner alignments, which are then measured against the base instead of the
            // parent.
            lv_obj_align_to(obj, base, c.align, 0, 0);
            // The place holds through a later layout pass.
            lv_obj_mark_layout_as_dirty(parent);
            lv_obj_update_layout(obj);
            EXPECT_EQ(obj->coords.x1, c.x);
            EXPECT_EQ(obj->coords.y1, c.y);
            lv_obj_delete(obj);
        }
    });
}

// Expected left edges of the three items, in child order; the row starts at x = 0, so they are
// absolute coordinates as well.
struct PlaceCase {
    lv_flex_align_t place;
    int32_t x[3];
};

TEST(LvLayout, FlexMainPlacements) {
    // Three 10-pixel items in a 100-pixel row.
    const PlaceCase cases[] = {
        {LV_FLEX_ALIGN_START, {0, 10, 20}},         {LV_FLEX_ALIGN_END, {70, 80, 90}},
        {LV_FLEX_ALIGN_CENTER, {35, 45, 55}},       {LV_FLEX_ALIGN_SPACE_EVENLY, {17, 44, 71}},
        {LV_FLEX_ALIGN_SPACE_AROUND, {11, 44, 77}}, {LV_FLEX_ALIGN_SPACE_BETWEEN, {0, 45, 90}},
    };
    // The items leave 100 - 30 = 70 pixels free. Evenly splits that into four gaps of 17 (rounded
    // down), hence 17, 44, 71. Around gives each item 70 / 3 = 23 with half of it, 11, at the
    // start, hence 11, 44, 77. Between uses two gaps of 35.
    for(const PlaceCase& c : cases) {
        SCOPED_TRACE(int(c.place));
        lv_test::run([&] {
            lv_test::Display d;
            lv_test::make_back(d);
            lv_obj_t* row = box(lv_display_get_screen_active(d.disp), 0, 0, 100, 20, 0);
            lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
            lv_obj_set_flex_align(row, c.place, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_START);
            lv_obj_t* items[3];
            // The requested position (50, 50) must have no effect, because the flex layout places
            // its items itself.
            for(auto& item : items) item = box(row, 50, 50, 10, 10, 0);
            lv_obj_update_layout(row);
            for(int i = 0; i < 3; i++) {
                EXPECT_EQ(items[i]->coords.x1, c.x[i]) << i;
                EXPECT_EQ(items[i]->coords.y1, 10) << i; // cross place end
            }
        });
    }
}

// Filled by record and compared as a whole, so both the order and the number of events matter. The
// entries do not say which object sent them.
std::vector<std::string> g_events;
void record(lv_event_t* e) {
    const lv_event_code_t code = lv_event_get_code(e);
    if(code == LV_EVENT_LAYOUT_CHANGED) g_events.push_back("layout");
    if(code == LV_EVENT_SIZE_CHANGED) g_events.push_back("size");
}

TEST(LvLayout, FlexGrowNegativeGapColumnAndEvents) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* scr = lv_display_get_screen_active(d.disp);
        lv_obj_t* row = box(scr, 0, 0, 100, 20, 0);
        lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
        // Three items take part, so two gaps of -2 give 4 pixels back: 100 - 10 + 4 = 94 to share
        // in the ratio 1 to 2. That makes 31 and 63, with no pixel lost to rounding. The positions
        // follow as 10 - 2 = 8 and 8 + 31 - 2 = 37, and the last item ends exactly at 100.
        lv_obj_set_style_pad_column(row, -2, LV_PART_MAIN);
        lv_obj_t* fixed = box(row, 0, 0, 10, 10, 0);
        lv_obj_t* one = box(row, 0, 0, 5, 10, 0);
        lv_obj_t* two = box(row, 0, 0, 5, 10, 0);
        lv_obj_set_flex_grow(one, 1);
        lv_obj_set_flex_grow(two, 2);
        lv_obj_t* hidden = box(row, 0, 0, 50, 10, 0);
        // A hidden child must take neither space nor a gap; its 50 pixels would otherwise come out
        // of the growing items' share.
        lv_obj_add_flag(hidden, LV_OBJ_FLAG_HIDDEN);
        lv_obj_t* floating = box(row, 3, 4, 7, 7, 0);
        lv_obj_add_flag(floating, LV_OBJ_FLAG_IGNORE_LAYOUT);
        lv_obj_add_event_cb(row, record, LV_EVENT_ALL, nullptr);
        lv_obj_add_event_cb(one, record, LV_EVENT_ALL, nullptr);
        // Clearing right before the layout pass keeps events from the setup out of the comparison.
        g_events.clear();
        lv_obj_update_layout(row);
        EXPECT_EQ(fixed->coords.x1, 0);
        EXPECT_EQ(one->coords.x1, 8);
        EXPECT_EQ(lv_obj_get_width(one), 31);
        EXPECT_EQ(two->coords.x1, 37);
        EXPECT_EQ(lv_obj_get_width(two), 63);
        EXPECT_EQ(floating->coords.x1, 3); // placed by its own position, not by the row
        EXPECT_EQ(floating->coords.y1, 4);
        // the row got its size, the growing item its width, then the row reports its layout
        const std::vector<std::string> first = {"size", "size", "layout"};
        EXPECT_EQ(g_events, first);

        lv_obj_t* column = box(scr, 100, 0, 40, 80, 0);
        lv_obj_set_flex_flow(column, LV_FLEX_FLOW_COLUMN);
        // Centring across the column at x = 100 gives 100 + (40 - 10) / 2 = 115 and 100 + (40 -
        // 20) / 2 = 110. The second item starts at 10 + 3 + 2 = 15, because the row gap and the
        // top margin add up.
        lv_obj_set_flex_align(column, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_START);
        lv_obj_set_style_pad_row(column, 3, LV_PART_MAIN);
        lv_obj_t* a = box(column, 0, 0, 10, 10, 0);
        lv_obj_t* b = box(column, 0, 0, 20, 10, 0);
        lv_obj_set_style_margin_top(b, 2, LV_PART_MAIN);
        lv_obj_update_layout(column);
        EXPECT_EQ(a->coords.x1, 115);
        EXPECT_EQ(b->coords.x1, 110);
        EXPECT_EQ(b->coords.y1, 15);
        // A content-sized column measures its items, gaps and margins.
        lv_obj_set_height(column, LV_SIZE_CONTENT);
        lv_obj_update_layout(column);
        // 10 + 3 + 2 + 10 = 25, with no gap after the last item.
        EXPECT_EQ(lv_obj_get_height(column), 25);
    });
}

/** A 100x40 container scrolling a column of `rows` 20-pixel rows. */
lv_obj_t* scroller(lv_obj_t* parent, int rows, int32_t row_h = 20) {
    lv_obj_t* list = box(parent, 0, 0, 100, 40, 0);
    lv_obj_set_flex_flow(list, LV_FLEX_FLOW_COLUMN);
    for(int i = 0; i < rows; i++) box(list, 0, 0, 100, row_h, 0);
    // Laid out before returning, so callers can scroll at once against known content bounds.
    lv_obj_update_layout(list);
    return list;
}

// A negative dy moves the content up and so raises the scroll position; start is set before the
// bounded scroll is tried.
struct BoundedCase {
    const char* name;
    int rows;
    int32_t start, dy, expected;
};

TEST(LvLayout, BoundedScroll) {
    // Five 20-pixel rows in a 40-pixel view allow positions 0 to 100 - 40 = 60. From 0, a dy of
    // -100 stops at 60; from 50, a dy of 80 would reach -30 and stops at 0. A list already at -10
    // may move back towards the range, to -5, but no further away from it.
    const BoundedCase cases[] = {
        {"down a little", 5, 0, -30, 30},
        {"down past the end", 5, 0, -100, 60},
        {"up past the top", 5, 50, 80, 0},
        {"up at the top", 5, 0, 10, 0},
        {"content fits", 1, 0, -10, 0},
        {"over the top stays", 5, -10, 5, -10},
        {"over the top comes back", 5, -10, -5, -5},
    };
    for(const BoundedCase& c : cases) {
        SCOPED_TRACE(c.name);
        lv_test::run([&] {
            lv_test::Display d;
            lv_test::make_back(d);
            lv_obj_t* list = scroller(lv_display_get_screen_active(d.disp), c.rows);
            // The cases that start at -10 depend on this call accepting a position outside the
            // scroll range.
            lv_obj_scroll_to_y(list, c.start, LV_ANIM_OFF);
            lv_obj_scroll_by_bounded(list, 0, c.dy, LV_ANIM_OFF);
            EXPECT_EQ(lv_obj_get_scroll_y(list), c.expected);
            EXPECT_EQ(lv_obj_get_child(list, 0)->coords.y1, -c.expected);
            EXPECT_EQ(lv_obj_get_scroll_top(list), c.expected);
        });
    }
}

TEST(LvLayout, ScrollToViewSnapCentreAndThroughAncestors) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* scr = lv_display_get_screen_active(d.disp);
        lv_obj_t* list = scroller(scr, 10, 10);
        lv_obj_set_scroll_snap_y(list, LV_SCROLL_SNAP_CENTER);
        lv_obj_t* row5 = lv_obj_get_child(list, 5);
        lv_obj_scroll_to_view(row5, LV_ANIM_OFF);
        // Row 5 covers 50 to 60, so its middle is 55 and the middle of the view is 20: 55 - 20 =
        // 35. That leaves 100 - 40 - 35 = 25 below.
        EXPECT_EQ(lv_obj_get_scroll_y(list), 35);
        EXPECT_EQ(row5->coords.y1, 15);
        EXPECT_EQ(lv_obj_get_scroll_bottom(list), 25);

        // An inner column that is not scrollable, inside a scrolling outer box.
        lv_obj_t* outer = box(scr, 100, 0, 60, 40, 0);
        lv_obj_t* inner = box(outer, 0, 0, 60, LV_SIZE_CONTENT, 0);
        lv_obj_remove_flag(inner, LV_OBJ_FLAG_SCROLLABLE);
        lv_obj_set_flex_flow(inner, LV_FLEX_FLOW_COLUMN);
        for(int i = 0; i < 10; i++) box(inner, 0, 0, 60, 10, 0);
        lv_obj_t* row8 = lv_obj_get_child(inner, 8);
        lv_obj_scroll_to_view_recursive(row8, LV_ANIM_OFF);
        // Row 8 ends at y = 89 and the last visible line is 39, so the outer box moves by the
        // smallest amount that shows the row, 50. The inner column stays at 0.
        EXPECT_EQ(lv_obj_get_scroll_y(outer), 50);
        EXPECT_EQ(lv_obj_get_scroll_y(inner), 0);
        EXPECT_EQ(row8->coords.y2, 39);
    });
}

std::vector<std::string> g_scroll;
uint32_t g_end_tick;
// Records the order of scroll events and folds a run of scroll steps into one entry, so the
// expected list does not depend on how many frames an animation takes. The begin event's parameter
// is the animation, or null for a direct scroll.
void scroll_cb(lv_event_t* e) {
    switch(lv_event_get_code(e)) {
    case LV_EVENT_SCROLL_BEGIN: {
        lv_anim_t* a = static_cast<lv_anim_t*>(lv_event_get_param(e));
        g_scroll.push_back(a ? "begin(anim)" : "begin");
        if(a) lv_anim_set_duration(a, 100); // the hook may reshape the scroll
        break;
    }
    case LV_EVENT_SCROLL:
        if(g_scroll.empty() || g_scroll.back() != "scroll") g_scroll.push_back("scroll");
        break;
    case LV_EVENT_SCROLL_END:
        g_scroll.push_back("end");
        g_end_tick = teko_get_tick();
        break;
    default:
        break;
    }
}

TEST(LvLayout, ScrollEventsAndBeginHook) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* list = scroller(lv_display_get_screen_active(d.disp), 10);
        lv_obj_add_event_cb(list, scroll_cb, LV_EVENT_ALL, nullptr);
        g_scroll.clear();
        lv_obj_scroll_by(list, 0, -10, LV_ANIM_OFF);
        const std::vector<std::string> direct = {"begin", "scroll", "end"};
        EXPECT_EQ(g_scroll, direct);

        g_scroll.clear();
        const uint32_t start = teko_get_tick();
        lv_obj_scroll_by(list, 0, -30, LV_ANIM_ON);
        // Runs well past the 100 set in the begin hook, so the end event has arrived before the
        // checks. The accepted window of 100 to 104 allows a delay as large as the second argument
        // here.
        lv_test::pump(200, 4);
        const std::vector<std::string> animated = {"begin(anim)", "scroll", "end"};
        EXPECT_EQ(g_scroll, animated);
        // The direct scroll left the list at 10 and the animated one adds 30.
        EXPECT_EQ(lv_obj_get_scroll_y(list), 40);
        EXPECT_GE(g_end_tick - start, 100u);
        EXPECT_LE(g_end_tick - start, 104u);
    });
}

TEST(LvLayout, FocusScrollsIntoView) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* list = scroller(lv_display_get_screen_active(d.disp), 10, 10);
        lv_obj_set_scroll_snap_y(list, LV_SCROLL_SNAP_CENTER);
        lv_group_t* group = lv_group_create();
        lv_group_set_wrap(group, false);
        for(uint32_t i = 0; i < 10; i++) lv_group_add_obj(group, lv_obj_get_child(list, int32_t(i)));
        lv_group_focus_obj(lv_obj_get_child(list, 7));
        // Gives an animated scroll time to land. Row 7 covers 70 to 80, so centring it needs 75 -
        // 20 = 55, still inside the limit of 60.
        lv_test::pump(500);
        EXPECT_EQ(lv_obj_get_scroll_y(list), 55);
        lv_group_delete(group);
    });
}

} // namespace
