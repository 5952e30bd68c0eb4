/*
 * Draws a timer's picture from up to four stacked layers: a background animation, a progress
 * animation, a mask multiplied over them and a foreground image. A preset names the files, and a
 * layer without a path is left out. Setting a preset either builds the layers at once or first
 * plays a transition animation alone and builds them when it ends. Progress then moves the
 * progress animation between the two offsets of the preset.
 */
#include "timer_indicator.h"

#include <anim_player.h>
#include <image.h>
#include <widget_class.h>

#include <core/check.h>

#include <cstdlib>
#include <cstring>

namespace {

// The progress layer is seen through the indicator's own area, whatever its animation's size.
constexpr int32_t kProgressWidth = 41;
constexpr int32_t kProgressHeight = 16;

} // namespace

struct TimerIndicator {
    Widget base;
    // Holds the transition's player while a transition runs, so delete_layers() also ends a
    // transition.
    AnimPlayer* bg_anim;
    // Null during a transition and for a preset without a progress animation;
    // timer_indicator_set_progress() then does nothing.
    AnimPlayer* progress_anim;
    Image* progress_mask;
    Image* fg_image;
    // Paths point into the indicator's own copies: a preset may be applied long after the caller's strings.
    TimerIndicatorPreset current_preset;
};

namespace {

// Null stays null, since a null path means that the layer is left out.
char* copy_path(const char* path) {
    return path ? strdup(path) : nullptr;
}

// Takes only presets whose paths came from copy_path(), because it frees them. The reset at the
// end leaves null pointers, so a second call frees nothing.
void free_preset_paths(TimerIndicatorPreset& preset) {
    std::free(const_cast<char*>(preset.background_config.anim_path));
    std::free(const_cast<char*>(preset.progress_config.anim_path));
    std::free(const_cast<char*>(preset.progress_config.mask_path));
    std::free(const_cast<char*>(preset.foreground_config.image_path));
    preset = TimerIndicatorPreset{};
}

// Works in any state, from no layers to all four. Clearing the pointers afterwards keeps the next
// call from freeing a layer twice.
void delete_layers(TimerIndicator* indicator) {
    if(indicator->bg_anim) anim_player_free(indicator->bg_anim);
    if(indicator->progress_anim) anim_player_free(indicator->progress_anim);
    if(indicator->progress_mask) image_free(indicator->progress_mask);
    if(indicator->fg_image) image_free(indicator->fg_image);
    indicator->bg_anim = nullptr;
    indicator->progress_anim = nullptr;
    indicator->progress_mask = nullptr;
    indicator->fg_image = nullptr;
}

// The order of creation is the order of drawing. The mask has to come after both animations to
// darken them, and the foreground comes after the mask so that it keeps its full brightness.
void apply_preset(TimerIndicator* indicator) {
    delete_layers(indicator);
    const TimerIndicatorPreset& p = indicator->current_preset;
    Widget* base = &indicator->base;
    if(p.background_config.anim_path) {
        indicator->bg_anim = anim_player_alloc(base);
        anim_player_set_source(indicator->bg_anim, p.background_config.anim_path);
    }
    if(p.progress_config.anim_path) {
        indicator->progress_anim = anim_player_alloc(base);
        anim_player_set_source_ex(indicator->progress_anim, p.progress_config.anim_path,
                                  AnimPlayerOptionIntermediateInternalBuffer);
        widget_set_size(anim_player_get_base(indicator->progress_anim), kProgressWidth, kProgressHeight);
    }
    if(p.progress_config.mask_path) {
        indicator->progress_mask = image_alloc(base);
        image_set_source(indicator->progress_mask, p.progress_config.mask_path);
        widget_set_blend_mode(image_get_base(indicator->progress_mask), WidgetBlendModeMultiply);
    }
    if(p.foreground_config.image_path) {
        indicator->fg_image = image_alloc(base);
        image_set_source(indicator->fg_image, p.foreground_config.image_path);
    }
    // A rebuild puts progress back to the start offset. The last fraction is not stored, so the
    // caller has to send it again.
    timer_indicator_set_progress(indicator, 0.0f);
}

void transition_frame(AnimPlayer* player, const AnimFileFrameInfo* info, void* context) {
    auto* indicator = static_cast<TimerIndicator*>(context);
    // An error ends the transition just as the last frame does, so a broken animation cannot hold
    // the preset back.
    if(!(info->flags & (AnimFileFrameFlagFinished | AnimFileFrameFlagError))) return;
    anim_player_set_frame_callback(player, nullptr, nullptr);
    // Frees the player that called: it does nothing after its callback.
    apply_preset(indicator);
}

// Only the path copies are freed here. LVGL deletes child objects before it runs the parent's
// destructor, so the layers are already gone and must not be touched.
void timer_indicator_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    free_preset_paths(reinterpret_cast<TimerIndicator*>(obj)->current_preset);
}

} // namespace

extern "C" {

// There is no constructor: the layer pointers and the preset's paths have to start as null, which
// relies on the instance memory being zeroed at creation.
const lv_obj_class_t timer_indicator_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = nullptr,
    .destructor_cb = timer_indicator_destructor,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "widget-timer-indicator",
    .width_def = LV_SIZE_CONTENT,
    .height_def = LV_SIZE_CONTENT,
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(TimerIndicator),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

TimerIndicator* timer_indicator_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = widget_obj_create(&timer_indicator_lvgl_class, &parent->obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    return reinterpret_cast<TimerIndicator*>(obj);
}

void timer_indicator_free(TimerIndicator* indicator) {
    teko_check(indicator);
    lv_obj_delete(&indicator->base.obj);
}

Widget* timer_indicator_get_base(TimerIndicator* indicator) {
    teko_check(indicator);
    return &indicator->base;
}

void timer_indicator_set_preset(TimerIndicator* indicator, const TimerIndicatorPreset* preset,
                                const TimerIndicatorTransition* transition) {
    teko_check(indicator);
    teko_check(preset);
    // The plain copy takes over offsets and direction, then each path is replaced by a duplicate.
    // A path field added to the preset needs a line here and one in free_preset_paths(). The old
    // paths are freed only after the copying, so the caller may pass a preset that still points to
    // them.
    TimerIndicatorPreset copy = *preset;
    copy.background_config.anim_path = copy_path(preset->background_config.anim_path);
    copy.progress_config.anim_path = copy_path(preset->progress_config.anim_path);
    copy.progress_config.mask_path = copy_path(preset->progress_config.mask_path);
    copy.foreground_config.image_path = copy_path(preset->foreground_config.image_path);
    free_preset_paths(indicator->current_preset);
    indicator->current_preset = copy;
    if(!transition || !transition->anim_path) {
        apply_preset(indicator);
        return;
    }
    // If an earlier transition is still running, its player goes here together with its callback,
    // so only the newest preset gets applied.
    delete_layers(indicator);
    indicator->bg_anim = anim_player_alloc(&indicator->base);
    if(!anim_player_set_source(indicator->bg_anim, transition->anim_path) ||
       !anim_player_set_section(indicator->bg_anim, AnimFilePlayFlagNone, "default")) {
        // Without its transition the preset still has to show.
        apply_preset(indicator);
        return;
    }
    // From here on the preset waits in current_preset until transition_frame() sees a finished or
    // failed frame.
    anim_player_set_frame_callback(indicator->bg_anim, transition_frame, indicator);
}

void timer_indicator_set_progress(TimerIndicator* indicator, float fraction) {
    teko_check(indicator);
    if(!indicator->progress_anim) return;
    const auto& p = indicator->current_preset.progress_config;
    // Written so that a NaN (0 of 0 seconds) counts as the start.
    if(!(fraction > 0.0f)) fraction = 0.0f;
    if(fraction > 1.0f) fraction = 1.0f;
    // Linear between the two offsets: from 10 to 50 pixels, a fraction of 0.25 gives 10 + 40 *
    // 0.25 = 20.
    const float offset = float(p.start_offset_px) + float(p.end_offset_px - p.start_offset_px) * fraction;
    switch(p.direction) {
    case TimerIndicatorProgressDirectionHorizontal:
        anim_player_set_offset(indicator->progress_anim, offset, 0.0f);
        break;
    case TimerIndicatorProgressDirectionVertical:
        anim_player_set_offset(indicator->progress_anim, 0.0f, offset);
        break;
    default:
        teko_crash("Invalid TimerIndicatorProgressDirection value");
    }
}

void timer_indicator_enable_animations(TimerIndicator* indicator, bool enable) {
    teko_check(indicator);
    // The layers' animations run on regardless: a paused timer still shows its living picture.
    (void)enable;
}

} // extern "C"
