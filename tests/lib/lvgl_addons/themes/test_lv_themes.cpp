// The themes: which styles an object gets by its display and its exact class, and that a class the build does
// not link matches nothing.

#include <gui_test.h>
#include <lv_theme_common.h>

#include <functional>

// Module classes of the tables, standing in for the modules that define them.
extern "C" {
// The `extern` matters: a const object in C++ is otherwise local to its file, and the theme tables
// could not refer to it. `#name` turns the symbol into the class name, and the instance size
// leaves room for a whole Widget.
#define TEST_CLASS(name, base)                                                                                         \
    extern const lv_obj_class_t name = {&base, nullptr, nullptr, nullptr, nullptr,        #name,                       \
                                        0,     0,       0,       0,       sizeof(Widget), 0};
// The bases count too: classes built on widget_lvgl_class can pick up what the themes give every
// widget, while the progress fill derives from the plain object.
TEST_CLASS(label_lvgl_class, widget_lvgl_class)
TEST_CLASS(menu_item_lvgl_class, widget_lvgl_class)
TEST_CLASS(submenu_lvgl_class, widget_lvgl_class)
TEST_CLASS(progress_bar_fill_lvgl_class, lv_obj_class)
TEST_CLASS(dialog_text_lvgl_class, widget_lvgl_class)
#undef TEST_CLASS
}

namespace {

// Classes the themes cannot see by identity (local to this file): a row's name finds them, unless the row counts
// the identity only.
const lv_obj_class_t local_progress_bar_class = {
    &widget_lvgl_class, nullptr, nullptr, nullptr, nullptr, "widget-progress-bar", 0, 0, 0, 0, sizeof(Widget), 0};
// Carries a name but is a different object from any class a theme can point to, so a match could
// come from the name alone.
const lv_obj_class_t local_picker_arrow_class = {
    &widget_lvgl_class, nullptr, nullptr, nullptr, nullptr, "theme-picker-arrow", 0, 0, 0, 0, sizeof(Widget), 0};

// Its base has a row in the themes but it has none itself, which separates matching the exact
// class from matching an ancestor.
const lv_obj_class_t derived_menu_item_class = {
    &menu_item_lvgl_class, nullptr, nullptr, nullptr, nullptr, "derived", 0, 0, 0, 0, sizeof(Widget), 0};

// The parent is the root of the wanted display, and that picks the theme, since the layer finds it
// through the object's display. Styles are applied in lv_obj_class_init_obj(), so an object that
// was only created would have none.
lv_obj_t* make(gui_test::Displays& d, WidgetDisplay display, const lv_obj_class_t* c) {
    lv_obj_t* obj = lv_obj_class_create_obj(c, reinterpret_cast<lv_obj_t*>(d.root(display)));
    lv_obj_class_init_obj(obj);
    return obj;
}

uint32_t text_rgb(lv_obj_t* obj) {
    // The mask drops the top byte, which lv_color_to_u32() fills with 0xFF, so that colours
    // compare as plain RGB.
    return lv_color_to_u32(lv_obj_get_style_text_color(obj, LV_PART_MAIN)) & 0xFFFFFF;
}

// Valid only for a theme that really is the base part of an LvThemeStyled, as the fixture's themes
// are; any other pointer would read foreign memory.
const LvThemeFonts& fonts_of(lv_theme_t* theme) {
    return reinterpret_cast<LvThemeStyled*>(theme)->fonts;
}

// One object to build and what to expect of it. A state of 0 is the default state; `check` also
// gets the displays, for expectations that depend on the theme itself.
struct Case {
    const char* name;
    WidgetDisplay display;
    const lv_obj_class_t* cls;
    lv_state_t state;
    std::function<void(gui_test::Displays&, lv_obj_t*)> check;
};

TEST(LvThemes, StylesByDisplayAndExactClass) {
    const Case cases[] = {
        {"label on the back: white", WidgetDisplayBack, &label_lvgl_class, 0,
         [](auto&, lv_obj_t* o) { EXPECT_EQ(text_rgb(o), 0xFFFFFFu); }},
        {"label on the front: white", WidgetDisplayFront, &label_lvgl_class, 0,
         [](auto&, lv_obj_t* o) { EXPECT_EQ(text_rgb(o), 0xFFFFFFu); }},
        {"plain object on the back: grey in the 9-pixel font", WidgetDisplayBack, &lv_obj_class, 0,
         [](auto&, lv_obj_t* o) {
             EXPECT_EQ(text_rgb(o), 0xAAAAAAu);
             // Fonts are compared by address, so an equal-looking copy would not pass.
             EXPECT_EQ(lv_obj_get_style_text_font(o, LV_PART_MAIN), &lv_font_vorn_regular_9);
         }},
        {"plain object on the front: darker grey in the 5-pixel font", WidgetDisplayFront, &lv_obj_class, 0,
         [](auto&, lv_obj_t* o) {
             EXPECT_EQ(text_rgb(o), 0x666666u);
             EXPECT_EQ(lv_obj_get_style_text_font(o, LV_PART_MAIN), &lv_font_vorn_regular_5);
         }},
        {"widget on the back: its scrollbar", WidgetDisplayBack, &widget_lvgl_class, 0,
         [](auto&, lv_obj_t* o) {
             EXPECT_EQ(lv_obj_get_style_width(o, LV_PART_SCROLLBAR), 1);
             EXPECT_EQ(lv_obj_get_style_pad_right(o, LV_PART_SCROLLBAR), 1);
             EXPECT_EQ(lv_obj_get_style_length(o, LV_PART_SCROLLBAR), 5);
             EXPECT_EQ(lv_obj_get_style_outline_opa(o, LV_PART_SCROLLBAR), LV_OPA_COVER);
         }},
        {"widget on the front: its scrollbar", WidgetDisplayFront, &widget_lvgl_class, 0,
         [](auto&, lv_obj_t* o) {
             EXPECT_EQ(lv_obj_get_style_length(o, LV_PART_SCROLLBAR), 3);
             // 51 of 255 is one fifth, against full cover on the back.
             EXPECT_EQ(lv_obj_get_style_outline_opa(o, LV_PART_SCROLLBAR), 51);
         }},
        {"back menu item at rest", WidgetDisplayBack, &menu_item_lvgl_class, 0,
         [](auto&, lv_obj_t* o) {
             // At rest the background must be see-through; the focused case below is the same
             // object with an opaque background and black text.
             EXPECT_EQ(lv_obj_get_style_bg_opa(o, LV_PART_MAIN), LV_OPA_TRANSP);
             EXPECT_EQ(text_rgb(o), 0xAAAAAAu);
             EXPECT_EQ(lv_obj_get_style_pad_top(o, LV_PART_MAIN), 2);
             EXPECT_EQ(lv_obj_get_style_radius(o, LV_PART_MAIN), 4);
         }},
        {"back menu item focused: inverted", WidgetDisplayBack, &menu_item_lvgl_class, LV_STATE_FOCUSED,
         [](auto&, lv_obj_t* o) {
             EXPECT_EQ(lv_obj_get_style_bg_opa(o, LV_PART_MAIN), LV_OPA_COVER);
             EXPECT_EQ(text_rgb(o), 0x000000u);
         }},
        {"front menu item focused: white text, pulled up a row", WidgetDisplayFront, &menu_item_lvgl_class,
         LV_STATE_FOCUSED,
         [](auto&, lv_obj_t* o) {
             EXPECT_EQ(text_rgb(o), 0xFFFFFFu);
             EXPECT_EQ(lv_obj_get_style_margin_top(o, LV_PART_MAIN), -1);
         }},
        {"a class derived from a row's class: the scrollbar only", WidgetDisplayBack, &derived_menu_item_class, 0,
         [](auto&, lv_obj_t* o) {
             // A real menu item has 2 here on the back. The subclass gets neither that padding nor
             // the grey text, but the length of 5 below shows that the rule for widgets in general
             // still reaches it.
             EXPECT_EQ(lv_obj_get_style_pad_top(o, LV_PART_MAIN), 0);
             EXPECT_NE(text_rgb(o), 0xAAAAAAu);
             EXPECT_EQ(lv_obj_get_style_length(o, LV_PART_SCROLLBAR), 5);
         }},
        {"front submenu snaps to the centre", WidgetDisplayFront, &submenu_lvgl_class, 0,
         [](auto&, lv_obj_t* o) {
             EXPECT_EQ(lv_obj_get_scroll_snap_y(o), LV_SCROLL_SNAP_CENTER);
             EXPECT_EQ(lv_obj_get_style_pad_row(o, LV_PART_MAIN), 1);
         }},
        {"back submenu: the menu's paddings, no snapping", WidgetDisplayBack, &submenu_lvgl_class, 0,
         [](auto&, lv_obj_t* o) {
             // The same class as in the case before; only the display differs, so the snapping
             // must belong to the front theme alone.
             EXPECT_EQ(lv_obj_get_scroll_snap_y(o), LV_SCROLL_SNAP_NONE);
             EXPECT_EQ(lv_obj_get_style_pad_right(o, LV_PART_MAIN), 6);
         }},
        {"a module class local to its file, found by name", WidgetDisplayFront, &local_progress_bar_class, 0,
         [](auto&, lv_obj_t* o) {
             // The colour can only come from the row for this name, because the class object
             // itself is unknown to the theme.
             EXPECT_TRUE(lv_color_eq(lv_obj_get_style_bg_color(o, LV_PART_MAIN), lv_color_hex(0x333333)));
         }},
        {"an app's arrow counts by identity only", WidgetDisplayBack, &local_picker_arrow_class, 0,
         [](auto&, lv_obj_t* o) { EXPECT_NE(lv_obj_get_style_margin_right(o, LV_PART_MAIN), -3); }},
        {"front progress fill: green gradient", WidgetDisplayFront, &progress_bar_fill_lvgl_class, 0,
         [](auto&, lv_obj_t* o) {
             // A gradient needs all three: without a direction the second colour would have no
             // effect.
             EXPECT_EQ(lv_obj_get_style_bg_grad_dir(o, LV_PART_MAIN), LV_GRAD_DIR_HOR);
             EXPECT_TRUE(lv_color_eq(lv_obj_get_style_bg_color(o, LV_PART_MAIN), lv_color_hex(0x104224)));
             EXPECT_TRUE(lv_color_eq(lv_obj_get_style_bg_grad_color(o, LV_PART_MAIN), lv_color_hex(0x16A34A)));
         }},
        {"back dialog text: the dialog font", WidgetDisplayBack, &dialog_text_lvgl_class, 0,
         [](gui_test::Displays& d, lv_obj_t* o) {
             // Taken from the theme and not named here, because this font is loaded by the fixture
             // and has no fixed symbol to compare with.
             EXPECT_EQ(lv_obj_get_style_text_font(o, LV_PART_MAIN), fonts_of(d.back_theme).dialog);
             EXPECT_EQ(lv_obj_get_style_flex_grow(o, LV_PART_MAIN), 1);
             EXPECT_EQ(text_rgb(o), 0xFFFFFFu); // focused comes after normal
         }},
    };
    // Each case starts its own displays and themes, so no object or state carries over to the
    // next.
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui_test::run([&](gui_test::Displays& d) {
            lv_obj_t* obj = make(d, c.display, c.cls);
            // Added after the theme has been applied: the styles for a state are already attached
            // and take effect once the state is set.
            if(c.state) lv_obj_add_state(obj, c.state);
            c.check(d, obj);
        });
    }
}

TEST(LvThemes, ScreensAreOpaqueBlackAndNothingElse) {
    gui_test::run([](gui_test::Displays& d) {
        for(lv_display_t* disp : {d.front.disp, d.back.disp}) {
            // Creates and deletes a spare screen first, so the theme also runs on one that is not
            // shown; the pointer is then reused for the active screen.
            lv_obj_t* screen = lv_obj_create(nullptr);
            lv_obj_delete(screen);
            screen = lv_display_get_screen_active(disp);
            // Applying the theme drops the object's earlier styles first, so what is read below
            // comes from this one pass.
            lv_theme_apply(screen);
            EXPECT_EQ(lv_obj_get_style_bg_opa(screen, LV_PART_MAIN), LV_OPA_COVER);
            EXPECT_EQ(lv_color_to_u32(lv_obj_get_style_bg_color(screen, LV_PART_MAIN)) & 0xFFFFFF, 0u);
            // A screen has the same class as a plain object, which would get the 9 or 5 pixel
            // font; no font here means that the row for plain objects was passed over.
            EXPECT_EQ(lv_obj_get_style_text_font(screen, LV_PART_MAIN), nullptr);
        }
    });
}

TEST(LvThemes, CardFontsOfTheDevice) {
    gui_test::run([](gui_test::Displays& d) {
        // The fixture's card fonts are the build's, not the built-in fallback.
        EXPECT_NE(fonts_of(d.back_theme).title, &lv_font_vorn_regular_5);
        // The height pins down which font was loaded, where the check above only rules out the
        // fallback.
        EXPECT_EQ(lv_font_get_line_height(fonts_of(d.back_theme).title), 14);
        // The normal font is a built-in one and can be compared by address.
        EXPECT_EQ(d.back_theme->font_normal, &lv_font_vorn_regular_9);
        EXPECT_NE(d.front_theme->font_large, &lv_font_vorn_regular_5);
    });
}

} // namespace
