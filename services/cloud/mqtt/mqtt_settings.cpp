// The cloud link's two files through the setting provider, and the configuration's JSON form.
#include "mqtt_i.h"

#include <setting_provider/setting_provider.h>

#include <cjson/cJSON.h>

#include <core/check.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// The position of a name is the value stored in client_cert_type. mqtt_config_serialize indexes
// this table with the field and mqtt_config_deserialize stores the index it matched, so the order
// must follow the MqttClientCertType values. A new type needs a name here and a higher count in
// kCertType.
const char* const kCertTypes[] = {"default", "custom", "none"};

// Puts the candidate URL into an otherwise zeroed config, so that the setting provider applies the
// same URL rule as mqtt_config_is_valid.
bool url_valid(const SettingProviderSetting*, const char* value) {
    MqttConfig config = {};
    std::snprintf(config.server_url, sizeof(config.server_url), "%s", value);
    return mqtt_config_is_valid(&config);
}

const SettingProviderStringInterface kUrl = {url_valid, "default", sizeof(MqttConfig::server_url)};
const uint8_t kDefaultCertType = MqttClientCertTypeDefault;
// The width given here is one byte, the size in which mqtt_config_deserialize also writes
// client_cert_type. The default is passed by address, so kDefaultCertType has to live as long as
// this table.
const SettingProviderEnumInterface kCertType = {kCertTypes, 3, sizeof(uint8_t), &kDefaultCertType};
const SettingProviderBoolInterface kIgnore = {nullptr, false};
// These keys are the same three that mqtt_config_serialize writes. The offsets count from the
// start of MqttConfig; kSettingsFields adds the place of that struct inside MqttSettings.
const SettingProviderSetting kConfigFields[] = {
    {"server_url", &kUrl, nullptr, offsetof(MqttConfig, server_url), SettingProviderSettingTypeString},
    {"client_cert_type", &kCertType, nullptr, offsetof(MqttConfig, client_cert_type), SettingProviderSettingTypeEnum},
    {"ignore_server_cert", &kIgnore, nullptr, offsetof(MqttConfig, ignore_server_cert), SettingProviderSettingTypeBool},
};
const SettingProviderStructInterface kConfig = {nullptr, kConfigFields, 3};
const SettingProviderSetting kSettingsFields[] = {
    {"config", &kConfig, nullptr, offsetof(MqttSettings, config), SettingProviderSettingTypeStruct},
};
const SettingProviderStructInterface kSettings = {nullptr, kSettingsFields, 1};
const SettingProviderSetting kSettingsRoot = {nullptr, &kSettings, nullptr, 0, SettingProviderSettingTypeStruct};

// Sizes include the terminating NUL: an id holds up to 64 characters, a token up to 512. They must
// equal the array sizes in MqttSavedState, and kId serves four of its fields, so those four keep
// one common size.
const SettingProviderStringInterface kId = {nullptr, "", 65};
const SettingProviderStringInterface kToken = {nullptr, "", MQTT_TOKEN_MAX + 1};
const SettingProviderSetting kStateFields[] = {
    {"client_id", &kId, nullptr, offsetof(MqttSavedState, client_id), SettingProviderSettingTypeString},
    {"session_id", &kId, nullptr, offsetof(MqttSavedState, session_id), SettingProviderSettingTypeString},
    {"user_id", &kId, nullptr, offsetof(MqttSavedState, user_id), SettingProviderSettingTypeString},
    {"email", &kId, nullptr, offsetof(MqttSavedState, email), SettingProviderSettingTypeString},
    {"token", &kToken, nullptr, offsetof(MqttSavedState, token), SettingProviderSettingTypeString},
};
const SettingProviderStructInterface kState = {nullptr, kStateFields, 5};
const SettingProviderSetting kStateRoot = {nullptr, &kState, nullptr, 0, SettingProviderSettingTypeStruct};

// One body for both directions and both files. The root setting has offset 0, so value itself is
// the base of the field offsets. The pointer is not const because loading writes through it, which
// is why the save functions cast their const away.
template <typename T>
bool with_provider(const char* path, int version, bool save, const SettingProviderSetting* root, T* value) {
    SettingProvider* provider = setting_provider_alloc(path, version, nullptr, 0);
    const bool ok = save ? setting_provider_save(provider, root, value) : setting_provider_load(provider, root, value);
    setting_provider_free(provider);
    return ok;
}

} // namespace

extern "C" {

// The load result is dropped, so a caller cannot tell a file that was read from one that was not.
void mqtt_settings_load(MqttSettings* settings) {
    with_provider(MQTT_SETTINGS_PATH, MQTT_SETTINGS_VERSION, false, &kSettingsRoot, settings);
}

bool mqtt_settings_save(const MqttSettings* settings) {
    return with_provider(MQTT_SETTINGS_PATH, MQTT_SETTINGS_VERSION, true, &kSettingsRoot,
                         const_cast<MqttSettings*>(settings));
}

bool mqtt_saved_state_load(MqttSavedState* state) {
    return with_provider(MQTT_STATE_PATH, MQTT_STATE_VERSION, false, &kStateRoot, state);
}

bool mqtt_saved_state_save(const MqttSavedState* state) {
    return with_provider(MQTT_STATE_PATH, MQTT_STATE_VERSION, true, &kStateRoot, const_cast<MqttSavedState*>(state));
}

// One empty field makes the whole state invalid: a token without an email gives false. Only the
// first character of each is looked at, not the content.
bool mqtt_saved_state_is_valid(const MqttSavedState* state) {
    teko_check(state != nullptr);
    return state->client_id[0] && state->session_id[0] && state->user_id[0] && state->email[0] && state->token[0];
}

bool mqtt_config_is_valid(const MqttConfig* config) {
    teko_check(config != nullptr);
    const char* url = config->server_url;
    // An array without a NUL is turned away first, because strcmp below would otherwise read past
    // its end.
    if(strnlen(url, sizeof(config->server_url)) == sizeof(config->server_url)) return false;
    const bool url_ok = std::strcmp(url, "default") == 0 || std::strncmp(url, "mqtt://", 7) == 0 ||
                        std::strncmp(url, "mqtts://", 8) == 0;
    return url[0] != '\0' && url_ok && config->client_cert_type < MqttClientCertTypeMax;
}

char* mqtt_config_serialize(const MqttConfig* config) {
    teko_check(config != nullptr);
    // The type indexes kCertTypes below, so a value beyond the table has to stop here.
    if(config->client_cert_type >= MqttClientCertTypeMax) return nullptr;
    cJSON* object = cJSON_CreateObject();
    char url[sizeof(config->server_url)];
    // The precision limits how much is read, so a server_url without a NUL is cut at its last byte
    // and not overrun.
    std::snprintf(url, sizeof(url), "%.*s", int(sizeof(url) - 1), config->server_url);
    cJSON_AddStringToObject(object, "server_url", url);
    cJSON_AddStringToObject(object, "client_cert_type", kCertTypes[config->client_cert_type]);
    cJSON_AddBoolToObject(object, "ignore_server_cert", config->ignore_server_cert);
    // The text is a heap allocation that passes to the caller; it does not depend on the tree
    // deleted next.
    char* text = cJSON_PrintUnformatted(object);
    cJSON_Delete(object);
    return text;
}

// All three keys must be present with the right type. Each lookup runs only while ok holds, so a
// failed parse or a missing key falls through to the single cJSON_Delete, which accepts null.
// Fields are written as they are read, so false can leave config partly changed. The URL's scheme
// is not checked here.
bool mqtt_config_deserialize(MqttConfig* config, const char* text, size_t length) {
    teko_check(config != nullptr && text != nullptr);
    cJSON* object = cJSON_ParseWithLength(text, length);
    bool ok = cJSON_IsObject(object);
    const cJSON* url = ok ? cJSON_GetObjectItemCaseSensitive(object, "server_url") : nullptr;
    ok = ok && cJSON_IsString(url);
    if(ok) std::snprintf(config->server_url, sizeof(config->server_url), "%s", url->valuestring);
    const cJSON* type = ok ? cJSON_GetObjectItemCaseSensitive(object, "client_cert_type") : nullptr;
    ok = ok && cJSON_IsString(type);
    if(ok) {
        // ok now means that a name was found: "custom" matches at index 1 and stores 1, while an
        // unknown name leaves ok false.
        ok = false;
        for(uint8_t i = 0; i < MqttClientCertTypeMax; i++) {
            if(std::strcmp(type->valuestring, kCertTypes[i]) == 0) {
                config->client_cert_type = i;
                ok = true;
            }
        }
    }
    const cJSON* ignore = ok ? cJSON_GetObjectItemCaseSensitive(object, "ignore_server_cert") : nullptr;
    ok = ok && cJSON_IsBool(ignore);
    if(ok) config->ignore_server_cert = cJSON_IsTrue(ignore);
    cJSON_Delete(object);
    return ok;
}

} // extern "C"
