#include <js_app/js_app_setting_types.h>

#include <core/check.h>

#include <cstring>

extern "C" {

bool js_app_settings_color_parse(const char* text, Color* out) {
    teko_check(text && out);
    switch(std::strlen(text)) {
    case 7:
        return color_parse_hex_string(text, out);
    case 9:
        return color_parse_hexa_string(text, out);
    default:
        return false;
    }
}

void js_app_settings_color_format(Color color, TekoString* out) {
    teko_check(out);
    if(color.a == 255) {
        teko_string_printf(out, "#%02X%02X%02X", color.r, color.g, color.b);
    } else {
        teko_string_printf(out, "#%02X%02X%02X%02X", color.r, color.g, color.b, color.a);
    }
}

} // extern "C"
