/*
 * Runs the focus timer: calls become messages in a queue, the event loop's thread serves them
 * through a handler table, and a periodic poll counts seconds and carries the run from one state
 * to the next. Changes go out as pubsub events, and commands that change the run capture a
 * snapshot to publish. Reads block until served, except while the service waits for the app: then
 * callers read the run themselves, and commands that find the queue full go to an overflow list.
 * `read_mutex` guards the pending reads, that list, the wait flag and the cloud slots.
 */
#include "vorn_timer_i.h"

#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <teko_hal_rtc.h>

#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>

#define TAG VORN_TIMER_TAG

// Its output waits here until the caller takes it, so a caller that stopped waiting leaves nothing dangling.
struct VornTimerReadRequest {
    // Also the request's identity: the queued message carries this lock, and take_read finds the
    // request by it.
    TekoApiLock lock;
    VornTimerReadRequest* next;
    // Set under `read_mutex` before the lock is signalled. The woken caller goes by this flag,
    // since a wait on the app wakes it too.
    bool is_served;
    // Set by a caller that read the run itself while its message was still queued; the service
    // then frees the request instead of signalling it.
    bool is_abandoned;
    // The message type decides which member is filled; retarget_output points the message at it.
    union {
        VornTimerRunInfo run_info;
        VornTimerSnapshot snapshot;
        VornTimerProfile profile;
        VornTimerPreset preset;
    } result;
};

// Holds a copy of the message, so the sender may return as soon as it is linked in.
struct VornTimerOverflow {
    VornTimerApiMessage message;
    VornTimerOverflow* next;
};

namespace {

// Set on a pending read's lock when the service begins to wait for the app.
constexpr uint32_t kAppWaitEvent = 1U << 1;
// How long one put waits on a full queue before the caller looks again whether the service has
// begun to wait for the app.
constexpr uint32_t kPutStepMs = 10;

// The remaining time of an Infinite run; start_timer starts no poll in that mode, so the poll does
// not count it down.
constexpr uint32_t kInfiniteRemaining = UINT32_MAX;
// Seconds: the least add_time sets, and the remaining time below which it refuses a negative step.
constexpr uint32_t kAddTimeFloorS = 300;
// Seconds, 24 hours: the most add_time sets on a Simple run.
constexpr uint32_t kAddTimeCeilingS = 86400;
// The snapshot check refuses an interval with more left than this, so AddTime keeps an Interval run below it.
constexpr uint32_t kAddTimeIntervalCeilingS = 28800;

const char* const kStateNames[] = {"Idle", "Work", "Rest"};
const char* const kModeNames[] = {"Off", "Simple", "Interval"};
const char* const kProfileNames[] = {"vorn", "custom"};

int64_t rtc_now_ms() {
    return static_cast<int64_t>(teko_hal_rtc_get_timestamp_ms());
}

// A run counts on the kernel tick: the RTC is set by time sync and by the user, and a correction of the wall
// clock must not shorten or stretch an interval. The tick wraps after 2^32 ms; the poll sees every wrap while
// a run counts.
int64_t monotonic_now_ms(VornTimer* timer) {
    const uint32_t tick = teko_get_tick();
    // A tick below the last one seen means a wrap: after 4294967290, tick 5 raises `tick_wraps` to
    // 1 and the result is 4294967296 + 5 = 4294967301. Both fields are written without a lock, so
    // this belongs on the service thread.
    if(tick < timer->tick_low) timer->tick_wraps++;
    timer->tick_low = tick;
    return int64_t(uint64_t(timer->tick_wraps) << 32 | tick);
}

// A NotStarted snapshot leaves the mode at VornTimerModeMax, which has no entry in the table.
const char* mode_name(VornTimerMode mode) {
    return mode < VornTimerModeMax ? kModeNames[mode] : "Unset";
}

void publish(VornTimer* timer, const VornTimerEvent& event) {
    teko_pubsub_publish(timer->event_pubsub, &event);
}

void publish_tick(VornTimer* timer) {
    VornTimerEvent event = {};
    event.type = VornTimerEventTypeTick;
    event.tick.time_elapsed_s = timer->time_elapsed_s;
    event.tick.time_remaining_s = timer->time_remaining_s;
    publish(timer, event);
}

void publish_mode(VornTimer* timer) {
    VornTimerEvent event = {};
    event.type = VornTimerEventTypeModeChanged;
    event.mode = timer->timer_config.mode;
    TEKO_LOG_D(TAG, "New mode: %s", mode_name(event.mode));
    publish(timer, event);
}

void publish_state(VornTimer* timer) {
    VornTimerEvent event = {};
    event.type = VornTimerEventTypeStateChanged;
    event.state = timer->state;
    TEKO_LOG_D(TAG, "New state: %s", vorn_timer_get_state_name(timer->state));
    publish(timer, event);
}

// `is_forced` tells a skip from time that ran out. next_state has already changed the state, so
// the log names the state entered, not the one that ended.
void publish_interval_ended(VornTimer* timer, bool is_forced) {
    VornTimerEvent event = {};
    event.type = VornTimerEventTypeIntervalEnded;
    event.is_forced = is_forced;
    TEKO_LOG_D(TAG, "Interval ended: %s", vorn_timer_get_state_name(timer->state));
    publish(timer, event);
}

// Reads the running flag, so start_timer or stop_timer must come first.
void publish_paused(VornTimer* timer) {
    VornTimerEvent event = {};
    event.type = VornTimerEventTypePaused;
    event.is_paused = !timer->is_timer_running;
    TEKO_LOG_D(TAG, "%s: %s", event.is_paused ? "Paused" : "Resumed", vorn_timer_get_state_name(timer->state));
    publish(timer, event);
}

// Announces the whole run anew where listeners can't follow it from single events: on a resume, on
// an adopted snapshot and when an Infinite run becomes a Simple one.
void notify_initial_state(VornTimer* timer) {
    publish_mode(timer);
    publish_tick(timer);
    publish_state(timer);
    publish_paused(timer);
}

void start_timer(VornTimer* timer) {
    if(timer->timer_config.mode != VornTimerModeInfinite) {
        teko_event_loop_timer_start(timer->poll_timer, VORN_TIMER_POLL_PERIOD_MS);
    }
    // The count starts from now, so a pause is not charged to the interval. A fraction of a second
    // begun before it is dropped.
    timer->prev_tick_timestamp_ms = monotonic_now_ms(timer);
    timer->is_timer_running = true;
}

// Leaves elapsed and remaining time alone, so start_timer can go on from them.
void stop_timer(VornTimer* timer) {
    teko_event_loop_timer_stop(timer->poll_timer);
    timer->is_timer_running = false;
}

// In demo mode one real second takes off up to 60. From 100 s the steps are 60, 30, 5 and then
// five times 1, so the interval reaches 0 in 8 real seconds. While time is left no step exceeds
// it; with 0 left the step of 1 does, which vorn_timer_update takes as the end.
uint32_t calc_increment(const VornTimer* timer) {
    if(!timer->is_demo_mode_enabled) return 1;
    const uint32_t remaining = timer->time_remaining_s;
    if(remaining > 60) return 60;
    if(remaining > 30) return 30;
    if(remaining > 15) return 15;
    if(remaining > 5) return 5;
    return 1;
}

// `index` is that of the interval about to begin, already raised by next_state. With 2 cycles the
// bound is 3: Work 0 leads to Rest 1, then Work 2, and index 3 ends the series, so no rest follows
// the last work.
VornTimerState calc_next_state(VornTimerState state, const VornTimerConfig& config, uint32_t index) {
    switch(state) {
    case VornTimerStateIdle:
        return VornTimerStateWork;
    case VornTimerStateWork:
        // In 64 bits, so a series of 0 cycles ends instead of wrapping into an endless one.
        if(config.mode == VornTimerModeInterval && int64_t(index) < 2 * int64_t(config.interval.cycles_count) - 1) {
            return VornTimerStateRest;
        }
        return VornTimerStateIdle;
    case VornTimerStateRest:
        teko_check(config.mode == VornTimerModeInterval, "Invalid timer mode in rest state");
        return VornTimerStateWork;
    default:
        teko_crash("Invalid VornTimerState value");
    }
}

// Whole seconds, with the rest cut off: 1500 ms gives 1 s. A state that the mode does not have
// stops the program here instead of starting a wrong countdown.
uint32_t calc_remaining_time(VornTimerState state, const VornTimerConfig& config) {
    switch(config.mode) {
    case VornTimerModeInfinite:
        return kInfiniteRemaining;
    case VornTimerModeSimple:
        teko_check(state == VornTimerStateWork, "Invalid timer state in simple mode");
        return config.simple.total_time_ms / 1000;
    case VornTimerModeInterval:
        if(state == VornTimerStateWork) return config.interval.work_time_ms / 1000;
        teko_check(state == VornTimerStateRest, "Invalid timer state in interval mode");
        return config.interval.rest_time_ms / 1000;
    default:
        teko_crash("Invalid VornTimerMode value");
    }
}

void next_state(VornTimer* timer, bool is_forced) {
    const VornTimerState old_state = timer->state;
    teko_check(old_state < VornTimerStateMax, "Invalid VornTimerState value");
    const bool interval = timer->timer_config.mode == VornTimerModeInterval;
    // A run leaving Idle begins at index 0, and modes other than Interval stay there.
    timer->current_interval_index =
        (old_state != VornTimerStateIdle && interval) ? timer->current_interval_index + 1 : 0;
    const VornTimerState new_state = calc_next_state(old_state, timer->timer_config, timer->current_interval_index);
    TEKO_LOG_I(TAG, "State change: %s -> %s", vorn_timer_get_state_name(old_state),
               vorn_timer_get_state_name(new_state));
    // Stored before the events below go out, since they report the state from the timer.
    timer->state = new_state;
    if(new_state != VornTimerStateIdle) {
        timer->time_elapsed_s = 0;
        timer->time_remaining_s = calc_remaining_time(new_state, timer->timer_config);
        // A start or skip counts at once whatever the autostart setting. Otherwise an Interval run
        // without autostart stops at the head of the new interval, its full time already set,
        // until a start or toggle sets it going.
        if((interval && timer->timer_config.interval.is_autostart_enabled) || is_forced) {
            start_timer(timer);
            publish_state(timer);
            publish_tick(timer);
        } else {
            stop_timer(timer);
            publish_interval_ended(timer, is_forced);
        }
    } else {
        stop_timer(timer);
        publish_state(timer);
        publish_interval_ended(timer, is_forced);
    }
}

void capture_run(const VornTimer* timer, VornTimerSnapshot& snapshot) {
    // Cleared first, so the union's unused bytes and an idle run's missing fields are zero.
    snapshot = {};
    // Wall time, not the tick: apply_snapshot compares it with other snapshots and works out how
    // much time has passed since.
    snapshot.timestamp_ms = rtc_now_ms();
    snapshot.app_config = timer->app_config;
    if(timer->state == VornTimerStateIdle) {
        snapshot.type = VornTimerSnapshotTypeNotStarted;
        return;
    }
    VornTimerSnapshotCommon common = {};
    std::snprintf(common.card_id, sizeof(common.card_id), "%s", timer->card_id);
    common.is_paused = !timer->is_timer_running;
    switch(timer->timer_config.mode) {
    case VornTimerModeInfinite:
        snapshot.type = VornTimerSnapshotTypeInfinite;
        snapshot.infinite.common = common;
        break;
    case VornTimerModeSimple:
        snapshot.type = VornTimerSnapshotTypeSimple;
        snapshot.simple.common = common;
        // Fits 32 bits: the seconds come from a 32-bit millisecond value divided by 1000 or from
        // add_time, whose ceiling gives 86400000.
        snapshot.simple.time_left_ms = timer->time_remaining_s * 1000;
        break;
    case VornTimerModeInterval:
        snapshot.type = VornTimerSnapshotTypeInterval;
        snapshot.interval.common = common;
        snapshot.interval.state.index = timer->current_interval_index;
        snapshot.interval.state.time_left_ms = timer->time_remaining_s * 1000;
        // Built from the live counters, so it includes added time, while the config keeps the
        // planned length: 600 s elapsed and 900 s left, plus 5 minutes, gives 1800000.
        snapshot.interval.state.time_total_ms = (timer->time_remaining_s + timer->time_elapsed_s) * 1000;
        snapshot.interval.config = timer->timer_config.interval;
        break;
    default:
        teko_crash("Invalid VornTimerMode value");
    }
}

void apply_snapshot(VornTimer* timer, const VornTimerSnapshot* snapshot) {
    // The newest snapshot wins. An equal timestamp is refused too, so this run's own snapshot
    // coming back does not restart it.
    if(snapshot->timestamp_ms <= timer->last_known_snapshot.timestamp_ms) {
        TEKO_LOG_D(TAG, "Ignoring stale/own snapshot with timestamp %" PRId64, snapshot->timestamp_ms);
        return;
    }
    // Stopped whatever the type, so a paused or NotStarted snapshot leaves nothing counting; a
    // running one is started again below.
    stop_timer(timer);
    VornTimerState state = VornTimerStateIdle;
    VornTimerMode mode = VornTimerModeMax;
    const VornTimerSnapshotCommon* common = nullptr;
    switch(snapshot->type) {
    case VornTimerSnapshotTypeNotStarted:
        break;
    case VornTimerSnapshotTypeInfinite:
        state = VornTimerStateWork;
        mode = VornTimerModeInfinite;
        common = &snapshot->infinite.common;
        break;
    case VornTimerSnapshotTypeSimple:
        state = VornTimerStateWork;
        mode = VornTimerModeSimple;
        common = &snapshot->simple.common;
        // A Simple snapshot carries no total, so the elapsed time begins again at 0.
        timer->time_elapsed_s = 0;
        timer->time_remaining_s = snapshot->simple.time_left_ms / 1000;
        break;
    case VornTimerSnapshotTypeInterval: {
        const VornTimerSnapshotInterval& interval = snapshot->interval;
        mode = VornTimerModeInterval;
        common = &interval.common;
        timer->current_interval_index = interval.state.index;
        state = (interval.state.index % 2) ? VornTimerStateRest : VornTimerStateWork;
        // A total of 1500000 with 600000 left gives 900 s elapsed. The subtraction is unsigned and
        // relies on the time left not exceeding the total.
        timer->time_elapsed_s = (interval.state.time_total_ms - interval.state.time_left_ms) / 1000;
        timer->time_remaining_s = interval.state.time_left_ms / 1000;
        timer->timer_config.interval = interval.config;
        break;
    }
    default:
        teko_crash("Invalid VornTimerSnapshotType value");
    }
    // Takes over the timestamp as well, so an older snapshot that arrives later is refused.
    timer->last_known_snapshot = *snapshot;
    timer->timer_config.mode = mode;
    timer->state = state;
    memset(timer->card_id, 0, sizeof(timer->card_id));
    // One byte less than the buffer, which was just cleared, so the text stays terminated. A
    // NotStarted snapshot has no common part and leaves the card empty.
    if(common) strncpy(timer->card_id, common->card_id, sizeof(timer->card_id) - 1);
    timer->app_config = snapshot->app_config;
    if(state != VornTimerStateIdle) {
        // Must come before the assignment below, because start_timer sets the count's start to
        // now. A snapshot taken 90 s ago then moves that start back by 90000 ms, and the next poll
        // counts those 90 s.
        if(!common->is_paused) start_timer(timer);
        // What passed since the snapshot was taken is wall time, the one thing the two sides share; the count
        // goes on from here on the tick.
        timer->prev_tick_timestamp_ms = monotonic_now_ms(timer) - (rtc_now_ms() - snapshot->timestamp_ms);
        vorn_timer_start_app(timer, &timer->app_config);
        notify_initial_state(timer);
    } else {
        publish_state(timer);
        vorn_timer_exit_app(timer);
    }
    vorn_timer_schedule_publish_last_known_snapshot(timer);
}

// An Infinite run has no remaining time to add to, so any positive AddTime gives it 300 s,
// whatever the minutes.
void infinite_to_simple(VornTimer* timer) {
    // Changed before start_timer, which starts no poll while the mode is Infinite.
    timer->timer_config.mode = VornTimerModeSimple;
    timer->time_remaining_s = 300;
    timer->time_elapsed_s = 0;
    start_timer(timer);
    notify_initial_state(timer);
}

// Moves the remaining time to a multiple of the step instead of adding the step exactly. A run
// that is paused or stopped is left alone.
void add_time(VornTimer* timer, int32_t minutes) {
    if(!timer->is_timer_running) return;
    if(timer->timer_config.mode == VornTimerModeInfinite) {
        if(minutes > 0) {
            infinite_to_simple(timer);
            vorn_timer_capture_and_publish_snapshot(timer);
        }
        return;
    }
    // A step of 0 has no multiple to move to.
    if(minutes == 0) return;
    const int64_t step = int64_t(minutes) * 60;
    const int64_t remaining = timer->time_remaining_s;
    // Without this a reduction could add time: 200 s less 5 minutes comes to 0, and the floor
    // would lift it to 300.
    if(step < 0 && remaining < kAddTimeFloorS) return;
    // The remainder takes the sign of `remaining`, so it is 0 or positive for both directions.
    // With 1250 s left it is 50: plus 5 minutes gives 1250 + 300 - 50 = 1500, minus 5 gives 1200.
    // From 1200 the remainder is 0, and minus 5 gives 900.
    const int64_t r = remaining % step;
    int64_t value = r == 0 ? remaining + step : (step > 0 ? remaining + step - r : remaining - r);
    const int64_t ceiling =
        timer->timer_config.mode == VornTimerModeInterval ? kAddTimeIntervalCeilingS : kAddTimeCeilingS;
    // A large reduction ends here: 310 s less 10 minutes comes to 0 and becomes 300.
    if(value < kAddTimeFloorS) value = kAddTimeFloorS;
    if(value > ceiling) value = ceiling;
    timer->time_remaining_s = static_cast<uint32_t>(value);
    // Restarts the count from now, so the part of a second already begun is not taken off the new
    // value.
    start_timer(timer);
    publish_tick(timer);
    vorn_timer_capture_and_publish_snapshot(timer);
    TEKO_LOG_I(TAG, "Interval override");
}

// Handlers, in message-type order.

void handle_start(VornTimer* timer, VornTimerApiMessageData* data) {
    // The profile is applied to an idle run alone; a start sent to a paused run resumes it with
    // the settings it already has.
    if(timer->state == VornTimerStateIdle) vorn_timer_apply_profile_settings(timer, data->profile_id);
    vorn_timer_start_internal(timer);
}

void handle_stop(VornTimer* timer, VornTimerApiMessageData*) {
    vorn_timer_stop_internal(timer);
}

void handle_add_time(VornTimer* timer, VornTimerApiMessageData* data) {
    add_time(timer, data->time_minutes);
}

void handle_toggle(VornTimer* timer, VornTimerApiMessageData*) {
    vorn_timer_toggle_internal(timer);
}

void handle_skip(VornTimer* timer, VornTimerApiMessageData*) {
    vorn_timer_skip_internal(timer);
}

// When time runs out, vorn_timer_update stores the run but does not publish it. This publishes the
// idle snapshot, and does nothing while an interval is active or waiting.
void handle_finalize(VornTimer* timer, VornTimerApiMessageData*) {
    if(timer->state != VornTimerStateIdle) return;
    vorn_timer_capture_and_publish_snapshot(timer);
    TEKO_LOG_I(TAG, "Finalized");
}

// The read handlers change nothing in the timer, because answer_here may run them on a caller's
// thread.
void handle_get_run_info(VornTimer* timer, VornTimerApiMessageData* data) {
    data->run_info->state = timer->state;
    data->run_info->config = timer->timer_config;
    data->run_info->current_interval_idx = timer->current_interval_index;
    data->run_info->is_running = timer->is_timer_running;
}

// The snapshot last captured or adopted, not a fresh one: its time left is as of its timestamp.
void handle_get_snapshot(VornTimer* timer, VornTimerApiMessageData* data) {
    *data->snapshot_out = timer->last_known_snapshot;
}

void handle_set_snapshot(VornTimer* timer, VornTimerApiMessageData* data) {
    apply_snapshot(timer, &data->snapshot);
}

void handle_get_profile(VornTimer* timer, VornTimerApiMessageData* data) {
    teko_check(data->get_profile.profile_id < VornTimerProfileIdMax);
    *data->get_profile.profile = timer->settings[data->get_profile.profile_id].profile;
}

void handle_set_profile(VornTimer* timer, VornTimerApiMessageData* data) {
    const VornTimerProfileId id = data->set_profile.profile_id;
    teko_check(id < VornTimerProfileIdMax);
    const VornTimerSetProfileResult result = vorn_timer_set_profile_internal(timer, id, &data->set_profile.profile);
    if(result == VornTimerSetProfileResultAccepted) vorn_timer_settings_save(timer, id);
    // An outdated profile is not saved, but the newer one held here is published in reply.
    if(result == VornTimerSetProfileResultAccepted || result == VornTimerSetProfileResultRejectedOutdated) {
        vorn_timer_schedule_publish_profile(timer, id);
    }
}

void handle_get_preset(VornTimer* timer, VornTimerApiMessageData* data) {
    const VornTimerProfileId id = data->get_preset.profile_id;
    teko_check(id < VornTimerProfileIdMax);
    VornTimerPreset* preset = data->get_preset.preset;
    preset->app_config = timer->settings[id].profile.app_config;
    preset->timer_config = timer->settings[id].profile.timer_config;
    preset->is_demo_mode_enabled = timer->settings[id].is_demo_mode_enabled;
}

void handle_set_preset(VornTimer* timer, VornTimerApiMessageData* data) {
    vorn_timer_set_preset_internal(timer, data->set_preset.profile_id, &data->set_preset.preset);
}

void handle_matter(VornTimer* timer, VornTimerApiMessageData* data) {
    vorn_timer_smart_home_handle_switch_state(timer, data->switch_state);
}

typedef void (*VornTimerApiHandler)(VornTimer* timer, VornTimerApiMessageData* data);

// Indexed by VornTimerApiMessageType, so a new type needs its handler at the same position as in
// the enum.
const VornTimerApiHandler vorn_timer_api_message_handlers[VornTimerApiMessageTypeMax] = {
    handle_start,       handle_stop,         handle_add_time,     handle_toggle,       handle_skip,
    handle_finalize,    handle_get_run_info, handle_get_snapshot, handle_set_snapshot, handle_get_profile,
    handle_set_profile, handle_get_preset,   handle_set_preset,   handle_matter,
};

// Helpers such as take_read, overflow_push and update_detour expect the mutex to be held already
// and do not take it.
void lock_reads(VornTimer* timer) {
    teko_check(teko_mutex_acquire(timer->read_mutex, TekoWaitForever) == TekoStatusOk);
}

void unlock_reads(VornTimer* timer) {
    teko_check(teko_mutex_release(timer->read_mutex) == TekoStatusOk);
}

// Walks the links rather than the entries, so the head is unlinked like any other. Null when no
// pending read has this lock.
VornTimerReadRequest* take_read(VornTimer* timer, TekoApiLock lock) {
    for(VornTimerReadRequest** it = &timer->pending_reads; *it; it = &(*it)->next) {
        if((*it)->lock != lock) continue;
        VornTimerReadRequest* request = *it;
        *it = request->next;
        return request;
    }
    return nullptr;
}

// For a request already unlinked from the pending list, or the list would keep a dangling entry.
void free_read(VornTimerReadRequest* request) {
    api_lock_free(request->lock);
    free(request);
}

void answer_read(VornTimer* timer, TekoApiLock lock) {
    lock_reads(timer);
    VornTimerReadRequest* request = take_read(timer, lock);
    if(request && request->is_abandoned) {
        free_read(request);
    } else {
        if(request) request->is_served = true;
        // Signalled while the mutex is held: the woken caller must take it before it looks at the
        // request, so it can't free the lock while this call still uses it.
        api_lock_unlock(lock);
    }
    unlock_reads(timer);
}

// A look without the mutex that keeps the usual path cheap. The acquire load pairs with the
// release store in update_detour.
bool detouring(VornTimer* timer) {
    return __atomic_load_n(&timer->is_detouring, __ATOMIC_ACQUIRE);
}

/** Under `read_mutex`, after the wait flag or the overflow list changed. */
void update_detour(VornTimer* timer) {
    __atomic_store_n(&timer->is_detouring, timer->is_waiting_for_app || timer->overflow_head, __ATOMIC_RELEASE);
}

/** Under `read_mutex`. */
void overflow_push(VornTimer* timer, const VornTimerApiMessage* message) {
    auto* entry = static_cast<VornTimerOverflow*>(malloc(sizeof(VornTimerOverflow)));
    teko_check(entry);
    entry->message = *message;
    entry->next = nullptr;
    // Appended at the tail, so messages are served in the order they came.
    if(timer->overflow_tail) timer->overflow_tail->next = entry;
    else timer->overflow_head = entry;
    timer->overflow_tail = entry;
    update_detour(timer);
}

bool overflow_pop(VornTimer* timer, VornTimerApiMessage* message) {
    lock_reads(timer);
    VornTimerOverflow* entry = timer->overflow_head;
    if(entry) {
        timer->overflow_head = entry->next;
        // With the last entry gone the tail must go too, or the next push would link itself behind
        // freed memory.
        if(!timer->overflow_head) timer->overflow_tail = nullptr;
        *message = entry->message;
        // Lets senders use the queue directly again once the list is empty and no wait on the app
        // is on.
        update_detour(timer);
    }
    unlock_reads(timer);
    free(entry);
    return entry != nullptr;
}

/** Points the message's output at the request; returns the caller's output and its size. */
void* retarget_output(VornTimerApiMessage* message, VornTimerReadRequest* request, size_t* size) {
    VornTimerApiMessageData& data = message->data;
    void* out = nullptr;
    switch(message->type) {
    case VornTimerApiMessageTypeGetRunInfo:
        out = data.run_info;
        data.run_info = &request->result.run_info;
        *size = sizeof(VornTimerRunInfo);
        break;
    case VornTimerApiMessageTypeGetSnapshot:
        out = data.snapshot_out;
        data.snapshot_out = &request->result.snapshot;
        *size = sizeof(VornTimerSnapshot);
        break;
    case VornTimerApiMessageTypeGetProfile:
        out = data.get_profile.profile;
        data.get_profile.profile = &request->result.profile;
        *size = sizeof(VornTimerProfile);
        break;
    case VornTimerApiMessageTypeGetPreset:
        out = data.get_preset.preset;
        data.get_preset.preset = &request->result.preset;
        *size = sizeof(VornTimerPreset);
        break;
    default:
        teko_crash("Not a read request");
    }
    return out;
}

/** Under `read_mutex`: true when the caller may read the run itself, the service being held by the app. */
bool answer_here(VornTimer* timer, VornTimerApiMessage* message) {
    if(!timer->is_waiting_for_app) return false;
    // The service thread is held in its wait, and vorn_timer_end_app_wait needs the mutex this
    // caller holds, so the run stays still during the read.
    vorn_timer_api_message_handlers[message->type](timer, &message->data);
    return true;
}

// In queue order behind what the caller sent before, like any request; but while the service waits for the
// app (which may itself be waiting here) the caller reads the run on its own thread instead.
void read_request(VornTimer* timer, VornTimerApiMessage* message) {
    lock_reads(timer);
    if(answer_here(timer, message)) {
        unlock_reads(timer);
        return;
    }
    auto* request = static_cast<VornTimerReadRequest*>(calloc(1, sizeof(VornTimerReadRequest)));
    teko_check(request);
    // Allocated locked, so the caller sleeps until answer_read or the start of a wait on the app
    // signals it.
    request->lock = api_lock_alloc_locked();
    VornTimerApiMessage queued = *message;
    size_t size = 0;
    void* out = retarget_output(&queued, request, &size);
    queued.lock = request->lock;
    // Linked in before the message is sent, so that answer_read finds it and
    // vorn_timer_begin_app_wait can wake its caller.
    request->next = timer->pending_reads;
    timer->pending_reads = request;
    unlock_reads(timer);

    // A full queue is waited out in steps, so that a wait on the app beginning meanwhile frees this caller.
    for(;;) {
        lock_reads(timer);
        if(answer_here(timer, message)) {
            // The message did not reach the queue, so the service won't come across this request:
            // it is unlinked and freed right here.
            take_read(timer, request->lock);
            unlock_reads(timer);
            free_read(request);
            return;
        }
        // Others already wait in the overflow list, and going to the queue now could overtake
        // them.
        if(timer->overflow_head) {
            overflow_push(timer, &queued);
            unlock_reads(timer);
            break;
        }
        // Released before the put, which may block: the service needs the mutex to finish a read
        // and make room.
        unlock_reads(timer);
        const TekoStatus status = teko_message_queue_put(timer->api_queue, &queued, teko_ms_to_ticks(kPutStepMs));
        if(status == TekoStatusOk) break;
        teko_check(status == TekoStatusErrorTimeout);
    }
    for(;;) {
        teko_event_flag_wait(request->lock, TEKO_API_LOCK_EVENT | kAppWaitEvent, TekoFlagWaitAny, TekoWaitForever);
        lock_reads(timer);
        // Tested before the wait flag, since an answer and a new wait on the app can both be there
        // when the caller wakes.
        if(request->is_served) {
            unlock_reads(timer);
            // Needs no mutex: the service unlinked the request when it served it, so it belongs to
            // this caller alone.
            memcpy(out, &request->result, size);
            free_read(request);
            return;
        }
        if(answer_here(timer, message)) {
            // Still queued: the service frees it when it comes to it.
            request->is_abandoned = true;
            unlock_reads(timer);
            return;
        }
        // That wait on the app is already over; the service comes to this request in turn.
        unlock_reads(timer);
    }
}

void serve(VornTimer* timer, VornTimerApiMessage* message) {
    teko_check(message->type < VornTimerApiMessageTypeMax);
    vorn_timer_api_message_handlers[message->type](timer, &message->data);
    // Commands carry a null lock and get no answer; a read's lock leads to the caller waiting for
    // it.
    if(message->lock) answer_read(timer, message->lock);
}

VornTimerApiMessage make_message(VornTimerApiMessageType type);

// One document from the cloud that waited in its slot into `message`; false when none waits.
bool take_cloud_document(VornTimer* timer, VornTimerApiMessage* message) {
    bool taken = false;
    lock_reads(timer);
    if(timer->cloud_snapshot_pending) {
        *message = make_message(VornTimerApiMessageTypeSetSnapshot);
        message->data.snapshot = timer->cloud_snapshot;
        // Lowered under the same hold as the copy, so a document that arrives afterwards sets it
        // again and is not lost.
        timer->cloud_snapshot_pending = false;
        taken = true;
    }
    // One document a call, the snapshot before the profiles; the caller repeats until nothing is
    // left.
    for(uint32_t id = 0; id < VornTimerProfileIdMax && !taken; id++) {
        if(!timer->cloud_profile_pending[id]) continue;
        *message = make_message(VornTimerApiMessageTypeSetProfile);
        message->data.set_profile.profile_id = VornTimerProfileId(id);
        message->data.set_profile.profile = timer->cloud_profile[id];
        timer->cloud_profile_pending[id] = false;
        taken = true;
    }
    unlock_reads(timer);
    return taken;
}

void message_queue_callback(TekoEventLoopObject object, void* context) {
    auto* timer = static_cast<VornTimer*>(context);
    teko_check(object == timer->api_queue);
    VornTimerApiMessage message;
    while(teko_message_queue_get(timer->api_queue, &message, 0) == TekoStatusOk) serve(timer, &message);
    // Only ever filled while this callback runs, behind everything that made it into the queue.
    while(detouring(timer) && overflow_pop(timer, &message)) serve(timer, &message);
    // After everything that made it into the queue; one message on the stack at a time (the thread's is small).
    while(take_cloud_document(timer, &message)) serve(timer, &message);
}

void poll_timer_callback(void* context) {
    teko_check(context);
    auto* timer = static_cast<VornTimer*>(context);
    vorn_timer_update(timer, monotonic_now_ms(timer));
}

// A caller that finds the queue full while the service waits for the app (the app itself, say) leaves its
// message in the overflow list instead of waiting for room; later messages queue behind it there.
void asynchronous_request(VornTimer* timer, VornTimerApiMessage* message) {
    message->lock = nullptr;
    // The usual way, without the mutex: nothing waits in the overflow list and the queue has room.
    if(!detouring(timer) &&
       teko_message_queue_put(timer->api_queue, message, teko_ms_to_ticks(kPutStepMs)) == TekoStatusOk) {
        return;
    }
    for(;;) {
        lock_reads(timer);
        // Keeps the order: with older messages in the overflow list, this one goes behind them
        // even if the queue has room again.
        if(timer->overflow_head) {
            overflow_push(timer, message);
            unlock_reads(timer);
            return;
        }
        unlock_reads(timer);
        const TekoStatus status = teko_message_queue_put(timer->api_queue, message, teko_ms_to_ticks(kPutStepMs));
        if(status == TekoStatusOk) return;
        teko_check(status == TekoStatusErrorTimeout);
        lock_reads(timer);
        // Reached after a put timed out on a full queue. During a wait on the app the service
        // takes nothing out, so waiting on could hold up the very app it waits for; otherwise room
        // will come and the put is tried again.
        if(timer->is_waiting_for_app) {
            overflow_push(timer, message);
            unlock_reads(timer);
            return;
        }
        unlock_reads(timer);
    }
}

VornTimerApiMessage make_message(VornTimerApiMessageType type) {
    VornTimerApiMessage message;
    // Clears the whole union and leaves the lock null, which serve reads as no one waiting.
    memset(&message, 0, sizeof(message));
    message.type = type;
    return message;
}

// Put in the queue without waiting, or left in the slot: a put that then still finds the queue full means the
// service has messages to take and takes the slot after them; one that succeeds wakes it (a document it then
// meets twice is the second time not newer, so nothing changes).
void cloud_request(VornTimer* timer, VornTimerApiMessage* message, const std::function<void()>& keep) {
    message->lock = nullptr;
    // A timeout of 0, so the cloud-link thread is not held up by a full queue.
    if(!detouring(timer) && teko_message_queue_put(timer->api_queue, message, 0) == TekoStatusOk) return;
    lock_reads(timer);
    // Fills the slot under the mutex with which take_cloud_document empties it. A newer document
    // replaces one still waiting.
    keep();
    unlock_reads(timer);
    if(teko_message_queue_put(timer->api_queue, message, 0) != TekoStatusOk) {
        TEKO_LOG_D(TAG, "Queue full: the cloud's document waits in its slot");
    }
}

} // namespace

// Charges the whole seconds since the last count to the run, through as many intervals as they
// cover, and keeps the fraction for the next call.
void vorn_timer_update(VornTimer* timer, int64_t now_ms) {
    teko_check(timer);
    // A snapshot stamped ahead of this device's RTC puts the count's start in the future. It is
    // moved to now and nothing is counted.
    if(now_ms < timer->prev_tick_timestamp_ms) {
        timer->prev_tick_timestamp_ms = now_ms;
        publish_tick(timer);
        return;
    }
    // In 64 bits: a run saved long ago (or at timestamp 0) is counted in full, not modulo 2^32 ms.
    const int64_t dt = now_ms - timer->prev_tick_timestamp_ms;
    uint64_t seconds = uint64_t(dt / 1000);
    // The start is left where it is, so short polls add up: 400 and 800 ms count nothing, 1200 ms
    // counts one second.
    if(seconds == 0) return;
    bool counted = false;
    bool ended = false;
    while(seconds > 0) {
        const uint32_t step = calc_increment(timer);
        // True once 0 is left. The change of interval uses up a second of its own: with 3 s left
        // and 5 s passed, three reach 0, one changes the interval and the last counts in the next
        // one.
        if(timer->time_remaining_s < step) {
            seconds--;
            // next_state publishes its own events; the tick after the loop is for seconds counted
            // since then.
            counted = false;
            ended = true;
            next_state(timer, false);
            // A finished run, or one that waits for a start, drops whatever seconds are left over.
            if(timer->state == VornTimerStateIdle) break;
            if(timer->timer_config.mode == VornTimerModeInterval && !timer->timer_config.interval.is_autostart_enabled)
                break;
            continue;
        }
        // Whole steps of 1 at once, so a long catch-up costs one pass per interval.
        uint64_t steps = 1;
        if(step == 1) {
            // As many seconds as passed, but no more than the interval has left, so its end is
            // still handled by the branch above.
            steps = seconds < timer->time_remaining_s ? seconds : timer->time_remaining_s;
            if(steps == 0) steps = 1;
        }
        timer->time_remaining_s -= uint32_t(steps) * step;
        timer->time_elapsed_s += uint32_t(steps) * step;
        seconds -= steps;
        counted = true;
    }
    if(counted) publish_tick(timer);
    // After the loop, because next_state may have set the start to now. The fraction is carried
    // over: 3400 ms counts 3 s and puts the start 400 ms back.
    timer->prev_tick_timestamp_ms = now_ms - (dt % 1000);
    if(ended) {
        // Peers hear of an end from the next command; the saved state follows the run now, so a restart
        // resumes the interval the run is in.
        VornTimerSnapshot snapshot;
        // Into a local copy, so `last_known_snapshot` and its timestamp stay as they were for
        // readers and for apply_snapshot.
        capture_run(timer, snapshot);
        vorn_timer_store_run(timer, &snapshot);
    }
}

// Belongs right before the service thread blocks on the app, paired with vorn_timer_end_app_wait.
// From here on the run must not change, since callers read it on their own threads.
void vorn_timer_begin_app_wait(VornTimer* timer) {
    lock_reads(timer);
    timer->is_waiting_for_app = true;
    update_detour(timer);
    // The flag is already set and the mutex held, so each caller woken here finds the wait in
    // force and answers itself.
    for(VornTimerReadRequest* request = timer->pending_reads; request; request = request->next) {
        teko_event_flag_set(request->lock, kAppWaitEvent);
    }
    unlock_reads(timer);
}

void vorn_timer_end_app_wait(VornTimer* timer) {
    // Waits for a caller that is still reading the run, so the service changes it only after that
    // read is done.
    lock_reads(timer);
    timer->is_waiting_for_app = false;
    update_detour(timer);
    unlock_reads(timer);
}

void vorn_timer_capture_and_publish_snapshot(VornTimer* timer) {
    // Call it once the run has changed: the new timestamp makes apply_snapshot refuse anything
    // taken earlier.
    capture_run(timer, timer->last_known_snapshot);
    vorn_timer_schedule_publish_last_known_snapshot(timer);
}

// Copies the profile into the run, which then works from these fields; next_state and capture_run
// do not look at `settings`.
void vorn_timer_apply_profile_settings(VornTimer* timer, VornTimerProfileId profile_id) {
    teko_check(profile_id < VornTimerProfileIdMax);
    const VornTimerSettings& settings = timer->settings[profile_id];
    timer->app_config = settings.profile.app_config;
    timer->timer_config = settings.profile.timer_config;
    memset(timer->card_id, 0, sizeof(timer->card_id));
    strncpy(timer->card_id, settings.profile.metadata.card_id, sizeof(timer->card_id) - 1);
    timer->is_demo_mode_enabled = settings.is_demo_mode_enabled;
}

void vorn_timer_start_internal(VornTimer* timer) {
    // Not idle means paused, counting or waiting at the head of an interval; each goes on with the
    // time it has left.
    if(timer->state != VornTimerStateIdle) {
        start_timer(timer);
        notify_initial_state(timer);
        TEKO_LOG_I(TAG, "Resumed");
    } else {
        publish_mode(timer);
        // Forced, so the first interval counts even when autostart is off.
        next_state(timer, true);
        TEKO_LOG_I(TAG, "Started");
    }
    vorn_timer_capture_and_publish_snapshot(timer);
}

void vorn_timer_stop_internal(VornTimer* timer) {
    if(timer->state == VornTimerStateIdle) return;
    // Set directly and not through next_state, so a stop is announced as a state change without an
    // IntervalEnded event.
    timer->state = VornTimerStateIdle;
    stop_timer(timer);
    publish_state(timer);
    TEKO_LOG_I(TAG, "Stopped");
    vorn_timer_capture_and_publish_snapshot(timer);
}

void vorn_timer_toggle_internal(VornTimer* timer) {
    // An idle run has nothing to pause; counting it would carry it into Work on its own.
    if(timer->state == VornTimerStateIdle) return;
    // An interval waiting for its start is not running either, so a toggle starts it like a paused
    // one.
    if(timer->is_timer_running) {
        stop_timer(timer);
        TEKO_LOG_I(TAG, "Paused");
    } else {
        start_timer(timer);
        TEKO_LOG_I(TAG, "Resumed");
    }
    publish_paused(timer);
    vorn_timer_capture_and_publish_snapshot(timer);
}

void vorn_timer_skip_internal(VornTimer* timer) {
    // A paused run can't be skipped; it has to be resumed first.
    if(!timer->is_timer_running) return;
    next_state(timer, true);
    vorn_timer_capture_and_publish_snapshot(timer);
    TEKO_LOG_I(TAG, "Skipped");
}

int32_t vorn_timer_run(const VornTimerPorts* ports, Matter* matter) {
    VornTimer* timer = vorn_timer_alloc(ports, matter);
    // Published after the profiles and the saved state are loaded, so whoever opens the record
    // finds a complete timer.
    teko_record_create(RECORD_VORN_TIMER, timer);
    teko_event_loop_run(timer->event_loop);
    return 0;
}

VornTimer* vorn_timer_alloc(const VornTimerPorts* ports, Matter* matter) {
    // Zeroed memory is the starting state: Idle, not running, empty lists, no document pending and
    // null ports.
    auto* timer = static_cast<VornTimer*>(calloc(1, sizeof(VornTimer)));
    teko_check(timer);
    timer->event_loop = teko_event_loop_alloc();
    timer->poll_timer =
        teko_event_loop_timer_alloc(timer->event_loop, poll_timer_callback, TekoEventLoopTimerTypePeriodic, timer);
    timer->snapshot_timer = teko_event_loop_timer_alloc(timer->event_loop, vorn_timer_snapshot_timer_callback,
                                                        TekoEventLoopTimerTypeOnce, timer);
    timer->profile_timer = teko_event_loop_timer_alloc(timer->event_loop, vorn_timer_profile_timer_callback,
                                                       TekoEventLoopTimerTypeOnce, timer);
    timer->api_queue = teko_message_queue_alloc(VORN_TIMER_QUEUE_DEPTH, sizeof(VornTimerApiMessage));
    timer->event_pubsub = teko_pubsub_alloc();
    timer->read_mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    if(ports) timer->ports = *ports;
    timer->matter = matter;
    timer->matter_switch_state = MatterSwitchStateUnknown;
    teko_event_loop_subscribe_message_queue(timer->event_loop, timer->api_queue, TekoEventLoopEventIn,
                                            message_queue_callback, timer);
    // The queue and the mutex must exist by now, as received documents arrive on the cloud-link
    // thread and use both.
    vorn_timer_mqtt_subscribe_all(timer);
    vorn_timer_smart_home_init(timer);
    vorn_timer_status_lights_init(timer);
    vorn_timer_settings_load(timer, VornTimerProfileIdVorn);
    vorn_timer_settings_load(timer, VornTimerProfileIdCustom);
    vorn_timer_load_saved_state(timer);
    return timer;
}

void vorn_timer_free(VornTimer* timer) {
    teko_check(timer);
    if(timer->matter_subscription) teko_state_unsubscribe(timer->matter_subscription);
    // The queue and the timers leave the event loop before it is freed, and the queue itself is
    // freed after that.
    teko_event_loop_unsubscribe(timer->event_loop, timer->api_queue);
    teko_event_loop_timer_free(timer->poll_timer);
    teko_event_loop_timer_free(timer->snapshot_timer);
    teko_event_loop_timer_free(timer->profile_timer);
    teko_event_loop_free(timer->event_loop);
    teko_pubsub_free(timer->event_pubsub);
    teko_message_queue_free(timer->api_queue);
    VornTimerApiMessage message;
    // Messages still in the overflow list are dropped without being served.
    while(overflow_pop(timer, &message)) {
    }
    // Reads left in the queue by callers that stopped waiting.
    while(timer->pending_reads) free_read(take_read(timer, timer->pending_reads->lock));
    // Freed after the lists are emptied, because overflow_pop still takes it.
    teko_mutex_free(timer->read_mutex);
    free(timer);
}

void vorn_timer_start(VornTimer* timer, VornTimerProfileId profile_id) {
    teko_check(timer);
    teko_check(profile_id < VornTimerProfileIdMax);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeStart);
    message.data.profile_id = profile_id;
    // Returns once the message is queued, not when the run has started; the outcome shows in the
    // events.
    asynchronous_request(timer, &message);
}

void vorn_timer_stop(VornTimer* timer) {
    teko_check(timer);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeStop);
    asynchronous_request(timer, &message);
}

void vorn_timer_add_time(VornTimer* timer, int32_t minutes) {
    teko_check(timer);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeAddTime);
    message.data.time_minutes = minutes;
    asynchronous_request(timer, &message);
}

void vorn_timer_toggle(VornTimer* timer) {
    teko_check(timer);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeToggle);
    asynchronous_request(timer, &message);
}

void vorn_timer_skip(VornTimer* timer) {
    teko_check(timer);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeSkip);
    asynchronous_request(timer, &message);
}

void vorn_timer_finalize(VornTimer* timer) {
    teko_check(timer);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeFinalize);
    asynchronous_request(timer, &message);
}

void vorn_timer_get_run_info(VornTimer* timer, VornTimerRunInfo* run_info) {
    teko_check(timer);
    teko_check(run_info);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeGetRunInfo);
    message.data.run_info = run_info;
    // Blocks until the service has served the commands queued before it, so a read after a start
    // from the same thread sees the started run.
    read_request(timer, &message);
}

void vorn_timer_get_snapshot(VornTimer* timer, VornTimerSnapshot* snapshot) {
    teko_check(timer);
    teko_check(snapshot);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeGetSnapshot);
    message.data.snapshot_out = snapshot;
    read_request(timer, &message);
}

void vorn_timer_set_snapshot(VornTimer* timer, const VornTimerSnapshot* snapshot) {
    teko_check(timer);
    teko_check(snapshot);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeSetSnapshot);
    message.data.snapshot = *snapshot;
    asynchronous_request(timer, &message);
}

void vorn_timer_set_snapshot_from_cloud(VornTimer* timer, const VornTimerSnapshot* snapshot) {
    teko_check(timer && snapshot);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeSetSnapshot);
    message.data.snapshot = *snapshot;
    // The lambda may capture by reference, since cloud_request calls it before it returns, if at
    // all.
    cloud_request(timer, &message, [&] {
        timer->cloud_snapshot = *snapshot;
        timer->cloud_snapshot_pending = true;
    });
}

void vorn_timer_set_profile_from_cloud(VornTimer* timer, VornTimerProfileId profile_id,
                                       const VornTimerProfile* profile) {
    teko_check(timer && profile && profile_id < VornTimerProfileIdMax);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeSetProfile);
    message.data.set_profile.profile_id = profile_id;
    message.data.set_profile.profile = *profile;
    // Each profile has its own slot, so a waiting document for one is not replaced by one for the
    // other.
    cloud_request(timer, &message, [&] {
        timer->cloud_profile[profile_id] = *profile;
        timer->cloud_profile_pending[profile_id] = true;
    });
}

void vorn_timer_get_profile(VornTimer* timer, VornTimerProfileId profile_id, VornTimerProfile* profile) {
    teko_check(timer);
    teko_check(profile);
    teko_check(profile_id < VornTimerProfileIdMax);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeGetProfile);
    message.data.get_profile.profile_id = profile_id;
    message.data.get_profile.profile = profile;
    read_request(timer, &message);
}

void vorn_timer_set_profile(VornTimer* timer, VornTimerProfileId profile_id, const VornTimerProfile* profile) {
    teko_check(timer);
    teko_check(profile);
    teko_check(profile_id < VornTimerProfileIdMax);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeSetProfile);
    message.data.set_profile.profile_id = profile_id;
    // Copied whole into the message, so the caller's profile need not outlive the call.
    message.data.set_profile.profile = *profile;
    asynchronous_request(timer, &message);
}

void vorn_timer_get_preset(VornTimer* timer, VornTimerProfileId profile_id, VornTimerPreset* preset) {
    teko_check(timer);
    teko_check(preset);
    teko_check(profile_id < VornTimerProfileIdMax);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeGetPreset);
    message.data.get_preset.profile_id = profile_id;
    message.data.get_preset.preset = preset;
    read_request(timer, &message);
}

void vorn_timer_set_preset(VornTimer* timer, VornTimerProfileId profile_id, const VornTimerPreset* preset) {
    teko_check(timer);
    teko_check(preset);
    teko_check(profile_id < VornTimerProfileIdMax);
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeSetPreset);
    message.data.set_preset.profile_id = profile_id;
    message.data.set_preset.preset = *preset;
    asynchronous_request(timer, &message);
}

void vorn_timer_handle_matter(VornTimer* timer, MatterSwitchState switch_state) {
    if(!timer) return;
    VornTimerApiMessage message = make_message(VornTimerApiMessageTypeHandleMatter);
    message.data.switch_state = switch_state;
    asynchronous_request(timer, &message);
}

TekoPubSub* vorn_timer_get_pubsub(VornTimer* timer) {
    teko_check(timer);
    return timer->event_pubsub;
}

// The table has no entry for VornTimerModeMax, so callers must check for an unset mode before they
// index it.
const char* const* vorn_timer_get_mode_names(void) {
    return kModeNames;
}

const char* vorn_timer_get_profile_name(VornTimerProfileId profile_id) {
    teko_check(profile_id < VornTimerProfileIdMax);
    return kProfileNames[profile_id];
}

const char* vorn_timer_get_state_name(VornTimerState state) {
    teko_check(state < VornTimerStateMax, "Invalid VornTimerState value");
    return kStateNames[state];
}
