#include "storage_i.h"

#include <power.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kQueueDepth = 8;
constexpr size_t kPathReserve = 256;

void storage_power_pubsub_callback(const void* message, void* context) {
    if(static_cast<const PowerEvent*>(message)->type == PowerEventShutdown) {
        storage_common_shutdown(static_cast<Storage*>(context));
    }
}

void storage_power_init(Storage* app) {
    // The power service publishes its record before anyone waits for "storage".
    auto* power = static_cast<Power*>(teko_record_open(RECORD_POWER));
    app->power_pubsub = power_get_pubsub(power);
    app->power_subscription = teko_pubsub_subscribe(app->power_pubsub, storage_power_pubsub_callback, app);
    teko_record_close(RECORD_POWER);
}

} // namespace

extern "C" {

Storage* storage_app_alloc(void) {
    auto* app = static_cast<Storage*>(calloc(1, sizeof(Storage)));
    teko_check(app);
    app->requests.message_queue = teko_message_queue_alloc(kQueueDepth, sizeof(StorageMessage));
    app->shutdown_gate = teko_event_flag_alloc();
    teko_event_flag_set(app->shutdown_gate, STORAGE_GATE_OPEN);
    app->requests.pubsub = teko_pubsub_alloc();
    app->path_aliased = teko_string_alloc();
    app->path_storage = teko_string_alloc();
    storage_power_init(app);
    teko_string_reserve(app->path_aliased, kPathReserve);
    teko_string_reserve(app->path_storage, kPathReserve);
    for(auto& data : app->storage) {
        data.status = StorageStatusNotReady;
        data.data = nullptr;
        data.files = nullptr;
        storage_refresh_timestamp(&data);
    }
    storage_mount_at_start(app);
    return app;
}

void storage_app_free(Storage* app) {
    teko_check(app);
    teko_pubsub_unsubscribe(app->power_pubsub, app->power_subscription);
    for(auto& data : app->storage) {
        while(data.files) {
            StorageFile* record = data.files;
            // The client's handle may be gone already: only the driver's object is closed.
            if(record->file_data && record->access_mode) f_close(static_cast<FIL*>(record->file_data));
            else if(record->file_data) f_closedir(static_cast<FF_DIR*>(record->file_data));
            free(record->file_data);
            data.files = record->next;
            teko_string_free(record->path);
            free(record);
        }
        auto* part = static_cast<SDData*>(data.data);
        if(part) {
            f_unmount(part->path);
            fatfs_unlink_driver(part->path);
            free(part->fs);
            free(part->path);
            free(part);
        }
    }
    teko_string_free(app->path_aliased);
    teko_string_free(app->path_storage);
    teko_pubsub_free(app->requests.pubsub);
    teko_event_flag_free(app->shutdown_gate);
    teko_message_queue_free(app->requests.message_queue);
    free(app);
}

void storage_app_serve_one(Storage* app) {
    teko_event_flag_wait(app->shutdown_gate, STORAGE_GATE_OPEN, TekoFlagWaitAll | TekoFlagNoClear, TekoWaitForever);
    StorageMessage message;
    if(teko_message_queue_get(app->requests.message_queue, &message, TekoWaitForever) == TekoStatusOk) {
        storage_process_message(app, &message);
    }
}

void storage_app_wake(Storage* app) {
    teko_event_flag_set(app->shutdown_gate, STORAGE_GATE_OPEN);
    // A command past the last executes nothing; it only wakes the thread.
    StorageMessage message = {api_lock_alloc_locked(), StorageCommandCount, nullptr, nullptr};
    teko_check(teko_message_queue_put(app->requests.message_queue, &message, TekoWaitForever) == TekoStatusOk);
    api_lock_wait_unlock_and_free(message.lock);
}

int32_t storage_srv(void* p) {
    (void)p;
    Storage* app = storage_app_alloc();
    teko_record_create(RECORD_STORAGE, app);
    for(;;) storage_app_serve_one(app);
    return 0;
}

} // extern "C"
