#pragma once

// The device's one focus-timer run: Idle, Work and Rest intervals counted in whole RTC seconds on the service
// thread, commanded through the calls below and announced as VornTimerEvent on the service's hub.

#include <core/api_lock.h>
#include <core/base.h>
#include <core/pubsub.h>
#include <matter.h>
#include <toolbox/color.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_VORN_TIMER "vorn_timer"

#define VORN_TIMER_THEME_NAME_SIZE 65
#define VORN_TIMER_CARD_ID_SIZE 37
#define VORN_TIMER_TITLE_SIZE 129

typedef enum : uint8_t {
    VornTimerStateIdle = 0,
    VornTimerStateWork = 1,
    VornTimerStateRest = 2,
    VornTimerStateMax = 3,
} VornTimerState;

typedef enum : uint8_t {
    VornTimerModeInfinite = 0,
    VornTimerModeSimple = 1,
    VornTimerModeInterval = 2,
    VornTimerModeMax = 3, /**< a configuration that was never set */
} VornTimerMode;

typedef enum : uint8_t {
    VornTimerProfileIdVorn = 0,
    VornTimerProfileIdCustom = 1,
    VornTimerProfileIdMax = 2,
} VornTimerProfileId;

typedef struct {
    uint32_t total_time_ms;
} VornTimerSimpleConfig;

typedef struct {
    uint32_t work_time_ms;
    uint32_t rest_time_ms;
    uint32_t cycles_count;
    bool is_autostart_enabled;
} VornTimerIntervalConfig;

typedef struct {
    VornTimerMode mode;
    union {
        VornTimerSimpleConfig simple;
        VornTimerIntervalConfig interval;
    };
} VornTimerConfig;

typedef struct {
    char theme_name[VORN_TIMER_THEME_NAME_SIZE];
    bool is_smart_home_enabled;
    bool is_show_work_only_enabled;
} VornAppConfig;

typedef struct {
    VornTimerState state;
    VornTimerConfig config;
    uint32_t current_interval_idx;
    bool is_running; /**< false while paused or stopped */
} VornTimerRunInfo;

typedef struct {
    VornAppConfig app_config;
    VornTimerConfig timer_config;
    bool is_demo_mode_enabled;
} VornTimerPreset;

typedef enum : uint8_t {
    VornTimerSnapshotTypeNotStarted = 0,
    VornTimerSnapshotTypeInfinite = 1,
    VornTimerSnapshotTypeSimple = 2,
    VornTimerSnapshotTypeInterval = 3,
    VornTimerSnapshotTypeMax = 4,
} VornTimerSnapshotType;

typedef struct {
    char card_id[VORN_TIMER_CARD_ID_SIZE];
    bool is_paused;
} VornTimerSnapshotCommon;

typedef struct {
    VornTimerSnapshotCommon common;
} VornTimerSnapshotInfinite;

typedef struct {
    VornTimerSnapshotCommon common;
    uint32_t time_left_ms;
} VornTimerSnapshotSimple;

typedef struct {
    uint32_t index; /**< even work, odd rest */
    uint32_t time_total_ms;
    uint32_t time_left_ms;
} VornTimerIntervalState;

typedef struct {
    VornTimerSnapshotCommon common;
    VornTimerIntervalState state;
    VornTimerIntervalConfig config;
} VornTimerSnapshotInterval;

typedef struct {
    VornTimerSnapshotType type;
    union {
        VornTimerSnapshotInfinite infinite;
        VornTimerSnapshotSimple simple;
        VornTimerSnapshotInterval interval;
    };
    VornAppConfig app_config;
    int64_t timestamp_ms; /**< RTC Unix milliseconds when taken */
} VornTimerSnapshot;

typedef struct {
    int32_t sort_order;
    char title[VORN_TIMER_TITLE_SIZE];
    char card_id[VORN_TIMER_CARD_ID_SIZE];
} VornTimerMetadata;

typedef struct {
    VornAppConfig app_config;
    VornTimerConfig timer_config;
    VornTimerMetadata metadata;
    int64_t timestamp_ms; /**< when the profile was last changed */
} VornTimerProfile;

typedef struct {
    VornTimerProfile profile;
    bool is_demo_mode_enabled;
} VornTimerSettingsV1;
typedef VornTimerSettingsV1 VornTimerSettings;

typedef struct {
    VornTimerSnapshot snapshot;
} VornTimerSavedStateV1;
typedef VornTimerSavedStateV1 VornTimerSavedState;

typedef enum : uint8_t {
    VornTimerEventTypeTick = 0,
    VornTimerEventTypeModeChanged = 1,
    VornTimerEventTypeStateChanged = 2,
    VornTimerEventTypeIntervalEnded = 3,
    VornTimerEventTypePaused = 4,
    VornTimerEventTypeProfileChanged = 5,
    VornTimerEventTypeSnapshotCreated = 6,
    VornTimerEventTypeMax = 7,
} VornTimerEventType;

typedef struct {
    VornTimerEventType type;
    union {
        struct {
            uint32_t time_elapsed_s;
            uint32_t time_remaining_s;
        } tick;
        VornTimerMode mode;
        VornTimerState state;
        bool is_forced;
        bool is_paused;
        struct {
            VornTimerProfileId profile_id;
            VornTimerProfile profile;
        } profile_changed;
        VornTimerSnapshot snapshot;
    };
} VornTimerEvent;

typedef enum : uint8_t {
    VornTimerApiMessageTypeStart = 0,
    VornTimerApiMessageTypeStop = 1,
    VornTimerApiMessageTypeAddTime = 2,
    VornTimerApiMessageTypeToggle = 3,
    VornTimerApiMessageTypeSkip = 4,
    VornTimerApiMessageTypeFinalize = 5,
    VornTimerApiMessageTypeGetRunInfo = 6,
    VornTimerApiMessageTypeGetSnapshot = 7,
    VornTimerApiMessageTypeSetSnapshot = 8,
    VornTimerApiMessageTypeGetProfile = 9,
    VornTimerApiMessageTypeSetProfile = 10,
    VornTimerApiMessageTypeGetPreset = 11,
    VornTimerApiMessageTypeSetPreset = 12,
    VornTimerApiMessageTypeHandleMatter = 13,
    VornTimerApiMessageTypeMax = 14,
} VornTimerApiMessageType;

/** Zero-filled by the caller before type and data are set; `lock` is null for an asynchronous message. */
typedef union {
    VornTimerProfileId profile_id;
    int32_t time_minutes;
    VornTimerRunInfo* run_info;
    VornTimerSnapshot* snapshot_out;
    VornTimerSnapshot snapshot;
    struct {
        VornTimerProfileId profile_id;
        VornTimerProfile* profile;
    } get_profile;
    struct {
        VornTimerProfileId profile_id;
        VornTimerProfile profile;
    } set_profile;
    struct {
        VornTimerProfileId profile_id;
        VornTimerPreset* preset;
    } get_preset;
    struct {
        VornTimerProfileId profile_id;
        VornTimerPreset preset;
    } set_preset;
    MatterSwitchState switch_state;
} VornTimerApiMessageData;

typedef struct {
    VornTimerApiMessageType type;
    VornTimerApiMessageData data;
    TekoApiLock lock;
} VornTimerApiMessage;

typedef enum : uint8_t {
    VornTimerSetProfileResultRejectedInvalid = 0,
    VornTimerSetProfileResultRejectedOutdated = 1,
    VornTimerSetProfileResultRejectedOwn = 2,
    VornTimerSetProfileResultAccepted = 3,
    VornTimerSetProfileResultMax = 4,
} VornTimerSetProfileResult;

typedef struct VornTimer VornTimer;

void vorn_timer_start(VornTimer* timer, VornTimerProfileId profile_id);
void vorn_timer_stop(VornTimer* timer);
void vorn_timer_add_time(VornTimer* timer, int32_t minutes);
void vorn_timer_toggle(VornTimer* timer);
void vorn_timer_skip(VornTimer* timer);
void vorn_timer_finalize(VornTimer* timer);
void vorn_timer_get_run_info(VornTimer* timer, VornTimerRunInfo* run_info);
void vorn_timer_get_snapshot(VornTimer* timer, VornTimerSnapshot* snapshot);
void vorn_timer_set_snapshot(VornTimer* timer, const VornTimerSnapshot* snapshot);
void vorn_timer_get_profile(VornTimer* timer, VornTimerProfileId profile_id, VornTimerProfile* profile);
void vorn_timer_set_profile(VornTimer* timer, VornTimerProfileId profile_id, const VornTimerProfile* profile);
void vorn_timer_get_preset(VornTimer* timer, VornTimerProfileId profile_id, VornTimerPreset* preset);
void vorn_timer_set_preset(VornTimer* timer, VornTimerProfileId profile_id, const VornTimerPreset* preset);
/** From the Matter switch's value cell; a null timer is ignored. */
void vorn_timer_handle_matter(VornTimer* timer, MatterSwitchState switch_state);

TekoPubSub* vorn_timer_get_pubsub(VornTimer* timer);
/** "Off", "Simple", "Interval", indexed by VornTimerMode. */
const char* const* vorn_timer_get_mode_names(void);
/** "vorn" or "custom". */
const char* vorn_timer_get_profile_name(VornTimerProfileId profile_id);

// Snapshot and profile documents: compact JSON, keys in a fixed order.

/** Newly allocated text; the caller frees it with cJSON_free. */
char* vorn_timer_snapshot_serialize(const VornTimerSnapshot* snapshot);
/** Parses `length` bytes (no NUL needed); true only when well formed and valid. */
bool vorn_timer_snapshot_deserialize(VornTimerSnapshot* snapshot, const char* text, size_t length);
bool vorn_timer_snapshot_is_valid(const VornTimerSnapshot* snapshot);
/** Newly allocated text; the caller frees it with cJSON_free. */
char* vorn_timer_profile_serialize(const VornTimerProfile* profile);
/** True when well formed; the validity rules are vorn_timer_profile_is_valid. */
bool vorn_timer_profile_deserialize(VornTimerProfile* profile, const char* text, size_t length);
bool vorn_timer_profile_is_valid(const VornTimerProfile* profile);

bool vorn_timer_common_is_valid_card_id(const char* card_id);
bool vorn_timer_common_is_valid_simple_config(const VornTimerSimpleConfig* config);
bool vorn_timer_common_is_valid_interval_config(const VornTimerIntervalConfig* config);

int32_t vorn_timer_srv(void* p);

/** Called on the cloud-link thread with one received message. */
typedef void (*VornTimerMqttCallback)(const char* data, size_t size, void* context);

typedef enum : uint8_t {
    VornTimerLightPresetOff = 0,
    VornTimerLightPresetStaticColor = 1,
} VornTimerLightPreset;

/** What the service needs of its neighbours. Every entry may be null: the service then goes without it. */
typedef struct {
    void* context;
    // The cloud link.
    void (*mqtt_subscribe)(void* context, const char* topic, uint8_t qos, VornTimerMqttCallback callback,
                           void* callback_context);
    void (*mqtt_publish)(void* context, const char* topic, const char* data, size_t size, uint8_t qos);
    // The status lights.
    void (*status_lights_run_preset)(void* context, VornTimerLightPreset preset, Color color);
    // The timer app: opened with a timeout in ms (null when it does not run), then the calls into it.
    void* (*app_open)(void* context, uint32_t timeout_ms);
    void (*app_close)(void* context, void* app);
    bool (*app_set_config)(void* context, void* app, const VornAppConfig* config);
    bool (*app_show_timer)(void* context, void* app);
    void (*app_request_exit)(void* context, void* app);
    // The desktop: true when it queued the request.
    bool (*desktop_replace_current_app)(void* context, const char* name, const char* args);
} VornTimerPorts;

/** The service on the calling thread with the ports given until its loop stops: what the body of the table row
 * runs, for boards that wire their own neighbours. Creates the record "vorn_timer"; `matter` may be null. */
int32_t vorn_timer_run(const VornTimerPorts* ports, Matter* matter);
/** Hands the timer app's entries of the ports (app_open to app_request_exit) to the service body before it starts:
 * the app sits above the service, so the start-up that sees both wires them. Without it the service goes without
 * the app. */
void vorn_timer_srv_set_app_ports(const VornTimerPorts* app_ports);

#ifdef __cplusplus
}
#endif
