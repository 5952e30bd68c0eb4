#include "display_mirror.h"

#include <gui_i.h>
#include <widget_i.h>

#include <core/check.h>
#include <core/record.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kScale = 2;
constexpr int32_t kWidth = 72 * kScale;
constexpr int32_t kHeight = 16 * kScale;

} // namespace

struct DisplayMirror {
    Widget base;
    Gui* gui;
    lv_display_t* display; /**< the front display */
    lv_obj_t* mirror_image;
    uint8_t* pixels; /**< the magnified picture, RGB888 */
    lv_timer_t* refresh_timer;
    bool is_dirty;
};

namespace {

// The display removes its listeners by function only, so all mirrors share one listener.
std::vector<DisplayMirror*> g_mirrors;

void front_refreshed(lv_event_t*) {
    for(DisplayMirror* mirror : g_mirrors) mirror->is_dirty = true;
}

// The layer draws pictures at their own size, so the mirror keeps the magnified copy itself.
void refresh(lv_timer_t* timer) {
    auto* mirror = static_cast<DisplayMirror*>(lv_timer_get_user_data(timer));
    if(!mirror->is_dirty) return;
    mirror->is_dirty = false;
    const uint8_t* front = gui_display_get_frame_buffer(mirror->gui, GuiDisplayIdFront);
    for(int32_t y = 0; y < kHeight; y++) {
        for(int32_t x = 0; x < kWidth; x++) {
            const uint8_t* s = &front[size_t((y / kScale) * 72 + x / kScale) * 3];
            uint8_t* d = &mirror->pixels[size_t(y * kWidth + x) * 3];
            d[0] = s[0], d[1] = s[1], d[2] = s[2];
        }
    }
    lv_obj_invalidate(mirror->mirror_image);
}

// Until the front draws again a refresh copies nothing, so the GUI may sleep through it.
bool refresh_idle(lv_timer_t* timer) {
    return !static_cast<DisplayMirror*>(lv_timer_get_user_data(timer))->is_dirty;
}

void mirror_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* mirror = reinterpret_cast<DisplayMirror*>(obj);
    mirror->gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    mirror->display = mirror->gui->displays[GuiDisplayIdFront].lv_display;
    mirror->pixels = static_cast<uint8_t*>(lv_malloc_zeroed(size_t(kWidth * kHeight * 3)));
    LV_ASSERT_MALLOC(mirror->pixels);
    mirror->mirror_image = lv_canvas_create(obj);
    lv_canvas_set_buffer(mirror->mirror_image, mirror->pixels, kWidth, kHeight, LV_COLOR_FORMAT_RGB888);
    lv_obj_set_size(mirror->mirror_image, kWidth, kHeight);
    lv_obj_center(mirror->mirror_image);
    if(g_mirrors.empty()) lv_display_add_event_cb(mirror->display, front_refreshed, LV_EVENT_REFR_READY, nullptr);
    g_mirrors.push_back(mirror);
    mirror->refresh_timer = lv_timer_create(refresh, DISPLAY_MIRROR_REFRESH_MS, mirror);
    lv_timer_set_idle_cb(mirror->refresh_timer, refresh_idle);
    mirror->is_dirty = true;
}

void mirror_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* mirror = reinterpret_cast<DisplayMirror*>(obj);
    g_mirrors.erase(std::find(g_mirrors.begin(), g_mirrors.end(), mirror));
    if(g_mirrors.empty()) lv_display_remove_event_cb(mirror->display, front_refreshed);
    lv_timer_delete(mirror->refresh_timer);
    lv_free(mirror->pixels);
    teko_record_close(RECORD_GUI);
}

const lv_obj_class_t display_mirror_lvgl_class = {
    &widget_lvgl_class,
    mirror_constructor,
    mirror_destructor,
    nullptr,
    nullptr,
    "widget-display-mirror",
    LV_PCT(100),
    LV_PCT(100),
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(DisplayMirror),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

} // namespace

extern "C" {

DisplayMirror* display_mirror_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&display_mirror_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return reinterpret_cast<DisplayMirror*>(obj);
}

void display_mirror_free(DisplayMirror* mirror) {
    teko_check(mirror);
    lv_obj_delete(&mirror->base.obj);
}

Widget* display_mirror_get_base(DisplayMirror* mirror) {
    teko_check(mirror);
    return &mirror->base;
}

} // extern "C"
