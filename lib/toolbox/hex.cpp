#include <toolbox/hex.h>

#include <core/check.h>

#include <string.h>

extern "C" bool hex_char_to_hex_nibble(char c, uint8_t* nibble) {
    teko_check(nibble);
    if(c >= '0' && c <= '9') {
        *nibble = (uint8_t)(c - '0');
    } else if(c >= 'A' && c <= 'F') {
        *nibble = (uint8_t)(c - 'A' + 10);
    } else if(c >= 'a' && c <= 'f') {
        *nibble = (uint8_t)(c - 'a' + 10);
    } else {
        return false;
    }
    return true;
}

extern "C" bool hex_char_to_uint8(char hi, char low, uint8_t* value) {
    teko_check(value);
    uint8_t hi_nibble;
    uint8_t low_nibble;
    if(!hex_char_to_hex_nibble(hi, &hi_nibble) || !hex_char_to_hex_nibble(low, &low_nibble)) return false;
    *value = (uint8_t)(hi_nibble << 4 | low_nibble);
    return true;
}

extern "C" bool hex_chars_to_uint8(const char* value_str, uint8_t* value, size_t value_size) {
    teko_check(value_str);
    teko_check(value || value_size == 0);
    const size_t pairs = strlen(value_str) / 2;
    if(pairs == 0 || pairs > value_size) return false;
    for(size_t i = 0; i < pairs; i++) {
        if(!hex_char_to_uint8(value_str[2 * i], value_str[2 * i + 1], &value[i])) return false;
    }
    return true;
}

extern "C" void hex_bytes_to_string(const uint8_t* bytes, size_t length, TekoString* string) {
    teko_check(string);
    teko_check(bytes || length == 0);
    static const char digits[] = "0123456789abcdef";
    teko_string_reset(string);
    teko_string_reserve(string, length * 2 + 1);
    for(size_t i = 0; i < length; i++) {
        teko_string_push_back(string, digits[bytes[i] >> 4]);
        teko_string_push_back(string, digits[bytes[i] & 0x0F]);
    }
}
