#pragma once

// Broadcast hub: publishing calls every subscriber on the publishing thread, newest subscriber first, with the
// hub lock held. Subscribers copy what they keep and hand work to their own thread.

#include "base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TekoPubSub TekoPubSub;
typedef struct TekoPubSubSubscription TekoPubSubSubscription;
typedef void (*TekoPubSubCallback)(const void* message, void* context);

/** System hubs live for the whole run. */
TekoPubSub* teko_pubsub_alloc(void);
/** Frees the hub with the subscriptions it still holds; nobody may use it or them afterwards. */
void teko_pubsub_free(TekoPubSub* hub);
TekoPubSubSubscription* teko_pubsub_subscribe(TekoPubSub* hub, TekoPubSubCallback callback, void* context);
void teko_pubsub_unsubscribe(TekoPubSub* hub, TekoPubSubSubscription* subscription);
/** `message` is only lent for the duration of the call. */
void teko_pubsub_publish(TekoPubSub* hub, const void* message);

#ifdef __cplusplus
}
#endif
