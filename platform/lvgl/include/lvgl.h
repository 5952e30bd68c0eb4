#pragma once

// The graphics layer: objects, styles, layout, timers, animations, displays and rendering.

#include "lv_anim.h"
#include "lv_bar.h"
#include "lv_canvas.h"
#include "lv_display.h"
#include "lv_draw.h"
#include "lv_draw_label.h"
#include "lv_font.h"
#include "lv_fs.h"
#include "lv_image.h"
#include "lv_label.h"
#include "lv_obj.h"
#include "lv_os.h"
#include "lv_qrcode.h"
#include "lv_style.h"
#include "lv_text.h"
#include "lv_timer.h"
#include "lv_types.h"
