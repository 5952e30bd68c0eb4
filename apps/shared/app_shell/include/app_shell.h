#pragma once

// The skeleton that the menus and the settings apps share: the app thread's event loop with an input queue and
// an event queue, a scene manager over the app's scenes, a window on the front display and, on the back, a
// column of a navigation bar over a window, all on the GUI's Main layer.
//
//   app->shell = app_shell_alloc(&config, app);    // the loop, queues, scene manager, shell records
//   ... open the app's own records, make its model ...
//   app_shell_show(app->shell);                    // the windows, the Back road
//   scene_manager_next_scene(app_shell_get_scene_manager(app->shell), 0);
//   app_shell_run(app->shell);                     // until signal 0 or app_shell_stop
//   app_shell_hide(app->shell);                    // the scenes' exit, the windows gone
//   ... free the model, close the app's records ...
//   app_shell_free(app->shell);
//
// Keys: a Short Back goes through the input queue to scene_manager_handle_back_event; every other key reaches the
// GUI modules the scenes made (each list or control twice, one a display, only the front copy reporting).
// Events reach the scenes' event handler through app_shell_send_event (user actions, one each) or
// app_shell_send_notice (news from other threads, coalesced: the scene re-reads the state). Neither ever waits
// for room in a queue, so no poster, the GUI thread included, is held up by an app that is busy.

#include <scene_manager.h>

#include <flex_layout.h>
#include <nav_bar.h>
#include <status_lights.h>
#include <widget.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AppShell AppShell;
typedef struct TekoEventLoop TekoEventLoop;
typedef struct Gui Gui;
typedef struct Desktop Desktop;
typedef struct FrontDisplaySrv FrontDisplaySrv;
typedef struct BackDisplaySrv BackDisplaySrv;

/** The settings apps' bar image, unless an app's bar says otherwise. */
#define APP_SHELL_SETTINGS_HEADER_IMAGE "/ext/apps_assets/settings/images/settings_back_12x12.image"
/** The app every settings app hands the screen back to. */
#define APP_SHELL_SETTINGS_MENU_APPID "settings_menu"
/** The most notices an app may name. */
#define APP_SHELL_NOTICES_MAX 31u

typedef struct {
    const SceneArray* scenes; /**< kept: must outlive the shell */
    uint32_t scene_count;
    uint32_t input_queue_depth;
    uint32_t event_queue_depth;

    // The back column's navigation bar.
    const char* header_image; /**< null: none */
    const char* header_text; /**< null: none */
    const char* location; /**< null: none pushed */
    int32_t bar_height;
    int32_t bar_padding_left;
    int32_t bar_padding_right;
    int32_t bar_padding_top;
    int32_t bar_padding_bottom;
    int32_t column_spacing;
    bool bar_hidden; /**< until a scene shows it */

    /** With its own handler, signal 1 sends the notice `about_to_exit_event` and signal 0 stops the loop;
     * without, the loop's default handler stays (signal 0 stops it, signal 1 is not handled). */
    bool own_signal_handler;
    uint32_t about_to_exit_event;
    /** The events that other threads post as notices (about_to_exit_event is one already). */
    const uint32_t* notice_events;
    size_t notice_count;

    /** Whether the shell holds the records "front_display" and "back_display" too. */
    bool hold_displays;
} AppShellConfig;

/** The settings apps' shell: the settings bar image, bar 16 high with padding (1, 0, 0, 2), both queues 8 deep,
 * the app's own signal handler with AboutToExit 0 and the displays held; the app then sets its scenes and its
 * bar's texts, and what differs. */
AppShellConfig app_shell_settings_app_config(const SceneArray* scenes, uint32_t scene_count);

/** The event loop, both queues, the app's signal handler and the scene manager (its scenes get `context`),
 * and the records "gui" and "desktop" (and the displays'). On the app thread. */
AppShell* app_shell_alloc(const AppShellConfig* config, void* context);
/** Takes the GUI lock: the Main layer's Back road, the front window, the back column with its bar and window;
 * then the two queues join the loop. */
void app_shell_show(AppShell* shell);
/** Runs the loop until it is stopped. */
void app_shell_run(AppShell* shell);
/** From any thread: the loop ends at its next turn. */
void app_shell_stop(AppShell* shell);
/** The current scene's exit and the scene data, then (GUI lock taken) the Back road and the windows. */
void app_shell_hide(AppShell* shell);
/** The shell records, both queues, the signal handler (none is left) and the loop. */
void app_shell_free(AppShell* shell);

/** What a Short Back does, for a scene that takes another key as Back: the scene manager's Back, and once no
 * scene is left the bar hidden too. On the app thread. */
void app_shell_back(AppShell* shell);

SceneManager* app_shell_get_scene_manager(AppShell* shell);
/** For the scenes' timers; owner (app thread) only. */
TekoEventLoop* app_shell_get_event_loop(AppShell* shell);
Gui* app_shell_get_gui(AppShell* shell);
Desktop* app_shell_get_desktop(AppShell* shell);
/** Null unless the shell holds the displays. */
FrontDisplaySrv* app_shell_get_front_display(AppShell* shell);
BackDisplaySrv* app_shell_get_back_display(AppShell* shell);
Widget* app_shell_get_front_scene_window(AppShell* shell);
Widget* app_shell_get_back_scene_window(AppShell* shell);
FlexLayout* app_shell_get_back_container(AppShell* shell);
NavBar* app_shell_get_back_nav_bar(AppShell* shell);

/** A user's action as a custom event. Any thread (the GUI thread's callbacks too) and never waits: a full queue
 * drops the event with a warning; on the app thread itself it is delivered after what is queued. */
bool app_shell_send_event(AppShell* shell, uint32_t event);
/** News from another thread (a state that changed, a coming exit) as a custom event that the scene takes as a
 * reason to look again: posts of the same notice before the app thread has taken it make one. Any thread or
 * interrupt; never waits. A notice not named in the configuration is fatal. */
void app_shell_send_notice(AppShell* shell, uint32_t event);

// Each takes the GUI lock.
void app_shell_push_location(AppShell* shell, const char* location);
void app_shell_pop_location(AppShell* shell);
void app_shell_set_bar_visible(AppShell* shell, bool visible);

/** Asks the desktop to replace this app by `name` (a row name or application id) with `args` (may be null);
 * false when the desktop's queue is full. */
bool app_shell_replace_app(AppShell* shell, const char* name, const char* args);
/** A settings app leaves: the settings menu comes up with the app's row `appid` selected. */
bool app_shell_leave_to_settings_menu(AppShell* shell, const char* appid);

/** A settings scene's preview of the status lights: the preset in the colour when entered (with the lights'
 * brightness held at 100 when `full_brightness`), everything back when exited. Waits for the lights' proxy. */
void app_shell_status_lights_preview_enter(StatusLightsPreset preset, Color color, bool full_brightness);
void app_shell_status_lights_preview_exit(bool full_brightness);

#ifdef __cplusplus
}
#endif
