#pragma once

// Inside the timer service: the instance and the messages. Its ports (vorn_timer.h) reach the cloud link, the
// status lights, the desktop and the timer app; tests and the system wire their own.

#include "vorn_timer.h"

#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/message_queue.h>
#include <core/mutex.h>
#include <core/state.h>

#include <cjson/cJSON.h>

#define VORN_TIMER_TAG "VornTimer"
#define VORN_TIMER_POLL_PERIOD_MS 33
#define VORN_TIMER_DEBOUNCE_MS 250
#define VORN_TIMER_QUEUE_DEPTH 4
#define VORN_TIMER_APP_START_BOUND_MS 10000

#define VORN_TIMER_MQTT_TOPIC_SNAPSHOT "vorn/snapshot"
#define VORN_TIMER_MQTT_QOS 1
#define VORN_TIMER_STATE_PATH "/data/state.json"

/** A read request on its way through the queue (vorn_timer.cpp). */
typedef struct VornTimerReadRequest VornTimerReadRequest;
/** A message that found the queue full while the service waited for the app (vorn_timer.cpp). */
typedef struct VornTimerOverflow VornTimerOverflow;

struct VornTimer {
    TekoEventLoop* event_loop;
    TekoEventLoopTimer* poll_timer;
    TekoEventLoopTimer* snapshot_timer;
    TekoEventLoopTimer* profile_timer;
    TekoMessageQueue* api_queue;
    TekoPubSub* event_pubsub;
    VornTimerPorts ports;
    Matter* matter;
    TekoStateSub* matter_subscription;
    MatterSwitchState matter_switch_state;

    VornTimerSnapshot last_known_snapshot;
    VornTimerSettings settings[VornTimerProfileIdMax];
    VornTimerSavedState saved_state;

    VornTimerState state;
    VornAppConfig app_config;
    VornTimerConfig timer_config;
    int64_t prev_tick_timestamp_ms; /**< kernel-tick milliseconds, widened to 64 bits */
    uint32_t tick_low; /**< the tick at the last read, and the wraps seen since start */
    uint32_t tick_wraps;
    uint32_t current_interval_index;
    uint32_t time_elapsed_s;
    uint32_t time_remaining_s;
    char card_id[VORN_TIMER_CARD_ID_SIZE];

    uint32_t snapshot_update_count;
    uint32_t profile_update_count[VornTimerProfileIdMax];

    bool is_timer_running;
    bool is_demo_mode_enabled;

    // The app may be waiting on a read, or on room in the queue, while this thread waits on the app. While
    // that wait lasts the run is not changed, so readers are answered on their own thread under
    // `read_mutex`, and messages that find the queue full are kept in order in the overflow list.
    TekoMutex* read_mutex;
    VornTimerReadRequest* pending_reads;
    VornTimerOverflow* overflow_head;
    VornTimerOverflow* overflow_tail;
    bool is_waiting_for_app;
    bool is_detouring; /**< waiting for the app or overflow kept; read without the mutex */

    // Documents from the cloud that found the queue full, the latest of each kind, under `read_mutex`: the
    // cloud-link thread never waits for this service (it serves the requests this service makes of it).
    bool cloud_snapshot_pending;
    VornTimerSnapshot cloud_snapshot;
    bool cloud_profile_pending[VornTimerProfileIdMax];
    VornTimerProfile cloud_profile[VornTimerProfileIdMax];
};

/** From the cloud-link thread: like vorn_timer_set_snapshot and vorn_timer_set_profile, without waiting for room in
 * the queue; when it is full the document waits in its slot (a newer one of the same kind replaces it). */
void vorn_timer_set_snapshot_from_cloud(VornTimer* timer, const VornTimerSnapshot* snapshot);
void vorn_timer_set_profile_from_cloud(VornTimer* timer, VornTimerProfileId profile_id,
                                       const VornTimerProfile* profile);

/** The whole service without its record: files loaded, saved state posted. `matter` may be null. */
VornTimer* vorn_timer_alloc(const VornTimerPorts* ports, Matter* matter);
void vorn_timer_free(VornTimer* timer);
/** The neighbours as the system wires them (vorn_timer_srv.cpp): the one place the port table is filled. */
VornTimerPorts vorn_timer_ports_make(void);

// Run (vorn_timer.cpp).
/** "Idle", "Work", "Rest", for the log. */
const char* vorn_timer_get_state_name(VornTimerState state);
/** Counts the run up to `now_ms` of the kernel tick (widened to 64 bits). */
void vorn_timer_update(VornTimer* timer, int64_t now_ms);
void vorn_timer_capture_and_publish_snapshot(VornTimer* timer);
void vorn_timer_start_internal(VornTimer* timer);
void vorn_timer_stop_internal(VornTimer* timer);
void vorn_timer_toggle_internal(VornTimer* timer);
void vorn_timer_skip_internal(VornTimer* timer);
void vorn_timer_apply_profile_settings(VornTimer* timer, VornTimerProfileId profile_id);

// Formats (vorn_timer_json.cpp).
void vorn_timer_snapshot_serialize_raw(const VornTimerSnapshot* snapshot, cJSON* object);
bool vorn_timer_snapshot_deserialize_raw(VornTimerSnapshot* snapshot, const cJSON* object);
void vorn_timer_common_serialize_timer_config(const VornTimerConfig* config, cJSON* object);
bool vorn_timer_common_deserialize_timer_config(VornTimerConfig* config, const cJSON* item);
void vorn_timer_snapshot_set_default(VornTimerSnapshot* snapshot);
extern const VornTimerSettings vorn_timer_settings_v1_defaults[VornTimerProfileIdMax];

// Profiles, saved state and sync (vorn_timer_settings.cpp).
void vorn_timer_settings_load(VornTimer* timer, VornTimerProfileId profile_id);
void vorn_timer_settings_save(VornTimer* timer, VornTimerProfileId profile_id);
void vorn_timer_load_saved_state(VornTimer* timer);
void vorn_timer_schedule_publish_last_known_snapshot(VornTimer* timer);
/** Writes the run as `snapshot` has it to the saved state, newer or not: the clock ends a run's intervals
 * without a snapshot for peers. */
void vorn_timer_store_run(VornTimer* timer, const VornTimerSnapshot* snapshot);
void vorn_timer_schedule_publish_profile(VornTimer* timer, VornTimerProfileId profile_id);
void vorn_timer_snapshot_timer_callback(void* context);
void vorn_timer_profile_timer_callback(void* context);
VornTimerSetProfileResult vorn_timer_set_profile_internal(VornTimer* timer, VornTimerProfileId profile_id,
                                                          const VornTimerProfile* profile);
void vorn_timer_set_preset_internal(VornTimer* timer, VornTimerProfileId profile_id, const VornTimerPreset* preset);
void vorn_timer_mqtt_subscribe_all(VornTimer* timer);

// Links (vorn_timer_links.cpp).
void vorn_timer_smart_home_init(VornTimer* timer);
void vorn_timer_status_lights_init(VornTimer* timer);
void vorn_timer_smart_home_handle_switch_state(VornTimer* timer, MatterSwitchState value);
/** False when the app did not take the configuration within the bound. */
bool vorn_timer_start_app(VornTimer* timer, const VornAppConfig* config);
void vorn_timer_exit_app(VornTimer* timer);
/** Around every wait on the app: pending and new read requests are then answered by their callers. */
void vorn_timer_begin_app_wait(VornTimer* timer);
void vorn_timer_end_app_wait(VornTimer* timer);
