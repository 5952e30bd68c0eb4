// Stand-ins for the settings apps that are not built yet: the settings menu lists them as the real ones will
// list themselves, and each opens to its name with Back returning to the list. Delete a row here when its app
// lands.

#include "stubs.h"

#include <app_shell.h>
#include <font_registry.h>
#include <gui.h>
#include <label.h>
#include <settings_helpers/app_desc.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTag = "Stub";

// Keyed by appid. The title serves both the menu's descriptor and the shell's location, while the
// icons go to the descriptor alone.
struct StandIn {
    const char* appid;
    const char* title;
    const char* front_icon;
    const char* back_icon;
};

// Works by joining adjacent literals, so both arguments must be string literals: ("ble_settings",
// "ble_back_11x11") gives "/ext/apps_assets/ble_settings/images/ble_back_11x11.image".
#define SETTINGS_ICON(app, name) "/ext/apps_assets/" app "/images/" name ".image"

// The icons of each app's resting state (nothing configured, nothing connected).
constexpr StandIn kStandIns[] = {
    {"ble_settings", "Bluetooth", SETTINGS_ICON("ble_settings", "ble_front_gray_8x8"),
     SETTINGS_ICON("ble_settings", "ble_back_11x11")},
    {"wifi_settings", "Wi-Fi", SETTINGS_ICON("wifi_settings", "wifi_front_gray_8x8"),
     SETTINGS_ICON("wifi_settings", "wifi_back_11x11")},
    {"matter_settings", "Smart home", SETTINGS_ICON("matter_settings", "house_front_8x8"),
     SETTINGS_ICON("matter_settings", "house_back_11x11")},
    {"account_settings", "Account", SETTINGS_ICON("account_settings", "account_front_gray_8x8"),
     SETTINGS_ICON("account_settings", "account_back_11x11")},
    {"firmware_settings", "Firmware", SETTINGS_ICON("firmware_settings", "microchip_front_8x8"),
     SETTINGS_ICON("firmware_settings", "microchip_back_11x11")},
    {"system_settings", "System", SETTINGS_ICON("system_settings", "system_settings_front_8x8"),
     SETTINGS_ICON("system_settings", "system_settings_back_11x11")},
};

// Null for an appid without a row is a normal result: both callers then fall back to the name they
// were given.
const StandIn* find(const char* appid) {
    for(const StandIn& stand_in : kStandIns) {
        if(strcmp(stand_in.appid, appid) == 0) return &stand_in;
    }
    return nullptr;
}

void describe(const char* name, const char* appid, SettingsAppDescriptor* descriptor) {
    const StandIn* stand_in = find(appid);
    // Without a row just the two titles are set; the icons in the descriptor stay as the caller
    // left them.
    if(!stand_in) {
        teko_string_set_str(descriptor->front_title, name);
        teko_string_set_str(descriptor->back_title, name);
        return;
    }
    settings_app_descriptor_set(descriptor, stand_in->title, stand_in->front_icon, stand_in->back_icon);
}

// State of one run. It lives on the stack of velmora_stub_settings_app and reaches the scene
// callbacks as their context; the labels are valid from stand_in_enter to stand_in_exit.
struct StandInApp {
    AppShell* shell;
    const char* name;
    const char* appid;
    Label* front_label;
    Label* back_label;
};

// Changes the widget tree without locking, so the caller must hold the GUI lock. The caller also
// frees the label.
Label* name_label(Widget* parent, const char* name) {
    Label* label = label_alloc(parent);
    label_set_font(label, FONT_REGISTRY_PATH_REGULAR_5);
    label_set_text_color(label, Color{0xFF, 0xFF, 0xFF, 0xFF});
    label_set_text(label, name);
    widget_set_align(label_get_base(label), AlignCenter);
    return label;
}

void stand_in_enter(void* context) {
    auto* app = static_cast<StandInApp*>(context);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    app->front_label = name_label(app_shell_get_front_scene_window(app->shell), app->name);
    app->back_label = name_label(app_shell_get_back_scene_window(app->shell), app->name);
    gui_unlock(gui);
}

bool stand_in_event(const SceneManagerEvent* event, void* context) {
    auto* app = static_cast<StandInApp*>(context);
    // Only asks the shell to leave; the labels are still on screen here and are freed by
    // stand_in_exit.
    if(event->type == SceneManagerEventTypeBack) app_shell_leave_to_settings_menu(app->shell, app->appid);
    return false;
}

void stand_in_exit(void* context) {
    auto* app = static_cast<StandInApp*>(context);
    Gui* gui = app_shell_get_gui(app->shell);
    gui_lock(gui);
    label_free(app->front_label);
    label_free(app->back_label);
    gui_unlock(gui);
}

// The callbacks are given by position as enter, exit, event, which is not the order they are
// defined in above.
const Scene kStandInScene = {stand_in_enter, stand_in_exit, stand_in_event, 0};
const SceneArray kStandInScenes[] = {&kStandInScene};

} // namespace

extern "C" int32_t velmora_stub_settings_app(const char* name, const char* appid, const char* const* records,
                                             void* context) {
    // One entry point serves two kinds of call. A context that carries a descriptor asks for the
    // menu entry alone, so this returns before any record is published or any screen is built.
    if(SettingsAppDescriptor* descriptor = settings_app_descriptor_from_argument(context)) {
        describe(name, appid, descriptor);
        return 0;
    }
    TEKO_LOG_W(kTag, "App %s is not available in this build", name);
    // The records are published for callers that wait on them; the stand-in itself needs none of them.
    for(const char* const* record = records; *record; record++) {
        // The block is not freed when the app ends, so the record outlives the run; on the next
        // run the check finds it and creates nothing.
        if(!teko_record_exists(*record)) teko_record_create(*record, calloc(1, 64));
    }
    const StandIn* stand_in = find(appid);
    AppShellConfig config = app_shell_settings_app_config(kStandInScenes, 1);
    config.location = stand_in ? stand_in->title : name;
    config.input_queue_depth = 4;
    config.event_queue_depth = 4;
    // The shell is null until app_shell_alloc returns. The scene callbacks read it, so the first
    // scene must not be entered before the assignment below.
    StandInApp app = {nullptr, name, appid, nullptr, nullptr};
    // Opened before the shell exists, so that the registry is there when name_label sets its font
    // under the GUI lock; closed only after the shell is gone.
    teko_record_open(RECORD_FONT_REGISTRY);
    app.shell = app_shell_alloc(&config, &app);
    app_shell_show(app.shell);
    scene_manager_next_scene(app_shell_get_scene_manager(app.shell), 0);
    app_shell_run(app.shell);
    app_shell_hide(app.shell);
    app_shell_free(app.shell);
    teko_record_close(RECORD_FONT_REGISTRY);
    return 0;
}
