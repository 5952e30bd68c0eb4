// The navigation bar: the header text alone, the trail shortened from its start until it fits, upper case, and
// the stack's fatal pops.

#include "nav_bar_i.h"

#include <frame_board.h>

#include <crash_test.h>
#include <golden.h>

#include <initializer_list>
#include <string>

namespace {

// Checks the text a navigation bar shows as locations are pushed and popped, and as its width or
// icon changes. The bar has two labels: the active label shows the last location, and the prefix
// label shows the trail of those before it, or the header text while no location is held. The
// trail depends on the room left, so most tests fix the width first, push names and compare the
// prefix with a string built by trail.
class NavBarTest : public text_board::Board {};

const std::string kHs = "\xE2\x80\x8A";

/** ">" and each name between hair spaces followed by ">", built piece by piece. */
std::string trail(std::initializer_list<const char*> names) {
    // An empty list gives ">" alone, which is what the bar shows before its first location;
    // {"..."} gives ">", a spaced "..." and a closing ">".
    std::string out(1, '>');
    for(const char* name : names) {
        out += kHs;
        out += name;
        out += kHs;
        out += '>';
    }
    return out;
}

// A hidden label reads as "<hidden>", which keeps it apart from a visible label whose text is
// empty.
std::string shown(lv_obj_t* label) {
    return lv_obj_has_flag(label, LV_OBJ_FLAG_HIDDEN) ? "<hidden>" : lv_label_get_text(label);
}

// The layout runs before the bar is returned, so locations pushed afterwards are fitted to the
// requested width rather than the initial one.
NavBar* bar_of_width(gui_test::Displays& d, int32_t width) {
    NavBar* bar = nav_bar_alloc(d.root(WidgetDisplayBack));
    widget_set_width(nav_bar_get_base(bar), width);
    lv_obj_update_layout(&bar->widget.obj);
    return bar;
}

TEST_F(NavBarTest, HeaderTextShowsOnlyWhileNoLocationIsHeld) {
    run([](gui_test::Displays& d, FontRegistry*) {
        NavBar* bar = bar_of_width(d, 160);
        nav_bar_set_header_text(bar, "Settings 2b");
        EXPECT_EQ(shown(bar->prefix_label), "SETTINGS 2B");
        EXPECT_EQ(shown(bar->active_label), "<hidden>");
        nav_bar_push_location(bar, "wi-fi");
        EXPECT_EQ(shown(bar->prefix_label), ">");
        EXPECT_EQ(shown(bar->active_label), "WI-FI");
        // Popping the last location brings the header text back without setting it again, so the
        // bar must keep it while locations are shown.
        nav_bar_pop_location(bar);
        EXPECT_EQ(shown(bar->prefix_label), "SETTINGS 2B");
        nav_bar_set_header_text(bar, nullptr);
        EXPECT_EQ(shown(bar->prefix_label), "");
    });
}

TEST_F(NavBarTest, TrailDropsLeadingLocationsUntilItFits) {
    struct Case {
        int32_t width;
        std::string prefix;
    };
    // Three names are pushed, but the last goes to the active label, so at most two appear here.
    // At 119 pixels both fit; one pixel less and "SETTINGS" is replaced by "...". At 60 "NETWORK"
    // goes too, and the trail stays at "..." even if that is still too wide.
    const Case cases[] = {
        {160, trail({"SETTINGS", "NETWORK"})},
        {119, trail({"SETTINGS", "NETWORK"})}, // the fit's five pixels of slack
        {118, trail({"...", "NETWORK"})},
        {60, trail({"..."})}, // nothing fits: the shortest trail
    };
    for(const Case& c : cases) {
        // Each width gets a fresh run and a new bar, so no trail carries over from the case
        // before.
        run([&](gui_test::Displays& d, FontRegistry*) {
            NavBar* bar = bar_of_width(d, c.width);
            for(const char* name : {"Settings", "Network", "Wi-Fi"}) nav_bar_push_location(bar, name);
            EXPECT_EQ(shown(bar->prefix_label), c.prefix) << "width " << c.width;
            EXPECT_EQ(shown(bar->active_label), "WI-FI");
        });
    }
}

TEST_F(NavBarTest, ShrinkingTheBarRebuildsTheTrail) {
    run([](gui_test::Displays& d, FontRegistry*) {
        NavBar* bar = bar_of_width(d, 160);
        for(const char* name : {"Settings", "Network", "Wi-Fi"}) nav_bar_push_location(bar, name);
        widget_set_width(nav_bar_get_base(bar), 40);
        // No location changes here: the new width alone, once the layout applies it, has to
        // shorten the trail.
        lv_obj_update_layout(&bar->widget.obj);
        EXPECT_EQ(shown(bar->prefix_label), trail({"..."}));
        // Popping two of three leaves "Settings" as the active location with nothing before it,
        // hence the bare ">".
        nav_bar_pop_locations(bar, 2);
        EXPECT_EQ(shown(bar->prefix_label), ">");
        EXPECT_EQ(shown(bar->active_label), "SETTINGS");
        nav_bar_reset_location(bar);
        EXPECT_EQ(shown(bar->active_label), "<hidden>");
    });
}

TEST_F(NavBarTest, ShownIconTakesItsWidthFromTheTrail) {
    run([](gui_test::Displays& d, FontRegistry*) {
        frame_board::Icons icons;
        // 120 is one pixel above the narrowest width that holds the whole trail, so the icon is
        // certain to push it over the limit.
        NavBar* bar = bar_of_width(d, 120);
        for(const char* name : {"Settings", "Network", "Wi-Fi"}) nav_bar_push_location(bar, name);
        const std::string without_icon = shown(bar->prefix_label);
        nav_bar_set_header_image(bar, "M:/icon_8x8.image");
        EXPECT_NE(shown(bar->prefix_label), without_icon);
        EXPECT_EQ(shown(bar->prefix_label), trail({"...", "NETWORK"}));
        nav_bar_set_header_image(bar, nullptr);
        EXPECT_TRUE(lv_obj_has_flag(bar->header_image, LV_OBJ_FLAG_HIDDEN));
        // Removing the icon gives its width back, and the dropped name must return without another
        // push.
        EXPECT_EQ(shown(bar->prefix_label), without_icon);
    });
}

TEST_F(NavBarTest, PoppingMoreThanHeldIsFatal) {
    EXPECT_CRASH(run([](gui_test::Displays& d, FontRegistry*) { nav_bar_pop_location(bar_of_width(d, 160)); }),
                 "popping more locations than held");
    EXPECT_CRASH(run([](gui_test::Displays& d, FontRegistry*) {
                     // One location is held and two are popped, so the count is compared with what
                     // is held; a bar that is not empty does not make the call valid.
                     NavBar* bar = bar_of_width(d, 160);
                     nav_bar_push_location(bar, "a");
                     nav_bar_pop_locations(bar, 2);
                 }),
                 "popping more locations than held");
}

TEST_F(NavBarTest, WideAndNarrowBarsOnTheBackDisplay) {
    run([](gui_test::Displays& d, FontRegistry*) {
        frame_board::Icons icons;
        Widget* root = d.root(WidgetDisplayBack);
        // The column flow stacks the three bars under each other, so one picture covers them all.
        lv_obj_set_flex_flow(&root->obj, LV_FLEX_FLOW_COLUMN);
        lv_obj_set_style_pad_row(&root->obj, 4, LV_PART_MAIN);
        NavBar* wide = nav_bar_alloc(root);
        nav_bar_set_header_image(wide, "M:/icon_8x8.image");
        for(const char* name : {"Settings", "Network", "Wi-Fi"}) nav_bar_push_location(wide, name);
        NavBar* narrow = nav_bar_alloc(root);
        // At 100 pixels the bar is below the 119 that the same names need, so its trail is
        // shortened.
        widget_set_width(nav_bar_get_base(narrow), 100);
        for(const char* name : {"Settings", "Network", "Wi-Fi"}) nav_bar_push_location(narrow, name);
        NavBar* header = nav_bar_alloc(root);
        nav_bar_set_header_text(header, "Apps");
        d.refresh();
        d.refresh();
        EXPECT_TRUE(golden::matches("nav_bar_back", d.back.image()));
    });
}

} // namespace
