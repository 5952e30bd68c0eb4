// The widget class: key dispatch through the tree, per-display styles along the class chain, the scrollbar's
// fade and drawing, on both displays.

#include <crash_test.h>
#include <golden.h>
#include <gui_test.h>
#include <widget_class.h>

#include <string>
#include <vector>

namespace {

// Shared by all the classes below and never reset automatically. Tests clear it after building
// their widgets, or just before creation when the styling itself is under test.
std::vector<std::string> g_log;

// A widget without a name in its context is logged as "?" instead of building a string from null.
const char* name_of(Widget* w) {
    const char* name = static_cast<const char*>(widget_get_context(w));
    return name ? name : "?";
}

// A test class under `base` with that class data.
lv_obj_class_t test_class(const lv_obj_class_t* base, const WidgetClassData* data, const char* name) {
    // Starts from zero so that the fields not set here are null or 0. The class data travels in
    // user_data, which is not const, hence the cast. The result keeps the pointers to base and
    // data, so both must outlive it; the callers pass objects of static storage.
    lv_obj_class_t c = {};
    c.base_class = base;
    c.user_data = const_cast<WidgetClassData*>(data);
    c.name = name;
    c.instance_size = sizeof(Widget);
    return c;
}

// Classes for dispatch: the base has an input callback, its derived class has no class data.
bool g_base_consumes = false;
// The log entry is made whether or not the key is consumed, so it shows who was asked, and the
// flag decides the answer.
bool input_base(Widget* w, const InputEvent*) {
    g_log.push_back(std::string("input:") + name_of(w));
    return g_base_consumes;
}
// The members are the input callback, the style callbacks with the front display first and the
// back second, and the thumb callback.
const WidgetClassData input_base_data = {input_base, {nullptr, nullptr}, nullptr};
const lv_obj_class_t input_base_class = test_class(&widget_lvgl_class, &input_base_data, "widget-input-base");
// Has no input callback of its own, and dispatch does not borrow the one from its base: a widget
// of this class never logs itself.
const lv_obj_class_t input_derived_class = test_class(&input_base_class, nullptr, "widget-input-derived");

// Classes for styles: A styles both displays, B (from A) only the back, C (from B) nothing.
void style_log(const lv_obj_class_t* c, Widget* w, const char* what) {
    // Applies the styles of the classes below c before logging, so the log lists bases first. For
    // B on the back display, a_back is logged inside this call and b_back after it.
    widget_style(c, w);
    g_log.push_back(what);
}
void a_front(const lv_obj_class_t* c, Widget* w) {
    style_log(c, w, "a_front");
}
void a_back(const lv_obj_class_t* c, Widget* w) {
    style_log(c, w, "a_back");
}
void b_back(const lv_obj_class_t* c, Widget* w) {
    style_log(c, w, "b_back");
}
const WidgetClassData style_a_data = {nullptr, {a_front, a_back}, nullptr};
// The null front entry makes the search for a front style go past B to A.
const WidgetClassData style_b_data = {nullptr, {nullptr, b_back}, nullptr};
const lv_obj_class_t style_a_class = test_class(&widget_lvgl_class, &style_a_data, "a");
const lv_obj_class_t style_b_class = test_class(&style_a_class, &style_b_data, "b");
const lv_obj_class_t style_c_class = test_class(&style_b_class, nullptr, "c");

// Classes for the thumb: the base draws its own (or declines), the derived class inherits it.
bool g_thumb_drawn = false;
lv_area_t g_thumb_track;
// Stores the track it was offered and draws nothing. True claims the thumb as drawn; false leaves
// it to the default drawing.
bool own_thumb(lv_obj_t*, lv_layer_t*, const lv_area_t* track) {
    g_thumb_track = *track;
    return g_thumb_drawn;
}
const WidgetClassData thumb_data = {nullptr, {nullptr, nullptr}, own_thumb};
const lv_obj_class_t thumb_base_class = test_class(&widget_lvgl_class, &thumb_data, "t");
const lv_obj_class_t thumb_derived_class = test_class(&thumb_base_class, nullptr, "td");

// LVGL creates an object of a custom class in two steps, and the second runs the constructors. The
// name is set after that, so callbacks that run during creation do not see it yet.
Widget* make(const lv_obj_class_t* c, Widget* parent, const char* name) {
    lv_obj_t* obj = lv_obj_class_create_obj(c, reinterpret_cast<lv_obj_t*>(parent));
    lv_obj_class_init_obj(obj);
    Widget* w = reinterpret_cast<Widget*>(obj);
    widget_set_context(w, (void*)name);
    return w;
}

InputEvent key(InputKey k, InputType t = InputTypeShort) {
    return InputEvent{uint8_t(k), uint8_t(t), 0, 1};
}

TEST(WidgetInput, ReachesEveryWidgetChildButNotThroughPlainObjects) {
    gui_test::run([](gui_test::Displays& d) {
        Widget* top = widget_alloc(d.root(WidgetDisplayBack));
        make(&input_base_class, top, "a");
        make(&input_base_class, top, "b");
        lv_obj_t* plain = lv_obj_create(reinterpret_cast<lv_obj_t*>(top));
        // A plain LVGL object is not a Widget. The cast only satisfies make(), which turns the
        // pointer straight back into an lv_obj_t.
        make(&input_base_class, reinterpret_cast<Widget*>(plain), "behind-plain");
        Widget* derived = make(&input_derived_class, top, "derived");
        make(&input_base_class, derived, "under-derived");

        g_log.clear();
        // Consuming does not end the walk among siblings: "b" and "under-derived" are still
        // called, and the result is true if one of them consumed.
        g_base_consumes = true;
        const InputEvent ok = key(InputKeyOk);
        EXPECT_TRUE(widget_input(top, &ok));
        // Everyone gets it after "a" consumed; the derived class has no callback of its own but passes it on.
        EXPECT_EQ(g_log, (std::vector<std::string>{"input:a", "input:b", "input:under-derived"}));

        g_base_consumes = false;
        g_log.clear();
        // The same three widgets are called, but with none consuming the result is false.
        EXPECT_FALSE(widget_input(top, &ok));
        EXPECT_EQ(g_log.size(), 3u);
    });
}

TEST(WidgetInput, OwnCallbackThatConsumesStopsAtItself) {
    gui_test::run([](gui_test::Displays& d) {
        // Here the widget given the key has a callback itself. It is asked before its children,
        // and once it consumes, "child" is not called.
        Widget* parent = make(&input_base_class, d.root(WidgetDisplayFront), "parent");
        make(&input_base_class, parent, "child");
        g_log.clear();
        g_base_consumes = true;
        const InputEvent ok = key(InputKeyOk);
        EXPECT_TRUE(widget_input(parent, &ok));
        EXPECT_EQ(g_log, (std::vector<std::string>{"input:parent"}));
    });
}

TEST(WidgetInput, HiddenWidgetShieldsItsChildren) {
    gui_test::run([](gui_test::Displays& d) {
        Widget* top = widget_alloc(d.root(WidgetDisplayBack));
        Widget* hidden = make(&input_base_class, top, "hidden");
        make(&input_base_class, hidden, "under-hidden");
        make(&input_base_class, top, "shown");
        // Hiding cuts off the whole subtree: neither the hidden widget nor its child is logged,
        // although both would have consumed.
        widget_set_visible(hidden, false);
        EXPECT_FALSE(widget_is_visible(hidden));
        g_log.clear();
        g_base_consumes = true;
        const InputEvent ok = key(InputKeyOk);
        EXPECT_TRUE(widget_input(top, &ok));
        EXPECT_EQ(g_log, (std::vector<std::string>{"input:shown"}));
        // The widget that dispatch starts from is checked as well, so a hidden top returns false
        // without asking "shown".
        widget_set_visible(top, false);
        g_log.clear();
        EXPECT_FALSE(widget_input(top, &ok));
        EXPECT_TRUE(g_log.empty());
    });
}

// A delete from inside dispatch must not leave the walk on freed children.
bool g_delete_sibling = false;
// The widget the next callback deletes. It is reset to null on deletion, so that another call
// cannot free it twice.
Widget* g_sibling = nullptr;
bool deleting_input(Widget* w, const InputEvent*) {
    g_log.push_back(std::string("input:") + name_of(w));
    if(g_delete_sibling && g_sibling) {
        widget_free(g_sibling);
        g_sibling = nullptr;
    }
    return false;
}
const WidgetClassData deleting_data = {deleting_input, {nullptr, nullptr}, nullptr};
const lv_obj_class_t deleting_class = test_class(&widget_lvgl_class, &deleting_data, "del");

TEST(WidgetInput, CallbackDeletingASiblingEndsTheWalkSafely) {
    gui_test::run([](gui_test::Displays& d) {
        Widget* top = widget_alloc(d.root(WidgetDisplayBack));
        make(&deleting_class, top, "first");
        // This one is freed while "first" is handling the key, before the walk gets to it. The
        // walk must skip it without touching it and still reach "third".
        g_sibling = make(&input_base_class, top, "second");
        make(&input_base_class, top, "third");
        g_delete_sibling = true;
        g_base_consumes = false;
        g_log.clear();
        const InputEvent ok = key(InputKeyOk);
        EXPECT_FALSE(widget_input(top, &ok));
        EXPECT_EQ(g_log, (std::vector<std::string>{"input:first", "input:third"}));
        // The flag is global, so it is cleared for whatever runs next in the same process.
        g_delete_sibling = false;
    });
}

// A 40x40 scrollable widget at (10, 10) with 120 rows of content, its scrollbar styled as the back theme does.
Widget* scroller(gui_test::Displays& d, WidgetDisplay display, const lv_obj_class_t* c = &widget_lvgl_class) {
    // The front display is lower than 40 rows, so the widget is 12 high there. On the back, 120 -
    // 40 leaves 80 rows to scroll through.
    Widget* w = make(c, d.root(display), "scroller");
    lv_obj_t* obj = reinterpret_cast<lv_obj_t*>(w);
    widget_set_pos(w, 10, 10);
    widget_set_size(w, 40, d.of(display).height >= 40 ? 40 : 12);
    // One column wide with one column of padding on its right puts the bar at x = 48, the column
    // that bar() reads.
    lv_obj_set_style_width(obj, 1, LV_PART_SCROLLBAR);
    lv_obj_set_style_pad_right(obj, 1, LV_PART_SCROLLBAR);
    // The style length is the least height of the thumb. 5 is below the 13 rows that the
    // proportion gives, so it has no effect unless a test raises it.
    lv_obj_set_style_length(obj, 5, LV_PART_SCROLLBAR);
    lv_obj_set_style_bg_color(obj, lv_color_white(), LV_PART_SCROLLBAR);
    lv_obj_set_style_bg_opa(obj, LV_OPA_COVER, LV_PART_SCROLLBAR);
    // The outline colour paints the track and the background colour the thumb. 0x44 is 68, which
    // bar() recognises as grey.
    lv_obj_set_style_outline_color(obj, lv_color_hex(0x444444), LV_PART_SCROLLBAR);
    lv_obj_set_style_outline_opa(obj, LV_OPA_COVER, LV_PART_SCROLLBAR);
    Widget* content = widget_alloc(w);
    widget_set_size(content, 40, 120);
    // Sizes are only computed on a layout pass. Without it the scroll range would not yet be known
    // when a test sends a key.
    lv_obj_update_layout(obj);
    return w;
}

struct ScrollCase {
    const char* name;
    WidgetDisplay display;
    bool enabled;
    InputKey key;
    InputType type;
    bool consumed;
    int32_t scroll_y; // after the event, from the top
};

TEST(WidgetInput, DefaultScrollingByShortUpAndDown) {
    // Up moves the offset away from the top, by 10 rows on the back and 2 on the front. Down at
    // offset 0 has nowhere to go but still counts as consumed, while other keys, other press types
    // and a disabled scrollbar leave the key unconsumed.
    const ScrollCase cases[] = {
        {"back Up: a tenth of 80 rows", WidgetDisplayBack, true, InputKeyUp, InputTypeShort, true, 10},
        {"front Up: an eighth of 16 rows", WidgetDisplayFront, true, InputKeyUp, InputTypeShort, true, 2},
        {"Down at the top stays, consumed", WidgetDisplayBack, true, InputKeyDown, InputTypeShort, true, 0},
        {"disabled: left for the layer", WidgetDisplayBack, false, InputKeyUp, InputTypeShort, false, 0},
        {"Long Up", WidgetDisplayBack, true, InputKeyUp, InputTypeLong, false, 0},
        {"Repeat Up", WidgetDisplayBack, true, InputKeyUp, InputTypeRepeat, false, 0},
        {"Short Ok", WidgetDisplayBack, true, InputKeyOk, InputTypeShort, false, 0},
    };
    for(const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        gui_test::run([&](gui_test::Displays& d) {
            Widget* w = scroller(d, c.display);
            widget_set_scrollbar_enabled(w, c.enabled);
            const InputEvent e = key(c.key, c.type);
            EXPECT_EQ(widget_input(w, &e), c.consumed);
            EXPECT_EQ(lv_obj_get_scroll_y(reinterpret_cast<lv_obj_t*>(w)), c.scroll_y);
        });
    }
}

TEST(WidgetInput, ChildThatConsumesKeepsTheParentFromScrolling) {
    gui_test::run([](gui_test::Displays& d) {
        Widget* w = scroller(d, WidgetDisplayBack);
        widget_set_scrollbar_enabled(w, true);
        // The child covers the case where scrolling would be possible: children are asked first,
        // and the widget scrolls only if none of them consumed the key.
        make(&input_base_class, w, "child");
        g_base_consumes = true;
        const InputEvent up = key(InputKeyUp);
        EXPECT_TRUE(widget_input(w, &up));
        EXPECT_EQ(lv_obj_get_scroll_y(reinterpret_cast<lv_obj_t*>(w)), 0);
    });
}

struct StyleCase {
    const char* name;
    const lv_obj_class_t* c;
    WidgetDisplay display;
    std::vector<std::string> applied;
};

TEST(WidgetStyle, NearestClassWithACallbackForTheDisplayAppliesBasesFirst) {
    // For C on the front the search passes C, which has no class data, and B, whose front entry is
    // null, and ends at A. On the back it stops at B, whose callback calls on A first.
    const StyleCase cases[] = {
        {"C on the front: B has none there, A's applies", &style_c_class, WidgetDisplayFront, {"a_front"}},
        {"C on the back: A then B", &style_c_class, WidgetDisplayBack, {"a_back", "b_back"}},
        {"B on the front", &style_b_class, WidgetDisplayFront, {"a_front"}},
        {"A on the back", &style_a_class, WidgetDisplayBack, {"a_back"}},
        {"plain widget", &widget_lvgl_class, WidgetDisplayBack, {}},
    };
    for(const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        gui_test::run([&](gui_test::Displays& d) {
            // Cleared inside the run, so that only the creation of this one widget is compared.
            g_log.clear();
            // The create hook styles it, as the GUI service does.
            make(c.c, d.root(c.display), "styled");
            EXPECT_EQ(g_log, c.applied);
        });
    }
}

// The scrollbar's column on the back display (x = 10 + 40 - 1 - 1).
std::vector<int> column(const lv_test::Display& d, int32_t x, int32_t y1, int32_t y2) {
    std::vector<int> v;
    for(int32_t y = y1; y <= y2; y++) v.push_back(d.px(x, y)[0]);
    return v;
}

// Rows y1..y2 of the column: 'T' thumb (white), 't' track (grey), '.' nothing.
std::string bar(const lv_test::Display& d, int32_t y1, int32_t y2) {
    std::string s;
    // A value that fits none of the three becomes '?', so a blended or wrong colour fails the
    // comparison and shows up in the printed string.
    for(int v : column(d, 48, y1, y2)) s += v == 255 ? 'T' : (v > 50 && v < 80 ? 't' : (v == 0 ? '.' : '?'));
    return s;
}

std::string rows(char c, int n) {
    return std::string(size_t(n), c);
}

TEST(WidgetScrollbar, TrackAndThumbAfterAScroll) {
    gui_test::run([](gui_test::Displays& d) {
        Widget* w = scroller(d, WidgetDisplayBack);
        widget_set_scrollbar_enabled(w, true);
        d.refresh();
        // Transparent until scrolled.
        EXPECT_EQ(bar(d.back, 10, 49), rows('.', 40));
        const InputEvent up = key(InputKeyUp);
        widget_input(w, &up);
        d.refresh();
        // 80 rows hidden, 10 above: thumb 40 * 40 / 120 = 13 rows, 4 rows down ((10 * 27 + 79) / 80).
        EXPECT_EQ(bar(d.back, 10, 49), rows('t', 4) + rows('T', 13) + rows('t', 23));
        // Nothing right of the bar (its right padding) or outside the widget.
        EXPECT_EQ(d.back.px(49, 20)[0], 0);
        EXPECT_EQ(bar(d.back, 50, 79), rows('.', 30));
    });
}

TEST(WidgetScrollbar, ThumbStaysInItsTrack) {
    // The content is 120 rows in a 40-row widget, so the default thumb is 13 rows and can start at
    // most 40 - 13 = 27 rows down.
    struct Case {
        const char* name;
        int32_t length;
        int32_t scroll_dy; // unbounded scroll from the top
        std::string expected;
    };
    // A minimum of 60 is cut to the 40 rows of the track. At offset 200, past the last valid 80,
    // the thumb rests at row 27; at offset -30 it rests at row 0.
    const Case cases[] = {
        {"minimum length over the track", 60, -10, rows('T', 40)},
        {"scrolled past the end", 5, -200, rows('t', 27) + rows('T', 13)},
        {"scrolled above the start", 5, 30, rows('T', 13) + rows('t', 27)},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui_test::run([&](gui_test::Displays& d) {
            Widget* w = scroller(d, WidgetDisplayBack);
            lv_obj_t* obj = reinterpret_cast<lv_obj_t*>(w);
            widget_set_scrollbar_enabled(w, true);
            lv_obj_set_style_length(obj, c.length, LV_PART_SCROLLBAR);
            // This LVGL call does not limit the offset to the content, which is how the
            // out-of-range positions arise. A negative dy increases the offset.
            lv_obj_scroll_by(obj, 0, c.scroll_dy, LV_ANIM_OFF);
            d.refresh();
            EXPECT_EQ(bar(d.back, 10, 49), c.expected);
            // 10 rows above the widget and 30 below it must stay black, so an unclamped thumb
            // would be seen here.
            EXPECT_EQ(bar(d.back, 0, 9) + bar(d.back, 50, 79), rows('.', 40));
        });
    }
}

TEST(WidgetScrollbar, NothingWhenTheContentFits) {
    gui_test::run([](gui_test::Displays& d) {
        Widget* w = scroller(d, WidgetDisplayBack);
        // Child 0 is the content that scroller() made. At 40 rows it is exactly as high as the
        // widget, which leaves nothing to scroll.
        widget_set_size(reinterpret_cast<Widget*>(lv_obj_get_child(reinterpret_cast<lv_obj_t*>(w), 0)), 40, 40);
        widget_set_scrollbar_enabled(w, true);
        // Enabling the scrollbar leaves it transparent until a scroll. Forcing it opaque ensures
        // that the empty column comes from the fitting content and not from the fade.
        lv_obj_set_style_bg_opa(reinterpret_cast<lv_obj_t*>(w), LV_OPA_COVER, LV_PART_SCROLLBAR);
        d.refresh();
        EXPECT_EQ(bar(d.back, 0, 79), rows('.', 80));
    });
}

TEST(WidgetScrollbar, ClassThumbCallbackIsInheritedAndMayDecline) {
    for(const bool drawn : {true, false}) {
        SCOPED_TRACE(drawn ? "class draws" : "class declines");
        gui_test::run([&](gui_test::Displays& d) {
            // The derived class has no class data, so its thumb callback has to be found on the
            // base. Input callbacks are not looked up this way.
            Widget* w = scroller(d, WidgetDisplayBack, &thumb_derived_class);
            widget_set_scrollbar_enabled(w, true);
            g_thumb_drawn = drawn;
            // Cleared so that the coordinates below can only come from this pass.
            g_thumb_track = {};
            const InputEvent up = key(InputKeyUp);
            widget_input(w, &up);
            d.refresh();
            // The callback gets the whole track, not the thumb's place: column 48, rows 10 to 49,
            // with both ends included.
            EXPECT_EQ(g_thumb_track.x1, 48);
            EXPECT_EQ(g_thumb_track.x2, 48);
            EXPECT_EQ(g_thumb_track.y1, 10);
            EXPECT_EQ(g_thumb_track.y2, 49);
            // When the class claims the thumb, the track alone is visible because own_thumb()
            // paints nothing. When it declines, the default thumb appears as after a single Up.
            EXPECT_EQ(bar(d.back, 10, 49), drawn ? rows('t', 40) : rows('t', 4) + rows('T', 13) + rows('t', 23));
        });
    }
}

lv_opa_t scrollbar_opa(Widget* w) {
    return lv_obj_get_style_bg_opa(reinterpret_cast<lv_obj_t*>(w), LV_PART_SCROLLBAR);
}

TEST(WidgetScrollbar, FadesAfterTheLastScrollAndStopsWhenDisabled) {
    gui_test::run([](gui_test::Displays& d) {
        Widget* w = scroller(d, WidgetDisplayFront);
        widget_set_scrollbar_enabled(w, true);
        // scroller() set full opacity, so the transparent value shows that enabling the scrollbar
        // overrides it.
        EXPECT_EQ(scrollbar_opa(w), LV_OPA_TRANSP);
        const InputEvent up = key(InputKeyUp);
        widget_input(w, &up);
        EXPECT_EQ(scrollbar_opa(w), LV_OPA_COVER);
        lv_test::pump(1504);
        EXPECT_EQ(scrollbar_opa(w), LV_OPA_COVER);
        // A second scroll at 1.5 s starts the wait again: full until 3.5 s, gone by 3.85 s.
        widget_input(w, &up);
        // Now 3496 ms after the first scroll but 1992 after the second. Had the second not
        // restarted the wait, the bar would have faded by now.
        lv_test::pump(1992);
        EXPECT_EQ(scrollbar_opa(w), LV_OPA_COVER);
        // 2168 ms after the second scroll is inside the fade, so the opacity must lie strictly
        // between the two ends.
        lv_test::pump(176);
        const lv_opa_t midway = scrollbar_opa(w);
        EXPECT_GT(midway, LV_OPA_TRANSP);
        EXPECT_LT(midway, LV_OPA_COVER);
        // 2368 ms after the second scroll, past the end of the fade.
        lv_test::pump(200);
        EXPECT_EQ(scrollbar_opa(w), LV_OPA_TRANSP);

        // Disabling in the middle of a fade: transparent at once, and it stays so.
        widget_input(w, &up);
        lv_test::pump(2100);
        widget_set_scrollbar_enabled(w, false);
        EXPECT_EQ(scrollbar_opa(w), LV_OPA_TRANSP);
        // A null callback matches any animation on the widget, so this shows that the fade was
        // removed and not merely hidden.
        EXPECT_EQ(lv_anim_get(w, nullptr), nullptr);
        // Longer than the rest of the fade, so an animation that was still running would have
        // changed the opacity by the check.
        lv_test::pump(500);
        EXPECT_EQ(scrollbar_opa(w), LV_OPA_TRANSP);
    });
}

// A list of rows taller than the widget, scrolled twice, as the themes draw its bar on each display.
void themed_list(gui_test::Displays& d, WidgetDisplay display, int32_t x, int32_t y, int32_t w, int32_t h,
                 int32_t row_h, int rows) {
    Widget* list = widget_alloc(d.root(display));
    widget_set_pos(list, x, y);
    widget_set_size(list, w, h);
    lv_obj_set_flex_flow(reinterpret_cast<lv_obj_t*>(list), LV_FLEX_FLOW_COLUMN);
    // The one-pixel gap and the height of row_h - 1 add up to a pitch of row_h. Nine rows of 12
    // take 107 pixels in a list 60 high; eight rows of 4 take 31 in one 14 high.
    lv_obj_set_style_pad_row(reinterpret_cast<lv_obj_t*>(list), 1, LV_PART_MAIN);
    for(int i = 0; i < rows; i++) {
        Widget* row = widget_alloc(list);
        // Four columns narrower than the list, which leaves room for the bar at the right.
        widget_set_size(row, w - 4, row_h - 1);
        // Cycles through 50, 90, 130 and 170, so neighbouring rows differ and a shift in the
        // scroll offset shows in the image. Color lists blue first: row 0 is blue 205, green 50,
        // red 25.
        const uint8_t level = uint8_t(50 + 40 * (i % 4));
        widget_set_background_color(row, Color{uint8_t(255 - level), level, uint8_t(level / 2), 255});
    }
    widget_set_scrollbar_enabled(list, true);
    const InputEvent up = key(InputKeyUp);
    widget_input(list, &up);
    widget_input(list, &up);
}

TEST(WidgetScrollbar, ThemedBarsOnBothDisplays) {
    gui_test::run([](gui_test::Displays& d) {
        themed_list(d, WidgetDisplayBack, 20, 10, 60, 60, 12, 9);
        themed_list(d, WidgetDisplayFront, 10, 1, 40, 14, 4, 8);
        d.refresh();
        EXPECT_TRUE(golden::matches("widget_scrollbar_back", d.back.image()));
        EXPECT_TRUE(golden::matches("widget_scrollbar_front", d.front.image()));
    });
}

TEST(Widget, AlignToBitmask) {
    // Indexed by the Align value. If AlignMax grows without a new entry here, the missing one is 0
    // and is compared as such.
    const uint8_t expected[AlignMax] = {9, 9, 10, 12, 33, 34, 36, 17, 20, 18};
    for(int a = 0; a < AlignMax; a++) EXPECT_EQ(widget_align_to_bitmask(Align(a)), expected[a]) << a;
}

TEST(Widget, SettersActOnTheObject) {
    gui_test::run([](gui_test::Displays& d) {
        Widget* parent = widget_alloc(d.root(WidgetDisplayBack));
        Widget* w = widget_alloc(parent);
        Widget* sibling = widget_alloc(parent);
        lv_obj_t* obj = reinterpret_cast<lv_obj_t*>(w);
        // Class default: the parent's whole size.
        lv_obj_update_layout(obj);
        EXPECT_EQ(widget_get_width(w), 160);
        EXPECT_EQ(widget_get_height(w), 80);
        // The default size is 160 by 80, so the limits take effect and the widget shrinks to 30 by
        // 20 at the next layout.
        widget_set_max_size(w, 30, 20);
        lv_obj_update_layout(obj);
        EXPECT_EQ(widget_get_max_width(w), 30);
        EXPECT_EQ(widget_get_width(w), 30);
        EXPECT_EQ(widget_get_height(w), 20);
        // Index 1 is the last of the two children, and LVGL draws later children on top.
        widget_move_to_foreground(w);
        EXPECT_EQ(lv_obj_get_index(obj), 1);
        widget_move_to_background(w);
        EXPECT_EQ(lv_obj_get_index(obj), 0);
        EXPECT_EQ(lv_obj_get_index(reinterpret_cast<lv_obj_t*>(sibling)), 1);
        // Color takes blue, green, red and alpha in that order: 0x30, 0x20, 0x10 reads back as
        // 0x102030, and the alpha becomes the background opacity.
        widget_set_background_color(w, Color{0x30, 0x20, 0x10, 0x80});
        EXPECT_TRUE(lv_color_eq(lv_obj_get_style_bg_color(obj, LV_PART_MAIN), lv_color_hex(0x102030)));
        EXPECT_EQ(lv_obj_get_style_bg_opa(obj, LV_PART_MAIN), 0x80);
        // The arguments are left, right, top, bottom. Four different values reveal any two that
        // get swapped.
        widget_set_padding(w, 1, 2, 3, 4);
        EXPECT_EQ(lv_obj_get_style_pad_left(obj, LV_PART_MAIN), 1);
        EXPECT_EQ(lv_obj_get_style_pad_right(obj, LV_PART_MAIN), 2);
        EXPECT_EQ(lv_obj_get_style_pad_top(obj, LV_PART_MAIN), 3);
        EXPECT_EQ(lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN), 4);
        widget_set_margin(w, 5, 6, 7, 8);
        EXPECT_EQ(lv_obj_get_style_margin_left(obj, LV_PART_MAIN), 5);
        EXPECT_EQ(lv_obj_get_style_margin_bottom(obj, LV_PART_MAIN), 8);
        widget_set_ignore_layout(w, true);
        EXPECT_TRUE(lv_obj_has_flag(obj, LV_OBJ_FLAG_IGNORE_LAYOUT));
        // LVGL's own scrollbar is off although nothing here disabled it; the bar in the tests
        // above is drawn by the widget class.
        EXPECT_EQ(lv_obj_get_scrollbar_mode(obj), LV_SCROLLBAR_MODE_OFF);
        // A screen has no parent to move in: left alone.
        widget_move_to_foreground(d.root(WidgetDisplayBack));
        widget_free(parent);
        // Deleting the parent deletes its children. lv_obj_is_valid() searches the live objects
        // for the pointer, so it may be given one that has been freed.
        EXPECT_FALSE(lv_obj_is_valid(obj));
    });
}

class WidgetChecks : public sim_test::CoreTest {};

TEST_F(WidgetChecks, OutOfRangeValuesAndNullAreFatal) {
    // Builds the displays and a widget inside the expression that is expected to crash, so each
    // check starts from fresh state.
    const auto with_widget = [](void (*f)(Widget*)) {
        gui_test::run([&](gui_test::Displays& d) { f(widget_alloc(d.root(WidgetDisplayBack))); });
    };
    // AlignMax and WidgetBlendModesCount are one past the last valid value, the smallest that must
    // be refused.
    EXPECT_CRASH(with_widget([](Widget* w) { widget_set_align(w, AlignMax); }), "teko_check failed");
    EXPECT_CRASH(with_widget([](Widget* w) { widget_set_blend_mode(w, WidgetBlendModesCount); }), "teko_check failed");
    EXPECT_CRASH(with_widget([](Widget*) { widget_alloc(nullptr); }), "teko_check failed");
    EXPECT_CRASH(with_widget([](Widget*) { widget_set_visible(nullptr, true); }), "teko_check failed");
    // Needs no widget or display, since the conversion works on the value alone.
    EXPECT_CRASH(widget_align_to_bitmask(AlignMax), "teko_check failed");
}

} // namespace
