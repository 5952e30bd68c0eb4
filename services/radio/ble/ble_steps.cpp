// The six mirrored services and the steps that fill the standard ones: the device name and appearance, the
// device information, the battery.

#include "ble_i.h"

#include <device_info.h>
#include <device_name.h>
#include <power.h>

#include <core/log.h>
#include <core/record.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Fills the standard services with local data and describes all six to the mirror. The mirror
// calls the init steps before it sends an Init and the run steps for each Run it carries out, in
// both cases with the service lock held; the steps store values with ble_service_set_local and
// leave the sending to the mirror. Changes come in through subscriptions whose callbacks merely
// queue a Run. Each step's memory is a context allocated on the first Init and reused on later
// ones.
constexpr uint16_t kAppearance = 192;
// The services these steps read start before or with BLE, but may publish their records a little later.
constexpr uint32_t kRecordWaitMs = 2000;

// The record, waiting for it a while; null without one.
template <typename T> T* open_record(const char* name) {
    return static_cast<T*>(teko_record_open_ex(name, kRecordWaitMs));
}

struct GapContext {
    TekoStateSub* subscription;
    DeviceNameInfo last;
};

struct BatteryContext {
    TekoPubSubSubscription* subscription;
    uint8_t prev_charge;
    bool charge_known;
    uint16_t prev_power_state;
    bool status_known;
};

// Runs on the name cell's callback, so it stores nothing in the mirror itself; gap_run does that
// when the queued Run is processed.
void on_device_name(const void* value, void* context) {
    auto* service = static_cast<BleServiceObject*>(context);
    auto* gap = static_cast<GapContext*>(ble_service_get_context(service));
    DeviceNameInfo info;
    std::memcpy(&info, value, sizeof(info));
    info.name[DEVICE_NAME_MAX_LENGTH] = '\0';
    // The cell calls at once with the name the init step has just set.
    if(std::memcmp(&info, &gap->last, sizeof(info)) == 0) return;
    gap->last = info;
    ble_service_enqueue_run(service, reinterpret_cast<const uint8_t*>(&info), sizeof(info));
}

bool gap_init(BleServiceObject* service) {
    auto* gap = static_cast<GapContext*>(ble_service_get_context(service));
    if(gap == nullptr) {
        gap = static_cast<GapContext*>(calloc(1, sizeof(GapContext)));
        ble_service_set_context(service, gap);
    }
    if(auto* name = open_record<DeviceName>(RECORD_DEVICE_NAME)) {
        // Read before subscribing, because the callback compares against last. Without the record,
        // last stays as it was, all zeros on a first Init.
        teko_state_get(device_name_get_state(name), &gap->last);
        gap->last.name[DEVICE_NAME_MAX_LENGTH] = '\0';
        if(gap->subscription == nullptr)
            gap->subscription = teko_state_subscribe(device_name_get_state(name), on_device_name, service);
    }
    const uint8_t appearance[2] = {uint8_t(kAppearance), uint8_t(kAppearance >> 8)};
    // The whole struct is set, not just the text, which fixes the buffer at
    // sizeof(DeviceNameInfo); any later name from gap_run then fits.
    return ble_service_set_local(service, 0, reinterpret_cast<const uint8_t*>(&gap->last), sizeof(gap->last)) &&
           ble_service_set_local(service, 1, appearance, sizeof(appearance));
}

bool gap_run(BleServiceObject* service, const uint8_t* data, size_t size) {
    if(data == nullptr || size < sizeof(DeviceNameInfo)) {
        TEKO_LOG_W(BLE_GAP_TAG, "%s - data or size missing", ble_service_get_name(service));
        return false;
    }
    DeviceNameInfo info;
    std::memcpy(&info, data, sizeof(info));
    info.name[DEVICE_NAME_MAX_LENGTH] = '\0';
    // Sends the text with its terminator: "Desk" gives 5 bytes.
    return ble_service_set_local(service, 0, reinterpret_cast<const uint8_t*>(info.name), std::strlen(info.name) + 1);
}

struct InfoPick {
    BleServiceObject* service;
    bool ok;
};

// Called for each fact of the query. The position of a key in kKeys is the characteristic's index
// in kInfo, so the two lists must keep the same order.
void pick_fact(const char* key, const char* value, bool, void* context) {
    auto* pick = static_cast<InfoPick*>(context);
    static const char* const kKeys[] = {"u5_hardware_uid", "u5_firmware_target", "u5_firmware_commit"};
    for(uint16_t i = 0; i < 3; i++) {
        if(std::strcmp(key, kKeys[i]) == 0 && value[0] != '\0') {
            // The mirror keeps sizes in one byte, hence the limit of 255; the terminator is not
            // sent.
            const size_t n = std::strlen(value) < 255 ? std::strlen(value) : 255;
            // The set stands before pick->ok so that one failure does not skip the remaining
            // facts.
            pick->ok = ble_service_set_local(pick->service, i, reinterpret_cast<const uint8_t*>(value), n) && pick->ok;
        }
    }
}

bool device_info_init(BleServiceObject* service) {
    InfoPick pick = {service, true};
    if(auto* info = open_record<DeviceInfo>(RECORD_DEVICE_INFO)) {
        device_info_query(info, pick_fact, '_', &pick);
        teko_record_close(RECORD_DEVICE_INFO);
    }
    return pick.ok;
}

// Sets just the values that changed, and remembers a value only once it is stored, so a failed set
// is tried again at the next power event.
bool battery_update(BleServiceObject* service) {
    auto* battery = static_cast<BatteryContext*>(ble_service_get_context(service));
    auto* power = open_record<Power>(RECORD_POWER);
    // Counts as success, so the Init still goes out, with the values the mirror already holds.
    if(power == nullptr) return true;
    PowerInfo info;
    power_get_info(power, &info);
    teko_record_close(RECORD_POWER);
    bool ok = true;
    if(!battery->charge_known || info.charge != battery->prev_charge) {
        const uint8_t level = info.charge > 100 ? 100 : info.charge;
        ok = ble_service_set_local(service, 0, &level, 1);
        if(ok) {
            battery->prev_charge = info.charge;
            battery->charge_known = true;
        }
    }
    const uint16_t state = ble_battery_power_state(info.is_charging);
    if(!battery->status_known || state != battery->prev_power_state) {
        // The 16-bit state goes low byte first: 0x04A3 becomes 0, 0xA3, 0x04.
        const uint8_t status[3] = {0, uint8_t(state), uint8_t(state >> 8)};
        const bool set = ble_service_set_local(service, 1, status, sizeof(status));
        if(set) {
            battery->prev_power_state = state;
            battery->status_known = true;
        }
        ok = ok && set;
    }
    return ok;
}

void on_power_event(const void*, void* context) {
    ble_service_enqueue_run(static_cast<BleServiceObject*>(context), nullptr, 0);
}

bool battery_init(BleServiceObject* service) {
    auto* battery = static_cast<BatteryContext*>(ble_service_get_context(service));
    if(battery == nullptr) {
        battery = static_cast<BatteryContext*>(calloc(1, sizeof(BatteryContext)));
        ble_service_set_context(service, battery);
    }
    // Forces both values to be set again at each Init, even if they have not changed.
    battery->charge_known = battery->status_known = false;
    const bool ok = battery_update(service);
    // Opened just for the first subscription and then left open, as the subscription goes on using
    // it.
    auto* power = battery->subscription == nullptr ? open_record<Power>(RECORD_POWER) : nullptr;
    if(power) {
        battery->subscription = teko_pubsub_subscribe(power_get_pubsub(power), on_power_event, service);
    }
    return ok;
}

bool battery_run(BleServiceObject* service, const uint8_t*, size_t) {
    return battery_update(service);
}

// The first number must equal the row's position: encode sends it and parse_block uses it as an
// array index. The second is the buffer size, where 0 leaves the size to the first value set.
constexpr BleCharacteristicConfig kGap[] = {{0, 0, "Device Name"}, {1, 0, "Appearance"}};
constexpr BleCharacteristicConfig kGatt[] = {{0, 4, "Service Changed"}};
constexpr BleCharacteristicConfig kInfo[] = {
    {0, 0, "Serial Number"}, {1, 0, "Hardware Revision"}, {2, 0, "Software Revision"}};
constexpr BleCharacteristicConfig kBattery[] = {{0, 1, "Battery Level"}, {1, 3, "Battery Status"}};
// With no init step, Init sends these buffers zero-filled: 237 + 237 + 4 = 478 value bytes, which
// must fit one frame along with the headers.
constexpr BleCharacteristicConfig kNordic[] = {{0, 237, "Uart Rx"}, {1, 237, "Uart Tx"}, {2, 4, "Uart Cnt"}};
constexpr BleCharacteristicConfig kHm10[] = {{0, 237, "HM10 Rx"}, {1, 237, "HM10 Tx"}};

} // namespace

extern "C" {

// Packs the fields by shifting. Charging gives 1 + 2 + 32 + 128 + 1024 = 0x04A3; not charging
// gives 1 + 64 + 128 + 1024 = 0x04C1.
uint16_t ble_battery_power_state(bool is_charging) {
    uint16_t state = 1; // battery present
    state |= uint16_t((is_charging ? 1 : 0) << 1); // wired external source
    state |= uint16_t((is_charging ? 1 : 2) << 5); // charging or discharging
    state |= uint16_t(1 << 7); // charge level
    state |= uint16_t(2 << 9); // charging type
    return state;
}

// The count in each row must match the length of its characteristic array, since ble_service_alloc
// walks the array by that count.
const BleServiceConfig ble_service_config[BLE_SERVICE_COUNT] = {
    {BleServiceIndexGenericAccess, 2, kGap, "Generic Access", gap_init, gap_run},
    {BleServiceIndexGenericAttribute, 1, kGatt, "Generic Attribute", nullptr, nullptr},
    {BleServiceIndexDeviceInfo, 3, kInfo, "Device Information", device_info_init, nullptr},
    {BleServiceIndexBattery, 2, kBattery, "Battery Service", battery_init, battery_run},
    {BleServiceIndexNordicUart, 3, kNordic, "Nordic UART", nullptr, nullptr},
    {BleServiceIndexHm10Uart, 2, kHm10, "HM10 UART", nullptr, nullptr},
};

} // extern "C"
