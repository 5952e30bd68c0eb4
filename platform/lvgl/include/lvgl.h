#pragma once

// The graphics layer: objects, styles, layout, timers, animations, displays and rendering.

#include "lv_anim.h"
#include "lv_display.h"
#include "lv_draw.h"
#include "lv_fs.h"
#include "lv_draw_label.h"
#include "lv_font.h"
#include "lv_label.h"
#include "lv_obj.h"
#include "lv_os.h"
#include "lv_style.h"
#include "lv_text.h"
#include "lv_timer.h"
#include "lv_types.h"
