#pragma once

// For modules that derive their own class from the player, so the themes can style it by name.

#include "anim_player.h"

extern "C" const lv_obj_class_t anim_player_lvgl_class;
