#include "desktop_overlay.h"

#include <anim_player.h>

#include <core/check.h>

namespace {

constexpr uint32_t kFadeMs = 100;
constexpr char kMaskPath[] = "/ext/apps_assets/desktop/animations/horizontal_mask_transition_72x16.anim";

} // namespace

struct DesktopOverlay {
    Gui* gui;
    Widget* fade_out_widget;
    AnimPlayer* mask_anim;
    bool show_requested;
};

namespace {

void fade_step(void* var, int32_t value) {
    lv_obj_set_style_bg_opa(static_cast<lv_obj_t*>(var), lv_opa_t(value), LV_PART_MAIN);
}

void mask_frame(AnimPlayer* player, const AnimFileFrameInfo* info, void*) {
    if(info->flags & AnimFileFrameFlagFinished) widget_set_visible(anim_player_get_base(player), false);
}

} // namespace

DesktopOverlay* desktop_overlay_alloc(Gui* gui) {
    teko_check(gui != nullptr);
    auto* overlay = new DesktopOverlay{gui, nullptr, nullptr, false};
    gui_lock(gui);
    Widget* root = gui_layer_get_root_widget(gui_get_layer(gui, GuiLayerIdSystem), GuiDisplayIdFront);
    const GuiDisplayParameters* front = gui_display_get_parameters(GuiDisplayIdFront);
    overlay->fade_out_widget = widget_alloc(root);
    widget_set_size(overlay->fade_out_widget, int32_t(front->width), int32_t(front->height));
    widget_set_background_color(overlay->fade_out_widget, Color{0, 0, 0, 0});
    widget_set_visible(overlay->fade_out_widget, false);
    overlay->mask_anim = anim_player_alloc(root);
    Widget* mask = anim_player_get_base(overlay->mask_anim);
    widget_set_visible(mask, false);
    if(anim_player_set_source(overlay->mask_anim, kMaskPath)) {
        anim_player_set_section(overlay->mask_anim, AnimFilePlayFlagNone, "default");
        anim_player_set_frame_callback(overlay->mask_anim, mask_frame, nullptr);
        anim_player_pause(overlay->mask_anim);
        widget_set_blend_mode(mask, WidgetBlendModeMultiply);
    }
    gui_unlock(gui);
    return overlay;
}

void desktop_overlay_show(DesktopOverlay* overlay, DesktopOverlayTransitionType type) {
    teko_check(overlay != nullptr && type < DesktopOverlayTransitionTypesCount);
    if(type != DesktopOverlayTransitionTypeNone) {
        gui_lock(overlay->gui);
        // Whatever came onto the System layer since, the cover goes over it.
        widget_move_to_foreground(overlay->fade_out_widget);
        widget_set_visible(overlay->fade_out_widget, true);
        lv_anim_t a;
        lv_anim_init(&a);
        lv_anim_set_var(&a, overlay->fade_out_widget);
        lv_anim_set_exec_cb(&a, fade_step);
        lv_anim_set_values(&a, 0, 255);
        lv_anim_set_duration(&a, kFadeMs);
        lv_anim_set_path_cb(&a, lv_anim_path_ease_in_out);
        lv_anim_start(&a);
        gui_unlock(overlay->gui);
    }
    overlay->show_requested = true;
}

void desktop_overlay_hide(DesktopOverlay* overlay, DesktopOverlayTransitionType type) {
    teko_check(overlay != nullptr && type < DesktopOverlayTransitionTypesCount);
    gui_lock(overlay->gui);
    // A fade still running would otherwise keep darkening the hidden cover for the next show.
    lv_anim_delete(overlay->fade_out_widget, fade_step);
    widget_set_visible(overlay->fade_out_widget, false);
    if(type != DesktopOverlayTransitionTypeNone) {
        const char* section = type == DesktopOverlayTransitionTypeUp ? "right_to_left" : "left_to_right";
        if(anim_player_set_section(overlay->mask_anim, AnimFilePlayFlagNone, section)) {
            Widget* mask = anim_player_get_base(overlay->mask_anim);
            widget_move_to_foreground(mask);
            widget_set_visible(mask, true);
            anim_player_start(overlay->mask_anim);
        }
    }
    gui_unlock(overlay->gui);
    overlay->show_requested = false;
}

bool desktop_overlay_show_requested(const DesktopOverlay* overlay) {
    teko_check(overlay != nullptr);
    return overlay->show_requested;
}
