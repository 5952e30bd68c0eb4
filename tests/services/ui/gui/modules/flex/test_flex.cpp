// Flex box and flex layout: every placement lands children where it should, gaps follow the flow, children of
// a layout stretch across it, and settings the container cannot take are fatal.

#include <crash_test.h>
#include <flex_box.h>
#include <flex_layout.h>
#include <gui_test.h>

#include <vector>

namespace {

// Places widgets in flex layouts and flex boxes and compares their coordinates with positions
// worked out by hand. Children are created in flow order, the container is configured, and a
// refresh lays them out before positions are read. Most containers sit in a 150 x 20 area at the
// display's origin, so absolute coordinates equal positions inside it. The crash tests at the end
// hand a fresh container to a small function that makes the forbidden call.
lv_obj_t* obj(Widget* w) {
    return reinterpret_cast<lv_obj_t*>(w);
}

// A 150 x 20 area at the back display's top-left corner.
Widget* area(gui_test::Displays& d) {
    Widget* w = widget_alloc(d.root(WidgetDisplayBack));
    widget_set_size(w, 150, 20);
    return w;
}

// The result keeps creation order, which is also the order along the flow, so entry i of a
// coordinate list belongs to child i.
std::vector<Widget*> children(Widget* parent, int n, int32_t w, int32_t h) {
    std::vector<Widget*> out;
    for(int i = 0; i < n; i++) {
        Widget* c = widget_alloc(parent);
        widget_set_size(c, w, h);
        out.push_back(c);
    }
    return out;
}

// Reads absolute coordinates, which are up to date only after a refresh has run the layout.
std::vector<int32_t> xs(const std::vector<Widget*>& ws) {
    std::vector<int32_t> v;
    for(Widget* w : ws) v.push_back(obj(w)->coords.x1);
    return v;
}

std::vector<int32_t> ys(const std::vector<Widget*>& ws) {
    std::vector<int32_t> v;
    for(Widget* w : ws) v.push_back(obj(w)->coords.y1);
    return v;
}

// `x` holds one entry per child, while `y` is a single value because equally tall children share
// their place across the row.
struct PlaceCase {
    FlexLayoutAlign main, cross;
    std::vector<int32_t> x; // three 10 x 6 children in a 150 x 20 row: 120 pixels free
    int32_t y;
};

TEST(FlexLayout, EveryPlacementInARow) {
    // Three children use 30 of 150 pixels. Evenly makes four gaps of 120 / 4 = 30, so x is 30, 70,
    // 110. Around gives each child 120 / 3 = 40, half on either side: 20, 70, 120. Between makes
    // two gaps of 60: 0, 70, 140. Across, 20 - 6 = 14 pixels are free, so the end is at 14 and the
    // centre at 7.
    const PlaceCase cases[] = {
        {FlexLayoutAlignStart, FlexLayoutAlignStart, {0, 10, 20}, 0},
        {FlexLayoutAlignEnd, FlexLayoutAlignEnd, {120, 130, 140}, 14},
        {FlexLayoutAlignCenter, FlexLayoutAlignCenter, {60, 70, 80}, 7},
        {FlexLayoutAlignSpaceEvenly, FlexLayoutAlignStart, {30, 70, 110}, 0},
        {FlexLayoutAlignSpaceAround, FlexLayoutAlignStart, {20, 70, 120}, 0},
        {FlexLayoutAlignSpaceBetween, FlexLayoutAlignStart, {0, 70, 140}, 0},
    };
    for(const PlaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "main " << c.main << " cross " << c.cross);
        gui_test::run([&](gui_test::Displays& d) {
            FlexLayout* layout = flex_layout_alloc(area(d), FlexLayoutTypeRow);
            const std::vector<Widget*> kids = children(flex_layout_get_base(layout), 3, 10, 6);
            // Set after the children were added, so the alignment must also apply to those already
            // there.
            flex_layout_set_align(layout, c.main, c.cross, FlexLayoutAlignStart);
            d.refresh();
            EXPECT_EQ(xs(kids), c.x);
            EXPECT_EQ(ys(kids), std::vector<int32_t>(3, c.y));
        });
    }
}

TEST(FlexLayout, ChildrenStretchAcrossAndGapFollowsTheDirection) {
    gui_test::run([](gui_test::Displays& d) {
        // Content-sized boxes show the stretch: full width in a column, full height in a row.
        FlexLayout* column = flex_layout_alloc(area(d), FlexLayoutTypeColumn);
        FlexBox* a = flex_box_alloc(flex_layout_get_base(column));
        FlexBox* b = flex_box_alloc(flex_layout_get_base(column));
        // Only the height is fixed; the width is left to the layout, which is what the stretch
        // check needs.
        widget_set_height(flex_box_get_base(a), 4);
        widget_set_height(flex_box_get_base(b), 4);
        flex_layout_set_spacing(column, 3);
        d.refresh();
        EXPECT_EQ(widget_get_width(flex_box_get_base(a)), 150);
        // The second box starts after the first one's 4 pixels and the gap of 3, at y = 7.
        EXPECT_EQ(ys({flex_box_get_base(a), flex_box_get_base(b)}), (std::vector<int32_t>{0, 7}));

        FlexLayout* row = flex_layout_alloc(area(d), FlexLayoutTypeRow);
        FlexBox* c = flex_box_alloc(flex_layout_get_base(row));
        widget_set_width(flex_box_get_base(c), 4);
        const std::vector<Widget*> kids = children(flex_layout_get_base(row), 2, 10, 6);
        flex_layout_set_spacing(row, 5);
        d.refresh();
        EXPECT_EQ(widget_get_height(flex_box_get_base(c)), 20);
        // The box takes 4 pixels, so the first child starts at 4 + 5 = 9 and the second at 9 + 10
        // + 5 = 24. A gap applied across the flow would leave them at 4 and 14.
        EXPECT_EQ(xs(kids), (std::vector<int32_t>{9, 24}));
    });
}

TEST(FlexLayout, GrowOnlyForItsOwnChildren) {
    gui_test::run([](gui_test::Displays& d) {
        FlexLayout* row = flex_layout_alloc(area(d), FlexLayoutTypeRow);
        const std::vector<Widget*> kids = children(flex_layout_get_base(row), 2, 10, 6);
        // A grandchild of the row: inside it, but not one of its direct children.
        Widget* stranger = widget_alloc(kids[0]);
        flex_layout_set_child_widget_grow(row, kids[1], 1);
        flex_layout_set_child_widget_grow(row, stranger, 1);
        d.refresh();
        // The growing child takes what the other leaves: 150 - 10 = 140.
        EXPECT_EQ(widget_get_width(kids[1]), 140);
        // The call for the grandchild must leave its style untouched, or it would grow inside a
        // parent this layout does not own.
        EXPECT_EQ(lv_obj_get_style_flex_grow(obj(stranger), LV_PART_MAIN), 0);
    });
}

TEST(FlexBox, PlacementAndGapOnceAFlowIsSet) {
    gui_test::run([](gui_test::Displays& d) {
        FlexBox* row = flex_box_alloc(area(d));
        // The flow comes first, because alignment and spacing on a box without one are fatal, as
        // the last test shows.
        flex_box_set_flow(row, FlexBoxFlowRow);
        widget_set_size(flex_box_get_base(row), 150, 20);
        const std::vector<Widget*> kids = children(flex_box_get_base(row), 3, 10, 6);
        flex_box_set_align(row, FlexBoxAlignEnd, FlexBoxAlignCenter);
        d.refresh();
        // The children fill 30 of 150 pixels, so at the end they start at 120. Centred across,
        // they sit at (20 - 6) / 2 = 7.
        EXPECT_EQ(xs(kids), (std::vector<int32_t>{120, 130, 140}));
        EXPECT_EQ(ys(kids), (std::vector<int32_t>{7, 7, 7}));

        // Content-sized: a column's gap is between rows and the box grows with it.
        FlexBox* column = flex_box_alloc(area(d));
        flex_box_set_flow(column, FlexBoxFlowColumn);
        const std::vector<Widget*> rows = children(flex_box_get_base(column), 3, 10, 6);
        flex_box_set_spacing(column, 2);
        d.refresh();
        // Each row begins 6 + 2 = 8 pixels after the one before. The height is three rows and two
        // gaps, 18 + 4 = 22, with no gap after the last, and the width is that of the children.
        EXPECT_EQ(ys(rows), (std::vector<int32_t>{0, 8, 16}));
        EXPECT_EQ(widget_get_width(flex_box_get_base(column)), 10);
        EXPECT_EQ(widget_get_height(flex_box_get_base(column)), 22);
    });
}

class FlexChecks : public sim_test::CoreTest {};

// Takes a plain function pointer, so the lambdas passed in cannot capture. The box arrives without
// a flow, which the first two crash cases depend on.
void with_box(void (*f)(FlexBox*)) {
    gui_test::run([&](gui_test::Displays& d) { f(flex_box_alloc(d.root(WidgetDisplayBack))); });
}

// A layout gets its direction when it is allocated, so it has no counterpart to the box without a
// flow.
void with_layout(void (*f)(FlexLayout*)) {
    gui_test::run([&](gui_test::Displays& d) { f(flex_layout_alloc(d.root(WidgetDisplayBack), FlexLayoutTypeRow)); });
}

TEST_F(FlexChecks, SettingsOutOfRangeOrBeforeAFlowAreFatal) {
    // The values in this call and the next are valid ones, so the missing flow is what stops them.
    EXPECT_CRASH(with_box([](FlexBox* b) { flex_box_set_spacing(b, 1); }), "flex box without a flow");
    EXPECT_CRASH(with_box([](FlexBox* b) { flex_box_set_align(b, FlexBoxAlignEnd, FlexBoxAlignEnd); }),
                 "flex box without a flow");
    EXPECT_CRASH(with_box([](FlexBox* b) { flex_box_set_flow(b, FlexBoxFlowMax); }), "teko_check failed");
    // The flow is set first, so the call gets past that check and fails on the alignment value.
    EXPECT_CRASH(with_box([](FlexBox* b) {
                     flex_box_set_flow(b, FlexBoxFlowRow);
                     flex_box_set_align(b, FlexBoxAlignStart, FlexBoxAlignMax);
                 }),
                 "teko_check failed");
    EXPECT_CRASH(with_layout([](FlexLayout* l) {
                     flex_layout_set_align(l, FlexLayoutAlignMax, FlexLayoutAlignStart, FlexLayoutAlignStart);
                 }),
                 "teko_check failed");
    // Even spacing is valid along the row, as the placement test shows, but is refused across it.
    // A shared range check for both arguments would let this through.
    EXPECT_CRASH(with_layout([](FlexLayout* l) {
                     flex_layout_set_align(l, FlexLayoutAlignStart, FlexLayoutAlignSpaceEvenly, FlexLayoutAlignStart);
                 }),
                 "teko_check failed");
    EXPECT_CRASH(with_layout([](FlexLayout* l) {
                     flex_layout_set_align(l, FlexLayoutAlignStart, FlexLayoutAlignStart, FlexLayoutAlignMax);
                 }),
                 "teko_check failed");
    EXPECT_CRASH(
        gui_test::run([](gui_test::Displays& d) { flex_layout_alloc(d.root(WidgetDisplayBack), FlexLayoutTypeMax); }),
        "teko_check failed");
}

} // namespace
