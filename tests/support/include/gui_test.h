#pragma once

// Both displays of the device as the GUI service sets them up, for tests of widgets and GUI modules: front 72x16
// RGB888 (display user data 0) and back 160x80 L8 (user data 1), each with its theme over the device's fonts,
// and the service's create hook that gives every new widget its display's style. Runs as a firmware task in
// virtual time.
//
//   TEST(MyModule, Draws) {
//       gui_test::run([](gui_test::Displays& d) {
//           MyModule* m = my_module_alloc(d.root(WidgetDisplayBack));
//           d.refresh();
//           EXPECT_TRUE(golden::matches("my_module_back", d.back.image()));
//       });
//   }

#include <lv_test.h>
#include <widget_class.h>

#include <functional>
#include <string>
#include <vector>

namespace gui_test {

struct Displays {
    lv_test::Display front, back;
    lv_theme_t* front_theme = nullptr;
    lv_theme_t* back_theme = nullptr;
    std::vector<lv_font_t*> fonts; // card fonts the themes use, freed with the displays

    lv_test::Display& of(WidgetDisplay id) { return id == WidgetDisplayFront ? front : back; }
    /** The active screen of a display, as the parent of top-level widgets. */
    Widget* root(WidgetDisplay id) { return reinterpret_cast<Widget*>(lv_display_get_screen_active(of(id).disp)); }
    /** Lays out and redraws both displays now. */
    void refresh() {
        lv_refr_now(front.disp);
        lv_refr_now(back.disp);
    }
};

/** A font of the factory card by name ("vorn_regular_7"), from the build's font folder, kept in `d`; the
 * built-in 5-pixel font when the file cannot be read, as the font registry answers. */
const lv_font_t* card_font(Displays& d, const std::string& name);

/** Makes both displays; with `themes`, each gets its theme as the GUI service installs it. */
void make_displays(Displays& d, bool themes = true);
/** Deletes the displays, then the themes and their fonts. */
void free_displays(Displays& d);

/** Runs `body` with the layer started and both displays made. */
void run(const std::function<void(Displays&)>& body, bool themes = true);

} // namespace gui_test
