#include "core/record.h"
#include "core/record_reset.h"

#include "core/check.h"
#include "core/event_flag.h"
#include "core/kernel.h"
#include "core/mutex.h"
#include "core/thread.h"

#include <map>
#include <string>

namespace {

constexpr uint32_t kFlagReady = 1u << 0;
constexpr uint32_t kFlagReleased = 1u << 1;
constexpr uint16_t kCountMax = 0xFFFF;

struct TekoRecordData {
    TekoThreadId owner = nullptr;
    TekoEventFlag* flags = nullptr;
    void* data = nullptr;
    uint16_t holders_count = 0;
    uint16_t pending_count = 0;
    uint16_t waiting_count = 0;
    // Opens made by the owner's own thread: destroying while it still holds them would wait for itself.
    uint16_t owner_holds = 0;
};

struct TekoRecord {
    TekoMutex* mutex = nullptr;
    // Nodes are stable, so a waiter keeps its entry across other names being added or erased.
    std::map<std::string, TekoRecordData*, std::less<>> records;
};

TekoRecord* g_registry = nullptr;

class Lock {
  public:
    Lock() { teko_check(teko_mutex_acquire(g_registry->mutex, TekoWaitForever) == TekoStatusOk); }
    ~Lock() { teko_check(teko_mutex_release(g_registry->mutex) == TekoStatusOk); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

void check_arguments(const char* name) {
    teko_check(g_registry);
    teko_check(name);
}

TekoRecordData* find(const char* name) {
    auto entry = g_registry->records.find(std::string_view(name));
    return entry == g_registry->records.end() ? nullptr : entry->second;
}

TekoRecordData* find_or_add(const char* name) {
    TekoRecordData* record = find(name);
    if(record) return record;
    record = new TekoRecordData;
    record->flags = teko_event_flag_alloc();
    g_registry->records.emplace(name, record);
    return record;
}

void erase_if_unused(const char* name, TekoRecordData* record) {
    if(record->data || record->holders_count || record->waiting_count || record->pending_count) return;
    g_registry->records.erase(g_registry->records.find(std::string_view(name)));
    teko_event_flag_free(record->flags);
    delete record;
}

} // namespace

extern "C" {

void teko_record_init(void) {
    // Test programs bring the core up once per scheduler run; the registry outlives them.
    if(g_registry) return;
    g_registry = new TekoRecord;
    g_registry->mutex = teko_mutex_alloc(TekoMutexTypeNormal);
}

void teko_record_reset(void) {
    teko_check(g_registry);
    Lock lock;
    for(auto& [name, record] : g_registry->records) {
        teko_event_flag_free(record->flags);
        delete record;
    }
    g_registry->records.clear();
}

void teko_record_create(const char* name, void* data) {
    check_arguments(name);
    teko_check(data);
    Lock lock;
    TekoRecordData* record = find_or_add(name);
    teko_check(!record->owner && !record->data);
    teko_check(record->pending_count == 0);
    record->owner = teko_thread_get_current_id();
    record->data = data;
    record->owner_holds = 0;
    teko_event_flag_set(record->flags, kFlagReady);
}

bool teko_record_exists(const char* name) {
    check_arguments(name);
    Lock lock;
    TekoRecordData* record = find(name);
    return record && (teko_event_flag_get(record->flags) & kFlagReady);
}

void* teko_record_open_ex(const char* name, uint32_t timeout) {
    check_arguments(name);
    const uint32_t start = teko_get_tick();
    TekoRecordData* record;
    {
        Lock lock;
        record = find_or_add(name);
        teko_check(record->waiting_count < kCountMax);
        record->waiting_count++;
    }

    void* result = nullptr;
    for(;;) {
        uint32_t left = timeout;
        if(timeout != TekoWaitForever) {
            const uint32_t passed = teko_get_tick() - start;
            left = passed >= timeout ? 0 : timeout - passed;
        }
        const uint32_t bits = teko_event_flag_wait(record->flags, kFlagReady, TekoFlagWaitAny | TekoFlagNoClear, left);
        if(bits & TekoFlagError) {
            teko_check(timeout != TekoWaitForever);
            teko_check(bits == (left == 0 ? TekoFlagErrorResource : TekoFlagErrorTimeout));
            break;
        }
        Lock lock;
        if(record->data) {
            teko_check(record->holders_count < kCountMax);
            record->holders_count++;
            if(record->owner == teko_thread_get_current_id()) record->owner_holds++;
            result = record->data;
            break;
        }
        // Withdrawn between the wake and the lock: wait for the next publication.
    }

    Lock lock;
    teko_check(record->waiting_count > 0, "Waiting count mismatch");
    record->waiting_count--;
    return result;
}

void* teko_record_open(const char* name) {
    void* data = teko_record_open_ex(name, TekoWaitForever);
    teko_check(data);
    return data;
}

void teko_record_close(const char* name) {
    check_arguments(name);
    Lock lock;
    TekoRecordData* record = find(name);
    teko_check(record);
    if(record->pending_count) {
        record->pending_count--;
        if(record->pending_count == 0) teko_event_flag_set(record->flags, kFlagReleased);
    } else {
        teko_check(record->holders_count > 0, "Closed more times than opened");
        record->holders_count--;
        if(record->owner_holds && record->owner == teko_thread_get_current_id()) record->owner_holds--;
    }
}

void teko_record_destroy(const char* name) {
    check_arguments(name);
    TekoRecordData* record;
    bool pending;
    {
        Lock lock;
        record = find(name);
        teko_check(record);
        teko_check(record->owner == teko_thread_get_current_id());
        teko_check(record->pending_count == 0);
        teko_check(record->owner_holds == 0, "Record destroyed while its owner holds it");
        teko_event_flag_clear(record->flags, kFlagReady | kFlagReleased);
        record->owner = nullptr;
        record->data = nullptr;
        record->pending_count = record->holders_count;
        record->holders_count = 0;
        pending = record->pending_count > 0;
        if(!pending) {
            erase_if_unused(name, record);
            return;
        }
    }
    const uint32_t bits = teko_event_flag_wait(record->flags, kFlagReleased, TekoFlagWaitAny, TekoWaitForever);
    teko_check(bits == kFlagReleased);
    Lock lock;
    erase_if_unused(name, record);
}

} // extern "C"
