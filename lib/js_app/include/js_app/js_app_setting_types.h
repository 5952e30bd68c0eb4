#pragma once

// The value types of app settings that have a text form of their own: colour, time of day and geolocation.

#include <stdbool.h>
#include <stdint.h>

#include <core/teko_string.h>
#include <toolbox/color.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JS_APP_SETTINGS_GEO_NAME_MAX 128u

typedef struct {
    struct {
        uint8_t hour;
        uint8_t minute;
        uint8_t second;
    } time;
    bool has_seconds; /**< written with seconds */
} JsAppSettingsTimeValue;

typedef enum : uint8_t {
    JsAppSettingsGeoModeAuto = 0,
    JsAppSettingsGeoModeFixed = 1,
} JsAppSettingsGeoMode;

/** Coordinates are NaN when absent. */
typedef struct {
    JsAppSettingsGeoMode mode;
    char name[JS_APP_SETTINGS_GEO_NAME_MAX + 1];
    float latitude;
    float longitude;
} JsAppSettingsGeoValue;

/** "#RRGGBB" (alpha 255) or "#RRGGBBAA", hex digits in either case. */
bool js_app_settings_color_parse(const char* text, Color* out);
/** "#RRGGBB" when alpha is 255, else "#RRGGBBAA", upper-case digits. */
void js_app_settings_color_format(Color color, TekoString* out);

/** "HH:MM" or "HH:MM:SS", two digits per field, within a day. */
bool js_app_settings_time_parse(const char* text, JsAppSettingsTimeValue* out);
bool js_app_settings_time_is_valid(const JsAppSettingsTimeValue* value);
void js_app_settings_time_format(const JsAppSettingsTimeValue* value, TekoString* out);

bool js_app_settings_geo_mode_parse(const char* text, JsAppSettingsGeoMode* out);
/** "auto", "fixed", or "unknown" for any other value. */
const char* js_app_settings_geo_mode_format(JsAppSettingsGeoMode mode);
/** A known mode and a name of 1 to 128 characters; no coordinates for Auto, both within range for Fixed. */
bool js_app_settings_geo_is_valid(const JsAppSettingsGeoValue* value);

#ifdef __cplusplus
}
#endif
