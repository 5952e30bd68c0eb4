/*
 * Collects key/value texts that arrive one per frame on a link channel, then serves them to
 * lookups and to the device information. The receive callback appends copies to a fixed array
 * until a frame is flagged as the last or the array is full, and then sets an atomic flag. Readers
 * test that flag before they touch the array, and nothing is added after it is set, so no lock is
 * needed.
 */
#include "sl_info.h"

#include <intercom.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTag = "SlInfo";
constexpr size_t kTextMax = SL_INFO_TEXT_SIZE - 1;
constexpr const char* kStatusKey = "sl_intercom_status";

struct SlInfoItem {
    char* key;
    char* value;
};

// A text field of the frame: up to its NUL, or cut at 128 characters when the peer left the NUL out.
char* copy_text(const uint8_t* field, bool* cut) {
    const void* end = memchr(field, 0, SL_INFO_TEXT_SIZE);
    const size_t length = end ? size_t(static_cast<const uint8_t*>(end) - field) : kTextMax;
    *cut = end == nullptr;
    auto* text = static_cast<char*>(malloc(length + 1));
    memcpy(text, field, length);
    text[length] = '\0';
    return text;
}

} // namespace

struct SlInfo {
    SlInfoItem items[SL_INFO_MAX_FACTS];
    // Written only by the link's receive thread, before `is_ready` is set.
    size_t count;
    // Goes from false to true once; from then on the items and the count stay unchanged.
    std::atomic<bool> is_ready;
};

namespace {

void segment(PropertyValueCallback print, char, void* segment_context, void* print_context) {
    auto* info = static_cast<SlInfo*>(segment_context);
    if(!info || !info->is_ready.load(std::memory_order_acquire)) {
        print(kStatusKey, "error", true, print_context);
        // Before the list is complete the status is the sole entry, so it also carries the true
        // flag that otherwise goes with the final pair.
        return;
    }
    for(size_t i = 0; i < info->count; i++) print(info->items[i].key, info->items[i].value, false, print_context);
    print(kStatusKey, "ok", true, print_context);
}

void set_ready(SlInfo* info) {
    // The release store pairs with the acquire loads in segment and sl_info_get_value: a reader
    // that sees true also sees the items and the count written before it.
    info->is_ready.store(true, std::memory_order_release);
    TEKO_LOG_I(kTag, "Data ready");
}

} // namespace

extern "C" {

SlInfo* sl_info_alloc(DeviceInfo* device_info) {
    auto* info = new SlInfo();
    info->count = 0;
    info->is_ready.store(false);
    if(device_info) device_info_register_segment(device_info, segment, info);
    return info;
}

void sl_info_free(SlInfo* info) {
    teko_check(info);
    for(size_t i = 0; i < info->count; i++) {
        free(info->items[i].key);
        free(info->items[i].value);
    }
    delete info;
}

size_t sl_info_count(SlInfo* info) {
    teko_check(info);
    return info->count;
}

void sl_info_receive(const uint8_t* data, size_t size, void* context) {
    auto* info = static_cast<SlInfo*>(context);
    teko_check(info);
    if(size != SL_INFO_FRAME_SIZE || !data) {
        TEKO_LOG_W(kTag, "Dropped a frame of %zu bytes", size);
        return;
    }
    // Relaxed is enough, as the flag is set by this same receive path.
    if(info->is_ready.load(std::memory_order_relaxed)) {
        TEKO_LOG_W(kTag, "Dropped a fact after the list was complete");
        return;
    }
    bool key_cut = false;
    bool value_cut = false;
    char* key = copy_text(data, &key_cut);
    // The key takes bytes 0 to 128, the value 129 to 257, and byte 258 marks the last fact.
    char* value = copy_text(data + SL_INFO_TEXT_SIZE, &value_cut);
    if(key_cut) TEKO_LOG_W(kTag, "Key without its end, cut to %zu characters", kTextMax);
    if(value_cut) TEKO_LOG_W(kTag, "Value of %s without its end, cut to %zu characters", key, kTextMax);
    // Stays within the array because the list is closed as soon as the count reaches 64. The list
    // owns both texts from here on.
    info->items[info->count++] = {key, value};
    if(data[SL_INFO_FRAME_SIZE - 1]) {
        set_ready(info);
    } else if(info->count == SL_INFO_MAX_FACTS) {
        TEKO_LOG_W(kTag, "No end after %u facts: the list is closed", unsigned(SL_INFO_MAX_FACTS));
        set_ready(info);
    }
}

SlInfoStatus sl_info_get_value(SlInfo* info, const char* key, const char** value) {
    teko_check(info && key && value);
    if(!info->is_ready.load(std::memory_order_acquire)) return SlInfoStatusNotReady;
    for(size_t i = 0; i < info->count; i++) {
        if(strcmp(info->items[i].key, key) == 0) {
            *value = info->items[i].value;
            return SlInfoStatusOk;
        }
    }
    return SlInfoStatusNotFound;
}

void sl_info_on_system_start(void) {
    auto* device_info = static_cast<DeviceInfo*>(teko_record_open(RECORD_DEVICE_INFO));
    SlInfo* info = sl_info_alloc(device_info);
    // Published before the channel is opened, since that call waits for the link; until then
    // lookups answer NotReady instead of holding up whoever opens the record.
    teko_record_create(RECORD_SL_INFO, info);
    TEKO_LOG_D(kTag, "Waiting for data...");
    auto* intercom = static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM));
    intercom_channel_open(intercom, IntercomChannelIdSlInfo, sl_info_receive, info);
}

} // extern "C"
