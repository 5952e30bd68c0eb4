#include "status_bar.h"

#include "widgets/status_indicators.h"

#include <audio.h>
#include <flex_layout.h>
#include <gui.h>
#include <power.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/message_queue.h>
#include <core/record.h>

#include <atomic>

static_assert(sizeof(StatusBarEvent) == 20, "one queue item is 20 bytes");

namespace {

// The Wi-Fi cell and the BLE hub call with their locks held, so a full queue is not waited for: the latest
// state then waits in a slot of its own, applied after what the queue holds, and later states of that source
// join it there until it has been applied. These custom event bits say a slot is due.
constexpr uint32_t kEventWifiLatest = 16;
constexpr uint32_t kEventBleLatest = 32;
constexpr uint8_t kSlotEmpty = 0xFF;

} // namespace

struct StatusBar {
    TekoEventLoop* event_loop;
    TekoMessageQueue* event_queue;
    Gui* gui;
    Power* power;
    Audio* audio;
    FlexLayout* layout;
    BleStatusIndicator* ble_status_indicator;
    WifiStatusIndicator* wifi_status_indicator;
    AudioStatusIndicator* audio_status_indicator;
    UsbStatusIndicator* usb_status_indicator;
    BatteryStatusIndicator* battery_status_indicator;
    std::atomic<uint8_t> wifi_latest; // WifiState, or kSlotEmpty
    std::atomic<uint8_t> ble_latest; // BleServiceStatus, or kSlotEmpty
};

namespace {

void put(StatusBar* bar, const StatusBarEvent& event) {
    const bool wifi = event.type == StatusBarEventTypeWifi;
    std::atomic<uint8_t>& slot = wifi ? bar->wifi_latest : bar->ble_latest;
    if(slot.load() == kSlotEmpty && teko_message_queue_put(bar->event_queue, &event, 0) == TekoStatusOk) return;
    slot.store(uint8_t(wifi ? event.wifi.state : event.ble.state.status));
    teko_event_loop_set_custom_event(bar->event_loop, wifi ? kEventWifiLatest : kEventBleLatest);
}

void wifi_state_callback(const void* value, void* context) {
    teko_check(value && context);
    StatusBarEvent event = {};
    event.type = StatusBarEventTypeWifi;
    event.wifi.state = static_cast<const WifiInfo*>(value)->state;
    put(static_cast<StatusBar*>(context), event);
}

void ble_pubsub_callback(const void* message, void* context) {
    teko_check(message && context);
    StatusBarEvent event = {};
    event.type = StatusBarEventTypeBle;
    event.ble.state = *static_cast<const BleState*>(message);
    put(static_cast<StatusBar*>(context), event);
}

void power_events_callback(const void* message, void* context) {
    teko_check(message && context);
    StatusBar* bar = static_cast<StatusBar*>(context);
    switch(static_cast<const PowerEvent*>(message)->type) {
    case PowerEventChargingStateUpdate:
        teko_event_loop_set_custom_event(bar->event_loop, StatusBarUpdateEventPowerChargingState);
        break;
    case PowerEventChargeAmountUpdate:
        teko_event_loop_set_custom_event(bar->event_loop, StatusBarUpdateEventPowerChargeAmount);
        break;
    case PowerEventUsbConnectionStateUpdate:
        teko_event_loop_set_custom_event(bar->event_loop, StatusBarUpdateEventUsbConnectionState);
        break;
    default:
        break;
    }
}

void audio_events_callback(const void* message, void* context) {
    teko_check(message && context);
    StatusBar* bar = static_cast<StatusBar*>(context);
    if(static_cast<const AudioEvent*>(message)->type == AudioEventVolumeUpdate)
        teko_event_loop_set_custom_event(bar->event_loop, StatusBarUpdateEventAudioVolume);
}

// A charger past 100 % must not stop the system: the bar shows full.
uint8_t shown_charge(uint8_t charge) {
    return charge > 100 ? 100 : charge;
}

void status_bar_process_wifi_event(StatusBar* bar, WifiState state);
void status_bar_process_ble_event(StatusBar* bar, const BleState& state);
void status_bar_event_queue_callback(TekoEventLoopObject, void* context);

void apply_latest(StatusBar* bar, uint32_t events) {
    // What the queue holds came first.
    status_bar_event_queue_callback(nullptr, bar);
    const uint8_t wifi = (events & kEventWifiLatest) ? bar->wifi_latest.exchange(kSlotEmpty) : kSlotEmpty;
    if(wifi != kSlotEmpty) status_bar_process_wifi_event(bar, WifiState(wifi));
    const uint8_t ble = (events & kEventBleLatest) ? bar->ble_latest.exchange(kSlotEmpty) : kSlotEmpty;
    if(ble != kSlotEmpty) {
        BleState state = {};
        state.status = BleServiceStatus(ble);
        status_bar_process_ble_event(bar, state);
    }
}

void status_bar_custom_event_callback(uint32_t events, void* context) {
    StatusBar* bar = static_cast<StatusBar*>(context);
    if(events & (kEventWifiLatest | kEventBleLatest)) apply_latest(bar, events);
    // Gathered before the lock: the power and audio calls may wait on their own threads.
    PowerInfo info = {};
    if(events & StatusBarUpdateEventAnyPower) power_get_info(bar->power, &info);
    const float volume = (events & StatusBarUpdateEventAudioVolume) ? audio_get_volume(bar->audio) : 0.0f;
    const bool usb = (events & StatusBarUpdateEventUsbConnectionState) && power_is_usb_connected(bar->power);
    gui_lock(bar->gui);
    if(events & StatusBarUpdateEventPowerChargingState)
        battery_status_indicator_set_charging_state(bar->battery_status_indicator, info.is_charging);
    if(events & StatusBarUpdateEventPowerChargeAmount) {
        battery_status_indicator_set_charge_amount(bar->battery_status_indicator,
                                                   info.is_full_charged ? 100 : shown_charge(info.charge));
    }
    if(events & StatusBarUpdateEventUsbConnectionState)
        usb_status_indicator_set_connection_state(bar->usb_status_indicator, usb);
    if(events & StatusBarUpdateEventAudioVolume) audio_status_indicator_set_volume(bar->audio_status_indicator, volume);
    gui_unlock(bar->gui);
}

WifiStatusIndicatorState wifi_indicator_state(WifiState state) {
    switch(state) {
    case WifiStateUnknown:
        return WifiStatusIndicatorStateUnknown;
    case WifiStateDisconnected:
        return WifiStatusIndicatorStateDisconnected;
    case WifiStateConnected:
        return WifiStatusIndicatorStateConnected;
    default:
        return WifiStatusIndicatorStateConnecting;
    }
}

BleStatusIndicatorState ble_indicator_state(BleServiceStatus status) {
    switch(status) {
    case BleServiceStatusAdvertising:
    case BleServiceStatusConnectable:
        return BleStatusIndicatorStateConnectable;
    case BleServiceStatusConnected:
        return BleStatusIndicatorStateConnected;
    case BleServiceStatusError:
        return BleStatusIndicatorStateDisconnected;
    default:
        return BleStatusIndicatorStateUnknown;
    }
}

void status_bar_process_wifi_event(StatusBar* bar, WifiState state) {
    gui_lock(bar->gui);
    wifi_status_indicator_set_state(bar->wifi_status_indicator, wifi_indicator_state(state));
    gui_unlock(bar->gui);
}

void status_bar_process_ble_event(StatusBar* bar, const BleState& state) {
    gui_lock(bar->gui);
    ble_status_indicator_set_state(bar->ble_status_indicator, ble_indicator_state(state.status));
    gui_unlock(bar->gui);
}

void status_bar_event_queue_callback(TekoEventLoopObject, void* context) {
    StatusBar* bar = static_cast<StatusBar*>(context);
    StatusBarEvent event;
    while(teko_message_queue_get(bar->event_queue, &event, 0) == TekoStatusOk) {
        if(event.type == StatusBarEventTypeWifi) status_bar_process_wifi_event(bar, event.wifi.state);
        else if(event.type == StatusBarEventTypeBle) status_bar_process_ble_event(bar, event.ble.state);
    }
}

void build_widgets(StatusBar* bar, const PowerInfo& info, bool usb, float volume) {
    Widget* root = gui_layer_get_root_widget(gui_get_layer(bar->gui, GuiLayerIdSystem), GuiDisplayIdBack);
    bar->layout = flex_layout_alloc(root, FlexLayoutTypeColumn);
    Widget* column = flex_layout_get_base(bar->layout);
    widget_move_to_background(column);
    widget_set_align(column, AlignRightMid);
    widget_set_width(column, STATUS_BAR_WIDTH);
    widget_set_padding(column, 0, 0, 2, 1);
    flex_layout_set_spacing(bar->layout, 3);
    bar->ble_status_indicator = ble_status_indicator_alloc(column);
    bar->wifi_status_indicator = wifi_status_indicator_alloc(column);
    bar->audio_status_indicator = audio_status_indicator_alloc(column);
    audio_status_indicator_set_volume(bar->audio_status_indicator, volume);
    bar->usb_status_indicator = usb_status_indicator_alloc(column);
    usb_status_indicator_set_connection_state(bar->usb_status_indicator, usb);
    bar->battery_status_indicator = battery_status_indicator_alloc(column);
    Widget* battery = battery_status_indicator_get_base(bar->battery_status_indicator);
    widget_set_ignore_layout(battery, true);
    widget_set_align(battery, AlignBottomMid);
    battery_status_indicator_set_error_state(bar->battery_status_indicator, false);
    battery_status_indicator_set_charging_state(bar->battery_status_indicator, info.is_charging);
    battery_status_indicator_set_charge_amount(bar->battery_status_indicator, shown_charge(info.charge));
}

} // namespace

extern "C" {

StatusBar* status_bar_alloc(void) {
    StatusBar* bar = new StatusBar{};
    bar->wifi_latest.store(kSlotEmpty);
    bar->ble_latest.store(kSlotEmpty);
    bar->event_loop = teko_event_loop_alloc();
    bar->event_queue = teko_message_queue_alloc(STATUS_BAR_QUEUE_SIZE, sizeof(StatusBarEvent));
    bar->gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    bar->power = static_cast<Power*>(teko_record_open(RECORD_POWER));
    PowerInfo info = {};
    power_get_info(bar->power, &info);
    const bool usb = power_is_usb_connected(bar->power);
    bar->audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
    const float volume = audio_get_volume(bar->audio);

    // The queue holds the events until the loop runs, so the subscriptions may come before the widgets.
    teko_state_subscribe(wifi_get_state(static_cast<Wifi*>(teko_record_open(RECORD_WIFI))), wifi_state_callback, bar);
    teko_pubsub_subscribe(ble_get_pubsub(static_cast<Ble*>(teko_record_open(RECORD_BLE))), ble_pubsub_callback, bar);

    gui_lock(bar->gui);
    build_widgets(bar, info, usb, volume);
    gui_unlock(bar->gui);

    teko_event_loop_subscribe_message_queue(bar->event_loop, bar->event_queue, TekoEventLoopEventIn,
                                            status_bar_event_queue_callback, bar);
    teko_event_loop_set_custom_event_callback(bar->event_loop, status_bar_custom_event_callback, bar);
    teko_pubsub_subscribe(power_get_pubsub(bar->power), power_events_callback, bar);
    teko_pubsub_subscribe(audio_get_pubsub(bar->audio), audio_events_callback, bar);
    teko_record_create(RECORD_STATUS_BAR, bar);
    return bar;
}

int32_t status_bar_srv(void*) {
    StatusBar* bar = status_bar_alloc();
    teko_event_loop_run(bar->event_loop);
    return 0;
}

} // extern "C"
