#include "display_mirror.h"

#include <gui.h>
#include <widget_class.h>

#include <core/check.h>
#include <core/record.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kScale = 2;
constexpr int32_t kFrontWidth = 72;
constexpr int32_t kFrontHeight = 16;
constexpr int32_t kWidth = kFrontWidth * kScale;
constexpr int32_t kHeight = kFrontHeight * kScale;
constexpr size_t kFrontBytes = size_t(kFrontWidth * kFrontHeight * 3);
constexpr size_t kRowBytes = size_t(kWidth) * 3;
// The front's copy waits in the last bytes of the magnified picture: widening from the top writes each pair of
// rows below the copy's rows not yet read.
constexpr size_t kCopyOffset = size_t(kHeight) * kRowBytes - kFrontBytes;

} // namespace

struct DisplayMirror {
    Widget base;
    Gui* gui;
    lv_display_t* display; /**< the front display */
    lv_obj_t* mirror_image;
    uint8_t* pixels; /**< the magnified picture, RGB888 */
    lv_timer_t* refresh_timer;
    bool is_dirty;
    bool widen_pending; /**< the front's copy at kCopyOffset is newer than the picture */
};

namespace {

// The display removes its listeners by function only, so all mirrors share one listener.
std::vector<DisplayMirror*> g_mirrors;

void front_refreshed(lv_event_t*) {
    for(DisplayMirror* mirror : g_mirrors) mirror->is_dirty = true;
}

// The layer draws pictures at their own size, so the mirror keeps the magnified copy itself. Each source row
// is widened once; the rows below it are copies of that row.
void widen(DisplayMirror* mirror) {
    for(int32_t y = 0; y < kHeight; y += kScale) {
        const uint8_t* s = &mirror->pixels[kCopyOffset + size_t(y / kScale) * kFrontWidth * 3];
        uint8_t* row = &mirror->pixels[size_t(y) * kRowBytes];
        for(uint8_t* d = row; d < row + kRowBytes; s += 3) {
            const uint8_t b = s[0], g = s[1], r = s[2];
            for(int32_t k = 0; k < kScale; k++, d += 3) d[0] = b, d[1] = g, d[2] = r;
        }
        for(int32_t k = 1; k < kScale; k++) std::memcpy(row + size_t(k) * kRowBytes, row, kRowBytes);
    }
}

// The front is copied as it stands; the magnification waits for a draw of the mirror, which most refreshes never
// get (the back redraws far less often than the front).
void refresh(lv_timer_t* timer) {
    auto* mirror = static_cast<DisplayMirror*>(lv_timer_get_user_data(timer));
    if(!mirror->is_dirty) return;
    mirror->is_dirty = false;
    std::memcpy(mirror->pixels + kCopyOffset, gui_display_get_frame_buffer(mirror->gui, GuiDisplayIdFront),
                kFrontBytes);
    mirror->widen_pending = true;
    lv_obj_invalidate(mirror->mirror_image);
}

// The picture is drawn only as a child of the mirror, after the mirror's own drawing has begun.
void mirror_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    auto* mirror = reinterpret_cast<DisplayMirror*>(lv_event_get_current_target_obj(e));
    if(lv_event_get_code(e) != LV_EVENT_DRAW_MAIN_BEGIN || !mirror->widen_pending) return;
    widen(mirror);
    mirror->widen_pending = false;
}

// Until the front draws again a refresh copies nothing, so the GUI may sleep through it.
bool refresh_idle(lv_timer_t* timer) {
    return !static_cast<DisplayMirror*>(lv_timer_get_user_data(timer))->is_dirty;
}

void mirror_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* mirror = reinterpret_cast<DisplayMirror*>(obj);
    mirror->gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    mirror->display = gui_display_get_lv_display(mirror->gui, GuiDisplayIdFront);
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
    mirror_event,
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
