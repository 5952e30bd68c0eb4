// "Restarting device", then the restart. The wait is a timer of the app's loop, not a sleep of its thread, so the
// app still answers the desktop's and the loader's signals meanwhile; its keys are taken and ignored.

#include "../system_settings_i.h"

#include <core/event_loop_timer.h>

namespace {

constexpr uint32_t kRestartDelayMs = 2500;

struct SceneRestart {
    SystemSettingsStatusViews views;
    TekoEventLoopTimer* timer;
};

SceneRestart* data_of(SystemSettings* app) {
    return reinterpret_cast<SceneRestart*>(
        scene_manager_get_scene_data(app_shell_get_scene_manager(app->shell), SceneIdPowerRestart));
}

// App thread.
void restart(void* context) {
    power_reboot(static_cast<SystemSettings*>(context)->power, PowerRebootNormal);
}

void on_enter(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    SceneRestart* scene = data_of(app);
    scene->views = system_settings_status_views_alloc(app, "/ext/apps_assets/shared/animations/spinner_front_8x8.anim",
                                                      "/ext/apps_assets/shared/animations/spinner_back_16x16.anim",
                                                      true, "Restarting device");
    scene->timer =
        teko_event_loop_timer_alloc(app_shell_get_event_loop(app->shell), restart, TekoEventLoopTimerTypeOnce, app);
    teko_event_loop_timer_start(scene->timer, kRestartDelayMs);
}

bool on_event(const SceneManagerEvent*, void*) {
    return true;
}

void on_exit(void* context) {
    auto* app = static_cast<SystemSettings*>(context);
    SceneRestart* scene = data_of(app);
    teko_event_loop_timer_free(scene->timer);
    system_settings_status_views_free(app, &scene->views);
    scene->timer = nullptr;
}

} // namespace

extern "C" const Scene system_settings_scene_power_restart = {on_enter, on_exit, on_event, sizeof(SceneRestart)};
