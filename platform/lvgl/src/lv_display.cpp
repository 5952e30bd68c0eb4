// Displays and their refresh: dirty areas collected by invalidation, redrawn in place in the one direct-mode
// buffer (bottom layer, active screen, top layer, system layer), then the whole buffer is flushed.

#include "lv_private.h"

#include <cstring>

// Invalidation collects clipped dirty rectangles per display, and a refresh lays out the screens,
// joins the rectangles, draws the object trees into each one and flushes the frame. A timer runs
// the refresh and may be idle when nothing is pending. This opacity is shared state: draw_content
// sets it before an object's draw events, so that descriptors filled in the handlers include the
// parents' opacity, and it returns to full cover after each area. The rendering flag blocks new
// dirty areas during drawing, and the flushing flag holds back the next frame until the driver
// reports it is done.
lv_opa_t lv_draw_obj_opa = LV_OPA_COVER;

static void refr_timer_cb(lv_timer_t* timer);
static bool refr_timer_idle(lv_timer_t* timer);

// Without styles the layer adds no look of its own, and without the clickable flag it does not
// take presses meant for what lies below.
static lv_obj_t* make_layer(lv_display_t* disp) {
    lv_obj_t* obj = lv_obj_create_screen(disp);
    lv_obj_remove_style_all(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_CLICKABLE);
    return obj;
}

lv_display_t* lv_display_create(int32_t hor_res, int32_t ver_res) {
    lv_display_t* disp = static_cast<lv_display_t*>(lv_malloc_zeroed(sizeof(lv_display_t)));
    LV_ASSERT_MALLOC(disp);
    disp->hor_res = hor_res;
    disp->ver_res = ver_res;
    disp->color_format = LV_COLOR_FORMAT_RGB888;
    disp->render_mode = LV_DISPLAY_RENDER_MODE_DIRECT;
    // Appending keeps the displays in creation order, which lv_display_get_next and the fallback
    // default follow.
    lv_display_t** tail = &lv_global.displays;
    while(*tail) tail = &(*tail)->next;
    *tail = disp;
    if(!lv_global.default_display) lv_global.default_display = disp;
    disp->refr_timer = lv_timer_create(refr_timer_cb, LV_DEF_REFR_PERIOD, disp);
    lv_timer_set_idle_cb(disp->refr_timer, refr_timer_idle);
    // Objects made now report to this display even when another is the default.
    lv_display_t* saved = lv_global.default_display;
    lv_global.default_display = disp;
    disp->bottom_layer = make_layer(disp);
    disp->act_scr = lv_obj_create_screen(disp);
    disp->top_layer = make_layer(disp);
    disp->sys_layer = make_layer(disp);
    lv_obj_remove_flag(disp->top_layer, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_remove_flag(disp->sys_layer, LV_OBJ_FLAG_SCROLLABLE);
    // The default is put back only after all four roots exist; for the first display it is the
    // display itself.
    lv_global.default_display = saved;
    lv_display_invalidate_area(disp, nullptr);
    return disp;
}

void lv_display_delete(lv_display_t* disp) {
    // Handlers run while the display is still whole. What follows takes it apart: screens, then
    // the timer that points to it, then its handlers and its place in the list.
    lv_display_send_event(disp, LV_EVENT_DELETE, nullptr);
    while(disp->screen_cnt) lv_obj_delete(disp->screens[disp->screen_cnt - 1]);
    lv_free(disp->screens);
    lv_timer_delete(disp->refr_timer);
    // Tells events still being sent to this display that it is gone, so lv_display_send_event can
    // return LV_RESULT_INVALID to its caller.
    lv_event_mark_deleted(disp);
    lv_event_list_free(&disp->event_list);
    for(lv_display_t** p = &lv_global.displays; *p; p = &(*p)->next) {
        if(*p == disp) {
            *p = disp->next;
            break;
        }
    }
    // The oldest remaining display takes over as default, or null when none is left.
    if(lv_global.default_display == disp) lv_global.default_display = lv_global.displays;
    if(lv_global.disp_refreshing == disp) lv_global.disp_refreshing = nullptr;
    lv_free(disp);
}

// Takes a deleted screen out of the display's array and clears any root pointer to it. The loop in
// lv_display_delete ends only because the count goes down here, and the refresh skips null roots.
void lv_display_screen_deleted(lv_obj_t* scr) {
    lv_display_t* disp = scr->display;
    if(!disp) return;
    for(uint32_t i = 0; i < disp->screen_cnt; i++) {
        if(disp->screens[i] != scr) continue;
        // Closes the gap: with 4 screens and i = 1, the two pointers behind it move down by one.
        std::memmove(&disp->screens[i], &disp->screens[i + 1], (disp->screen_cnt - i - 1) * sizeof(lv_obj_t*));
        disp->screen_cnt--;
        break;
    }
    if(disp->act_scr == scr) disp->act_scr = nullptr;
    if(disp->top_layer == scr) disp->top_layer = nullptr;
    if(disp->sys_layer == scr) disp->sys_layer = nullptr;
    if(disp->bottom_layer == scr) disp->bottom_layer = nullptr;
}

void lv_display_set_default(lv_display_t* disp) {
    lv_global.default_display = disp;
}

lv_display_t* lv_display_get_default(void) {
    return lv_global.default_display;
}

lv_display_t* lv_display_get_next(lv_display_t* disp) {
    return disp ? disp->next : lv_global.displays;
}

int32_t lv_display_get_horizontal_resolution(const lv_display_t* disp) {
    return disp ? disp->hor_res : 0;
}

int32_t lv_display_get_vertical_resolution(const lv_display_t* disp) {
    return disp ? disp->ver_res : 0;
}

void lv_display_set_flush_cb(lv_display_t* disp, lv_display_flush_cb_t flush_cb) {
    disp->flush_cb = flush_cb;
}

// The driver must get here after each flush. Until then lv_refr_now draws nothing, because the
// only buffer may still be being read.
void lv_display_flush_ready(lv_display_t* disp) {
    disp->flushing = false;
}

// A frame goes out in one flush of the whole buffer, so each flush is also the last.
bool lv_display_flush_is_last(lv_display_t*) {
    return true;
}

void lv_display_set_color_format(lv_display_t* disp, lv_color_format_t cf) {
    LV_ASSERT(cf == LV_COLOR_FORMAT_RGB888 || cf == LV_COLOR_FORMAT_L8 || cf == LV_COLOR_FORMAT_ARGB8888);
    disp->color_format = cf;
    // The same memory is described anew with the new format; nothing is allocated. Its old
    // contents no longer fit, hence the full redraw below.
    if(disp->has_buf) {
        lv_draw_buf_init(&disp->buf, uint32_t(disp->hor_res), uint32_t(disp->ver_res), cf, 0, disp->buf.data,
                         disp->buf.data_size);
    }
    lv_display_invalidate_area(disp, nullptr);
}

lv_color_format_t lv_display_get_color_format(lv_display_t* disp) {
    return disp->color_format;
}

void lv_display_set_buffers(lv_display_t* disp, void* buf1, void* buf2, uint32_t buf_size,
                            lv_display_render_mode_t render_mode) {
    LV_ASSERT_NULL(buf1);
    LV_ASSERT_MSG(buf2 == nullptr, "one buffer only");
    LV_ASSERT_MSG(render_mode == LV_DISPLAY_RENDER_MODE_DIRECT, "direct mode only");
    // A whole frame must fit in the current colour format: 800 by 480 in RGB888 needs 800 * 480 *
    // 3 = 1152000 bytes. The format is therefore best set before the buffer.
    const uint32_t need = uint32_t(disp->hor_res * disp->ver_res) * lv_color_format_get_size(disp->color_format);
    LV_ASSERT_MSG(buf_size >= need, "buffer smaller than a frame");
    lv_draw_buf_init(&disp->buf, uint32_t(disp->hor_res), uint32_t(disp->ver_res), disp->color_format, 0, buf1,
                     buf_size);
    disp->has_buf = true;
    disp->render_mode = render_mode;
    lv_display_invalidate_area(disp, nullptr);
}

lv_draw_buf_t* lv_display_get_buf_active(lv_display_t* disp) {
    return disp->has_buf ? &disp->buf : nullptr;
}

void lv_display_set_driver_data(lv_display_t* disp, void* driver_data) {
    disp->driver_data = driver_data;
}

void* lv_display_get_driver_data(lv_display_t* disp) {
    return disp->driver_data;
}

void lv_display_set_user_data(lv_display_t* disp, void* user_data) {
    disp->user_data = user_data;
}

void* lv_display_get_user_data(lv_display_t* disp) {
    return disp->user_data;
}

void lv_display_set_theme(lv_display_t* disp, lv_theme_t* theme) {
    disp->theme = theme;
    // The screen made with the display predates the theme; give it the theme while it is still empty.
    if(disp->act_scr && disp->act_scr->child_cnt == 0) lv_theme_apply(disp->act_scr);
}

lv_theme_t* lv_display_get_theme(lv_display_t* disp) {
    return disp->theme;
}

lv_obj_t* lv_display_get_screen_active(lv_display_t* disp) {
    return disp ? disp->act_scr : nullptr;
}

lv_obj_t* lv_display_get_layer_top(lv_display_t* disp) {
    return disp ? disp->top_layer : nullptr;
}

lv_obj_t* lv_display_get_layer_sys(lv_display_t* disp) {
    return disp ? disp->sys_layer : nullptr;
}

lv_obj_t* lv_display_get_layer_bottom(lv_display_t* disp) {
    return disp ? disp->bottom_layer : nullptr;
}

// Only a parentless screen made for this display is accepted. The screen shown before is not
// deleted, so it can be loaded again.
void lv_display_load_screen(lv_display_t* disp, lv_obj_t* scr) {
    LV_ASSERT(scr && !scr->parent && scr->display == disp);
    disp->act_scr = scr;
    lv_display_invalidate_area(disp, nullptr);
}

void lv_screen_load(lv_obj_t* scr) {
    lv_display_load_screen(lv_obj_get_display(scr), scr);
}

lv_timer_t* lv_display_get_refr_timer(lv_display_t* disp) {
    return disp->refr_timer;
}

void lv_display_add_event_cb(lv_display_t* disp, lv_event_cb_t cb, lv_event_code_t filter, void* user_data) {
    lv_event_list_add(&disp->event_list, cb, filter, user_data, nullptr);
}

bool lv_display_remove_event_cb(lv_display_t* disp, lv_event_cb_t cb) {
    return lv_event_list_remove_cb(&disp->event_list, cb);
}

// The event is registered while its handlers run, so that a handler deleting the display is
// noticed. After LV_RESULT_INVALID the caller must not touch disp.
lv_result_t lv_display_send_event(lv_display_t* disp, lv_event_code_t code, void* param) {
    lv_event_t e;
    std::memset(&e, 0, sizeof(e));
    e.current_target = disp;
    e.original_target = disp;
    e.code = code;
    e.param = param;
    lv_event_push(&e);
    const bool alive = lv_event_list_run(&disp->event_list, &e);
    lv_event_pop(&e);
    return alive ? LV_RESULT_OK : LV_RESULT_INVALID;
}

// Holds only for events sent to a display; for an object's event the target is of another type.
lv_display_t* lv_event_get_display(const lv_event_t* e) {
    return static_cast<lv_display_t*>(e->current_target);
}

void lv_display_invalidate_area(lv_display_t* disp, const lv_area_t* area) {
    // While drawing, the dirty list is being walked and is emptied at the end, so changes made by
    // draw handlers are dropped instead of joining it.
    if(!disp || disp->rendering) return;
    lv_area_t screen;
    lv_area_set(&screen, 0, 0, disp->hor_res - 1, disp->ver_res - 1);
    lv_area_t a;
    // Null stands for the whole screen. Other areas are cut to it, and one lying wholly outside is
    // ignored.
    if(!area) {
        a = screen;
    } else if(!lv_area_intersect(&a, area, &screen)) {
        return;
    }
    for(uint32_t i = 0; i < disp->inv_p; i++) {
        if(lv_area_is_in(&a, &disp->inv_areas[i])) return;
    }
    // With no free slot, one full-screen area replaces the whole list: it covers every earlier
    // area and the new one. The timer was already resumed when the first area came in.
    if(disp->inv_p == LV_INV_BUF_SIZE) {
        disp->inv_p = 1;
        disp->inv_areas[0] = screen;
        return;
    }
    disp->inv_areas[disp->inv_p++] = a;
    if(disp->refr_timer) lv_timer_resume(disp->refr_timer);
}

uint32_t lv_display_get_invalid_count(lv_display_t* disp) {
    return disp->inv_p;
}

// Computed in 64 bits so that the sums compared in join_areas cannot overflow for large areas.
static int64_t area_size(const lv_area_t& a) {
    return int64_t(lv_area_get_width(&a)) * lv_area_get_height(&a);
}

/** Joins overlapping dirty areas when the union costs less than drawing both. */
static void join_areas(lv_display_t* disp) {
    // Each join restarts the search, since the grown area may now reach others that were checked
    // before.
    bool joined = true;
    while(joined) {
        joined = false;
        for(uint32_t i = 0; i < disp->inv_p && !joined; i++) {
            for(uint32_t j = i + 1; j < disp->inv_p && !joined; j++) {
                lv_area_t u;
                lv_area_join(&u, &disp->inv_areas[i], &disp->inv_areas[j]);
                // Overlapping areas are joined whatever the union costs; separate ones only if the
                // union is no larger than both together. Two 10 by 10 squares side by side make
                // 200 pixels and are joined; with a gap of 10 between them the union is 300, so
                // they stay apart.
                if(!lv_area_is_on(&disp->inv_areas[i], &disp->inv_areas[j]) &&
                   area_size(u) > area_size(disp->inv_areas[i]) + area_size(disp->inv_areas[j])) {
                    continue;
                }
                disp->inv_areas[i] = u;
                // The last entry moves into the freed slot; the order of the areas does not
                // matter.
                disp->inv_areas[j] = disp->inv_areas[--disp->inv_p];
                joined = true;
            }
        }
    }
}

// How far an object draws beyond its coordinates: an outline of width 2 with pad 3 reaches 5
// pixels out. A negative pad can pull it inside, which counts as 0.
static int32_t ext_size(const lv_obj_t* obj) {
    const int32_t ow = lv_obj_get_style_outline_width(obj, LV_PART_MAIN);
    if(ow <= 0) return 0;
    return lv_max(0, ow + lv_obj_get_style_outline_pad(obj, LV_PART_MAIN));
}

// Every object is described at every refresh, so a part that lv_draw_rect leaves out (no background opacity, no
// border or outline width) keeps the initial values instead of its other properties.
void lv_draw_rect_from_obj(lv_obj_t* obj, lv_part_t part, lv_draw_rect_dsc_t* dsc) {
    lv_draw_rect_dsc_init(dsc);
    // Right only while the object is being drawn, when draw_content has set the value for it;
    // otherwise it is full cover.
    dsc->base_opa = lv_draw_obj_opa;
    dsc->radius = lv_obj_get_style_radius(obj, part);
    dsc->blend_mode = LV_BLEND_MODE_NORMAL;
    dsc->bg_opa = lv_obj_get_style_bg_opa(obj, part);
    if(dsc->bg_opa >= LV_OPA_MIN) {
        dsc->bg_color = lv_obj_get_style_bg_color(obj, part);
        const lv_grad_dsc_t* grad = lv_obj_get_style_bg_grad(obj, part);
        // A complete gradient descriptor wins over the single gradient properties, which are read
        // only without one.
        if(grad) {
            dsc->bg_grad = *grad;
        } else {
            const lv_grad_dir_t dir = lv_obj_get_style_bg_grad_dir(obj, part);
            if(dir != LV_GRAD_DIR_NONE) {
                // The simple form becomes two stops, from the background colour to the gradient
                // colour. Positions are clamped because frac is a byte: 300 would otherwise wrap
                // to 44.
                dsc->bg_grad.dir = dir;
                dsc->bg_grad.stops_count = 2;
                dsc->bg_grad.stops[0] = {dsc->bg_color, lv_obj_get_style_bg_main_opa(obj, part),
                                         uint8_t(lv_clamp(lv_obj_get_style_bg_main_stop(obj, part), 0, 255))};
                dsc->bg_grad.stops[1] = {lv_obj_get_style_bg_grad_color(obj, part),
                                         lv_obj_get_style_bg_grad_opa(obj, part),
                                         uint8_t(lv_clamp(lv_obj_get_style_bg_grad_stop(obj, part), 0, 255))};
            }
        }
    }
    dsc->border_width = lv_obj_get_style_border_width(obj, part);
    if(dsc->border_width > 0) {
        dsc->border_color = lv_obj_get_style_border_color(obj, part);
        dsc->border_opa = lv_obj_get_style_border_opa(obj, part);
        dsc->border_side = lv_obj_get_style_border_side(obj, part);
    }
    dsc->outline_width = lv_obj_get_style_outline_width(obj, part);
    if(dsc->outline_width > 0) {
        dsc->outline_color = lv_obj_get_style_outline_color(obj, part);
        dsc->outline_opa = lv_obj_get_style_outline_opa(obj, part);
        dsc->outline_pad = lv_obj_get_style_outline_pad(obj, part);
    }
}

/** Sends a draw event; false when a handler deleted the object. */
static bool draw_event(lv_obj_t* obj, lv_event_code_t code, lv_layer_t* layer) {
    return lv_obj_send_event(obj, code, layer) == LV_RESULT_OK;
}

// Draws one object in order: its main part, its children, then the post events that lie on top of
// them. Each exit restores the layer's clip area, which handlers may have changed.
static void draw_content(lv_obj_t* obj, lv_layer_t* layer, lv_opa_t opa) {
    const lv_area_t clip_saved = layer->_clip_area;
    lv_draw_obj_opa = opa;
    if(!draw_event(obj, LV_EVENT_DRAW_MAIN_BEGIN, layer) || !draw_event(obj, LV_EVENT_DRAW_MAIN, layer) ||
       !draw_event(obj, LV_EVENT_DRAW_MAIN_END, layer)) {
        // The object is gone, but the layer belongs to the caller and its siblings still draw into
        // it, so only the clip is restored.
        layer->_clip_area = clip_saved;
        return;
    }
    lv_area_t children_clip = clip_saved;
    // Children are cut to the object's box unless overflow is visible. If the box misses the clip,
    // children_clip is undefined and they are skipped.
    if(lv_obj_has_flag(obj, LV_OBJ_FLAG_OVERFLOW_VISIBLE) ||
       lv_area_intersect(&children_clip, &clip_saved, &obj->coords)) {
        layer->_clip_area = children_clip;
        for(uint32_t i = 0; i < obj->child_cnt; i++) lv_obj_draw(obj->children[i], layer, opa);
    }
    layer->_clip_area = clip_saved;
    // Drawing the children left their own opacity here, so the object's is set again for the post
    // events.
    lv_draw_obj_opa = opa;
    if(!draw_event(obj, LV_EVENT_DRAW_POST_BEGIN, layer) || !draw_event(obj, LV_EVENT_DRAW_POST, layer)) {
        layer->_clip_area = clip_saved;
        return;
    }
    draw_event(obj, LV_EVENT_DRAW_POST_END, layer);
    layer->_clip_area = clip_saved;
}

void lv_obj_draw(lv_obj_t* obj, lv_layer_t* layer, lv_opa_t parent_opa) {
    if(lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN)) return;
    lv_area_t area = obj->coords;
    // The outline lies outside the coordinates, so the test against the clip uses the enlarged
    // area; otherwise a redraw touching only the outline would leave it out.
    const int32_t ext = ext_size(obj);
    area.x1 -= ext, area.y1 -= ext, area.x2 += ext, area.y2 += ext;
    lv_area_t clip;
    if(!lv_area_intersect(&clip, &area, &layer->_clip_area)) return;
    // Opacity builds up from parent to child. Once it falls below the minimum, the object and all
    // its children are skipped.
    const lv_opa_t opa = lv_opa_mix(parent_opa, lv_obj_get_style_opa(obj, LV_PART_MAIN));
    if(opa < LV_OPA_MIN) return;
    const lv_opa_t opa_layered = lv_obj_get_style_opa_layered(obj, LV_PART_MAIN);
    const lv_blend_mode_t blend = lv_obj_get_style_blend_mode(obj, LV_PART_MAIN);
    const bool clip_corner =
        lv_obj_get_style_clip_corner(obj, LV_PART_MAIN) && lv_obj_get_style_radius(obj, LV_PART_MAIN) > 0;
    // The usual case draws straight into the target. The extra buffer is needed only for layered
    // opacity, a special blend mode or rounded corners that cut the children.
    if(opa_layered >= LV_OPA_MAX && blend == LV_BLEND_MODE_NORMAL && !clip_corner) {
        draw_content(obj, layer, opa);
        return;
    }
    if(opa_layered < LV_OPA_MIN) return;
    // Drawn alone into a transparent layer, then blended as one picture.
    lv_draw_buf_t* buf = lv_draw_buf_create(uint32_t(lv_area_get_width(&clip)), uint32_t(lv_area_get_height(&clip)),
                                            LV_COLOR_FORMAT_ARGB8888, 0);
    lv_layer_t sub;
    lv_layer_init_draw_buf(&sub, buf);
    // The buffer is only as large as the visible part, so its area is set to the clip; drawing can
    // then keep using screen coordinates.
    sub.buf_area = clip;
    sub._clip_area = clip;
    sub.parent = layer;
    // opa_layered is left out here and applied once to the finished picture, so overlapping
    // children do not show through one another.
    draw_content(obj, &sub, opa);
    // The mask follows the object's full box, not the clip, so the corners stay in place when only
    // part of the object is redrawn.
    if(clip_corner) lv_draw_layer_mask_round(&sub, &obj->coords, lv_obj_get_style_radius(obj, LV_PART_MAIN));
    lv_draw_layer(layer, &sub, opa_layered, blend);
    lv_draw_buf_destroy(buf);
}

// Redraws one dirty area in the frame buffer. Clip and clearing share the same rectangle, so
// pixels outside it keep the previous frame's content.
static void render_area(lv_display_t* disp, const lv_area_t* area) {
    lv_layer_t layer;
    lv_layer_init_draw_buf(&layer, &disp->buf);
    layer._clip_area = *area;
    // Whatever no object covers is black.
    lv_draw_buf_clear(&disp->buf, area);
    // Order matters: later roots are drawn over earlier ones. A root may be null after its screen
    // was deleted.
    lv_obj_t* roots[] = {disp->bottom_layer, disp->act_scr, disp->top_layer, disp->sys_layer};
    for(lv_obj_t* root : roots) {
        if(root) lv_obj_draw(root, &layer, LV_OPA_COVER);
    }
    // Descriptors filled from objects outside a refresh draw at full opacity.
    lv_draw_obj_opa = LV_OPA_COVER;
}

void lv_refr_now(lv_display_t* disp) {
    // Null refreshes every display in turn.
    if(!disp) {
        for(lv_display_t* d = lv_global.displays; d; d = d->next) lv_refr_now(d);
        return;
    }
    lv_display_t* saved = lv_global.disp_refreshing;
    lv_global.disp_refreshing = disp;
    // A start handler may delete the display, after which disp must not be read again.
    if(lv_display_send_event(disp, LV_EVENT_REFR_START, nullptr) != LV_RESULT_OK) return;
    lv_obj_t* roots[] = {disp->bottom_layer, disp->act_scr, disp->top_layer, disp->sys_layer};
    for(lv_obj_t* root : roots) {
        // Layout comes before the dirty list is looked at, because moving objects adds areas to
        // it; once rendering is set they would be ignored.
        if(root && root->layout_inv) lv_obj_layout_screen(root);
    }
    // The areas stay in the list when there is no buffer or a flush is still running, so a later
    // refresh draws them.
    if(disp->inv_p == 0 || !disp->has_buf || disp->flushing) {
        lv_global.disp_refreshing = saved;
        return;
    }
    join_areas(disp);
    lv_display_send_event(disp, LV_EVENT_RENDER_START, nullptr);
    disp->rendering = true;
    for(uint32_t i = 0; i < disp->inv_p; i++) render_area(disp, &disp->inv_areas[i]);
    disp->rendering = false;
    // Emptied before the ready event, so areas invalidated by its handlers are kept for the next
    // refresh.
    disp->inv_p = 0;
    lv_display_send_event(disp, LV_EVENT_RENDER_READY, nullptr);
    lv_area_t full;
    lv_area_set(&full, 0, 0, disp->hor_res - 1, disp->ver_res - 1);
    if(disp->flush_cb) {
        // Set before the callback, since a driver that finishes at once calls
        // lv_display_flush_ready from inside it; set afterwards, the flag would stay true and
        // block further frames.
        disp->flushing = true;
        lv_display_send_event(disp, LV_EVENT_FLUSH_START, &full);
        // The driver gets the whole frame even if only a small area was redrawn.
        disp->flush_cb(disp, &full, disp->buf.data);
        lv_display_send_event(disp, LV_EVENT_FLUSH_FINISH, &full);
    }
    lv_display_send_event(disp, LV_EVENT_REFR_READY, nullptr);
    lv_global.disp_refreshing = saved;
}

static void refr_timer_cb(lv_timer_t* timer) {
    lv_refr_now(static_cast<lv_display_t*>(lv_timer_get_user_data(timer)));
}

// A refresh with nothing to lay out or draw and nobody told of its start changes nothing.
static bool refr_timer_idle(lv_timer_t* timer) {
    const lv_display_t* disp = static_cast<lv_display_t*>(lv_timer_get_user_data(timer));
    // With areas waiting or a flush still running there is work left for a later run.
    if(disp->inv_p != 0 || disp->flushing) return false;
    const lv_obj_t* roots[] = {disp->bottom_layer, disp->act_scr, disp->top_layer, disp->sys_layer};
    for(const lv_obj_t* root : roots) {
        if(root && root->layout_inv) return false;
    }
    const lv_event_list_t& events = disp->event_list;
    // A live handler for the refresh start, or for all events, expects to be called at every
    // period. Handlers of the later events do not count, since those are sent only when something
    // is drawn.
    for(uint32_t i = 0; i < events.count; i++) {
        const lv_event_dsc_t* dsc = events.dsc[i];
        if(!dsc->removed && (dsc->filter == LV_EVENT_ALL || dsc->filter == LV_EVENT_REFR_START)) return false;
    }
    return true;
}

lv_display_t* lv_refr_get_disp_refreshing(void) {
    return lv_global.disp_refreshing;
}

void lv_refr_set_disp_refreshing(lv_display_t* disp) {
    lv_global.disp_refreshing = disp;
}

void lv_theme_apply(lv_obj_t* obj) {
    lv_theme_t* theme = lv_theme_get_from_obj(obj);
    if(!theme) return;
    // Parents first, so a theme built on another adds to it.
    lv_theme_t* chain[8];
    int n = 0;
    // The chain is collected from the theme up to its parents, at most 8 deep.
    for(lv_theme_t* t = theme; t && n < 8; t = t->parent) chain[n++] = t;
    // Walked backwards: for a theme with one parent, chain[1], the parent, is applied first and
    // chain[0] last.
    while(n--) {
        if(chain[n]->apply_cb) chain[n]->apply_cb(chain[n], obj);
    }
}

// A null object asks for the default display's theme. Null comes back when there is no display or
// it has no theme, and lv_theme_apply then does nothing.
lv_theme_t* lv_theme_get_from_obj(lv_obj_t* obj) {
    lv_display_t* disp = obj ? lv_obj_get_display(obj) : lv_global.default_display;
    return disp ? disp->theme : nullptr;
}
