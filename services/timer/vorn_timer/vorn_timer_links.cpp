// The run and the Matter switch follow each other; the status lights show the run; the timer app is brought
// up and asked to leave when the run changes from outside.

#include "vorn_timer_i.h"

#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>

// Connects the run with the status lights, the Matter switch and the timer app. Events from
// event_pubsub drive the lights and the switch, while a change of the switch comes back through
// vorn_timer_smart_home_handle_switch_state and starts, resumes, skips or stops the run. Both
// directions compare with matter_switch_state, the last value known, so a change made by this
// service does not return as a command. The app is reached through the ports only, and each handle
// that was opened is closed again.
#define TAG VORN_TIMER_TAG

namespace {

struct LightRow {
    VornTimerLightPreset preset;
    Color color;
};

// Indexed by VornTimerState; Color is {b, g, r, a}.
const LightRow status_lights_presets[VornTimerStateMax] = {
    {VornTimerLightPresetOff, {0, 0, 0, 0}},
    {VornTimerLightPresetStaticColor, {0, 0, 150, 255}},
    {VornTimerLightPresetStaticColor, {5, 150, 10, 255}},
};

// The port is optional; without it the event has no effect on the lights. The check guards the
// table index.
void run_light_row(VornTimer* timer, VornTimerState state) {
    teko_check(state < VornTimerStateMax);
    if(!timer->ports.status_lights_run_preset) return;
    const LightRow& row = status_lights_presets[state];
    timer->ports.status_lights_run_preset(timer->ports.context, row.preset, row.color);
}

void status_lights_callback(const void* message, void* context) {
    teko_check(message && context);
    auto* timer = static_cast<VornTimer*>(context);
    const auto* event = static_cast<const VornTimerEvent*>(message);
    switch(event->type) {
    case VornTimerEventTypeStateChanged:
        run_light_row(timer, event->state);
        break;
    case VornTimerEventTypeIntervalEnded:
        // The lights go dark between intervals until the next StateChanged event brings the new
        // colour.
        run_light_row(timer, VornTimerStateIdle);
        break;
    case VornTimerEventTypePaused:
        // The event says only whether the run is paused, so on resuming the colour comes from the
        // current state.
        run_light_row(timer, event->is_paused ? VornTimerStateIdle : timer->state);
        break;
    default:
        break;
    }
}

// `record` is true when the run moves the switch and false when the caller has already stored the
// value. While the state is still Unknown nothing is recorded, so the first report from Matter
// remains the starting point. If Matter refuses, the stored value stays as it was.
void set_switch(VornTimer* timer, MatterSwitchState target, bool record) {
    if(matter_set_switch_state(timer->matter, target) != MatterStatusOk) {
        TEKO_LOG_E(TAG, "Failed to set matter switch state");
        return;
    }
    if(record && timer->matter_switch_state != MatterSwitchStateUnknown) timer->matter_switch_state = target;
}

void smart_home_timer_callback(const void* message, void* context) {
    teko_check(message && context);
    auto* timer = static_cast<VornTimer*>(context);
    const auto* event = static_cast<const VornTimerEvent*>(message);
    if(!timer->app_config.is_smart_home_enabled) return;
    MatterSwitchState target;
    switch(event->type) {
    case VornTimerEventTypeStateChanged:
        // A work interval that waits for its start is in the Work state but not running, and keeps
        // the switch off.
        target = (timer->is_timer_running && event->state == VornTimerStateWork) ? MatterSwitchStateOn
                                                                                 : MatterSwitchStateOff;
        break;
    case VornTimerEventTypePaused:
        // Outside work the switch is off anyway, so pausing or resuming does not concern it.
        if(timer->state != VornTimerStateWork) return;
        target = event->is_paused ? MatterSwitchStateOff : MatterSwitchStateOn;
        break;
    case VornTimerEventTypeIntervalEnded:
        target = MatterSwitchStateOff;
        break;
    default:
        return;
    }
    // Spares a call to Matter when the switch already has the wanted value.
    if(target == timer->matter_switch_state) return;
    set_switch(timer, target, true);
}

// Hands the value to vorn_timer_handle_matter and does not touch the run from inside the
// subscription.
void switch_state_callback(const void* value, void* context) {
    teko_check(value && context);
    const MatterSwitchState state = *static_cast<const MatterSwitchState*>(value);
    teko_check(state <= MatterSwitchStateOn);
    vorn_timer_handle_matter(static_cast<VornTimer*>(context), state);
}

// Only an idle timer takes the profile first; a waiting interval keeps the run it belongs to. The
// flag is set after that step, so the profile cannot undo it. The result of bringing up the app is
// not used: the run starts even if the app stayed away.
void start_from_switch(VornTimer* timer) {
    if(timer->state == VornTimerStateIdle) vorn_timer_apply_profile_settings(timer, VornTimerProfileIdVorn);
    // The switch keeps driving this run, whatever its profile says.
    timer->app_config.is_smart_home_enabled = true;
    vorn_timer_start_app(timer, &timer->app_config);
    vorn_timer_start_internal(timer);
}

// Returns the value to record for the switch, or MatterSwitchStateMax when there is nothing to
// record here because the run's own events take care of the switch.
MatterSwitchState process_switch_on(VornTimer* timer) {
    // No second counted yet tells an interval that waits for its start from one paused midway.
    const bool waiting = timer->time_elapsed_s == 0;
    switch(timer->state) {
    case VornTimerStateIdle:
        start_from_switch(timer);
        return MatterSwitchStateMax;
    case VornTimerStateWork:
        if(timer->is_timer_running) return MatterSwitchStateOn;
        if(waiting) start_from_switch(timer);
        else vorn_timer_toggle_internal(timer);
        return MatterSwitchStateMax;
    case VornTimerStateRest:
        if(timer->is_timer_running) {
            // Switching on asks for work, so a running rest is cut short.
            vorn_timer_skip_internal(timer);
            return MatterSwitchStateMax;
        }
        if(waiting) {
            // The rest starts; the switch stays off during it.
            start_from_switch(timer);
            return MatterSwitchStateOff;
        }
        // Resuming first brings a paused rest to the same condition as the running one above, then
        // it is skipped in the same way.
        vorn_timer_toggle_internal(timer);
        vorn_timer_skip_internal(timer);
        return MatterSwitchStateMax;
    default:
        teko_crash("Invalid VornTimerState value");
    }
}

MatterSwitchState process_switch_state(VornTimer* timer, MatterSwitchState value) {
    switch(value) {
    case MatterSwitchStateOn:
        return process_switch_on(timer);
    case MatterSwitchStateOff:
        // Off ends the whole run, not just the interval, and then asks the app to leave. With no
        // run, the value is merely recorded.
        if(timer->state != VornTimerStateIdle) {
            vorn_timer_stop_internal(timer);
            vorn_timer_exit_app(timer);
        }
        return MatterSwitchStateOff;
    default:
        return MatterSwitchStateMax;
    }
}

// Tries to open the app, give it the configuration and show the timer. If it cannot be opened, the
// desktop is asked to put it in front and the loop tries again. True means both calls succeeded on
// the same handle, which is closed either way.
bool bring_up_app(VornTimer* timer, const VornAppConfig* config) {
    const VornTimerPorts& ports = timer->ports;
    if(!ports.app_open) return false;
    // The unsigned difference of two ticks stays right when the counter wraps: from 0xFFFFFFF0 to
    // 0x10 gives 32.
    const uint32_t start = teko_get_tick();
    const uint32_t bound = teko_ms_to_ticks(VORN_TIMER_APP_START_BOUND_MS);
    for(;;) {
        void* app = ports.app_open(ports.context, 500);
        if(app) {
            const bool done =
                ports.app_set_config(ports.context, app, config) && ports.app_show_timer(ports.context, app);
            ports.app_close(ports.context, app);
            if(done) return true;
        } else if(ports.desktop_replace_current_app) {
            // Asks again every 2 ticks until the desktop agrees or the time is up; the next turn
            // of the outer loop then opens the app.
            while(!ports.desktop_replace_current_app(ports.context, "vorn", "timer") &&
                  teko_get_tick() - start < bound) {
                teko_delay_tick(2);
            }
        }
        // Bounded, so an app that cannot come up does not hold the run and every other request for ever.
        if(teko_get_tick() - start >= bound) {
            TEKO_LOG_E(TAG, "Timer app did not take the run within %u ms", VORN_TIMER_APP_START_BOUND_MS);
            return false;
        }
    }
}

} // namespace

void vorn_timer_smart_home_init(VornTimer* timer) {
    // Without Matter neither subscription is made, so set_switch is not reached with a null
    // `matter`.
    if(!timer->matter) return;
    teko_pubsub_subscribe(timer->event_pubsub, smart_home_timer_callback, timer);
    timer->matter_subscription =
        teko_state_subscribe(matter_get_switch_state(timer->matter), switch_state_callback, timer);
}

void vorn_timer_status_lights_init(VornTimer* timer) {
    teko_pubsub_subscribe(timer->event_pubsub, status_lights_callback, timer);
}

// The first report after Unknown is taken as the starting point and starts nothing. Later ones act
// on the run: Off to On while a rest waits starts that rest and yields Off, which differs from the
// reported On and is sent back to the switch.
void vorn_timer_smart_home_handle_switch_state(VornTimer* timer, MatterSwitchState value) {
    teko_check(timer);
    if(!timer->matter || value == timer->matter_switch_state) return;
    MatterSwitchState result = value;
    if(timer->matter_switch_state != MatterSwitchStateUnknown) result = process_switch_state(timer, value);
    if(result == MatterSwitchStateMax) return;
    timer->matter_switch_state = result;
    // The record was updated just above, hence false.
    if(result != value) set_switch(timer, result, false);
}

bool vorn_timer_start_app(VornTimer* timer, const VornAppConfig* config) {
    if(!timer->ports.app_open) return false;
    // Readers are answered by their own threads between these two calls, so the end call has to
    // follow on failure as well.
    vorn_timer_begin_app_wait(timer);
    const bool done = bring_up_app(timer, config);
    vorn_timer_end_app_wait(timer);
    return done;
}

// Only asks the app to leave and does not wait until it has. A null handle means there is nothing
// to ask.
void vorn_timer_exit_app(VornTimer* timer) {
    const VornTimerPorts& ports = timer->ports;
    if(!ports.app_open) return;
    void* app = ports.app_open(ports.context, 0);
    if(!app) return;
    ports.app_request_exit(ports.context, app);
    ports.app_close(ports.context, app);
}
