// The two profile files, the saved run, the debounced publication of snapshots and profiles, and what the
// cloud sends down.

#include "vorn_timer_i.h"

#include <core/check.h>
#include <core/log.h>
#include <setting_provider/setting_provider.h>
#include <teko_hal_rtc.h>

#include <cinttypes>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// Keeps the two profiles and the last run in files, publishes changes to local subscribers and the
// cloud, and takes in what the cloud sends. The tables describe the file layout to the setting
// provider by field offsets. A first change is published at once; further ones within the debounce
// time are only counted, and the timer callback then publishes the latest. Publishing reads
// last_known_snapshot and settings, so these have to be updated before a publication is scheduled.
#define TAG VORN_TIMER_TAG

namespace {

constexpr int kSettingsVersion = 1;
// Files and topics are indexed by profile id, so both lists must keep the order of the enum.
const char* const vorn_timer_settings_file_paths[VornTimerProfileIdMax] = {"/data/settings_vorn.json",
                                                                           "/data/settings_custom.json"};
const char* const vorn_timer_mqtt_topics[VornTimerProfileIdMax] = {"vorn/profiles/vorn", "vorn/profiles/custom"};

int64_t rtc_now_ms() {
    return static_cast<int64_t>(teko_hal_rtc_get_timestamp_ms());
}

// The profile file's tree.

bool timer_config_serialize(const SettingProviderSetting*, const void* field, cJSON* object) {
    // An unset mode gives an empty object, which the reader below refuses.
    vorn_timer_common_serialize_timer_config(static_cast<const VornTimerConfig*>(field), object);
    return true;
}

bool timer_config_deserialize(const SettingProviderSetting*, const cJSON* item, void* field) {
    // Parsed into a local first, so a refused document leaves the field as it was.
    VornTimerConfig config = {};
    if(!vorn_timer_common_deserialize_timer_config(&config, item)) return false;
    *static_cast<VornTimerConfig*>(field) = config;
    return true;
}

// Stored as decimal text, so all 64 bits survive; a JSON number would pass through a double, exact
// only up to 2^53.
bool timestamp_serialize(const SettingProviderSetting*, const void* field, TekoString* out) {
    teko_string_printf(out, "%" PRId64, *static_cast<const int64_t*>(field));
    return true;
}

bool timestamp_deserialize(const SettingProviderSetting*, const char* text, void* field) {
    char* end = nullptr;
    const long long value = strtoll(text, &end, 10);
    // The first test catches text without any digits, the second anything after them: "12" is
    // taken, "12x" is not.
    if(end == text || *end != '\0') return false;
    *static_cast<int64_t*>(field) = value;
    return true;
}

// A mode of VornTimerModeMax marks a configuration that was never set; vorn_timer_settings_load
// recognises it and puts the built-in profile in its place.
const VornTimerConfig kTimerConfigDefault = {VornTimerModeMax, {}};
const int64_t kTimestampDefault = 0;

const SettingProviderStringInterface kThemeName = {nullptr, "", VORN_TIMER_THEME_NAME_SIZE};
const SettingProviderBoolInterface kSmartHome = {nullptr, true};
const SettingProviderBoolInterface kFalse = {nullptr, false};
// These keys belong to the file and differ from the cloud document's "theme", "trigger_smart_home"
// and "show_work_phase_only", so the two formats cannot be exchanged. Renaming a key here means
// that files already written no longer match.
const SettingProviderSetting kAppConfigFields[] = {
    {"theme_name", &kThemeName, nullptr, offsetof(VornAppConfig, theme_name), SettingProviderSettingTypeString},
    {"is_smart_home_enabled", &kSmartHome, nullptr, offsetof(VornAppConfig, is_smart_home_enabled),
     SettingProviderSettingTypeBool},
    {"is_show_work_only_enabled", &kFalse, nullptr, offsetof(VornAppConfig, is_show_work_only_enabled),
     SettingProviderSettingTypeBool},
};
// The last number is the count of rows in the table above it; a row added there needs this raised,
// here and in the other struct entries.
const SettingProviderStructInterface kAppConfig = {nullptr, kAppConfigFields, 3};

// Which keys exist depends on the mode, so this part goes through the functions shared with the
// cloud format and not through a field table.
const SettingProviderRawInterface kTimerConfig = {nullptr, timer_config_serialize, timer_config_deserialize,
                                                  &kTimerConfigDefault, sizeof(VornTimerConfig)};

const SettingProviderIntInterface kSortOrder = {nullptr, 0};
const SettingProviderStringInterface kTitle = {nullptr, "", VORN_TIMER_TITLE_SIZE};
const SettingProviderStringInterface kCardId = {nullptr, "", VORN_TIMER_CARD_ID_SIZE};
const SettingProviderSetting kMetadataFields[] = {
    {"sort_order", &kSortOrder, nullptr, offsetof(VornTimerMetadata, sort_order), SettingProviderSettingTypeInt},
    {"title", &kTitle, nullptr, offsetof(VornTimerMetadata, title), SettingProviderSettingTypeString},
    {"id", &kCardId, nullptr, offsetof(VornTimerMetadata, card_id), SettingProviderSettingTypeString},
};
const SettingProviderStructInterface kMetadata = {nullptr, kMetadataFields, 3};

// Text through the two functions above, not the provider's integer type.
const SettingProviderCustomInterface kTimestamp = {nullptr, timestamp_serialize, timestamp_deserialize,
                                                   nullptr, &kTimestampDefault,  sizeof(int64_t)};

// Each offset is counted from the start of its own struct: theme_name from VornAppConfig,
// app_config from VornTimerProfile.
const SettingProviderSetting kProfileFields[] = {
    {"app_config", &kAppConfig, nullptr, offsetof(VornTimerProfile, app_config), SettingProviderSettingTypeStruct},
    {"timer_config", &kTimerConfig, nullptr, offsetof(VornTimerProfile, timer_config), SettingProviderSettingTypeRaw},
    {"metadata", &kMetadata, nullptr, offsetof(VornTimerProfile, metadata), SettingProviderSettingTypeStruct},
    {"timestamp_ms", &kTimestamp, nullptr, offsetof(VornTimerProfile, timestamp_ms), SettingProviderSettingTypeCustom},
};
const SettingProviderStructInterface kProfile = {nullptr, kProfileFields, 4};

// The demo flag lies beside the profile, so it is kept in the file but is not part of what
// vorn_timer_profile_serialize sends.
const SettingProviderSetting kSettingsFields[] = {
    {"profile", &kProfile, nullptr, offsetof(VornTimerSettingsV1, profile), SettingProviderSettingTypeStruct},
    {"is_demo_mode_enabled", &kFalse, nullptr, offsetof(VornTimerSettingsV1, is_demo_mode_enabled),
     SettingProviderSettingTypeBool},
};
const SettingProviderStructInterface kSettingsRoot = {nullptr, kSettingsFields, 2};
// The root has no key and offset 0: it stands for the whole struct. The offsets are those of
// VornTimerSettingsV1 while load and save pass VornTimerSettings, so the two must have the same
// layout.
const SettingProviderSetting vorn_timer_settings_v1_root = {nullptr, &kSettingsRoot, nullptr, 0,
                                                            SettingProviderSettingTypeStruct};

// The saved state's tree.

bool snapshot_is_valid(const SettingProviderSetting*, const void* field) {
    // The check includes the wall clock, so a saved run stamped more than a minute ahead of it is
    // not valid.
    return vorn_timer_snapshot_is_valid(static_cast<const VornTimerSnapshot*>(field));
}

bool snapshot_serialize(const SettingProviderSetting*, const void* field, cJSON* object) {
    vorn_timer_snapshot_serialize_raw(static_cast<const VornTimerSnapshot*>(field), object);
    return true;
}

bool snapshot_deserialize(const SettingProviderSetting*, const cJSON* item, void* field) {
    // A refused snapshot may be half filled; the local keeps that away from the field.
    VornTimerSnapshot snapshot = {};
    if(!vorn_timer_snapshot_deserialize_raw(&snapshot, item)) return false;
    *static_cast<VornTimerSnapshot*>(field) = snapshot;
    return true;
}

// Built on first use, so it does not depend on the order in which files initialise their globals.
// The table below keeps its address, which stays valid as long as the program runs.
const VornTimerSnapshot& default_snapshot() {
    static VornTimerSnapshot snapshot = [] {
        VornTimerSnapshot value;
        vorn_timer_snapshot_set_default(&value);
        return value;
    }();
    return snapshot;
}

const SettingProviderRawInterface& saved_snapshot_interface() {
    static const SettingProviderRawInterface iface = {snapshot_is_valid, snapshot_serialize, snapshot_deserialize,
                                                      &default_snapshot(), sizeof(VornTimerSnapshot)};
    return iface;
}

// The tables are static as well; the caller gets a pointer that it must not free.
const SettingProviderSetting* saved_state_root() {
    static const SettingProviderSetting fields[] = {
        {"snapshot", &saved_snapshot_interface(), nullptr, offsetof(VornTimerSavedStateV1, snapshot),
         SettingProviderSettingTypeRaw},
    };
    static const SettingProviderStructInterface root = {nullptr, fields, 1};
    static const SettingProviderSetting setting = {nullptr, &root, nullptr, 0, SettingProviderSettingTypeStruct};
    return &setting;
}

// Writes saved_state as it stands, so the caller has to update it first.
void save_saved_state(VornTimer* timer) {
    SettingProvider* provider = setting_provider_alloc(VORN_TIMER_STATE_PATH, kSettingsVersion, nullptr, 0);
    setting_provider_save(provider, saved_state_root(), &timer->saved_state);
    setting_provider_free(provider);
}

void store_saved_state(VornTimer* timer) {
    // Equal only for the snapshot just loaded from the file. Older happens too: an interval end was stored
    // since, and the wall clock was then set back.
    if(timer->last_known_snapshot.timestamp_ms == timer->saved_state.snapshot.timestamp_ms) return;
    timer->saved_state.snapshot = timer->last_known_snapshot;
    save_saved_state(timer);
}

// Local subscribers get the event even when no MQTT port is set. The text is freed as soon as the
// port returns, so a port that needs it for longer has to copy it.
void publish_last_known_snapshot(VornTimer* timer) {
    VornTimerEvent event = {};
    event.type = VornTimerEventTypeSnapshotCreated;
    event.snapshot = timer->last_known_snapshot;
    TEKO_LOG_D(TAG, "Snapshot created with timestamp: %" PRId64, event.snapshot.timestamp_ms);
    teko_pubsub_publish(timer->event_pubsub, &event);
    char* text = vorn_timer_snapshot_serialize(&timer->last_known_snapshot);
    teko_check(text);
    if(timer->ports.mqtt_publish) {
        timer->ports.mqtt_publish(timer->ports.context, VORN_TIMER_MQTT_TOPIC_SNAPSHOT, text, strlen(text),
                                  VORN_TIMER_MQTT_QOS);
    }
    cJSON_free(text);
}

// Sends the profile as stored now, not the change that led here, so one late call covers several
// edits. The text follows the same ownership as for a snapshot.
void publish_profile(VornTimer* timer, VornTimerProfileId profile_id) {
    const VornTimerProfile& profile = timer->settings[profile_id].profile;
    VornTimerEvent event = {};
    event.type = VornTimerEventTypeProfileChanged;
    event.profile_changed.profile_id = profile_id;
    event.profile_changed.profile = profile;
    TEKO_LOG_D(TAG, "Profile changed: \"%s\"\r\n\ttitle:     %s\r\n\tcard id:   %s\r\n\ttimestamp: %" PRId64,
               vorn_timer_get_profile_name(profile_id), profile.metadata.title, profile.metadata.card_id,
               profile.timestamp_ms);
    teko_pubsub_publish(timer->event_pubsub, &event);
    char* text = vorn_timer_profile_serialize(&profile);
    teko_check(text);
    if(timer->ports.mqtt_publish) {
        timer->ports.mqtt_publish(timer->ports.context, vorn_timer_mqtt_topics[profile_id], text, strlen(text),
                                  VORN_TIMER_MQTT_QOS);
    }
    cJSON_free(text);
}

// Parsing includes the validity check, so a snapshot beyond the limits ends here with a warning. A
// good one goes through the variant that does not wait for room in the queue.
void mqtt_snapshot_callback(const char* data, size_t size, void* context) {
    teko_check(context);
    VornTimerSnapshot snapshot = {};
    if(vorn_timer_snapshot_deserialize(&snapshot, data, size)) {
        vorn_timer_set_snapshot_from_cloud(static_cast<VornTimer*>(context), &snapshot);
    } else {
        TEKO_LOG_W(TAG, "Invalid snapshot data");
    }
}

// Only the form is checked at this point; a profile with, say, 1 cycle still passes on and is
// refused by vorn_timer_set_profile_internal.
void mqtt_profile(VornTimer* timer, VornTimerProfileId profile_id, const char* data, size_t size) {
    VornTimerProfile profile = {};
    if(vorn_timer_profile_deserialize(&profile, data, size)) {
        vorn_timer_set_profile_from_cloud(timer, profile_id, &profile);
    } else {
        TEKO_LOG_W(TAG, "Invalid %s profile data", vorn_timer_get_profile_name(profile_id));
    }
}

// The callback is not told its topic, so each profile has its own function, which supplies the id.
void mqtt_vorn_profile_callback(const char* data, size_t size, void* context) {
    teko_check(context);
    mqtt_profile(static_cast<VornTimer*>(context), VornTimerProfileIdVorn, data, size);
}

void mqtt_custom_profile_callback(const char* data, size_t size, void* context) {
    teko_check(context);
    mqtt_profile(static_cast<VornTimer*>(context), VornTimerProfileIdCustom, data, size);
}

// The rows have to pass vorn_timer_profile_is_valid, since loading puts them in place without
// checking again. Their timestamp stays 0, so a profile from the cloud with any later time
// replaces them.
VornTimerSettings make_default_settings(VornTimerProfileId id) {
    VornTimerSettings settings = {};
    VornTimerProfile& profile = settings.profile;
    profile.app_config.is_smart_home_enabled = true;
    profile.metadata.sort_order = -1;
    if(id == VornTimerProfileIdVorn) {
        strcpy(profile.app_config.theme_name, "vorn");
        profile.timer_config.mode = VornTimerModeInterval;
        // 20 minutes, 5 minutes, 3 cycles and no autostart.
        profile.timer_config.interval = {1200000, 300000, 3, false};
        strcpy(profile.metadata.title, "VORN");
        strcpy(profile.metadata.card_id, "00000000-0000-0000-0000-000000000000");
    } else {
        strcpy(profile.app_config.theme_name, "keep_out");
        profile.app_config.is_show_work_only_enabled = true;
        profile.timer_config.mode = VornTimerModeInfinite;
        strcpy(profile.metadata.title, "ZEN");
        strcpy(profile.metadata.card_id, "00000000-0000-0000-0000-000000000001");
    }
    return settings;
}

} // namespace

// Filled by function calls while globals are initialised, so initialisers in other files must not
// read it. Rows are in profile id order.
const VornTimerSettings vorn_timer_settings_v1_defaults[VornTimerProfileIdMax] = {
    make_default_settings(VornTimerProfileIdVorn),
    make_default_settings(VornTimerProfileIdCustom),
};

// Writes the settings as they are in memory, demo flag included, and does not validate them.
void vorn_timer_settings_save(VornTimer* timer, VornTimerProfileId profile_id) {
    teko_check(profile_id < VornTimerProfileIdMax);
    SettingProvider* provider =
        setting_provider_alloc(vorn_timer_settings_file_paths[profile_id], kSettingsVersion, nullptr, 0);
    setting_provider_save(provider, &vorn_timer_settings_v1_root, &timer->settings[profile_id]);
    setting_provider_free(provider);
}

// Whatever the file held, the settings are usable afterwards. A replacement is written back at
// once, so the next start finds a good file.
void vorn_timer_settings_load(VornTimer* timer, VornTimerProfileId profile_id) {
    teko_check(profile_id < VornTimerProfileIdMax);
    SettingProvider* provider =
        setting_provider_alloc(vorn_timer_settings_file_paths[profile_id], kSettingsVersion, nullptr, 0);
    VornTimerSettings& settings = timer->settings[profile_id];
    setting_provider_load(provider, &vorn_timer_settings_v1_root, &settings);
    setting_provider_free(provider);
    // A profile the run could not use (a series of 0 cycles would never end) is replaced like a missing one.
    if(settings.profile.timer_config.mode >= VornTimerModeMax || settings.profile.app_config.theme_name[0] == '\0' ||
       settings.profile.metadata.card_id[0] == '\0' || !vorn_timer_profile_is_valid(&settings.profile)) {
        // Replaces the whole row, demo flag and timestamp included. With the timestamp back at 0,
        // the cloud's copy counts as newer and can restore the profile.
        settings = vorn_timer_settings_v1_defaults[profile_id];
        vorn_timer_settings_save(timer, profile_id);
    }
}

void vorn_timer_load_saved_state(VornTimer* timer) {
    SettingProvider* provider = setting_provider_alloc(VORN_TIMER_STATE_PATH, kSettingsVersion, nullptr, 0);
    setting_provider_load(provider, saved_state_root(), &timer->saved_state);
    setting_provider_free(provider);
    // The saved run takes the same way in as a snapshot from a peer. Since saved_state keeps it,
    // store_saved_state finds equal timestamps and does not write the file again.
    vorn_timer_set_snapshot(timer, &timer->saved_state.snapshot);
}

// Of three calls in quick succession the first publishes and stores at once and the others only
// raise the count to 3; the timer callback then sends the latest snapshot once. The caller must
// have set last_known_snapshot beforehand.
void vorn_timer_schedule_publish_last_known_snapshot(VornTimer* timer) {
    if(timer->snapshot_update_count == 0) {
        publish_last_known_snapshot(timer);
        store_saved_state(timer);
    }
    // Counts the call that published too, so 1 means that nothing is left to send.
    timer->snapshot_update_count++;
    teko_event_loop_timer_start(timer->snapshot_timer, VORN_TIMER_DEBOUNCE_MS);
}

// Unlike store_saved_state this compares no timestamps, and it neither publishes nor changes
// last_known_snapshot.
void vorn_timer_store_run(VornTimer* timer, const VornTimerSnapshot* snapshot) {
    teko_check(timer && snapshot);
    timer->saved_state.snapshot = *snapshot;
    save_saved_state(timer);
}

void vorn_timer_snapshot_timer_callback(void* context) {
    teko_check(context);
    auto* timer = static_cast<VornTimer*>(context);
    // At 1 the only snapshot went out when it was scheduled. Above 1 a newer one is still unsent,
    // and those in between are dropped.
    if(timer->snapshot_update_count > 1) {
        publish_last_known_snapshot(timer);
        store_saved_state(timer);
    }
    // Back to 0, so the next change is again published without delay.
    timer->snapshot_update_count = 0;
}

// The count is kept per profile but the timer is shared, so a change to one profile also starts
// the wait of the other anew. Nothing is saved here; that is the caller's part.
void vorn_timer_schedule_publish_profile(VornTimer* timer, VornTimerProfileId profile_id) {
    teko_check(profile_id < VornTimerProfileIdMax);
    if(timer->profile_update_count[profile_id] == 0) publish_profile(timer, profile_id);
    timer->profile_update_count[profile_id]++;
    teko_event_loop_timer_start(timer->profile_timer, VORN_TIMER_DEBOUNCE_MS);
}

void vorn_timer_profile_timer_callback(void* context) {
    teko_check(context);
    auto* timer = static_cast<VornTimer*>(context);
    // The one timer serves both profiles, so each is looked at and its count cleared.
    for(int id = 0; id < VornTimerProfileIdMax; id++) {
        if(timer->profile_update_count[id] > 1) publish_profile(timer, static_cast<VornTimerProfileId>(id));
        timer->profile_update_count[id] = 0;
    }
}

// Accepts only a valid profile that is strictly newer than the stored one. With 1000 stored, 999
// is outdated, 1000 counts as the service's own and 1001 is taken. Only memory changes: on
// Accepted, saving and publishing are left to the caller.
VornTimerSetProfileResult vorn_timer_set_profile_internal(VornTimer* timer, VornTimerProfileId profile_id,
                                                          const VornTimerProfile* profile) {
    teko_check(profile_id < VornTimerProfileIdMax);
    // A reference into the settings, so the assignment below replaces the profile and leaves the
    // demo flag beside it alone.
    VornTimerProfile& stored = timer->settings[profile_id].profile;
    if(!vorn_timer_profile_is_valid(profile)) {
        TEKO_LOG_E(TAG, "Ignoring invalid profile with timestamp %" PRId64, profile->timestamp_ms);
        return VornTimerSetProfileResultRejectedInvalid;
    }
    if(profile->timestamp_ms < stored.timestamp_ms) {
        TEKO_LOG_D(TAG, "Ignoring stale profile with timestamp %" PRId64, profile->timestamp_ms);
        return VornTimerSetProfileResultRejectedOutdated;
    }
    // The service subscribes to the topics it publishes on, so its own profile can come back with
    // the same timestamp.
    if(profile->timestamp_ms == stored.timestamp_ms) {
        TEKO_LOG_D(TAG, "Ignoring own profile with timestamp %" PRId64, profile->timestamp_ms);
        return VornTimerSetProfileResultRejectedOwn;
    }
    stored = *profile;
    const int64_t now = rtc_now_ms();
    // A time ahead of the clock would make later edits look outdated until the clock caught up.
    // With the clock at 5000, a profile stamped 9000 is stored as 5000, and one stamped 6000 is
    // then accepted. There is no allowance of a minute here, as there is for snapshots.
    if(stored.timestamp_ms > now) {
        TEKO_LOG_W(TAG, "Profile from the future with timestamp %" PRId64, stored.timestamp_ms);
        stored.timestamp_ms = now;
    }
    return VornTimerSetProfileResultAccepted;
}

void vorn_timer_set_preset_internal(VornTimer* timer, VornTimerProfileId profile_id, const VornTimerPreset* preset) {
    teko_check(profile_id < VornTimerProfileIdMax);
    // Edited as a copy, so a refused preset leaves the profile untouched. Title, card id and sort
    // order are carried over, since a preset does not replace them.
    VornTimerSettings edited = timer->settings[profile_id];
    edited.is_demo_mode_enabled = preset->is_demo_mode_enabled;
    edited.profile.app_config = preset->app_config;
    edited.profile.timer_config = preset->timer_config;
    // Stamped with the present time, by which peers and vorn_timer_set_profile_internal decide
    // what is newer.
    edited.profile.timestamp_ms = rtc_now_ms();
    // The same rules as a received profile: a run started from it must be one the service can count.
    if(!vorn_timer_profile_is_valid(&edited.profile)) {
        TEKO_LOG_E(TAG, "Ignoring invalid preset for profile \"%s\"", vorn_timer_get_profile_name(profile_id));
        return;
    }
    // Has to come first: saving and publishing both read the profile from timer->settings.
    timer->settings[profile_id] = edited;
    vorn_timer_settings_save(timer, profile_id);
    vorn_timer_schedule_publish_profile(timer, profile_id);
}

// Without the port the service runs on local settings alone. Each subscription keeps `timer` as
// its context, so the timer has to live as long as callbacks can arrive.
void vorn_timer_mqtt_subscribe_all(VornTimer* timer) {
    if(!timer->ports.mqtt_subscribe) return;
    timer->ports.mqtt_subscribe(timer->ports.context, VORN_TIMER_MQTT_TOPIC_SNAPSHOT, VORN_TIMER_MQTT_QOS,
                                mqtt_snapshot_callback, timer);
    timer->ports.mqtt_subscribe(timer->ports.context, vorn_timer_mqtt_topics[VornTimerProfileIdVorn],
                                VORN_TIMER_MQTT_QOS, mqtt_vorn_profile_callback, timer);
    timer->ports.mqtt_subscribe(timer->ports.context, vorn_timer_mqtt_topics[VornTimerProfileIdCustom],
                                VORN_TIMER_MQTT_QOS, mqtt_custom_profile_callback, timer);
}
