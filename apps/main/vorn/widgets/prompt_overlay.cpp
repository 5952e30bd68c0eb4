/*
 * Plays a wave over its siblings at intervals, moves a target widget along with it and calls a
 * callback in between. An endless LVGL animation acts as the clock: its steps start the wave and
 * make the call, while the player's frame callback shifts the target. Holding Start stops the
 * clock, loops the idle section and keeps the target pressed down; releasing it starts the clock
 * anew.
 */
#include "prompt_overlay.h"

#include <anim_player_class.h>

#include <core/check.h>

#include <iterator>

namespace {

constexpr const char* kWaveAnim = "/ext/apps_assets/shared/animations/wave_invitation_72x16.anim";
constexpr uint32_t kFirstDelayMs = 1000;
constexpr uint32_t kPassMs = 3000;
constexpr int32_t kPressDepth = 2;

// How far the target sits below its place at each frame of the wave.
constexpr int8_t overlay_offset_animation[30] = {0, 0, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 0, 0, 0,
                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};

} // namespace

// player comes first because this class extends the anim player and of() relies on the shared
// address. The target is not owned: frames keep moving it, so set another one or nullptr before
// deleting it.
struct PromptOverlay {
    AnimPlayer player;
    Widget* target;
    uint32_t frame_idx;
    PromptOverlayCallback callback;
    void* callback_context;
    bool is_pressed;
    // The pass's last step: 1 starts the wave, 2 calls the callback.
    uint32_t time;
};

namespace {

PromptOverlay* of(lv_obj_t* obj) {
    return reinterpret_cast<PromptOverlay*>(obj);
}

lv_obj_t* obj_of(PromptOverlay* overlay) {
    return &overlay->player.base.obj;
}

void move_target(PromptOverlay* overlay, int32_t offset) {
    if(overlay->target) lv_obj_set_style_translate_y(&overlay->target->obj, offset, LV_PART_MAIN);
}

// Transparent rather than hidden between waves: a hidden widget would get no keys.
void stop_wave(PromptOverlay* overlay) {
    anim_player_pause(&overlay->player);
    lv_obj_set_style_opa(obj_of(overlay), LV_OPA_TRANSP, LV_PART_MAIN);
}

// Uses the offset at the current index, then advances; frame 6 puts the target 2 px down. The
// index stops at 30, past the table, where the offset is 0. While Start is held the index still
// advances but the target stays pressed.
void wave_frame(AnimPlayer*, const AnimFileFrameInfo* info, void* context) {
    auto* overlay = static_cast<PromptOverlay*>(context);
    // An error ends the wave just as its last frame does, so the target isn't left displaced.
    if(info->flags & (AnimFileFrameFlagFinished | AnimFileFrameFlagError)) {
        if(!overlay->is_pressed) move_target(overlay, 0);
        stop_wave(overlay);
        return;
    }
    const uint32_t idx = overlay->frame_idx;
    if(idx < std::size(overlay_offset_animation)) overlay->frame_idx++;
    if(!overlay->is_pressed) {
        move_target(overlay, idx < std::size(overlay_offset_animation) ? overlay_offset_animation[idx] : 0);
    }
}

void play_section(PromptOverlay* overlay, uint32_t frame_idx, AnimFilePlayFlag flags, const char* section) {
    overlay->frame_idx = frame_idx;
    lv_obj_set_style_opa(obj_of(overlay), LV_OPA_COVER, LV_PART_MAIN);
    anim_player_set_section(&overlay->player, flags, section);
    anim_player_start(&overlay->player);
}

void play_wave(PromptOverlay* overlay) {
    play_section(overlay, 0, AnimFilePlayFlagNone, "default");
}

// The wave at rest while Start is held; past the offset table, so the target stays put once released.
void show_idle(PromptOverlay* overlay) {
    play_section(overlay, std::size(overlay_offset_animation), AnimFilePlayFlagLoop, "idle");
}

// The value stays the same over many ticks, so a step acts when it changes. In a pass of 3000 ms,
// step 1 comes at about 1000 ms and step 2 at about 2000 ms.
void pass_step(void* var, int32_t value) {
    PromptOverlay* overlay = of(static_cast<lv_obj_t*>(var));
    const auto step = uint32_t(value);
    if(step == overlay->time) return;
    overlay->time = step;
    if(step == 1) {
        play_wave(overlay);
    } else if(step == 2 && overlay->callback) {
        overlay->callback(overlay->callback_context);
    }
}

// The first wave comes about 2000 ms after this call, the delay plus the way to step 1, and the
// callback about 1000 ms later. The delay isn't repeated, so both then recur every 3000 ms.
void start_passes(PromptOverlay* overlay) {
    overlay->time = 0;
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, overlay);
    lv_anim_set_exec_cb(&a, pass_step);
    lv_anim_set_values(&a, 0, 3);
    lv_anim_set_duration(&a, kPassMs);
    lv_anim_set_delay(&a, kFirstDelayMs);
    lv_anim_set_repeat_count(&a, LV_ANIM_REPEAT_INFINITE);
    lv_anim_start(&a);
}

// Returns true for press and release of Start; other keys and event types get false.
bool prompt_overlay_input_callback(Widget* widget, const InputEvent* event) {
    PromptOverlay* overlay = of(&widget->obj);
    if(event->key != InputKeyStart) return false;
    if(event->type == InputTypePress) {
        // Set before the idle section starts, so that its frames leave the target alone.
        overlay->is_pressed = true;
        show_idle(overlay);
        // Without the clock, no wave replaces the idle loop and no callback comes while the key is
        // held.
        lv_anim_delete(overlay, pass_step);
        move_target(overlay, kPressDepth);
        return true;
    }
    if(event->type == InputTypeRelease) {
        overlay->is_pressed = false;
        move_target(overlay, 0);
        // The idle loop plays on until step 1 of the new pass switches to the wave.
        start_passes(overlay);
        return true;
    }
    return false;
}

const WidgetClassData prompt_overlay_class_data = {prompt_overlay_input_callback, {nullptr, nullptr}, nullptr};

void prompt_overlay_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    PromptOverlay* overlay = of(obj);
    // Over its siblings, never laid out among them.
    lv_obj_add_flag(obj, LV_OBJ_FLAG_IGNORE_LAYOUT);
    lv_obj_set_style_blend_mode(obj, LV_BLEND_MODE_ADDITIVE, LV_PART_MAIN);
    anim_player_set_source(&overlay->player, kWaveAnim);
    anim_player_set_frame_callback(&overlay->player, wave_frame, overlay);
    // Starts out transparent; the first pass brings the wave into view.
    stop_wave(overlay);
    start_passes(overlay);
}

} // namespace

extern "C" {

const lv_obj_class_t prompt_overlay_lvgl_class = {
    .base_class = &anim_player_lvgl_class,
    .constructor_cb = prompt_overlay_constructor,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = const_cast<WidgetClassData*>(&prompt_overlay_class_data),
    .name = "widget-prompt-overlay",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(PromptOverlay),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

PromptOverlay* prompt_overlay_alloc(Widget* parent) {
    teko_check(parent);
    return of(widget_obj_create(&prompt_overlay_lvgl_class, &parent->obj));
}

void prompt_overlay_free(PromptOverlay* overlay) {
    teko_check(overlay);
    lv_obj_delete(obj_of(overlay));
}

Widget* prompt_overlay_get_base(PromptOverlay* overlay) {
    teko_check(overlay);
    return &overlay->player.base;
}

void prompt_overlay_set_animation_target(PromptOverlay* overlay, Widget* target) {
    teko_check(overlay);
    // Puts the old target back in its place before letting go of it; otherwise a change in
    // mid-wave would leave it shifted.
    move_target(overlay, 0);
    overlay->target = target;
}

void prompt_overlay_set_callback(PromptOverlay* overlay, PromptOverlayCallback callback, void* context) {
    teko_check(overlay);
    overlay->callback = callback;
    overlay->callback_context = context;
}

} // extern "C"
