#include <js_app/js_app_setting_types.h>

#include <core/check.h>

#include <cstring>

namespace {

bool two_digits(const char* text, uint8_t* out) {
    if(text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return false;
    *out = uint8_t((text[0] - '0') * 10 + (text[1] - '0'));
    return true;
}

} // namespace

extern "C" {

bool js_app_settings_time_parse(const char* text, JsAppSettingsTimeValue* out) {
    teko_check(text && out);
    const size_t length = std::strlen(text);
    if(length != 5 && length != 8) return false;
    JsAppSettingsTimeValue value{};
    value.has_seconds = length == 8;
    if(!two_digits(text, &value.time.hour) || text[2] != ':' || !two_digits(text + 3, &value.time.minute)) {
        return false;
    }
    if(value.has_seconds && (text[5] != ':' || !two_digits(text + 6, &value.time.second))) return false;
    if(!js_app_settings_time_is_valid(&value)) return false;
    *out = value;
    return true;
}

bool js_app_settings_time_is_valid(const JsAppSettingsTimeValue* value) {
    teko_check(value);
    return value->time.hour <= 23 && value->time.minute <= 59 && value->time.second <= 59;
}

void js_app_settings_time_format(const JsAppSettingsTimeValue* value, TekoString* out) {
    teko_check(value && out);
    if(value->has_seconds) {
        teko_string_printf(out, "%02hhu:%02hhu:%02hhu", value->time.hour, value->time.minute, value->time.second);
    } else {
        teko_string_printf(out, "%02hhu:%02hhu", value->time.hour, value->time.minute);
    }
}

} // extern "C"
