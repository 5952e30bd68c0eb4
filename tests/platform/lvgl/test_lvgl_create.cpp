// Creation: a theme's styles and a constructor's own settings reach the object's class handler only once the
// object is made, in one report.

#include "lv_test.h"

namespace {

struct Made {
    lv_obj_t obj;
    lv_obj_t* inner; // made by the constructor; the handler uses it
    int style_reports;
};

void made_ctor(const lv_obj_class_t*, lv_obj_t* obj) {
    Made* m = reinterpret_cast<Made*>(obj);
    lv_obj_set_style_pad_top(obj, 3, LV_PART_MAIN);
    m->inner = lv_obj_create(obj);
}

void made_event(const lv_obj_class_t* c, lv_event_t* e) {
    if(lv_obj_event_base(c, e) != LV_RESULT_OK) return;
    if(lv_event_get_code(e) != LV_EVENT_STYLE_CHANGED) return;
    Made* m = reinterpret_cast<Made*>(lv_event_get_current_target_obj(e));
    ASSERT_NE(m->inner, nullptr) << "style report before the constructor ran";
    m->style_reports++;
}

lv_obj_class_t made_class_of() {
    lv_obj_class_t c = {};
    c.base_class = &lv_obj_class;
    c.constructor_cb = made_ctor;
    c.event_cb = made_event;
    c.name = "made";
    c.instance_size = sizeof(Made);
    return c;
}

const lv_obj_class_t made_class = made_class_of();

lv_style_t g_theme_style;

void theme_apply(lv_theme_t*, lv_obj_t* obj) {
    lv_obj_add_style(obj, &g_theme_style, LV_PART_MAIN);
    lv_obj_add_style(obj, &g_theme_style, LV_PART_SCROLLBAR);
}

TEST(LvCreate, StyleChangesWaitForTheConstructor) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_style_init(&g_theme_style);
        lv_style_set_text_opa(&g_theme_style, LV_OPA_50);
        lv_theme_t theme = {};
        theme.apply_cb = theme_apply;
        lv_display_set_theme(d.disp, &theme);
        lv_obj_t* obj = lv_obj_class_create_obj(&made_class, lv_display_get_screen_active(d.disp));
        lv_obj_class_init_obj(obj);
        Made* m = reinterpret_cast<Made*>(obj);
        EXPECT_EQ(m->style_reports, 1);
        // Both the theme's and the constructor's styles hold, and the child inherits the theme's text opacity.
        EXPECT_EQ(lv_obj_get_style_pad_top(obj, LV_PART_MAIN), 3);
        EXPECT_EQ(lv_obj_get_style_text_opa(m->inner, LV_PART_MAIN), LV_OPA_50);
        lv_obj_set_style_pad_top(obj, 4, LV_PART_MAIN);
        EXPECT_EQ(m->style_reports, 2);
        lv_display_set_theme(d.disp, nullptr);
        lv_obj_delete(obj);
        lv_style_reset(&g_theme_style);
    });
}

} // namespace
