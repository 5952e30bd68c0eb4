/*
 * Runs a loaded app's script behind a loading screen and leaves when the script ends, fails or is
 * stopped. Entry builds the screen, allocates a runner context and starts the entry script. Script
 * events arrive on the app thread and the long Back on the GUI thread; both are only posted, and
 * on_event answers them by going to the previous scene or to the status screen. Exit stops the
 * program first, then releases the context, the widgets, the canvas elements and the runner.
 * SceneRun holds the handles between these steps.
 */
#include "../js_app_launcher_i.h"

#include "apps_menu_control.h"

#include <anim_player.h>
#include <canvas.h>
#include <flex_layout.h>
#include <gui.h>
#include <input.h>
#include <label.h>

#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>

#define TAG JS_APP_LAUNCHER_TAG

namespace {

// The error decides where finish goes. The run handle stays set until the program has been joined,
// which tells on_exit whether the context may be freed.
struct SceneRun {
    FlexLayout* front_row;
    AnimPlayer* front_spinner;
    FlexLayout* back_column;
    AnimPlayer* back_spinner;
    JsRunner* runner;
    JsRunnerContextHandle* context;
    JsRunnerExecutionHandle* run;
    JsRunnerError error;
};

SceneRun* data_of(JsAppLauncher* launcher) {
    return reinterpret_cast<SceneRun*>(scene_manager_get_scene_data(launcher->scene_manager, JsAppLauncherSceneRun));
}

// GUI thread, System layer: a long Back stops the program whatever the app's own screen does with keys.
bool system_input_callback(const InputEvent* event, void* context) {
    if(event->key != InputKeyBack || event->type != InputTypeLong) return false;
    js_app_launcher_post_event(static_cast<JsAppLauncher*>(context), JsAppLauncherEventStopRequested, true);
    return true;
}

// App thread.
void console_callback(JsRunnerConsoleSeverity severity, const char* text, size_t length, JsRunnerConsoleSeparator,
                      void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    static const TekoLogLevel kLevels[] = {TekoLogLevelDebug, TekoLogLevelInfo, TekoLogLevelWarn, TekoLogLevelError};
    // A severity past the last known one is logged as info instead of reading beyond the table.
    const TekoLogLevel level = severity <= JsRunnerConsoleSeverityError ? kLevels[severity] : TekoLogLevelInfo;
    // The length bounds the print, so the text needs no terminating zero.
    teko_log_print_format(level, launcher->app_id, "%.*s", static_cast<int>(length), text);
}

// App thread.
void event_callback(const JsRunnerEvent* event, void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    if(event->type == JsRunnerEventTypeScriptStarted) {
        js_app_launcher_post_event(launcher, JsAppLauncherEventScriptStarted, false);
        return;
    }
    if(event->error == JsRunnerErrorNone) {
        js_app_launcher_post_event(launcher, JsAppLauncherEventScriptFinished, false);
        return;
    }
    TEKO_LOG_E(TAG, "Error running JS app: %s", js_runner_get_error_message(event->error));
    // The error travels inside the event number: an error numbered 3 is posted as 259, and
    // on_event subtracts 256 again. The base lies above the other event numbers, so they cannot
    // collide.
    js_app_launcher_post_event(launcher, uint32_t(JsAppLauncherEventScriptError) + event->error, false);
}

AnimPlayer* spinner(Widget* parent, const char* path) {
    AnimPlayer* player = anim_player_alloc(parent);
    anim_player_set_source(player, path);
    anim_player_start(player);
    return player;
}

void show_loading(JsAppLauncher* launcher, SceneRun* scene) {
    gui_lock(launcher->gui);
    scene->front_row = flex_layout_alloc(launcher->front_window, FlexLayoutTypeRow);
    Widget* row = flex_layout_get_base(scene->front_row);
    widget_set_width(row, LV_PCT(100));
    widget_set_height(row, LV_PCT(100));
    flex_layout_set_align(scene->front_row, FlexLayoutAlignStart, FlexLayoutAlignCenter, FlexLayoutAlignCenter);
    flex_layout_set_spacing(scene->front_row, 2);
    scene->front_spinner = spinner(row, "/ext/apps_assets/shared/animations/spinner_front_8x8.anim");
    label_set_text(label_alloc(row), "Loading...");

    scene->back_column = flex_layout_alloc(launcher->back_window, FlexLayoutTypeColumn);
    Widget* column = flex_layout_get_base(scene->back_column);
    widget_set_width(column, LV_PCT(100));
    widget_set_height(column, LV_PCT(100));
    flex_layout_set_align(scene->back_column, FlexLayoutAlignCenter, FlexLayoutAlignCenter, FlexLayoutAlignCenter);
    flex_layout_set_spacing(scene->back_column, 9);
    scene->back_spinner = spinner(column, "/ext/apps_assets/shared/animations/spinner_back_16x16.anim");
    label_set_text(label_alloc(column), "Loading...");
    gui_layer_add_input_callback(gui_get_layer(launcher->gui, GuiLayerIdSystem), system_input_callback, launcher);
    gui_unlock(launcher->gui);
}

void set_canvas_clear_on_back(bool clear) {
    auto* canvas = static_cast<CanvasSrv*>(teko_record_open(RECORD_CANVAS));
    canvas_set_clear_on_back(canvas, clear);
    teko_record_close(RECORD_CANVAS);
}

// A program that failed is not resumed: the apps menu would start it again at once, and after a crash that took
// the system down, on every start.
void fail(JsAppLauncher* launcher, JsRunnerError error) {
    apps_menu_forget_current_app();
    js_app_launcher_show_status(launcher, js_app_launcher_status_from_runner(error));
}

void on_enter(void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    teko_check(launcher->js_app, "only a loaded app runs");
    SceneRun* scene = data_of(launcher);
    // The screen comes first because on_exit frees both layouts and removes the input callback
    // without checks, also when the start below fails.
    show_loading(launcher, scene);
    // Opened before the steps that can fail, since on_exit closes the record whether or not a
    // program was started.
    scene->runner = static_cast<JsRunner*>(teko_record_open(RECORD_JS_RUNNER));
    if(launcher->runner_stuck) {
        // The program of an earlier run never ended: its thread holds the runner.
        scene->error = JsRunnerErrorResource;
    } else {
        const JsRunnerContextInitResult made = js_runner_context_alloc(
            scene->runner, launcher->app_id, launcher->js_app_info.manifest.heap_size, console_callback, launcher);
        scene->error = made.error;
        scene->context = made.handle;
    }
    if(scene->error == JsRunnerErrorNone) {
        const JsRunnerRunResult run =
            js_runner_run(scene->context, launcher->js_app_info.path.entry, event_callback, launcher);
        scene->error = run.error;
        scene->run = run.handle;
    }
    // Covers a stuck runner, a failed context and a failed run alike. Returning here leaves the
    // canvas setting untouched.
    if(scene->error != JsRunnerErrorNone) {
        fail(launcher, scene->error);
        return;
    }
    set_canvas_clear_on_back(false);
}

// A stop request leaves the error at none and so returns to the previous scene just like a normal
// end; the stopping itself is done in on_exit.
void finish(JsAppLauncher* launcher, SceneRun* scene) {
    if(scene->error == JsRunnerErrorNone) {
        scene_manager_previous_scene(launcher->scene_manager);
    } else {
        fail(launcher, scene->error);
    }
}

bool on_event(const SceneManagerEvent* event, void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    SceneRun* scene = data_of(launcher);
    // Reporting Back as handled keeps the scene in place; the user leaves a running program with
    // the long press instead.
    if(event->type == SceneManagerEventTypeBack) return true;
    if(event->type != SceneManagerEventTypeCustom) return false;
    switch(event->event) {
    case JsAppLauncherEventScriptStarted:
        gui_lock(launcher->gui);
        // The spinners are only paused: their layouts stay until on_exit frees them.
        anim_player_pause(scene->front_spinner);
        anim_player_pause(scene->back_spinner);
        gui_unlock(launcher->gui);
        return true;
    case JsAppLauncherEventScriptFinished:
    case JsAppLauncherEventStopRequested:
        finish(launcher, scene);
        return true;
    default:
        // Accepts 257 up to 256 plus JsRunnerErrorTimeout; a number outside that range is left
        // unhandled.
        if(event->event > JsAppLauncherEventScriptError &&
           event->event <= uint32_t(JsAppLauncherEventScriptError) + JsRunnerErrorTimeout) {
            scene->error = static_cast<JsRunnerError>(event->event - JsAppLauncherEventScriptError);
            finish(launcher, scene);
            return true;
        }
        return false;
    }
}

// A program asked to stop is waited for within a bound: one that keeps its thread busy (a loop that never
// yields) is reported, and the launcher goes on without the runner rather than hang the screen.
void stop_program(JsAppLauncher* launcher, SceneRun* scene) {
    js_runner_abort(scene->run);
    JsRunnerError joined = js_runner_join(scene->run, teko_ms_to_ticks(JS_APP_LAUNCHER_JOIN_TIMEOUT_MS));
    if(joined == JsRunnerErrorTimeout) {
        // The wider abort gets a wait of its own, so the two joins together can block for up to
        // 10000 ms, twice the 5000 ms bound.
        js_runner_abort_all(scene->runner);
        joined = js_runner_join(scene->run, teko_ms_to_ticks(JS_APP_LAUNCHER_JOIN_TIMEOUT_MS));
    }
    if(joined != JsRunnerErrorNone) {
        TEKO_LOG_E(TAG, "App %s did not stop within %u ms", launcher->app_id, 2 * JS_APP_LAUNCHER_JOIN_TIMEOUT_MS);
        // With the run handle still set, on_exit skips freeing the context. The flag makes later
        // entries to this scene end with JsRunnerErrorResource, which is shown as a load failure.
        launcher->runner_stuck = true;
        return;
    }
    scene->run = nullptr;
}

// Stopping comes first because the program's thread uses the launcher through its callbacks.
// Zeroing the scene data at the end gives the next entry null handles, which matters when that
// entry fails before a run exists: on_exit must then find nothing to stop.
void on_exit(void* context) {
    auto* launcher = static_cast<JsAppLauncher*>(context);
    SceneRun* scene = data_of(launcher);
    if(scene->run) stop_program(launcher, scene);
    set_canvas_clear_on_back(true);
    // A context whose program still runs cannot be freed; it is left to the runner.
    if(scene->context && !scene->run) js_runner_context_free(scene->context);
    gui_lock(launcher->gui);
    flex_layout_free(scene->front_row);
    flex_layout_free(scene->back_column);
    gui_layer_remove_input_callback(gui_get_layer(launcher->gui, GuiLayerIdSystem), system_input_callback);
    gui_unlock(launcher->gui);
    auto* canvas = static_cast<CanvasSrv*>(teko_record_open(RECORD_CANVAS));
    const CanvasResult cleared = canvas_delete_elements(canvas, launcher->app_id, nullptr);
    teko_record_close(RECORD_CANVAS);
    // An empty screen is a normal result: a script need not have drawn anything.
    if(cleared != CanvasResultOk && cleared != CanvasResultEmptyScreen) {
        TEKO_LOG_W(TAG, "Failed to clear canvas: %d", static_cast<int>(cleared));
    }
    teko_record_close(RECORD_JS_RUNNER);
    *scene = {};
}

} // namespace

const Scene js_app_launcher_scene_run = {on_enter, on_exit, on_event, sizeof(SceneRun)};
