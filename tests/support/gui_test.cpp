/*
 * Sets up a front and a back display, runs a test body on them inside lv_test::run and takes them
 * down again. make_displays attaches the optional themes and a styling hook; fonts loaded on the
 * way are collected in Displays so that free_displays can destroy them.
 */
#include "gui_test.h"

#include <lv_theme_back.h>
#include <lv_theme_front.h>

#include <fstream>
#include <iterator>

namespace gui_test {

namespace {

// The GUI service's hook on each display's Create report.
void style_new_widget(lv_event_t* e) {
    lv_obj_t* obj = static_cast<lv_obj_t*>(lv_event_get_param(e));
    // The cast holds only for a Widget, so plain LVGL objects are left alone.
    if(widget_is_widget(obj)) widget_style(nullptr, reinterpret_cast<Widget*>(obj));
}

} // namespace

const lv_font_t* card_font(Displays& d, const std::string& name) {
    std::ifstream in(std::string(TEKO_FONT_DIR) + "/" + name + ".font", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    lv_font_t* font = bytes.empty() ? nullptr : lv_binfont_create_from_buffer(bytes.data(), uint32_t(bytes.size()));
    // A missing or unusable file falls back to the built-in font, which stays out of d.fonts and
    // so is not passed to lv_binfont_destroy.
    if(!font) return &lv_font_vorn_regular_5;
    d.fonts.push_back(font);
    return font;
}

void make_displays(Displays& d, bool themes) {
    lv_test::make_front(d.front);
    lv_test::make_back(d.back);
    // The user data is the display's number itself cast to a pointer, not an address to follow.
    lv_display_set_user_data(d.front.disp, reinterpret_cast<void*>(uintptr_t(WidgetDisplayFront)));
    lv_display_set_user_data(d.back.disp, reinterpret_cast<void*>(uintptr_t(WidgetDisplayBack)));
    if(themes) {
        const lv_font_t* regular_7 = card_font(d, "vorn_regular_7");
        const LvThemeFonts front = {
            &lv_font_vorn_regular_5, &lv_font_vorn_regular_5, regular_7, nullptr, nullptr, nullptr};
        const LvThemeFonts back = {
            &lv_font_vorn_regular_5,        &lv_font_vorn_regular_9, card_font(d, "vorn_bold_10"), regular_7, regular_7,
            card_font(d, "vorn_regular_14")};
        d.front_theme = lv_theme_front_create(d.front.disp, &front);
        d.back_theme = lv_theme_back_create(d.back.disp, &back);
        lv_display_set_theme(d.front.disp, d.front_theme);
        lv_display_set_theme(d.back.disp, d.back_theme);
    }
    for(lv_display_t* disp : {d.front.disp, d.back.disp}) {
        lv_display_add_event_cb(disp, style_new_widget, LV_EVENT_CREATE, nullptr);
    }
}

// Goes from user to used: displays, then their themes (null if none were asked for), then the
// fonts those themes draw with.
void free_displays(Displays& d) {
    lv_display_delete(d.front.disp);
    lv_display_delete(d.back.disp);
    d.front.disp = d.back.disp = nullptr;
    if(d.front_theme) lv_theme_front_free(d.front_theme);
    if(d.back_theme) lv_theme_back_free(d.back_theme);
    d.front_theme = d.back_theme = nullptr;
    for(lv_font_t* font : d.fonts) lv_binfont_destroy(font);
    d.fonts.clear();
}

void run(const std::function<void(Displays&)>& body, bool themes) {
    lv_test::run([&] {
        Displays d;
        make_displays(d, themes);
        // A failed ASSERT in the body returns only from the body, so the displays are still freed.
        body(d);
        free_displays(d);
    });
}

} // namespace gui_test
