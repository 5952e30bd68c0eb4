#pragma once

// The widget class for modules that derive from it: the object layout and the per-class data.

#include "widget.h"

#ifdef __cplusplus
extern "C" {
#endif

struct Widget {
    lv_obj_t obj;
    bool is_scrollbar_enabled;
};

/** True when the event was consumed. Only the object's own class's callback counts. */
typedef bool (*WidgetInputCallback)(Widget* widget, const InputEvent* event);
/** Applies the class's look; calls widget_style(class_p, widget) first to get its bases' looks. */
typedef void (*WidgetStyleCallback)(const lv_obj_class_t* class_p, Widget* widget);
/** Draws the thumb inside `track`; false asks for the default thumb. */
typedef bool (*WidgetDrawScrollbarThumbCallback)(lv_obj_t* obj, lv_layer_t* layer, const lv_area_t* track);

/** Index of the style callbacks: a display's user data. */
typedef enum {
    WidgetDisplayFront = 0,
    WidgetDisplayBack = 1,
    WidgetDisplayCount = 2,
} WidgetDisplay;

/** One constant record per derived class, in its class user data; any slot may be null. */
typedef struct {
    WidgetInputCallback input_callback;
    WidgetStyleCallback style_callbacks[WidgetDisplayCount];
    WidgetDrawScrollbarThumbCallback draw_scrollbar_thumb;
} WidgetClassData;

extern const lv_obj_class_t widget_lvgl_class;

/** The scrollbar's fade after a scroll: shown at once, then from opaque to transparent. */
#define WIDGET_SCROLLBAR_FADE_DELAY_MS 2000u
#define WIDGET_SCROLLBAR_FADE_MS 350u

/** The display an object lives on, from the display's user data (0 front, 1 back; anything else is fatal). */
WidgetDisplay widget_get_display(const lv_obj_t* obj);
/** The object is a widget: of the widget class or one derived from it. */
bool widget_is_widget(const lv_obj_t* obj);
/** A new object of the class under `parent`, constructed and styled. */
lv_obj_t* widget_obj_create(const lv_obj_class_t* class_p, lv_obj_t* parent);
/** Black fading in from transparent on the left to opaque on the right over `area`, where text runs out. */
void widget_draw_fade_out(lv_layer_t* layer, const lv_area_t* area);

/** A label class of its own only so the themes can style that part by name. */
#define WIDGET_LABEL_PART_CLASS(var, text_name)                                                                        \
    const lv_obj_class_t var = {                                                                                       \
        .base_class = &lv_label_class,                                                                                 \
        .constructor_cb = nullptr,                                                                                     \
        .destructor_cb = nullptr,                                                                                      \
        .event_cb = nullptr,                                                                                           \
        .user_data = nullptr,                                                                                          \
        .name = text_name,                                                                                             \
        .width_def = LV_SIZE_CONTENT,                                                                                  \
        .height_def = LV_SIZE_CONTENT,                                                                                 \
        .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,                                                                     \
        .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,                                                                   \
        .instance_size = 0,                                                                                            \
        .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,                                                      \
    };

#ifdef __cplusplus
}
#endif
