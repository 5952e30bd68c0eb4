// Objects: classes, the tree, events (and deletion from inside them), flags, styles and focus groups.

#include "lv_test.h"

#include <string>
#include <vector>

namespace {

// Shared by the event callback, the class hooks and the theme hook, so one list shows how their
// calls interleave.
std::vector<std::string> g_log;

// Logs "name:event", where the name is the user data given at registration and must be a non-null
// C string.
void log_event(lv_event_t* e) {
    // Indexed directly by event code, so the entries must stay in the order of the enum. Slots
    // without a text are null pointers.
    static const char* const names[LV_EVENT_LAST] = {
        "all",           "pressed",         "clicked",         "released",
        "key",           "focused",         "defocused",       "scroll_begin",
        "scroll_end",    "scroll",          "draw_main_begin", "draw_main",
        "draw_main_end", "draw_post_begin", "draw_post",       "draw_post_end",
        "value_changed", "create",          "delete",          "child_changed",
        "child_created", "child_deleted",   "size_changed",    "position_changed",
        "style_changed", "layout_changed",  "get_self_size"};
    const lv_event_code_t code = lv_event_get_code(e);
    // Has to come before the lookup: appending a null name to a std::string is undefined
    // behaviour, and this keeps the later codes away from the table. It also leaves out style
    // changes and size queries, which would otherwise clutter the expected order.
    if(code == LV_EVENT_STYLE_CHANGED || code == LV_EVENT_GET_SELF_SIZE || code >= LV_EVENT_INVALIDATE_AREA) return;
    g_log.push_back(std::string(static_cast<const char*>(lv_event_get_user_data(e))) + ":" + names[code]);
}

void base_ctor(const lv_obj_class_t*, lv_obj_t*) {
    g_log.push_back("base:ctor");
}
void base_dtor(const lv_obj_class_t*, lv_obj_t*) {
    g_log.push_back("base:dtor");
}
void derived_ctor(const lv_obj_class_t*, lv_obj_t*) {
    g_log.push_back("derived:ctor");
}
void derived_dtor(const lv_obj_class_t*, lv_obj_t*) {
    g_log.push_back("derived:dtor");
}
// Passes the event to the base class first and stops unless the result is LV_RESULT_OK, since the
// object may be gone by then.
void derived_event(const lv_obj_class_t* c, lv_event_t* e) {
    if(lv_obj_event_base(c, e) != LV_RESULT_OK) return;
    if(lv_event_get_code(e) == LV_EVENT_VALUE_CHANGED) g_log.push_back("derived:class_event");
}

// The base object has to be the first member, so that one pointer serves as both lv_obj_t and
// Derived. The class descriptor gives sizeof(Derived) as the instance size.
struct Derived {
    lv_obj_t obj;
    int extra;
};

// Initialised by position, so the values must follow the field order of lv_obj_class_t. This class
// supplies a default width of 100% and leaves the height at 0, which counts as not set.
const lv_obj_class_t base_class = {&lv_obj_class, base_ctor, base_dtor, nullptr, nullptr,          "base",
                                   LV_PCT(100),   0,         0,         0,       sizeof(lv_obj_t), 0};
// Sets the height to 7 and leaves the width at 0, so a lookup takes the height from here and goes
// on to base_class for the width.
const lv_obj_class_t derived_class = {
    &base_class, derived_ctor, derived_dtor, derived_event, nullptr, "derived", 0, 7, 0, 0, sizeof(Derived), 0};

// Skips objects without a parent, which keeps screens out of the log.
void theme_apply(lv_theme_t*, lv_obj_t* obj) {
    if(lv_obj_get_parent(obj)) g_log.push_back(std::string("theme:") + lv_obj_get_class(obj)->name);
}

TEST(LvObjects, EventOrderOnCreateAndDelete) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_theme_t theme = {};
        theme.apply_cb = theme_apply;
        lv_display_set_theme(d.disp, &theme);
        lv_obj_t* parent = lv_obj_create(lv_display_get_screen_active(d.disp));
        lv_obj_set_size(parent, 160, 80);
        lv_obj_add_event_cb(parent, log_event, LV_EVENT_ALL, (void*)"parent");
        lv_display_add_event_cb(d.disp, log_event, LV_EVENT_CREATE, (void*)"display");
        // Drops what setting up the parent has logged; the expected list begins with the creation
        // of obj.
        g_log.clear();

        lv_obj_t* obj = lv_obj_class_create_obj(&derived_class, parent);
        lv_obj_class_init_obj(obj);
        // Added after initialisation, so the object's own create event does not appear under
        // "obj"; its creation shows up through the parent and the display instead.
        lv_obj_add_event_cb(obj, log_event, LV_EVENT_ALL, (void*)"obj");
        lv_obj_t* child = lv_obj_create(obj);
        lv_obj_add_event_cb(child, log_event, LV_EVENT_ALL, (void*)"child");
        // The theme runs before the constructors, and those go from base to derived. The parent
        // hears of the new child next, and the display's create event closes the sequence. For the
        // plain child only the theme, its direct parent and the display leave entries, so "parent"
        // is not told about a grandchild.
        const std::vector<std::string> create = {
            "theme:derived",  "base:ctor", "derived:ctor",      "parent:child_changed", "parent:child_created",
            "display:create", "theme:obj", "obj:child_changed", "obj:child_created",    "display:create"};
        EXPECT_EQ(g_log, create);

        // Class defaults: the nearest class that sets a size wins, the object's own styles beat it.
        lv_obj_update_layout(obj);
        EXPECT_EQ(lv_obj_get_height(obj), 7);
        // 100% of the 160-pixel parent, taken from the base class.
        EXPECT_EQ(lv_obj_get_width(obj), 160);

        g_log.clear();
        lv_obj_delete(obj);
        // Both delete events come before the first logged destructor, so callbacks still see a
        // complete object. Destructors run from derived to base, the reverse of construction. Only
        // the surviving parent reports a changed child list; obj gets no such event for the child
        // that goes down with it.
        const std::vector<std::string> del = {"obj:delete", "child:delete",         "derived:dtor",
                                              "base:dtor",  "parent:child_changed", "parent:child_deleted"};
        EXPECT_EQ(g_log, del);
        // The theme is a local declared after the display, so it is destroyed first; detaching it
        // here keeps the display from holding a dangling pointer.
        lv_display_set_theme(d.disp, nullptr);
    });
}

// A callback that deletes its own object, its parent or a sibling: dispatch stops for what was freed, and
// the sender learns it from the result.
struct DeleteCase {
    const char* name;
    int victim; // 0: the object itself, 1: its parent, 2: a later sibling
    lv_result_t result;
    bool second_callback_runs;
};

// Set before the event is sent, because the callback deletes whatever this points to.
lv_obj_t* g_victim;
int g_second_calls;

void deleting_cb(lv_event_t*) {
    lv_obj_delete(g_victim);
}
void second_cb(lv_event_t*) {
    g_second_calls++;
}

TEST(LvObjects, DeleteInsideOwnEventCallback) {
    const DeleteCase cases[] = {
        {"itself", 0, LV_RESULT_INVALID, false},
        {"parent", 1, LV_RESULT_INVALID, false},
        {"sibling", 2, LV_RESULT_OK, true},
    };
    for(const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        lv_test::run([&] {
            lv_test::Display d;
            lv_test::make_front(d);
            lv_obj_t* parent = lv_obj_create(lv_display_get_screen_active(d.disp));
            lv_obj_t* obj = lv_obj_create(parent);
            lv_obj_t* sibling = lv_obj_create(parent);
            // Deleting the parent takes obj down with it, so the first two cases both free the
            // object whose event is being dispatched. The sibling case leaves it alive, and
            // dispatch goes on.
            g_victim = c.victim == 0 ? obj : c.victim == 1 ? parent : sibling;
            g_second_calls = 0;
            // Callbacks run in the order they were added, so the deletion happens before second_cb
            // gets its turn.
            lv_obj_add_event_cb(obj, deleting_cb, LV_EVENT_VALUE_CHANGED, nullptr);
            lv_obj_add_event_cb(obj, second_cb, LV_EVENT_VALUE_CHANGED, nullptr);
            EXPECT_EQ(lv_obj_send_event(obj, LV_EVENT_VALUE_CHANGED, nullptr), c.result);
            EXPECT_EQ(g_second_calls, c.second_callback_runs ? 1 : 0);
            // In two of the three cases obj is a dangling pointer here. lv_obj_is_valid looks for
            // the address in the object tree, so it may be asked about a freed object, unlike the
            // other getters.
            EXPECT_EQ(lv_obj_is_valid(obj), c.result == LV_RESULT_OK);
            // Draws a frame after the deletion, so a leftover reference to a freed object would
            // have a chance to show up.
            lv_refr_now(d.disp);
        });
    }
}

// Unregisters a callback that stands later in the list being walked.
void remove_other_cb(lv_event_t* e) {
    lv_obj_remove_event_cb(lv_event_get_current_target_obj(e), second_cb);
}

TEST(LvObjects, CallbackRemovedDuringDispatchDoesNotRun) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_front(d);
        lv_obj_t* obj = lv_obj_create(lv_display_get_screen_active(d.disp));
        g_second_calls = 0;
        lv_obj_add_event_cb(obj, remove_other_cb, LV_EVENT_VALUE_CHANGED, nullptr);
        lv_obj_add_event_cb(obj, second_cb, LV_EVENT_VALUE_CHANGED, nullptr);
        lv_obj_send_event(obj, LV_EVENT_VALUE_CHANGED, nullptr);
        // The first send shows that the removal counts within the running dispatch; the second
        // shows that it lasts, and that removing a callback which is no longer there does no harm.
        lv_obj_send_event(obj, LV_EVENT_VALUE_CHANGED, nullptr);
        EXPECT_EQ(g_second_calls, 0);
        EXPECT_EQ(lv_obj_get_event_count(obj), 1u);
    });
}

// Which style gives the background colour: the matching style with the highest state wins; between styles of
// the same state local beats added, and later added beats earlier.
struct PrecedenceCase {
    const char* name;
    lv_state_t obj_state;
    uint32_t expected;
};

TEST(LvObjects, StatePrecedence) {
    const PrecedenceCase cases[] = {
        {"default", LV_STATE_DEFAULT, 0x000002}, // later added default style beats the earlier one
        {"focused", LV_STATE_FOCUSED, 0x000010},
        {"edited only needs both", LV_STATE_EDITED, 0x000002},
        {"focused and edited", LV_STATE_FOCUSED | LV_STATE_EDITED, 0x000018},
        {"disabled beats focused", LV_STATE_FOCUSED | LV_STATE_DISABLED, 0x000080},
        {"local beats added", LV_STATE_PRESSED, 0x0000FF},
    };
    for(const PrecedenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        lv_test::run([&] {
            lv_test::Display d;
            lv_test::make_back(d);
            // The object keeps pointers to added styles, not copies, so these locals have to
            // outlive it.
            lv_style_t first, second, focused, both, disabled, pressed;
            lv_style_t* all[] = {&first, &second, &focused, &both, &disabled, &pressed};
            const uint32_t colours[] = {0x000001, 0x000002, 0x000010, 0x000018, 0x000080, 0x000020};
            for(int i = 0; i < 6; i++) {
                lv_style_init(all[i]);
                lv_style_set_bg_color(all[i], lv_color_hex(colours[i]));
            }
            lv_obj_t* obj = lv_obj_create(lv_display_get_screen_active(d.disp));
            lv_obj_add_style(obj, &first, LV_STATE_DEFAULT);
            lv_obj_add_style(obj, &second, LV_STATE_DEFAULT);
            // The order of adding works against the expected results: the disabled and the
            // combined style come before the focused one and still have to win. Only between the
            // two default styles does the later one count, giving 0x000002.
            lv_obj_add_style(obj, &disabled, LV_STATE_DISABLED);
            // Matches only when both states are set, so an object that is merely edited falls back
            // to the default style.
            lv_obj_add_style(obj, &both, LV_STATE_FOCUSED | LV_STATE_EDITED);
            lv_obj_add_style(obj, &focused, LV_STATE_FOCUSED);
            lv_obj_add_style(obj, &pressed, LV_STATE_PRESSED);
            lv_obj_set_style_bg_color(obj, lv_color_hex(0x0000FF), LV_STATE_PRESSED);
            lv_obj_add_state(obj, c.obj_state);
            // The mask removes the alpha byte, which lv_color_to_u32 fills with 0xFF.
            EXPECT_EQ(lv_color_to_u32(lv_obj_get_style_bg_color(obj, LV_PART_MAIN)) & 0xFFFFFF, c.expected);
            // Delete first, then reset: the other way round, the object would still refer to
            // styles whose properties are gone.
            lv_obj_delete(obj);
            for(lv_style_t* s : all) lv_style_reset(s);
        });
    }
}

TEST(LvObjects, StylesByPartRemovableAndInherited) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_style_t style;
        lv_style_init(&style);
        lv_style_set_width(&style, 1);
        lv_style_set_text_color(&style, lv_color_hex(0x123456));
        lv_obj_t* parent = lv_obj_create(lv_display_get_screen_active(d.disp));
        lv_obj_t* child = lv_obj_create(parent);
        // The same style is attached to two parts in turn, and each part is looked up separately.
        // The width of 1 shows on the scrollbar while the main part keeps its default.
        lv_obj_add_style(parent, &style, LV_PART_SCROLLBAR);
        EXPECT_EQ(lv_obj_get_style_width(parent, LV_PART_SCROLLBAR), 1);
        EXPECT_EQ(lv_obj_get_style_width(parent, LV_PART_MAIN), LV_SIZE_CONTENT);
        // Text colour is inherited from the parent's main part, width is not.
        lv_obj_add_style(parent, &style, LV_PART_MAIN);
        EXPECT_EQ(lv_color_to_u32(lv_obj_get_style_text_color(child, LV_PART_MAIN)), 0xFF123456u);
        EXPECT_EQ(lv_obj_get_style_width(child, LV_PART_MAIN), LV_SIZE_CONTENT);
        // Removes just the main-part attachment: the child's text colour falls back to opaque
        // black, and the scrollbar keeps its width.
        lv_obj_remove_style(parent, &style, LV_PART_MAIN);
        EXPECT_EQ(lv_color_to_u32(lv_obj_get_style_text_color(child, LV_PART_MAIN)), 0xFF000000u);
        EXPECT_EQ(lv_obj_get_style_width(parent, LV_PART_SCROLLBAR), 1);
        lv_obj_set_style_margin_top(child, -2, LV_PART_MAIN);
        EXPECT_EQ(lv_obj_get_style_margin_top(child, LV_PART_MAIN), -2);
        // Returns true because the property was there to remove; the margin then reads as the
        // default 0 again.
        EXPECT_TRUE(lv_obj_remove_local_style_prop(child, LV_STYLE_MARGIN_TOP, LV_PART_MAIN));
        EXPECT_EQ(lv_obj_get_style_margin_top(child, LV_PART_MAIN), 0);
        // Drops the added scrollbar style too, not just local properties, so its width is back at
        // the default.
        lv_obj_remove_style_all(parent);
        EXPECT_EQ(lv_obj_get_style_width(parent, LV_PART_SCROLLBAR), LV_SIZE_CONTENT);
        lv_obj_delete(parent);
        lv_style_reset(&style);
    });
}

std::vector<std::string> g_lines;
void capture_log(lv_log_level_t, const char* line) {
    g_lines.push_back(line);
}

TEST(LvObjects, ChildOrder) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_front(d);
        lv_obj_t* parent = lv_obj_create(lv_display_get_screen_active(d.disp));
        lv_obj_t* a = lv_obj_create(parent);
        lv_obj_t* b = lv_obj_create(parent);
        lv_obj_t* c = lv_obj_create(parent);
        // The order a, b, c becomes b, c, a; a negative index counts from the end, so -1 is the
        // object in front. Moving c to the background then gives c, b, a.
        lv_obj_move_foreground(a);
        EXPECT_EQ(lv_obj_get_child(parent, 0), b);
        EXPECT_EQ(lv_obj_get_child(parent, -1), a);
        lv_obj_move_background(c);
        EXPECT_EQ(lv_obj_get_index(c), 0);
        EXPECT_EQ(lv_obj_get_index(b), 1);
        EXPECT_EQ(lv_obj_get_child(parent, 3), nullptr);
        // A screen has no siblings to move among: left alone with a warning.
        g_lines.clear();
        lv_log_register_print_cb(capture_log);
        lv_obj_move_foreground(lv_display_get_screen_active(d.disp));
        // Unregistered before the checks, because a failing ASSERT_EQ leaves the lambda at once
        // and would otherwise leave the callback installed for later tests.
        lv_log_register_print_cb(nullptr);
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_NE(g_lines[0].find("parent is NULL"), std::string::npos);
        EXPECT_EQ(g_lines[0].back(), '\n');
        EXPECT_EQ(uint32_t(LV_OBJ_FLAG_WIDGET_1), 1u << 25);
    });
}

std::vector<std::string> g_focus;
// Registered for the focused and defocused events alone, so anything that is not "focused" can be
// logged as "-".
void focus_cb(lv_event_t* e) {
    g_focus.push_back(std::string(lv_event_get_code(e) == LV_EVENT_FOCUSED ? "+" : "-") +
                      static_cast<const char*>(lv_event_get_user_data(e)));
}

// The ends of a group without wrap-around: the focus stays at the first or last member.
struct GroupCase {
    const char* name;
    bool wrap;
    int steps; // positive: next, negative: prev
    int focused;
};

TEST(LvObjects, GroupEnds) {
    // The focus starts on the first member, index 0. Without wrap, five steps forward stop at 2
    // and three steps back stay at 0. With wrap, three steps forward go 1, 2, 0, and one step back
    // goes to 2.
    const GroupCase cases[] = {
        {"next stops at last", false, 5, 2},
        {"prev stops at first", false, -3, 0},
        {"next wraps", true, 3, 0},
        {"prev wraps", true, -1, 2},
    };
    for(const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        lv_test::run([&] {
            lv_test::Display d;
            lv_test::make_back(d);
            lv_group_t* group = lv_group_create();
            lv_group_set_wrap(group, c.wrap);
            lv_obj_t* items[3];
            for(auto& item : items) {
                item = lv_obj_create(lv_display_get_screen_active(d.disp));
                lv_group_add_obj(group, item);
            }
            for(int i = 0; i < std::abs(c.steps); i++) {
                if(c.steps > 0) lv_group_focus_next(group);
                else lv_group_focus_prev(group);
            }
            EXPECT_EQ(lv_group_get_focused(group), items[c.focused]);
            // Checks each member, so a step that set the new focus but left the state on the old
            // member would fail.
            for(int i = 0; i < 3; i++) EXPECT_EQ(lv_obj_has_state(items[i], LV_STATE_FOCUSED), i == c.focused);
            lv_group_delete(group);
        });
    }
}

TEST(LvObjects, GroupFocusEventsAndRemoval) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_group_t* group = lv_group_create();
        lv_group_set_wrap(group, false);
        const char* names[] = {"a", "b", "c"};
        lv_obj_t* items[3];
        for(int i = 0; i < 3; i++) {
            items[i] = lv_obj_create(lv_display_get_screen_active(d.disp));
            lv_obj_add_event_cb(items[i], focus_cb, LV_EVENT_FOCUSED, (void*)names[i]);
            lv_obj_add_event_cb(items[i], focus_cb, LV_EVENT_DEFOCUSED, (void*)names[i]);
            lv_group_add_obj(group, items[i]);
        }
        // Adding the first member already gave it the focus; clearing here leaves that event out,
        // and the list starts with "a" losing it.
        g_focus.clear();
        lv_group_focus_obj(items[2]);
        lv_group_set_editing(group, true);
        EXPECT_TRUE(lv_obj_has_state(items[2], LV_STATE_EDITED));
        // Deleting the focused last member hands the focus back to the one before it.
        lv_obj_delete(items[2]);
        EXPECT_EQ(lv_group_get_focused(group), items[1]);
        EXPECT_EQ(lv_group_get_obj_count(group), 2u);
        EXPECT_EQ(lv_group_get_obj_by_index(group, 1), items[1]);
        // There is no "-c": the deleted member reports no loss of focus, and its neighbour just
        // gains it.
        const std::vector<std::string> expected = {"-a", "+c", "+b"};
        EXPECT_EQ(g_focus, expected);
        lv_group_delete(group);
        // Deleting the group leaves its members alive but takes the focused state off the one that
        // had it.
        EXPECT_FALSE(lv_obj_has_state(items[1], LV_STATE_FOCUSED));
    });
}

} // namespace
