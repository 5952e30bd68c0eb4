/*
 * Maps WifiSettings to and from the settings document through constant description tables. Each
 * field entry pairs a key with a type interface and the field's offset in its enclosing struct,
 * and kRoot ties the tables into one tree that is handed to the setting provider. The passphrase
 * and the IP addresses bring their own callbacks for the text conversion. Loading, saving and
 * resetting each allocate a provider, run one operation with kRoot and free it again; both ways of
 * loading start from the defaults.
 */
#include "wifi_i.h"

#include <setting_provider/setting_provider.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

const WifiSettings kDefaults = {};

// The passphrase is a text of its own kind: the string type names a value it refuses in the log, and the
// passphrase is never logged.
bool passphrase_valid(const SettingProviderSetting*, const void* field) {
    // strnlen stops at the field's size, so a field without a terminator counts as invalid and is
    // not read past its end.
    return strnlen(static_cast<const char*>(field), WIFI_PASSPHRASE_SIZE) < WIFI_PASSPHRASE_SIZE;
}

bool passphrase_serialize(const SettingProviderSetting*, const void* field, TekoString* out) {
    teko_string_set_str(out, static_cast<const char*>(field));
    return true;
}

bool passphrase_deserialize(const SettingProviderSetting*, const char* text, void* field) {
    const size_t length = std::strlen(text);
    // One byte must remain for the terminator. A text that is too long is refused before the field
    // is touched.
    if(length >= WIFI_PASSPHRASE_SIZE) return false;
    // Clearing the whole field supplies the terminator and removes the tail of a longer earlier
    // passphrase.
    std::memset(field, 0, WIFI_PASSPHRASE_SIZE);
    std::memcpy(field, text, length);
    return true;
}

bool ipv4_valid(const SettingProviderSetting*, const void*) {
    return true; // every four bytes are an address; only the text can be wrong
}

bool ipv4_serialize(const SettingProviderSetting*, const void* field, TekoString* out) {
    const uint8_t* b = static_cast<const WifiIpv4*>(field)->bytes;
    teko_string_printf(out, "%hhu.%hhu.%hhu.%hhu", b[0], b[1], b[2], b[3]);
    return true;
}

bool ipv4_deserialize(const SettingProviderSetting*, const char* text, void* field) {
    unsigned parts[4];
    if(std::sscanf(text, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]) != 4) return false;
    for(unsigned part : parts) {
        if(part > 255) return false;
    }
    for(int i = 0; i < 4; i++) static_cast<WifiIpv4*>(field)->bytes[i] = uint8_t(parts[i]);
    return true;
}

// The IPv6 part is carried but never applied: it is written as text and nothing is read back.
bool ipv6_serialize(const SettingProviderSetting*, const void* field, TekoString* out) {
    // The longest text this can need is eight groups of four digits with seven colons, 39
    // characters, plus the terminator.
    char text[48];
    wifi_format_ipv6(static_cast<const WifiIpv6*>(field)->bytes, text, sizeof(text));
    teko_string_set_str(out, text);
    return true;
}

// Returns true whatever the text says and leaves the field alone, so an edited IPv6 address in the
// document has no effect through this callback.
bool ipv6_deserialize(const SettingProviderSetting*, const char*, void*) {
    return true;
}

const SettingProviderStringInterface kSsid = {nullptr, "", WIFI_SSID_SIZE};
const SettingProviderCustomInterface kPassphrase = {
    passphrase_valid,    passphrase_serialize, passphrase_deserialize, nullptr, kDefaults.credentials.passphrase,
    WIFI_PASSPHRASE_SIZE};
// The 8 in kSecurity is written by hand and has to follow the length of this list.
const char* const kSecurityNames[] = {"open",       "wpa", "wpa2", "wep", "wpa_wpa2_mixed", "wpa3", "wpa3_transition",
                                      "unsupported"};
// The enum interface takes its default by address, so the value needs an object that lives as long
// as the table. wifi_settings_defaults reads the same constant, which keeps the two in step.
const uint8_t kSecurityDefault = WifiSecurityModeOpen;
const SettingProviderEnumInterface kSecurity = {kSecurityNames, 8, sizeof(WifiSecurityMode), &kSecurityDefault};

// Offsets count from the start of WifiCredentials, not of WifiSettings; the "credentials" entry in
// kRootFields carries the offset of the struct itself. The keys are part of the stored format: a
// renamed one no longer matches files already saved.
const SettingProviderSetting kCredentialsFields[] = {
    {"ssid", &kSsid, nullptr, offsetof(WifiCredentials, ssid), SettingProviderSettingTypeString},
    {"passphrase", &kPassphrase, nullptr, offsetof(WifiCredentials, passphrase), SettingProviderSettingTypeCustom},
    {"security", &kSecurity, nullptr, offsetof(WifiCredentials, security_mode), SettingProviderSettingTypeEnum},
};
const SettingProviderStructInterface kCredentials = {nullptr, kCredentialsFields, 3};

const char* const kManagementNames[] = {"static", "dhcp"};
const uint8_t kManagementDefault = WifiIpManagementDynamic;
const SettingProviderEnumInterface kManagement = {kManagementNames, 2, sizeof(uint8_t), &kManagementDefault};
const char* const kTypeNames[] = {"v4", "v6"};
const uint8_t kTypeDefault = WifiIpTypeV4;
const SettingProviderEnumInterface kType = {kTypeNames, 2, sizeof(uint8_t), &kTypeDefault};

const WifiIpv4 kIpv4Zero = {};
const SettingProviderCustomInterface kIpv4 = {ipv4_valid, ipv4_serialize, ipv4_deserialize,
                                              nullptr,    &kIpv4Zero,     sizeof(WifiIpv4)};
// WifiIpv4Settings also has a `dns` member, which stays out of the document because it has no
// entry here. Storing another field takes an entry in this list and a higher count in
// kIpv4Settings.
const SettingProviderSetting kIpv4Fields[] = {
    {"address", &kIpv4, nullptr, offsetof(WifiIpv4Settings, address), SettingProviderSettingTypeCustom},
    {"mask", &kIpv4, nullptr, offsetof(WifiIpv4Settings, mask), SettingProviderSettingTypeCustom},
    {"gateway", &kIpv4, nullptr, offsetof(WifiIpv4Settings, gateway), SettingProviderSettingTypeCustom},
};
const SettingProviderStructInterface kIpv4Settings = {nullptr, kIpv4Fields, 3};

const WifiIpv6 kIpv6Zero = {};
const SettingProviderCustomInterface kIpv6 = {nullptr, ipv6_serialize, ipv6_deserialize,
                                              nullptr, &kIpv6Zero,     sizeof(WifiIpv6)};
const SettingProviderSetting kIpv6Fields[] = {
    {"local", &kIpv6, nullptr, offsetof(WifiIpv6Settings, local), SettingProviderSettingTypeCustom},
    {"global", &kIpv6, nullptr, offsetof(WifiIpv6Settings, global), SettingProviderSettingTypeCustom},
    {"gateway", &kIpv6, nullptr, offsetof(WifiIpv6Settings, gateway), SettingProviderSettingTypeCustom},
};
const SettingProviderStructInterface kIpv6Settings = {nullptr, kIpv6Fields, 3};

// The "ipv4" and "ipv6" entries nest whole structs, so both address families are described
// whichever one "type" selects.
const SettingProviderSetting kIpConfigFields[] = {
    {"management", &kManagement, nullptr, offsetof(WifiIpConfig, mgmt), SettingProviderSettingTypeEnum},
    {"type", &kType, nullptr, offsetof(WifiIpConfig, type), SettingProviderSettingTypeEnum},
    {"ipv4", &kIpv4Settings, nullptr, offsetof(WifiIpConfig, ip4), SettingProviderSettingTypeStruct},
    {"ipv6", &kIpv6Settings, nullptr, offsetof(WifiIpConfig, ip6), SettingProviderSettingTypeStruct},
};
const SettingProviderStructInterface kIpConfig = {nullptr, kIpConfigFields, 4};

const SettingProviderSetting kRootFields[] = {
    {"credentials", &kCredentials, nullptr, offsetof(WifiSettings, credentials), SettingProviderSettingTypeStruct},
    {"ip_config", &kIpConfig, nullptr, offsetof(WifiSettings, ip_config), SettingProviderSettingTypeStruct},
};
const SettingProviderStructInterface kRootInterface = {nullptr, kRootFields, 2};
// The root has no key and offset 0: the object passed along with it must be a complete
// WifiSettings.
const SettingProviderSetting kRoot = {nullptr, &kRootInterface, nullptr, 0, SettingProviderSettingTypeStruct};

// The caller owns the result and has to hand it to setting_provider_free, as each function below
// does.
SettingProvider* provider() {
    return setting_provider_alloc(WIFI_SETTINGS_PATH, WIFI_SETTINGS_VERSION, nullptr, 0);
}

} // namespace

extern "C" {

void wifi_settings_defaults(WifiSettings* settings) {
    *settings = kDefaults;
    // kDefaults is all zero bytes. The three enum fields are set by name on top, so their defaults
    // do not depend on which enumerator happens to be 0.
    settings->credentials.security_mode = kSecurityDefault;
    settings->ip_config.mgmt = kManagementDefault;
    settings->ip_config.type = kTypeDefault;
}

void wifi_settings_load(WifiSettings* settings) {
    // Filled in first, so that a field the load leaves untouched still has a defined value.
    wifi_settings_defaults(settings);
    SettingProvider* p = provider();
    setting_provider_load(p, &kRoot, settings);
    setting_provider_free(p);
    // No DNS server is stored: a static configuration from the file uses none.
    std::memset(&settings->ip_config.ip4.dns, 0, sizeof(settings->ip_config.ip4.dns));
}

bool wifi_settings_save(const WifiSettings* settings) {
    SettingProvider* p = provider();
    const bool saved = setting_provider_save(p, &kRoot, settings);
    setting_provider_free(p);
    return saved;
}

bool wifi_settings_reset(void) {
    SettingProvider* p = provider();
    // With null in place of a struct, a WifiSettings the caller still holds is not brought up to
    // date; it needs its own call to wifi_settings_defaults or wifi_settings_load.
    const bool reset = setting_provider_reset(p, &kRoot, nullptr);
    setting_provider_free(p);
    return reset;
}

bool wifi_settings_to_text(const WifiSettings* settings, TekoString* out) {
    SettingProvider* p = provider();
    // Goes through the same kRoot as wifi_settings_save, so a field added to the tables appears in
    // both.
    const bool done = setting_provider_save_document(p, &kRoot, settings, out);
    setting_provider_free(p);
    return done;
}

bool wifi_settings_from_text(const char* text, size_t size, WifiSettings* settings) {
    // Whatever `settings` held is discarded before parsing, even if the function then returns
    // false.
    wifi_settings_defaults(settings);
    SettingProvider* p = provider();
    const bool done = setting_provider_load_document(p, &kRoot, text, size, settings);
    setting_provider_free(p);
    return done;
}

} // extern "C"
