#include "supervisor.h"

#include <font_registry.h>
#include <gui.h>
#include <intercom.h>
#include <js_runner.h>
#include <log_storage.h>
#include <low_power.h>
#include <lv_draw.h>
#include <matter.h>
#include <power.h>
#include <status_view.h>
#include <storage.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <teko_hal_nvm.h>

#include <atomic>
#include <cstdio>

struct Supervisor;

namespace {

constexpr const char* kTag = "Supervisor";
constexpr uint32_t kTickMs = 1000;
constexpr size_t kPowerOffAfterTicks = 30;
// Failures this early only show their warning, so a fault at every boot cannot loop.
constexpr uint32_t kRebootUptimeMs = 30000;
constexpr uint32_t kRebootDelayMs = 100;
constexpr int32_t kBackStatusBarWidth = 12;

#define IMAGES "/ext/apps_assets/shared/images/"
#define ANIMATIONS "/ext/apps_assets/shared/animations/"

typedef enum : uint8_t {
    SupervisorEventTypeBatteryCriticalStart = 0,
    SupervisorEventTypeBatteryCriticalStop = 1,
    SupervisorEventTypeBatteryNotPresent = 2,
    SupervisorEventTypeBatteryPresent = 3,
    SupervisorEventTypeTickToDie = 4,
    SupervisorEventTypeIntercomStatusChanged = 5,
    SupervisorEventTypeOkPressed = 6,
    SupervisorEventTypeWillReboot = 7,
    SupervisorEventTypeJsError = 8,
} SupervisorEventType;

struct SupervisorEvent {
    SupervisorEventType type;
    union {
        uint8_t intercom_status; // IntercomStatus
        uint8_t js_fatal; // JsRunnerFatal
    };
};

// The hubs and the link's cell call on their publishers' threads with their locks held, while the supervisor
// may itself be waiting for those threads (in power_off, for the GUI lock): a callback only leaves the latest
// word of its kind and raises its bit of the loop's custom events, which never waits. The supervisor reads the
// words on its own thread.
enum SupervisorNotice : uint32_t {
    SupervisorNoticeBatteryCritical = 1u << 0,
    SupervisorNoticeBatteryPresence = 1u << 1,
    SupervisorNoticeIntercomError = 1u << 2,
    SupervisorNoticeWillReboot = 1u << 3,
    SupervisorNoticeJsFatal = 1u << 4,
    SupervisorNoticeOkPressed = 1u << 5,
};

// A word that says "nothing new".
constexpr uint8_t kNoNotice = 0xFF;

typedef enum {
    SupervisorWarningTypeBatteryNotReady = 0,
    SupervisorWarningTypeBatteryCritical = 1,
    SupervisorWarningTypeRebooting = 2,
    SupervisorWarningTypeStorageNoPartitions = 3,
    SupervisorWarningTypeStorageNoBackup = 4,
    SupervisorWarningTypeStorageNoExternal = 5,
    SupervisorWarningTypeJsError = 6,
    SupervisorWarningTypeJsOutOfMemory = 7,
    SupervisorWarningTypeIntercomError = 8,
    SupervisorWarningTypeMax = 9,
} SupervisorWarningType;

// Drawn in, since these warnings show when the card's images may be missing: a cross on A8 pixels.
template <size_t N> struct Cross {
    uint8_t pixels[N * N] = {};
    constexpr Cross() {
        for(size_t i = 0; i < N; i++) pixels[i * N + i] = pixels[i * N + (N - 1 - i)] = 0xFF;
    }
};
constexpr Cross<8> kErrorFront;
constexpr Cross<11> kErrorBack;
const lv_image_dsc_t I_error_front_8x8 = {
    {LV_IMAGE_HEADER_MAGIC, LV_COLOR_FORMAT_A8, 0, 8, 8, 8, 0}, sizeof(kErrorFront.pixels), kErrorFront.pixels};
const lv_image_dsc_t I_error_back_11x11 = {
    {LV_IMAGE_HEADER_MAGIC, LV_COLOR_FORMAT_A8, 0, 11, 11, 11, 0}, sizeof(kErrorBack.pixels), kErrorBack.pixels};

struct SupervisorUiPreset {
    const char* primary_text;
    const char* auxiliary_text;
    const void* icon;
    bool is_icon_animated;
};

struct SupervisorWarning {
    SupervisorUiPreset ui_presets[GuiDisplayIdMax];
    void (*ok_callback)(Supervisor* supervisor, void* context);
    void* context;
    bool do_lock_input;
};

void supervisor_make_filesystem(Supervisor* supervisor, void* context);
void supervisor_format_partition(Supervisor* supervisor, void* context);

char kBackupPath[] = "/bkp";
char kExternalPath[] = "/ext";

const char* const kStorageFront = "Storage error\nOK = reset device";
const char* const kStorageBack = "Storage error,\npress OK to reset device";
const char* const kRestartHold = "To restart device, hold\nBACK + START buttons";

const SupervisorWarning kWarnings[SupervisorWarningTypeMax] = {
    {{{"Battery issue,\ncontact support", nullptr, IMAGES "missing_battery_front_8x8.image", false},
      {"Battery issue", "Please contact support", IMAGES "error_back_11x11.image", false}},
     nullptr,
     nullptr,
     true},
    {{{"Connect charger", "Power off in 00:30", IMAGES "low_battery_front_8x8.image", false},
      {"Connect charger", "Power off in 00:30", IMAGES "error_back_11x11.image", false}},
     nullptr,
     nullptr,
     false},
    {{{"Restarting device", nullptr, ANIMATIONS "spinner_front_8x8.anim", true},
      {"Restarting device", nullptr, ANIMATIONS "spinner_back_16x16.anim", true}},
     nullptr,
     nullptr,
     true},
    {{{kStorageFront, nullptr, &I_error_front_8x8, false}, {kStorageBack, nullptr, &I_error_back_11x11, false}},
     supervisor_make_filesystem,
     nullptr,
     true},
    {{{kStorageFront, nullptr, IMAGES "error_front_8x8.image", false},
      {kStorageBack, nullptr, IMAGES "error_back_11x11.image", false}},
     supervisor_format_partition,
     kBackupPath,
     true},
    {{{kStorageFront, nullptr, &I_error_front_8x8, false}, {kStorageBack, nullptr, &I_error_back_11x11, false}},
     supervisor_format_partition,
     kExternalPath,
     true},
    {{{"JS fatal error,\nrestart device", nullptr, IMAGES "error_front_8x8.image", false},
      {"JavaScript error", kRestartHold, IMAGES "error_back_11x11.image", false}},
     nullptr,
     nullptr,
     true},
    {{{"App crashed,\nRestart device", nullptr, IMAGES "error_front_8x8.image", false},
      {"App crashed", "Out of memory: heap overflow.\nRestart device.", IMAGES "error_back_11x11.image", false}},
     nullptr,
     nullptr,
     true},
    {{{"System error,\nrestart device", nullptr, IMAGES "error_front_8x8.image", false},
      {"System error", kRestartHold, IMAGES "error_back_11x11.image", false}},
     nullptr,
     nullptr,
     true},
};

} // namespace

struct Supervisor {
    TekoEventLoop* event_loop;
    TekoEventLoopTimer* battery_critical_timer;
    // The notices' words: the battery's critical state with a count of its changes (bit 0 critical, the count
    // above it, so that a stop and a new start while busy still restart the countdown); whether the battery is
    // there (SupervisorEventTypeBatteryPresent or NotPresent); the last link error; the last JavaScript fatal.
    std::atomic<uint32_t> battery_critical;
    uint32_t battery_critical_seen;
    std::atomic<uint8_t> battery_presence;
    std::atomic<uint8_t> intercom_error;
    std::atomic<uint8_t> js_fatal;
    Power* power;
    Storage* storage;
    Intercom* intercom;
    Matter* matter;
    Gui* gui;
    LowPower* low_power;
    JsRunner* js_runner;
    StatusView* status_views[GuiDisplayIdMax];
    uint32_t active_warnings;
    std::atomic<const SupervisorWarning*> displayed_warning;
    size_t battery_critical_counter;
    bool power_off_failed;
};

namespace {

void notify(Supervisor* supervisor, SupervisorNotice notice) {
    teko_event_loop_set_custom_event(supervisor->event_loop, notice);
}

// Both views at once; null texts and icon hide those parts.
void show_on_views(Supervisor* supervisor, const SupervisorUiPreset* presets, bool visible) {
    for(int d = 0; d < GuiDisplayIdMax; d++) {
        StatusView* view = supervisor->status_views[d];
        const SupervisorUiPreset* preset = presets ? &presets[d] : nullptr;
        status_view_set_primary_text(view, preset ? preset->primary_text : nullptr);
        status_view_set_auxiliary_text(view, preset ? preset->auxiliary_text : nullptr);
        status_view_set_icon(view, preset ? preset->icon : nullptr, preset && preset->is_icon_animated);
        widget_set_visible(status_view_get_base(view), visible);
    }
}

struct CountdownText {
    char text[48];
};

CountdownText countdown_text(const Supervisor* supervisor) {
    const size_t left = kPowerOffAfterTicks - supervisor->battery_critical_counter;
    CountdownText out;
    snprintf(out.text, sizeof(out.text), "Power off in %02zu:%02zu", left / 60 % 100, left % 60);
    return out;
}

void supervisor_update_warning(Supervisor* supervisor, SupervisorWarningType type, bool active) {
    teko_check(type < SupervisorWarningTypeMax);
    const uint32_t before = supervisor->active_warnings;
    const uint32_t after = active ? before | (1u << type) : before & ~(1u << type);
    if(after == before) return;
    supervisor->active_warnings = after;
    // The lock follows the set from empty to not empty and back, never a repeated add or remove.
    if(before == 0) low_power_lock(supervisor->low_power);
    if(after == 0) low_power_unlock(supervisor->low_power);
    const SupervisorWarning* shown = after ? &kWarnings[__builtin_ctz(after)] : nullptr;
    SupervisorUiPreset presets[GuiDisplayIdMax];
    const CountdownText countdown = countdown_text(supervisor);
    for(int d = 0; d < GuiDisplayIdMax && shown; d++) {
        presets[d] = shown->ui_presets[d];
        // A countdown that comes back on top goes on from where it paused.
        if(shown == &kWarnings[SupervisorWarningTypeBatteryCritical]) presets[d].auxiliary_text = countdown.text;
    }
    gui_lock(supervisor->gui);
    show_on_views(supervisor, shown ? presets : nullptr, shown != nullptr);
    gui_unlock(supervisor->gui);
    supervisor->displayed_warning.store(shown);
}

bool is_topmost(const Supervisor* supervisor, SupervisorWarningType type) {
    return supervisor->active_warnings && SupervisorWarningType(__builtin_ctz(supervisor->active_warnings)) == type;
}

bool reboots_allowed() {
    return !teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug) && teko_get_tick() > kRebootUptimeMs;
}

[[noreturn]] void reboot(Supervisor* supervisor) {
    TEKO_LOG_I(kTag, "Rebooting...");
    teko_delay_ms(kRebootDelayMs);
    power_reboot(supervisor->power, PowerRebootNormal);
    // The reboot never comes back on the device; a stand-in that returns leaves the thread parked.
    for(;;) teko_delay_ms(TekoWaitForever);
}

void tick_to_die(Supervisor* supervisor) {
    // Only a countdown on screen counts down.
    if(!is_topmost(supervisor, SupervisorWarningTypeBatteryCritical)) return;
    if(supervisor->battery_critical_counter < kPowerOffAfterTicks) supervisor->battery_critical_counter++;
    const CountdownText countdown = countdown_text(supervisor);
    gui_lock(supervisor->gui);
    for(StatusView* view : supervisor->status_views) status_view_set_auxiliary_text(view, countdown.text);
    gui_unlock(supervisor->gui);
    if(supervisor->battery_critical_counter < kPowerOffAfterTicks) return;
    if(!supervisor->power_off_failed) TEKO_LOG_I(kTag, "Battery critical timeout reached");
    // Refused while USB powers the device: asked again each second for as long as the battery stays critical.
    if(power_off(supervisor->power)) {
        teko_event_loop_timer_stop(supervisor->battery_critical_timer);
    } else if(!supervisor->power_off_failed) {
        TEKO_LOG_E(kTag, "Power off failed");
        supervisor->power_off_failed = true;
    }
}

// The n-th name of a failure log: the base name, then "_1" ... before its extension.
void failure_log_path(uint32_t n, char* path, size_t size) {
    constexpr size_t kStem = sizeof(SUPERVISOR_FAILURE_LOG_PATH) - sizeof(".txt");
    if(n == 0) {
        snprintf(path, size, "%s", SUPERVISOR_FAILURE_LOG_PATH);
    } else {
        snprintf(path, size, "%.*s_%lu.txt", int(kStem), SUPERVISOR_FAILURE_LOG_PATH, static_cast<unsigned long>(n));
    }
}

void dump_failure_log(Supervisor* supervisor) {
    // Each failure gets a file of its own, so a later one never hides the first.
    char path[64] = {};
    bool found = false;
    for(uint32_t n = 0; n < SUPERVISOR_FAILURE_LOG_COUNT && !found; n++) {
        failure_log_path(n, path, sizeof(path));
        found = !storage_file_exists(supervisor->storage, path);
    }
    auto* log_storage = static_cast<LogStorage*>(teko_record_open(RECORD_LOG_STORAGE));
    if(!found) {
        TEKO_LOG_W(kTag, "Every failure log is kept already, not writing another");
    } else if(!log_storage_dump(log_storage, path)) {
        TEKO_LOG_E(kTag, "Failed to write %s", path);
    }
    log_storage_suspend_remote(log_storage);
    teko_record_close(RECORD_LOG_STORAGE);
}

void supervisor_handle_intercom_status(Supervisor* supervisor, IntercomStatus status) {
    if(status == IntercomStatusOk || status == IntercomStatusUnknown) return;
    TEKO_LOG_E(kTag, "Intercom error received: 0x%X", unsigned(status));
    dump_failure_log(supervisor);
    // A failed sync comes back at every boot: rebooting would only loop.
    if(status != IntercomStatusErrorSync && reboots_allowed()) reboot(supervisor);
    supervisor_update_warning(supervisor, SupervisorWarningTypeIntercomError, true);
}

void supervisor_handle_js_fatal(Supervisor* supervisor, JsRunnerFatal fatal) {
    TEKO_LOG_I(kTag, "JS fatal event received with code %d", int(fatal));
    if(reboots_allowed()) reboot(supervisor);
    supervisor_update_warning(
        supervisor,
        fatal == JsRunnerFatalOutOfMemory ? SupervisorWarningTypeJsOutOfMemory : SupervisorWarningTypeJsError, true);
}

void show_resetting(Supervisor* supervisor) {
    const SupervisorUiPreset resetting[GuiDisplayIdMax] = {
        {"Resetting device...\nPlease wait", nullptr, nullptr, false},
        {"Resetting device...\nPlease wait", nullptr, nullptr, false}};
    gui_lock(supervisor->gui);
    show_on_views(supervisor, resetting, true);
    gui_unlock(supervisor->gui);
}

[[noreturn]] void supervisor_reset(Supervisor* supervisor) {
    teko_hal_nvm_reset();
    reboot(supervisor);
}

void supervisor_make_filesystem(Supervisor* supervisor, void*) {
    show_resetting(supervisor);
    TEKO_LOG_I(kTag, "Creating filesystem...");
    const FS_Error error = storage_sd_make_filesystem(supervisor->storage, "/");
    if(error != FSE_OK) {
        TEKO_LOG_E(kTag, "Failed to create filesystem: %s", storage_error_get_desc(error));
    } else {
        TEKO_LOG_I(kTag, "Filesystem was successfully created");
    }
    supervisor_reset(supervisor);
}

void supervisor_format_partition(Supervisor* supervisor, void* context) {
    const char* path = static_cast<const char*>(context);
    show_resetting(supervisor);
    TEKO_LOG_I(kTag, "Formatting %s partition...", path);
    const FS_Error error = storage_sd_format(supervisor->storage, path);
    if(error != FSE_OK) {
        TEKO_LOG_E(kTag, "Failed to format %s partition: %s", path, storage_error_get_desc(error));
    } else {
        TEKO_LOG_I(kTag, "Partition %s formatted successfully", path);
    }
    supervisor_reset(supervisor);
}

void supervisor_process(Supervisor* supervisor, const SupervisorEvent& event) {
    switch(event.type) {
    case SupervisorEventTypeBatteryCriticalStart:
        TEKO_LOG_I(kTag, "Battery critical warning received");
        supervisor->battery_critical_counter = 0;
        supervisor->power_off_failed = false;
        supervisor_update_warning(supervisor, SupervisorWarningTypeBatteryCritical, true);
        teko_event_loop_timer_start(supervisor->battery_critical_timer, kTickMs);
        break;
    case SupervisorEventTypeBatteryCriticalStop:
        TEKO_LOG_I(kTag, "Clearing battery critical warning");
        teko_event_loop_timer_stop(supervisor->battery_critical_timer);
        supervisor_update_warning(supervisor, SupervisorWarningTypeBatteryCritical, false);
        break;
    case SupervisorEventTypeBatteryNotPresent:
        TEKO_LOG_I(kTag, "Battery not present warning received");
        supervisor_update_warning(supervisor, SupervisorWarningTypeBatteryNotReady, true);
        break;
    case SupervisorEventTypeBatteryPresent:
        TEKO_LOG_I(kTag, "Battery present event received");
        supervisor_update_warning(supervisor, SupervisorWarningTypeBatteryNotReady, false);
        break;
    case SupervisorEventTypeTickToDie:
        tick_to_die(supervisor);
        break;
    case SupervisorEventTypeIntercomStatusChanged:
        supervisor_handle_intercom_status(supervisor, IntercomStatus(event.intercom_status));
        break;
    case SupervisorEventTypeOkPressed: {
        TEKO_LOG_I(kTag, "OK pressed event received");
        const SupervisorWarning* shown = supervisor->displayed_warning.load();
        if(shown && shown->ok_callback) shown->ok_callback(supervisor, shown->context);
        break;
    }
    case SupervisorEventTypeWillReboot:
        TEKO_LOG_I(kTag, "Will Reboot event received");
        supervisor_update_warning(supervisor, SupervisorWarningTypeRebooting, true);
        break;
    case SupervisorEventTypeJsError:
        supervisor_handle_js_fatal(supervisor, JsRunnerFatal(event.js_fatal));
        break;
    default:
        teko_crash("Unknown supervisor event");
    }
}

void process_type(Supervisor* supervisor, SupervisorEventType type) {
    SupervisorEvent event{};
    event.type = type;
    supervisor_process(supervisor, event);
}

void notices_arrived(uint32_t notices, void* context) {
    auto* supervisor = static_cast<Supervisor*>(context);
    if(notices & SupervisorNoticeBatteryCritical) {
        const uint32_t critical = supervisor->battery_critical.load();
        if(critical != supervisor->battery_critical_seen) {
            supervisor->battery_critical_seen = critical;
            process_type(supervisor, (critical & 1) ? SupervisorEventTypeBatteryCriticalStart
                                                    : SupervisorEventTypeBatteryCriticalStop);
        }
    }
    if(notices & SupervisorNoticeBatteryPresence) {
        const uint8_t presence = supervisor->battery_presence.load();
        if(presence != kNoNotice) process_type(supervisor, SupervisorEventType(presence));
    }
    if(notices & SupervisorNoticeIntercomError) {
        SupervisorEvent event{};
        event.type = SupervisorEventTypeIntercomStatusChanged;
        event.intercom_status = supervisor->intercom_error.exchange(kNoNotice);
        if(event.intercom_status != kNoNotice) supervisor_process(supervisor, event);
    }
    if(notices & SupervisorNoticeWillReboot) process_type(supervisor, SupervisorEventTypeWillReboot);
    if(notices & SupervisorNoticeJsFatal) {
        SupervisorEvent event{};
        event.type = SupervisorEventTypeJsError;
        event.js_fatal = supervisor->js_fatal.exchange(kNoNotice);
        if(event.js_fatal != kNoNotice) supervisor_process(supervisor, event);
    }
    if(notices & SupervisorNoticeOkPressed) process_type(supervisor, SupervisorEventTypeOkPressed);
}

void battery_tick(void* context) {
    supervisor_process(static_cast<Supervisor*>(context), {SupervisorEventTypeTickToDie, {0}});
}

// One publisher at a time (the hub's lock), so the count needs no atomic step of its own.
void battery_critical_changed(Supervisor* supervisor, bool critical) {
    const uint32_t count = (supervisor->battery_critical.load() >> 1) + 1;
    supervisor->battery_critical.store(count << 1 | (critical ? 1u : 0u));
    notify(supervisor, SupervisorNoticeBatteryCritical);
}

void battery_presence_changed(Supervisor* supervisor, SupervisorEventType presence) {
    supervisor->battery_presence.store(presence);
    notify(supervisor, SupervisorNoticeBatteryPresence);
}

void power_event(const void* message, void* context) {
    auto* supervisor = static_cast<Supervisor*>(context);
    switch(static_cast<const PowerEvent*>(message)->type) {
    case PowerEventBatteryCriticalStart:
        battery_critical_changed(supervisor, true);
        break;
    case PowerEventBatteryCriticalStop:
        battery_critical_changed(supervisor, false);
        break;
    case PowerEventBatteryNotPresent:
        battery_presence_changed(supervisor, SupervisorEventTypeBatteryNotPresent);
        break;
    case PowerEventBatteryPresent:
        battery_presence_changed(supervisor, SupervisorEventTypeBatteryPresent);
        break;
    default:
        break;
    }
}

// Only errors do anything, so an Ok that follows an error before the supervisor looks must not hide it.
void intercom_state_changed(const void* value, void* context) {
    auto* supervisor = static_cast<Supervisor*>(context);
    const uint8_t status = *static_cast<const uint8_t*>(value);
    if(status == IntercomStatusOk || status == IntercomStatusUnknown) return;
    supervisor->intercom_error.store(status);
    notify(supervisor, SupervisorNoticeIntercomError);
}

void matter_event(const void* message, void* context) {
    if(static_cast<const MatterEvent*>(message)->type == MatterEventTypeWillReboot) {
        notify(static_cast<Supervisor*>(context), SupervisorNoticeWillReboot);
    }
}

void js_fatal(const void* message, void* context) {
    auto* supervisor = static_cast<Supervisor*>(context);
    supervisor->js_fatal.store(*static_cast<const uint8_t*>(message));
    notify(supervisor, SupervisorNoticeJsFatal);
}

// On the GUI thread with the GUI lock held.
bool supervisor_input(const InputEvent* event, void* context) {
    auto* supervisor = static_cast<Supervisor*>(context);
    const SupervisorWarning* shown = supervisor->displayed_warning.load();
    if(!shown) return false;
    if(shown->ok_callback && (event->key == InputKeyOk || event->key == InputKeyStart)) {
        if(event->type == InputTypePress) notify(supervisor, SupervisorNoticeOkPressed);
        return true;
    }
    return shown->do_lock_input;
}

void check_partitions(Supervisor* supervisor) {
    const bool backup = storage_sd_status(supervisor->storage, "/bkp") == FSE_OK;
    const bool external = storage_sd_status(supervisor->storage, "/ext") == FSE_OK;
    if(!backup && !external) {
        TEKO_LOG_E(kTag, "No partitions found");
        supervisor_update_warning(supervisor, SupervisorWarningTypeStorageNoPartitions, true);
    } else if(!backup) {
        TEKO_LOG_E(kTag, "Backup partition not found");
        supervisor_update_warning(supervisor, SupervisorWarningTypeStorageNoBackup, true);
    } else if(!external) {
        TEKO_LOG_E(kTag, "External partition not found");
        supervisor_update_warning(supervisor, SupervisorWarningTypeStorageNoExternal, true);
    } else {
        TEKO_LOG_I(kTag, "All partitions are OK");
    }
}

Supervisor* supervisor_alloc() {
    auto* supervisor = new Supervisor{};
    supervisor->event_loop = teko_event_loop_alloc();
    supervisor->battery_presence.store(kNoNotice);
    supervisor->intercom_error.store(kNoNotice);
    supervisor->js_fatal.store(kNoNotice);
    supervisor->battery_critical_timer =
        teko_event_loop_timer_alloc(supervisor->event_loop, battery_tick, TekoEventLoopTimerTypePeriodic, supervisor);
    teko_event_loop_set_custom_event_callback(supervisor->event_loop, notices_arrived, supervisor);
    supervisor->power = static_cast<Power*>(teko_record_open(RECORD_POWER));
    supervisor->storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    supervisor->intercom = static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM));
    supervisor->matter = static_cast<Matter*>(teko_record_open(RECORD_MATTER));
    supervisor->gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    supervisor->low_power = static_cast<LowPower*>(teko_record_open(RECORD_LOW_POWER));
    supervisor->js_runner = static_cast<JsRunner*>(teko_record_open(RECORD_JS_RUNNER));

    // The views take their fonts from the registry: waiting for it here keeps the GUI lock free meanwhile.
    teko_record_open(RECORD_FONT_REGISTRY);
    gui_lock(supervisor->gui);
    GuiLayer* system = gui_get_layer(supervisor->gui, GuiLayerIdSystem);
    gui_layer_add_input_callback(system, supervisor_input, supervisor);
    for(int d = 0; d < GuiDisplayIdMax; d++) {
        StatusView* view = status_view_alloc(gui_layer_get_root_widget(system, GuiDisplayId(d)));
        widget_set_visible(status_view_get_base(view), false);
        widget_set_background_color(status_view_get_base(view), {0, 0, 0, 0xFF});
        supervisor->status_views[d] = view;
    }
    // The status bar's column stays clear.
    widget_set_padding(status_view_get_base(supervisor->status_views[GuiDisplayIdBack]), 0, kBackStatusBarWidth, 0, 0);
    gui_unlock(supervisor->gui);
    teko_record_close(RECORD_FONT_REGISTRY);

    teko_pubsub_subscribe(power_get_pubsub(supervisor->power), power_event, supervisor);
    teko_state_subscribe(intercom_get_state(supervisor->intercom), intercom_state_changed, supervisor);
    teko_pubsub_subscribe(matter_get_pubsub(supervisor->matter), matter_event, supervisor);
    teko_pubsub_subscribe(js_runner_get_fatal_pubsub(supervisor->js_runner), js_fatal, supervisor);
    if(!power_is_battery_ready(supervisor->power)) {
        supervisor_update_warning(supervisor, SupervisorWarningTypeBatteryNotReady, true);
    }
    check_partitions(supervisor);
    return supervisor;
}

} // namespace

extern "C" int32_t supervisor_start(void*) {
    Supervisor* supervisor = supervisor_alloc();
    for(;;) teko_event_loop_run(supervisor->event_loop);
}
