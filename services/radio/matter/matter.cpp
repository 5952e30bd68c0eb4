#include "matter.h"

#include <core/check.h>
#include <core/event_loop.h>
#include <core/message_queue.h>
#include <core/record.h>

#include <cstdlib>

namespace {

constexpr uint32_t kQueueDepth = 4;
constexpr uint32_t kPutTimeoutMs = 5000;

} // namespace

struct Matter {
    TekoState* switch_state;
    TekoMessageQueue* requests;
    TekoEventLoop* loop;
    TekoPubSub* events;
};

Matter* matter_alloc(void) {
    auto* matter = static_cast<Matter*>(calloc(1, sizeof(Matter)));
    teko_check(matter);
    matter->switch_state = teko_state_alloc(sizeof(MatterSwitchState));
    matter->requests = teko_message_queue_alloc(kQueueDepth, sizeof(MatterSwitchState));
    matter->events = teko_pubsub_alloc();
    return matter;
}

void matter_free(Matter* matter) {
    teko_check(matter);
    teko_message_queue_free(matter->requests);
    teko_pubsub_free(matter->events);
    teko_state_free(matter->switch_state);
    free(matter);
}

TekoState* matter_get_switch_state(Matter* matter) {
    teko_check(matter);
    return matter->switch_state;
}

TekoPubSub* matter_get_pubsub(Matter* matter) {
    teko_check(matter);
    return matter->events;
}

MatterStatus matter_set_switch_state(Matter* matter, MatterSwitchState state) {
    teko_check(matter);
    teko_check(state < MatterSwitchStateMax);
    return teko_message_queue_put(matter->requests, &state, kPutTimeoutMs) == TekoStatusOk ? MatterStatusOk
                                                                                           : MatterStatusTimeout;
}

void matter_serve(Matter* matter) {
    teko_check(matter);
    matter->loop = teko_event_loop_alloc();
    teko_event_loop_subscribe_message_queue(
        matter->loop, matter->requests, TekoEventLoopEventIn,
        [](TekoEventLoopObject, void* context) {
            auto* m = static_cast<Matter*>(context);
            MatterSwitchState state;
            // The change is made on this thread, so the switch's notification never runs inside the
            // requester.
            while(teko_message_queue_get(m->requests, &state, 0) == TekoStatusOk)
                teko_state_set(m->switch_state, &state);
        },
        matter);
    teko_event_loop_run(matter->loop);
    teko_event_loop_unsubscribe(matter->loop, matter->requests);
    teko_event_loop_free(matter->loop);
    matter->loop = nullptr;
}

void matter_stop(Matter* matter) {
    teko_check(matter && matter->loop);
    teko_event_loop_stop(matter->loop);
}

// No radio: nothing to commission, no fabric, no reset, no certification.
MatterStatus matter_set_switch_startup_mode(Matter* matter, MatterSwitchStartupMode mode) {
    teko_check(matter && mode <= MatterSwitchStartupModeLast);
    return MatterStatusError;
}

MatterStatus matter_enable_commissioning(Matter* matter, MatterCommissioningInfo* info) {
    teko_check(matter && info);
    return MatterStatusError;
}

MatterStatus matter_get_commissioned_fabrics(Matter* matter, MatterCommissionedFabrics* fabrics) {
    teko_check(matter && fabrics);
    return MatterStatusError;
}

MatterStatus matter_factory_reset(Matter* matter, MatterReboot reboot) {
    teko_check(matter && reboot <= MatterRebootManually);
    return MatterStatusError;
}

MatterStatus matter_set_certification_config(Matter* matter, MatterCertificationType type) {
    teko_check(matter && type < MatterCertificationTypeNone);
    return MatterStatusError;
}

MatterStatus matter_get_certification_config(Matter* matter, MatterCertificationConfig* config) {
    teko_check(matter && config);
    config->wanted = MatterCertificationTypeNone;
    config->actual = MatterCertificationTypeNone;
    return MatterStatusError;
}

int32_t matter_srv(void* p) {
    (void)p;
    Matter* matter = matter_alloc();
    // Without a radio no controller has spoken: the switch is off.
    const MatterSwitchState off = MatterSwitchStateOff;
    teko_state_set(matter->switch_state, &off);
    teko_record_create(RECORD_MATTER, matter);
    matter_serve(matter);
    return 0;
}
