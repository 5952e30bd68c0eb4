/*
 * Keeps a list of registered services behind a mutex so that tests can ask what was registered.
 * discovery_srv builds the shared state and publishes it as a record; callers pass it to
 * discovery_add_service, and the stand_in functions read it back by index. Entries hold the
 * caller's own pointers, so an info and its context must outlive the list.
 */
#include "discovery_stand_in.h"

#include <core/check.h>
#include <core/event_loop.h>
#include <core/log.h>
#include <core/mutex.h>
#include <core/record.h>

#include <vector>

// For tests of the parts that announce themselves: registrations are kept and logged, nothing is announced.

namespace {

constexpr const char* kTag = "Discovery";
// A responder announces a handful of services; a caller that registers again replaces its entry.
constexpr size_t kMaxServices = 8;

struct Registered {
    const DiscoveryServiceInfo* info;
    void* context;
};

} // namespace

struct Discovery {
    TekoMutex* mutex;
    std::vector<Registered> services;
};

namespace {

struct Locked {
    explicit Locked(Discovery* discovery) : discovery_(discovery) {
        teko_mutex_acquire(discovery_->mutex, TekoWaitForever);
    }
    ~Locked() { teko_mutex_release(discovery_->mutex); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    Discovery* discovery_;
};

} // namespace

extern "C" {

int32_t discovery_srv(void*) {
    auto* discovery = new Discovery();
    // The mutex exists before the record does, since whoever opens the record may register at
    // once.
    discovery->mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    teko_record_create(RECORD_DISCOVERY, discovery);
    TekoEventLoop* loop = teko_event_loop_alloc();
    for(;;) teko_event_loop_run(loop);
}

bool discovery_add_service(Discovery* discovery, const DiscoveryServiceInfo* info, void* context) {
    teko_check(discovery && info && info->name && info->service);
    Locked lock(discovery);
    for(Registered& registered : discovery->services) {
        // The address identifies an entry: two infos with equal names take two places. The search
        // comes before the size check, so replacing a context still works when all eight places
        // are taken.
        if(registered.info == info) {
            registered.context = context;
            return true;
        }
    }
    if(discovery->services.size() == kMaxServices) {
        TEKO_LOG_E(kTag, "No room for service '%s'", info->name);
        return false;
    }
    discovery->services.push_back({info, context});
    TEKO_LOG_I(kTag, "Service added: '%s'", info->name);
    return true;
}

size_t discovery_stand_in_service_count(Discovery* discovery) {
    teko_check(discovery);
    Locked lock(discovery);
    return discovery->services.size();
}

const DiscoveryServiceInfo* discovery_stand_in_get_service(Discovery* discovery, size_t index) {
    teko_check(discovery);
    Locked lock(discovery);
    return index < discovery->services.size() ? discovery->services[index].info : nullptr;
}

void discovery_stand_in_get_txt(Discovery* discovery, size_t index, TekoString* out) {
    teko_check(discovery && out);
    teko_string_reset(out);
    Registered registered = {};
    {
        Locked lock(discovery);
        if(index >= discovery->services.size()) return;
        // Copied so that the callback runs with the mutex released and may itself use this
        // Discovery.
        registered = discovery->services[index];
    }
    if(!registered.info->txt_callback) return;
    TekoString* item = teko_string_alloc();
    // The callback ends the list by returning false; items "a=1" and "b=2" give "a=1\nb=2\n".
    for(uint32_t i = 0;; i++) {
        teko_string_reset(item);
        if(!registered.info->txt_callback(i, item, registered.context)) break;
        teko_string_cat(out, item);
        teko_string_push_back(out, '\n');
    }
    teko_string_free(item);
}

} // extern "C"
