#include "device_info.h"

#include <core/check.h>
#include <core/mutex.h>
#include <core/record.h>
#include <teko_hal_info.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct DeviceInfoSegment {
    DeviceInfoCallback callback;
    void* context;
};

constexpr size_t kMaxSegments = 16;

// Each fact is held back until the next one comes, so that the final one, whichever segment printed it
// (a segment may print none), is passed on with `last` set.
struct DeviceInfoFilterContext {
    PropertyValueCallback print_callback;
    void* print_context;
    TekoString* key;
    TekoString* value;
    bool holding;
};

void filter(const char* key, const char* value, bool, void* context) {
    auto* filter_context = static_cast<DeviceInfoFilterContext*>(context);
    if(filter_context->holding) {
        filter_context->print_callback(teko_string_get_cstr(filter_context->key),
                                       teko_string_get_cstr(filter_context->value), false,
                                       filter_context->print_context);
    }
    teko_string_set_str(filter_context->key, key);
    teko_string_set_str(filter_context->value, value);
    filter_context->holding = true;
}

void hardware_segment(PropertyValueCallback print, char separator, void*, void* print_context) {
    teko_hal_info_get(print, separator, print_context);
}

void print_fact(const char* key, const char* value, bool, void*) {
    printf("%-30s: %s\r\n", key, value);
}

} // namespace

struct DeviceInfo {
    TekoMutex* mutex;
    DeviceInfoSegment segments[kMaxSegments];
    size_t count;
};

extern "C" {

void device_info_on_system_start(void) {
    auto* info = static_cast<DeviceInfo*>(calloc(1, sizeof(DeviceInfo)));
    info->mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    device_info_register_segment(info, hardware_segment, nullptr);
    teko_record_create(RECORD_DEVICE_INFO, info);
}

void device_info_register_segment(DeviceInfo* info, DeviceInfoCallback callback, void* context) {
    teko_check(info && callback);
    teko_mutex_acquire(info->mutex, TekoWaitForever);
    teko_check(info->count < kMaxSegments, "too many device info segments");
    info->segments[info->count++] = {callback, context};
    teko_mutex_release(info->mutex);
}

void device_info_unregister_segment(DeviceInfo* info, DeviceInfoCallback callback) {
    teko_check(info && callback);
    teko_mutex_acquire(info->mutex, TekoWaitForever);
    size_t kept = 0;
    for(size_t i = 0; i < info->count; i++) {
        if(info->segments[i].callback != callback) info->segments[kept++] = info->segments[i];
    }
    info->count = kept;
    teko_mutex_release(info->mutex);
}

void device_info_query(DeviceInfo* info, PropertyValueCallback print, char separator, void* print_context) {
    teko_check(info && print);
    DeviceInfoFilterContext context = {print, print_context, teko_string_alloc(), teko_string_alloc(), false};
    teko_mutex_acquire(info->mutex, TekoWaitForever);
    for(size_t i = 0; i < info->count; i++)
        info->segments[i].callback(filter, separator, info->segments[i].context, &context);
    teko_mutex_release(info->mutex);
    if(context.holding)
        print(teko_string_get_cstr(context.key), teko_string_get_cstr(context.value), true, print_context);
    teko_string_free(context.key);
    teko_string_free(context.value);
}

void cli_command_device_info(PipeSide*, TekoString*, void*) {
    auto* info = static_cast<DeviceInfo*>(teko_record_open(RECORD_DEVICE_INFO));
    device_info_query(info, print_fact, '_', nullptr);
    teko_record_close(RECORD_DEVICE_INFO);
}

} // extern "C"
