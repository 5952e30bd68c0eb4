#include "core/pubsub.h"

#include "core/check.h"
#include "core/mutex.h"
#include "core/thread.h"

struct TekoPubSubSubscription {
    TekoPubSubCallback callback;
    void* callback_context;
    TekoPubSubSubscription* next;
};

struct TekoPubSub {
    TekoPubSubSubscription* items;
    TekoMutex* mutex;
};

namespace {

class HubLock {
  public:
    explicit HubLock(TekoPubSub* hub) : hub_(hub) {
        // The lock is not recursive: a subscriber reaching back into its own hub would wait for itself for ever.
        teko_check(teko_mutex_get_owner(hub->mutex) != teko_thread_get_current_id(),
                   "PubSub used from its own callback");
        teko_check(teko_mutex_acquire(hub->mutex, TekoWaitForever) == TekoStatusOk);
    }
    ~HubLock() { teko_check(teko_mutex_release(hub_->mutex) == TekoStatusOk); }
    HubLock(const HubLock&) = delete;
    HubLock& operator=(const HubLock&) = delete;

  private:
    TekoPubSub* hub_;
};

} // namespace

extern "C" {

TekoPubSub* teko_pubsub_alloc(void) {
    auto* hub = new TekoPubSub{nullptr, teko_mutex_alloc(TekoMutexTypeNormal)};
    return hub;
}

void teko_pubsub_free(TekoPubSub* hub) {
    teko_check(hub);
    for(TekoPubSubSubscription* item = hub->items; item;) {
        TekoPubSubSubscription* next = item->next;
        delete item;
        item = next;
    }
    teko_mutex_free(hub->mutex);
    delete hub;
}

TekoPubSubSubscription* teko_pubsub_subscribe(TekoPubSub* hub, TekoPubSubCallback callback, void* context) {
    teko_check(hub);
    teko_check(callback);
    HubLock lock(hub);
    auto* subscription = new TekoPubSubSubscription{callback, context, hub->items};
    hub->items = subscription;
    return subscription;
}

void teko_pubsub_unsubscribe(TekoPubSub* hub, TekoPubSubSubscription* subscription) {
    teko_assert(hub);
    teko_assert(subscription);
    HubLock lock(hub);
    TekoPubSubSubscription** link = &hub->items;
    while(*link && *link != subscription) link = &(*link)->next;
    teko_check(*link);
    *link = subscription->next;
    delete subscription;
}

void teko_pubsub_publish(TekoPubSub* hub, const void* message) {
    teko_check(hub);
    HubLock lock(hub);
    for(TekoPubSubSubscription* item = hub->items; item; item = item->next) {
        item->callback(message, item->callback_context);
    }
}

} // extern "C"
