// Stand-ins for the settings apps that are not built yet: the settings menu lists them as the real ones will
// list themselves, and each opens to its name with Back returning to the list. Delete a row here when its app
// lands.

#include "stubs.h"

#include <app_shell.h>
#include <audio.h>
#include <brightness_control.h>
#include <font_registry.h>
#include <gui.h>
#include <label.h>
#include <settings_helpers/app_desc.h>
#include <teko_hal_nvm.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <core/state.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTag = "Stub";

enum class Extra { None, Volume, Brightness, DebugOnly };

struct StandIn {
    const char* appid;
    const char* title;
    const char* front_icon;
    const char* back_icon;
    Extra extra;
};

#define SETTINGS_ICON(app, name) "/ext/apps_assets/" app "/images/" name ".image"

// The icons of each app's resting state (nothing configured, nothing connected).
constexpr StandIn kStandIns[] = {
    {"ble_settings", "Bluetooth", SETTINGS_ICON("ble_settings", "ble_front_gray_8x8"),
     SETTINGS_ICON("ble_settings", "ble_back_11x11"), Extra::None},
    {"wifi_settings", "Wi-Fi", SETTINGS_ICON("wifi_settings", "wifi_front_gray_8x8"),
     SETTINGS_ICON("wifi_settings", "wifi_back_11x11"), Extra::None},
    {"matter_settings", "Smart home", SETTINGS_ICON("matter_settings", "house_front_8x8"),
     SETTINGS_ICON("matter_settings", "house_back_11x11"), Extra::None},
    {"account_settings", "Account", SETTINGS_ICON("account_settings", "account_front_gray_8x8"),
     SETTINGS_ICON("account_settings", "account_back_11x11"), Extra::None},
    {"sound_settings", "Sound", SETTINGS_ICON("sound_settings", "speaker_front_8x8"),
     SETTINGS_ICON("sound_settings", "speaker_back_100_11x11"), Extra::Volume},
    {"brightness_settings", "Brightness", SETTINGS_ICON("brightness_settings", "sun_front_8x8"),
     SETTINGS_ICON("brightness_settings", "sun_back_11x11"), Extra::Brightness},
    {"time_settings", "Time", SETTINGS_ICON("time_settings", "clock_front_8x8"),
     SETTINGS_ICON("time_settings", "clock_back_11x11"), Extra::None},
    {"firmware_settings", "Firmware", SETTINGS_ICON("firmware_settings", "microchip_front_8x8"),
     SETTINGS_ICON("firmware_settings", "microchip_back_11x11"), Extra::None},
    {"system_settings", "System", SETTINGS_ICON("system_settings", "system_settings_front_8x8"),
     SETTINGS_ICON("system_settings", "system_settings_back_11x11"), Extra::None},
    {"debug_app_list", "Debug apps", SETTINGS_ICON("debug_app_list", "debug_front_8x8"),
     SETTINGS_ICON("debug_app_list", "debug_back_11x11"), Extra::DebugOnly},
};

const StandIn* find(const char* appid) {
    for(const StandIn& stand_in : kStandIns) {
        if(strcmp(stand_in.appid, appid) == 0) return &stand_in;
    }
    return nullptr;
}

// The volume as the sound settings show it: whole percent, then up to the next step of 5.
unsigned volume_percent() {
    auto* audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
    const long percent = lroundf(audio_get_volume(audio) * 100.0f);
    teko_record_close(RECORD_AUDIO);
    return unsigned((percent + 4) / 5 * 5);
}

void describe(const char* name, const char* appid, SettingsAppDescriptor* descriptor) {
    const StandIn* stand_in = find(appid);
    if(!stand_in) {
        teko_string_set_str(descriptor->front_title, name);
        teko_string_set_str(descriptor->back_title, name);
        return;
    }
    settings_app_descriptor_set(descriptor, stand_in->title, stand_in->front_icon, stand_in->back_icon);
    switch(stand_in->extra) {
    case Extra::Volume:
        teko_string_printf(descriptor->menu_extra, "%u%%", volume_percent());
        break;
    case Extra::Brightness: {
        auto* control = static_cast<BrightnessControl*>(teko_record_open(RECORD_BRIGHTNESS_CONTROL));
        BrightnessControlState state;
        teko_state_get(brightness_control_get_state(control), &state);
        teko_record_close(RECORD_BRIGHTNESS_CONTROL);
        if(state.mode == BrightnessControlBrightnessModeAuto) {
            teko_string_set_str(descriptor->menu_extra, "Auto");
        } else {
            teko_string_printf(descriptor->menu_extra, "%u%%", unsigned(state.brightness_setting));
        }
        break;
    }
    case Extra::DebugOnly:
        descriptor->display_in_menu = teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug);
        break;
    case Extra::None:
        break;
    }
}

struct StandInApp {
    AppShell* shell;
    const char* name;
    const char* appid;
    Label* front_label;
    Label* back_label;
};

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

const Scene kStandInScene = {stand_in_enter, stand_in_exit, stand_in_event, 0};
const SceneArray kStandInScenes[] = {&kStandInScene};

} // namespace

extern "C" int32_t velmora_stub_settings_app(const char* name, const char* appid, const char* const* records,
                                             void* context) {
    if(SettingsAppDescriptor* descriptor = settings_app_descriptor_from_argument(context)) {
        describe(name, appid, descriptor);
        return 0;
    }
    TEKO_LOG_W(kTag, "App %s is not available in this build", name);
    // The records are published for callers that wait on them; the stand-in itself needs none of them.
    for(const char* const* record = records; *record; record++) {
        if(!teko_record_exists(*record)) teko_record_create(*record, calloc(1, 64));
    }
    const StandIn* stand_in = find(appid);
    AppShellConfig config = app_shell_settings_app_config(kStandInScenes, 1);
    config.location = stand_in ? stand_in->title : name;
    config.input_queue_depth = 4;
    config.event_queue_depth = 4;
    StandInApp app = {nullptr, name, appid, nullptr, nullptr};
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
