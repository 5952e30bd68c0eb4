#include "power_on.h"

#include <anim_player.h>
#include <font_registry.h>
#include <gui.h>
#include <input.h>
#include <power.h>
#include <status_view.h>
#include <storage.h>

#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>
#include <core/timer.h>

#include <cstdlib>

#define TAG "PowerOn"

namespace {

constexpr uint32_t kFlagStop = 1;
constexpr uint32_t kFlagKey = 2;
constexpr uint32_t kFlagShutdown = 4;
constexpr uint32_t kStartingScreenDelayMs = 500;

// By display: front, back.
constexpr const char* kWelcome[GuiDisplayIdMax] = {
    "/assets/animations//front_power_on_72x16.anim",
    "/assets/animations//back_power_on_148x80.anim",
};
constexpr const char* kSpinner[GuiDisplayIdMax] = {
    "/ext/apps_assets/shared/animations/spinner_front_8x8.anim",
    "/ext/apps_assets/shared/animations/spinner_back_16x16.anim",
};

struct PowerOnApp {
    Gui* gui;
    Power* power;
    Storage* storage;
    TekoThreadId thread_id;
    TekoTimer* shutdown_timer;
    StatusView* status_views[GuiDisplayIdMax];
    AnimPlayer* anims[GuiDisplayIdMax];
};

bool signal_callback(uint32_t signal, void*, void* context) {
    if(signal != 0) return false;
    teko_thread_flags_set(static_cast<PowerOnApp*>(context)->thread_id, kFlagStop);
    return true;
}

void shutdown_timer_callback(void* context) {
    teko_thread_flags_set(static_cast<PowerOnApp*>(context)->thread_id, kFlagShutdown);
}

// GUI thread: Ok, Back, Start and the switch positions end the welcome screen.
bool input_callback(const InputEvent* event, void* context) {
    teko_check(event && context);
    if(event->type != InputTypeShort || event->key < InputKeyOk || event->key > InputKeySettings) return false;
    teko_thread_flags_set(static_cast<PowerOnApp*>(context)->thread_id, kFlagKey);
    return true;
}

uint32_t wait(uint32_t flags, uint32_t timeout) {
    const uint32_t got = teko_thread_flags_wait(flags, TekoFlagWaitAny, timeout);
    teko_check(got == TekoFlagErrorTimeout || !(got & TekoFlagError), "thread flag error");
    return got;
}

PowerOnApp* power_on_alloc() {
    auto* app = static_cast<PowerOnApp*>(calloc(1, sizeof(PowerOnApp)));
    teko_check(app);
    app->gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    app->power = static_cast<Power*>(teko_record_open(RECORD_POWER));
    app->storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    app->thread_id = teko_thread_get_current_id();
    // Counted from the app's start, not from the welcome screen's.
    app->shutdown_timer = teko_timer_alloc(shutdown_timer_callback, TekoTimerTypeOnce, app);
    teko_timer_start(app->shutdown_timer, teko_ms_to_ticks(POWER_ON_SHUTDOWN_MS));
    teko_thread_set_signal_callback(teko_thread_get_current(), signal_callback, app);
    return app;
}

void power_on_free(PowerOnApp* app) {
    teko_thread_set_signal_callback(teko_thread_get_current(), nullptr, nullptr);
    teko_timer_stop(app->shutdown_timer);
    teko_timer_free(app->shutdown_timer);
    gui_lock(app->gui);
    for(uint32_t display = 0; display < GuiDisplayIdMax; display++) {
        if(app->status_views[display]) status_view_free(app->status_views[display]);
        if(app->anims[display]) anim_player_free(app->anims[display]);
    }
    gui_layer_remove_input_callback(gui_get_layer(app->gui, GuiLayerIdMain), input_callback);
    gui_unlock(app->gui);
    teko_record_close(RECORD_STORAGE);
    teko_record_close(RECORD_POWER);
    teko_record_close(RECORD_GUI);
    free(app);
}

void show_starting(PowerOnApp* app) {
    // The views take their fonts from the registry as they are made: waiting for it here keeps the GUI lock free
    // while its start-up hook may still be running.
    teko_record_open(RECORD_FONT_REGISTRY);
    teko_record_close(RECORD_FONT_REGISTRY);
    gui_lock(app->gui);
    GuiLayer* layer = gui_get_layer(app->gui, GuiLayerIdMain);
    for(uint32_t display = 0; display < GuiDisplayIdMax; display++) {
        StatusView* view = status_view_alloc(gui_layer_get_root_widget(layer, GuiDisplayId(display)));
        status_view_set_icon(view, kSpinner[display], true);
        status_view_set_primary_text(view, "Starting...");
        app->status_views[display] = view;
    }
    gui_unlock(app->gui);
}

void show_welcome(PowerOnApp* app) {
    TEKO_LOG_I(TAG, "First start: welcome screen until a key");
    gui_lock(app->gui);
    GuiLayer* layer = gui_get_layer(app->gui, GuiLayerIdMain);
    gui_layer_add_input_callback(layer, input_callback, app);
    for(uint32_t display = 0; display < GuiDisplayIdMax; display++) {
        AnimPlayer* player = anim_player_alloc(gui_layer_get_root_widget(layer, GuiDisplayId(display)));
        if(anim_player_set_source(player, kWelcome[display])) {
            anim_player_set_section(player, AnimFilePlayFlag(AnimFilePlayFlagFinishCurrent | AnimFilePlayFlagLoop),
                                    "loop");
        }
        app->anims[display] = player;
    }
    gui_unlock(app->gui);
}

void write_marker(PowerOnApp* app) {
    File* file = storage_file_alloc(app->storage);
    if(!storage_file_open(file, POWER_ON_MARKER_PATH, FSAM_WRITE, FSOM_CREATE_ALWAYS)) {
        TEKO_LOG_W(TAG, "Failed to create file");
    }
    storage_file_close(file);
    storage_file_free(file);
}

} // namespace

extern "C" int32_t power_on_app(void*) {
    PowerOnApp* app = power_on_alloc();
    if(wait(kFlagStop, kStartingScreenDelayMs) == TekoFlagErrorTimeout) {
        show_starting(app);
        wait(kFlagStop, TekoWaitForever);
    }
    if(!storage_file_exists(app->storage, POWER_ON_MARKER_PATH)) {
        show_welcome(app);
        const uint32_t got = wait(kFlagKey | kFlagShutdown, TekoWaitForever);
        if(got & kFlagShutdown) power_off(app->power);
        if(got & kFlagKey) {
            teko_timer_stop(app->shutdown_timer);
            write_marker(app);
        }
    }
    power_on_free(app);
    return 0;
}
