/*
 * Holds the state of a USB PD object: a message queue made here and also handed to the caller, and
 * capabilities that are copied out under a mutex. The capabilities are written once, during
 * allocation, before the object is returned.
 */
#include "power_usb_pd.h"

#include <core/check.h>
#include <core/mutex.h>

#include <cstdlib>
#include <cstring>

struct PowerUsbPd {
    Power* power;
    TekoMessageQueue* message_queue;
    TekoMutex* cap_mutex;
    PowerUsbPdCapability caps;
    bool started;
};

namespace {
struct PdMessage {
    uint8_t event;
};
} // namespace

extern "C" {

PowerUsbPd* power_usb_pd_alloc(Power* power, TekoMessageQueue** pd_queue) {
    teko_check(pd_queue);
    auto* pd = static_cast<PowerUsbPd*>(calloc(1, sizeof(PowerUsbPd)));
    pd->power = power;
    pd->message_queue = teko_message_queue_alloc(16, sizeof(PdMessage));
    pd->cap_mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    pd->caps.passive_mode_current = 500;
    *pd_queue = pd->message_queue;
    return pd;
}

void power_usb_pd_start(PowerUsbPd* pd) {
    teko_check(pd && !pd->started);
    pd->started = true;
}

void power_usb_pd_get_capabilities(PowerUsbPd* pd, PowerUsbPdCapability* caps) {
    teko_check(pd && caps);
    teko_mutex_acquire(pd->cap_mutex, TekoWaitForever);
    *caps = pd->caps;
    teko_mutex_release(pd->cap_mutex);
}

void power_usb_pd_request_power(PowerUsbPd* pd, uint32_t, uint32_t) {
    teko_check(pd);
}

void power_usb_pd_msg_handler(TekoEventLoopObject, void* context) {
    auto* pd = static_cast<PowerUsbPd*>(context);
    PdMessage message;
    // One message is taken a call, without waiting, so the handler must run only when the queue
    // holds one; on an empty queue the check fails.
    teko_check(teko_message_queue_get(pd->message_queue, &message, 0) == TekoStatusOk);
}

} // extern "C"
