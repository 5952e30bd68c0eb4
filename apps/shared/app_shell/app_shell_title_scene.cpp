/*
 * Runs a scene made of an animated card on the front, a still card on the back and a timer that
 * replays the front card's background animation. Enter stores the shell and the parameters first,
 * because the key callback, the timer callback and the event handler read them back from the
 * scene. A key press only posts an event to the shell, while the timer and the event handler work
 * on the front card under the GUI lock. Exit takes down what enter set up, and the scene can then
 * be entered again.
 */
#include "app_shell_title_scene.h"

#include <gui.h>
#include <input.h>

#include <core/check.h>

namespace {

// The timer starts with 1000 and is started again with 5000 from its own callback, so the waves
// come about 1, 6 and 11 s after enter.
constexpr uint32_t kFirstWaveMs = 1000;
constexpr uint32_t kWavePeriodMs = 5000;

// GUI thread, GUI lock held.
bool input_callback(const InputEvent* event, void* context) {
    teko_check(event && context);
    if(event->type != InputTypeShort || (event->key != InputKeyOk && event->key != InputKeyStart)) return false;
    auto* scene = static_cast<AppShellTitleScene*>(context);
    // The GUI lock is already held here, which is fine because sending never waits for the app
    // thread.
    app_shell_send_event(scene->shell, scene->params->open_event);
    return true;
}

void timer_callback(void* context) {
    auto* scene = static_cast<AppShellTitleScene*>(context);
    Gui* gui = app_shell_get_gui(scene->shell);
    gui_lock(gui);
    anim_title_card_run_background_anim(scene->front_card);
    gui_unlock(gui);
    if(scene->is_timer_initial_run) teko_event_loop_timer_start(scene->timer, kWavePeriodMs);
}

} // namespace

extern "C" {

void app_shell_title_scene_enter(AppShellTitleScene* scene, AppShell* shell, const AppShellTitleSceneParams* params) {
    teko_check(scene && shell && params);
    scene->shell = shell;
    scene->params = params;
    Gui* gui = app_shell_get_gui(shell);
    gui_lock(gui);
    gui_layer_add_input_callback(gui_get_layer(gui, GuiLayerIdMain), input_callback, scene);
    scene->front_card = anim_title_card_alloc(app_shell_get_front_scene_window(shell));
    anim_title_card_set_title(scene->front_card, params->title);
    anim_title_card_set_icon(scene->front_card, params->front_icon_animation);
    // The flag has to be false before the first enter; exit leaves it set, so later enters play
    // "steady".
    anim_title_card_run_icon_anim(scene->front_card, scene->is_not_first_enter ? "steady" : "enter");
    scene->is_not_first_enter = true;
    scene->back_card = title_card_alloc(app_shell_get_back_scene_window(shell));
    title_card_set_title(scene->back_card, params->title);
    title_card_set_icon(scene->back_card, params->back_icon);
    widget_set_visible(nav_bar_get_base(app_shell_get_back_nav_bar(shell)), false);
    gui_unlock(gui);
    scene->is_timer_initial_run = true;
    scene->timer = teko_event_loop_timer_alloc(app_shell_get_event_loop(shell), timer_callback,
                                               TekoEventLoopTimerTypePeriodic, scene);
    teko_event_loop_timer_start(scene->timer, kFirstWaveMs);
}

bool app_shell_title_scene_event(AppShellTitleScene* scene, const SceneManagerEvent* event) {
    teko_check(scene && event);
    if(event->type == SceneManagerEventTypeBack) return true;
    if(event->type == SceneManagerEventTypeCustom && event->event == scene->params->about_to_exit_event) {
        Gui* gui = app_shell_get_gui(scene->shell);
        gui_lock(gui);
        anim_title_card_run_icon_anim(scene->front_card, "exit");
        gui_unlock(gui);
        return true;
    }
    return false;
}

void app_shell_title_scene_exit(AppShellTitleScene* scene) {
    teko_check(scene);
    Gui* gui = app_shell_get_gui(scene->shell);
    gui_lock(gui);
    gui_layer_remove_input_callback(gui_get_layer(gui, GuiLayerIdMain), input_callback);
    gui_unlock(gui);
    // The timer goes before the cards because its callback uses front_card, and outside the lock
    // because that callback takes the lock itself.
    teko_event_loop_timer_free(scene->timer);
    scene->timer = nullptr;
    gui_lock(gui);
    anim_title_card_free(scene->front_card);
    title_card_free(scene->back_card);
    gui_unlock(gui);
    scene->front_card = nullptr;
    scene->back_card = nullptr;
}

} // extern "C"
