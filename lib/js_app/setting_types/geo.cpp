#include <js_app/js_app_setting_types.h>

#include <core/check.h>

#include <cmath>
#include <cstring>

extern "C" {

bool js_app_settings_geo_mode_parse(const char* text, JsAppSettingsGeoMode* out) {
    teko_check(text && out);
    if(std::strcmp(text, "auto") == 0) {
        *out = JsAppSettingsGeoModeAuto;
    } else if(std::strcmp(text, "fixed") == 0) {
        *out = JsAppSettingsGeoModeFixed;
    } else {
        return false;
    }
    return true;
}

const char* js_app_settings_geo_mode_format(JsAppSettingsGeoMode mode) {
    switch(mode) {
    case JsAppSettingsGeoModeAuto:
        return "auto";
    case JsAppSettingsGeoModeFixed:
        return "fixed";
    }
    return "unknown";
}

bool js_app_settings_geo_is_valid(const JsAppSettingsGeoValue* value) {
    teko_check(value);
    const size_t name_length = strnlen(value->name, sizeof(value->name));
    if(name_length == 0 || name_length > JS_APP_SETTINGS_GEO_NAME_MAX) return false;
    switch(value->mode) {
    case JsAppSettingsGeoModeAuto:
        return std::isnan(value->latitude) && std::isnan(value->longitude);
    case JsAppSettingsGeoModeFixed:
        // Comparisons with NaN are false, so absent coordinates fail here.
        return value->latitude >= -90.f && value->latitude <= 90.f && value->longitude >= -180.f &&
               value->longitude <= 180.f;
    }
    return false;
}

} // extern "C"
