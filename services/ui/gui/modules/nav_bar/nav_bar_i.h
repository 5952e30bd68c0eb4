#pragma once

#include "nav_bar.h"

#include <widget_class.h>

#include <string>
#include <vector>

struct NavBar {
    Widget widget;
    lv_obj_t* header_image;
    lv_obj_t* prefix_label; /**< the trail before the current location */
    lv_obj_t* active_label;
    std::string* header_text; /**< null when none */
    std::vector<std::string>* locations;
};

extern "C" const lv_obj_class_t nav_bar_lvgl_class;

/** Fills the labels from the stack for the bar's current width. */
void nav_bar_update_breadcrumbs(NavBar* nav_bar);
