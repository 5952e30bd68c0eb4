#pragma once

// Both displays of the device as the GUI service sets them up, for tests of widgets and GUI modules: front 72x16
// RGB888 (display user data 0) and back 160x80 L8 (user data 1), and the service's create hook that gives every
// new widget its display's style. Runs as a firmware task in virtual time.
//
//   TEST(MyModule, Draws) {
//       gui_test::run([](gui_test::Displays& d) {
//           MyModule* m = my_module_alloc(d.root(WidgetDisplayBack));
//           d.refresh();
//           EXPECT_TRUE(golden::matches("my_module_back", d.back.image()));
//       });
//   }

#include <lv_test.h>
#include <widget_i.h>

#include <functional>

namespace gui_test {

struct Displays {
    lv_test::Display front, back;

    lv_test::Display& of(WidgetDisplay id) { return id == WidgetDisplayFront ? front : back; }
    /** The active screen of a display, as the parent of top-level widgets. */
    Widget* root(WidgetDisplay id) { return reinterpret_cast<Widget*>(lv_display_get_screen_active(of(id).disp)); }
    /** Lays out and redraws both displays now. */
    void refresh() {
        lv_refr_now(front.disp);
        lv_refr_now(back.disp);
    }
};

/** The GUI service's hook on each display's Create report. */
inline void style_new_widget(lv_event_t* e) {
    lv_obj_t* obj = static_cast<lv_obj_t*>(lv_event_get_param(e));
    if(widget_is_widget(obj)) widget_style(nullptr, reinterpret_cast<Widget*>(obj));
}

inline void make_displays(Displays& d) {
    lv_test::make_front(d.front);
    lv_test::make_back(d.back);
    lv_display_set_user_data(d.front.disp, reinterpret_cast<void*>(uintptr_t(WidgetDisplayFront)));
    lv_display_set_user_data(d.back.disp, reinterpret_cast<void*>(uintptr_t(WidgetDisplayBack)));
    for(lv_display_t* disp : {d.front.disp, d.back.disp}) {
        lv_display_add_event_cb(disp, style_new_widget, LV_EVENT_CREATE, nullptr);
    }
}

/** Runs `body` with the layer started and both displays made. */
inline void run(const std::function<void(Displays&)>& body) {
    lv_test::run([&] {
        Displays d;
        make_displays(d);
        body(d);
    });
}

} // namespace gui_test
