#include "log_storage.h"

#include "log_storage_base.h"

#include <device_info.h>
#include <storage.h>

#include <core/api_lock.h>
#include <core/check.h>
#include <core/event_loop.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>
#include <core/teko_stream_buffer.h>
#include <teko_hal_serial.h>
#include <teko_hal_serial_control.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTag = "LogStorage";
constexpr size_t kStreamSize = 256;
constexpr uint32_t kQueueDepth = 4;

constexpr char kDeviceInfoHeader[] = "[------ Device Info ------]\r\n";
constexpr char kLocalHeader[] = "\r\n[------ STM32U5 ------]\r\n";
constexpr char kRemoteHeader[] = "\r\n[------ SiWG917 ------]\r\n";

typedef enum {
    LogStorageMessageTypeDump = 0,
    LogStorageMessageTypeSuspend = 1,
    LogStorageMessageTypeResume = 2,
} LogStorageMessageType;

struct LogStorageMessage {
    TekoApiLock api_lock;
    LogStorageMessageType type;
    struct {
        const char* dump_path;
        bool* is_successful;
    } dump;
};

struct LogStorageLocal {
    LogStorageBase base;
    TekoStreamBuffer* rx_stream;
    std::atomic<bool> did_overrun;
};

struct LogStorageRemote {
    LogStorageBase base;
    TekoHalSerialHandle* serial;
    TekoStreamBuffer* rx_stream;
    size_t suspend_nesting_count;
    std::atomic<bool> did_overrun;
};

} // namespace

struct LogStorage {
    LogStorageLocal local;
    LogStorageRemote remote;
    TekoEventLoop* event_loop;
    TekoMessageQueue* message_queue;
    Storage* storage;
};

namespace {

// Empties a capture stream into its ring.
void drain(TekoStreamBuffer* stream, LogStorageBase* base, std::atomic<bool>& did_overrun, const char* message) {
    if(did_overrun.exchange(false)) TEKO_LOG_W(kTag, "%s", message);
    uint8_t chunk[kStreamSize];
    while(size_t got = teko_stream_buffer_receive(stream, chunk, sizeof(chunk), 0))
        log_storage_base_internal_capture(base, chunk, got);
}

void drain_local(LogStorage* log_storage) {
    drain(log_storage->local.rx_stream, &log_storage->local.base, log_storage->local.did_overrun,
          "Local log overrun occurred");
}

void drain_remote(LogStorage* log_storage) {
    drain(log_storage->remote.rx_stream, &log_storage->remote.base, log_storage->remote.did_overrun,
          "Remote log overrun occurred");
}

// On whichever thread logs, under the log lock: never wait.
void log_handler(const uint8_t* data, size_t size, void* context) {
    auto* local = static_cast<LogStorageLocal*>(context);
    if(teko_stream_buffer_send(local->rx_stream, data, size, 0) < size) local->did_overrun = true;
}

void remote_rx_callback(TekoHalSerialHandle* handle, TekoHalSerialRxEvent event, void* context) {
    auto* remote = static_cast<LogStorageRemote*>(context);
    if(!(event & TekoHalSerialRxEventData)) return;
    while(teko_hal_serial_rx_available(handle)) {
        const uint8_t byte = teko_hal_serial_rx(handle);
        if(teko_stream_buffer_send(remote->rx_stream, &byte, 1, 0) != 1) remote->did_overrun = true;
    }
}

void remote_start(LogStorageRemote* remote) {
    remote->serial = teko_hal_serial_control_acquire(TekoHalSerialIdUsart2);
    teko_check(remote->serial, "USART2 is taken");
    teko_hal_serial_init(remote->serial, LOG_STORAGE_REMOTE_BAUD);
    teko_hal_serial_set_rx_callback(remote->serial, remote_rx_callback, remote);
    teko_hal_serial_async_rx_start(remote->serial, false);
}

void remote_stop(LogStorageRemote* remote) {
    teko_hal_serial_async_rx_stop(remote->serial);
    teko_hal_serial_set_rx_callback(remote->serial, nullptr, nullptr);
    teko_hal_serial_deinit(remote->serial);
    teko_hal_serial_control_release(remote->serial);
    remote->serial = nullptr;
}

struct DumpWriter {
    File* file;
    bool ok;
    void write(const void* data, size_t size) {
        if(ok && size && storage_file_write(file, data, size) != size) ok = false;
    }
    void write_snapshot(const LogStorageBase* base) {
        LogStorageBaseSnapshot snapshot;
        log_storage_base_internal_snapshot(base, &snapshot);
        for(const LogStorageBaseSnapshotChunk& chunk : snapshot.chunks) write(chunk.data, chunk.length);
    }
};

void write_fact(const char* key, const char* value, bool, void* context) {
    auto* writer = static_cast<DumpWriter*>(context);
    char* line = nullptr;
    const int length = asprintf(&line, "%s: %s\r\n", key, value);
    if(length > 0) writer->write(line, size_t(length));
    free(line);
}

bool dump(LogStorage* log_storage, const char* path) {
    File* file = storage_file_alloc(log_storage->storage);
    bool ok = false;
    if(!storage_file_open(file, path, FSAM_WRITE, FSOM_CREATE_ALWAYS)) {
        TEKO_LOG_E(kTag, "Failed to open file %s", path);
    } else {
        DumpWriter writer = {file, true};
        writer.write(kDeviceInfoHeader, strlen(kDeviceInfoHeader));
        auto* info = static_cast<DeviceInfo*>(teko_record_open(RECORD_DEVICE_INFO));
        device_info_query(info, write_fact, '_', &writer);
        teko_record_close(RECORD_DEVICE_INFO);
        writer.write(kLocalHeader, strlen(kLocalHeader));
        drain_local(log_storage);
        writer.write_snapshot(&log_storage->local.base);
        writer.write(kRemoteHeader, strlen(kRemoteHeader));
        drain_remote(log_storage);
        writer.write_snapshot(&log_storage->remote.base);
        ok = writer.ok;
        if(!ok) TEKO_LOG_E(kTag, "Failed to write log data to file");
    }
    storage_file_close(file);
    storage_file_free(file);
    if(ok) TEKO_LOG_I(kTag, "Log dump saved to %s", path);
    return ok;
}

void handle_dump(LogStorage* log_storage, LogStorageMessage* message) {
    *message->dump.is_successful = dump(log_storage, message->dump.dump_path);
}

void handle_suspend(LogStorage* log_storage, LogStorageMessage*) {
    LogStorageRemote* remote = &log_storage->remote;
    if(remote->suspend_nesting_count++ == 0) {
        drain_remote(log_storage);
        remote_stop(remote);
    }
}

void handle_resume(LogStorage* log_storage, LogStorageMessage*) {
    LogStorageRemote* remote = &log_storage->remote;
    if(remote->suspend_nesting_count == 0) return;
    if(--remote->suspend_nesting_count == 0) remote_start(remote);
}

using Handler = void (*)(LogStorage*, LogStorageMessage*);
constexpr Handler kHandlers[] = {handle_dump, handle_suspend, handle_resume};

void queue_callback(TekoEventLoopObject, void* context) {
    auto* log_storage = static_cast<LogStorage*>(context);
    LogStorageMessage message;
    teko_check(teko_message_queue_get(log_storage->message_queue, &message, TekoWaitForever) == TekoStatusOk);
    teko_check(unsigned(message.type) < sizeof(kHandlers) / sizeof(kHandlers[0]));
    kHandlers[message.type](log_storage, &message);
    api_lock_unlock(message.api_lock);
}

void local_stream_callback(TekoEventLoopObject, void* context) {
    drain_local(static_cast<LogStorage*>(context));
}

void remote_stream_callback(TekoEventLoopObject, void* context) {
    drain_remote(static_cast<LogStorage*>(context));
}

void post(LogStorage* log_storage, LogStorageMessage& message) {
    message.api_lock = api_lock_alloc_locked();
    teko_check(teko_message_queue_put(log_storage->message_queue, &message, TekoWaitForever) == TekoStatusOk);
    api_lock_wait_unlock_and_free(message.api_lock);
}

} // namespace

extern "C" {

bool log_storage_dump(LogStorage* log_storage, const char* path) {
    teko_check(log_storage);
    bool ok = false;
    LogStorageMessage message = {nullptr, LogStorageMessageTypeDump, {path ? path : LOG_STORAGE_DEFAULT_PATH, &ok}};
    post(log_storage, message);
    return ok;
}

void log_storage_suspend_remote(LogStorage* log_storage) {
    teko_check(log_storage);
    LogStorageMessage message = {nullptr, LogStorageMessageTypeSuspend, {nullptr, nullptr}};
    post(log_storage, message);
}

void log_storage_resume_remote(LogStorage* log_storage) {
    teko_check(log_storage);
    LogStorageMessage message = {nullptr, LogStorageMessageTypeResume, {nullptr, nullptr}};
    post(log_storage, message);
}

int32_t log_storage_srv(void*) {
    auto* log_storage = new LogStorage();
    log_storage->event_loop = teko_event_loop_alloc();
    log_storage->message_queue = teko_message_queue_alloc(kQueueDepth, sizeof(LogStorageMessage));
    teko_event_loop_subscribe_message_queue(log_storage->event_loop, log_storage->message_queue, TekoEventLoopEventIn,
                                            queue_callback, log_storage);
    log_storage->storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));

    LogStorageLocal* local = &log_storage->local;
    log_storage_base_init(&local->base, LOG_STORAGE_BUFFER_SIZE);
    local->rx_stream = teko_stream_buffer_alloc(kStreamSize, 1);
    teko_event_loop_subscribe_stream_buffer(log_storage->event_loop, local->rx_stream, TekoEventLoopEventIn,
                                            local_stream_callback, log_storage);
    teko_check(teko_log_add_handler(TekoLogHandler{log_handler, local}));

    LogStorageRemote* remote = &log_storage->remote;
    log_storage_base_init(&remote->base, LOG_STORAGE_BUFFER_SIZE);
    remote->rx_stream = teko_stream_buffer_alloc(kStreamSize, 1);
    teko_event_loop_subscribe_stream_buffer(log_storage->event_loop, remote->rx_stream, TekoEventLoopEventIn,
                                            remote_stream_callback, log_storage);
    remote->suspend_nesting_count = 0;
    remote_start(remote);

    teko_record_create(RECORD_LOG_STORAGE, log_storage);
    for(;;) teko_event_loop_run(log_storage->event_loop);
}

} // extern "C"
