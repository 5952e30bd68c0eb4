/*
 * Handles a setting whose active member is picked by an enum tag. The tag is saved by name beside
 * the chosen inner setting, and its index selects the entry of inner_settings to work on. Each
 * function therefore settles the tag first, through the enum entry of setting_type_actions, and
 * only then touches the inner setting. With tag names "off" and "on", the text "on" gives tag 1
 * and so inner[1].
 */
#include "type_common.h"

using namespace setting_types;

namespace {

// The pieces that checked has verified, borrowed from the setting's interface. inner is indexed by
// tag, so it needs an entry for each index the tag's string_map allows.
struct Parts {
    const SettingProviderSetting* tag;
    const SettingProviderEnumInterface* tag_iface;
    const SettingProviderSetting* inner;
};

Parts checked(const SettingProviderSetting* setting) {
    const auto* iface = interface_of<SettingProviderUnionInterface>(setting);
    teko_check(iface->tag_setting && iface->tag_setting->interface);
    enum_check(iface->tag_setting);
    teko_check(iface->inner_settings);
    return {iface->tag_setting, interface_of<SettingProviderEnumInterface>(iface->tag_setting), iface->inner_settings};
}

// The enum actions are called directly with the address of the tag itself, so field_offset is
// added here. The setting_provider_internal calls get the start of value instead.
const void* tag_field(const Parts& parts, const void* value) {
    return static_cast<const uint8_t*>(value) + parts.tag->field_offset;
}

bool validate(const SettingProviderSetting* setting, const void* value) {
    Parts parts = checked(setting);
    // The enum check has to pass before the tag is used as an index into inner.
    if(!setting_type_actions[SettingProviderSettingTypeEnum].validate(parts.tag, tag_field(parts, value))) {
        return false;
    }
    int32_t tag = enum_read(parts.tag_iface, tag_field(parts, value));
    return setting_provider_internal_validate(&parts.inner[tag], value);
}

bool save(cJSON* object, const SettingProviderSetting* setting, const void* value) {
    Parts parts = checked(setting);
    cJSON* built = cJSON_CreateObject();
    bool ok = setting_type_actions[SettingProviderSettingTypeEnum].save(built, parts.tag, tag_field(parts, value));
    // A successful enum save means the tag was in range, so reading it again gives a usable index.
    if(ok) {
        int32_t tag = enum_read(parts.tag_iface, tag_field(parts, value));
        ok = setting_provider_internal_save(built, &parts.inner[tag], value);
    }
    if(!ok) {
        cJSON_Delete(built);
        return false;
    }
    place_object(object, setting->name, built);
    return true;
}

SettingLoadResult load(cJSON* object, const SettingProviderSetting* setting, void* value) {
    Parts parts = checked(setting);
    cJSON* own = object;
    if(setting->name) {
        own = member(object, setting->name);
        if(!cJSON_IsObject(own)) {
            TEKO_LOG_W(SETTING_TAG, "Failed to load \"%s\" as union.", name_of(setting));
            return SettingLoadResultFailure;
        }
    }
    // The tag goes into the value only once the inner node is loaded, so a failed tag leaves the value alone.
    int32_t tag = 0;
    // The enum load returns either Ok or Failure, so past this point tag holds the index of a
    // known name.
    if(setting_type_actions[SettingProviderSettingTypeEnum].load(own, parts.tag, &tag) == SettingLoadResultFailure) {
        return SettingLoadResultFailure;
    }
    bool changed = setting_provider_internal_load(own, &parts.inner[tag], value);
    enum_write(parts.tag_iface, static_cast<uint8_t*>(value) + parts.tag->field_offset, tag);
    return changed ? SettingLoadResultFallback : SettingLoadResultOk;
}

void reset(cJSON* object, const SettingProviderSetting* setting, void* value) {
    Parts parts = checked(setting);
    TEKO_LOG_T(SETTING_TAG, "Loading default for \"%s\" union...", name_of(setting));
    cJSON* own = fresh_container(object, setting->name);
    int32_t tag = 0;
    // The default tag goes into a local because it is needed to pick the inner setting even when
    // value is null.
    setting_type_actions[SettingProviderSettingTypeEnum].reset(own, parts.tag, &tag);
    setting_provider_internal_reset(own, &parts.inner[tag], value);
    if(value) enum_write(parts.tag_iface, static_cast<uint8_t*>(value) + parts.tag->field_offset, tag);
}

} // namespace

extern "C" const SettingTypeActions setting_type_union_actions = {validate, save, load, reset};
