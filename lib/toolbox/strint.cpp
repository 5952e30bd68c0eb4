#include <toolbox/strint.h>

#include <core/check.h>

namespace {

bool is_space(char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

int digit_value(char c) {
    if(c >= '0' && c <= '9') return c - '0';
    if(c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if(c >= 'a' && c <= 'z') return c - 'a' + 10;
    return 99;
}

struct Limits {
    bool is_signed;
    uint64_t max_positive;
    uint64_t max_negative; // magnitude
};

StrintParseError parse(const char* str, char** end, uint64_t* magnitude, bool* negative, uint8_t base, Limits limits) {
    teko_check(str);
    teko_check(base == 0 || (base >= 2 && base <= 36));

    const char* p = str;
    while(is_space(*p)) p++;

    *negative = false;
    if(*p == '+' || *p == '-') {
        *negative = *p == '-';
        p++;
        if(*p == '+' || *p == '-') return StrintParseSignError;
        if(*negative && !limits.is_signed) return StrintParseSignError;
    }

    uint8_t inferred = 10;
    bool zero_prefix = false;
    if(p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        inferred = 16;
        p += 2;
    } else if(p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
        inferred = 2;
        p += 2;
    } else if(p[0] == '0') {
        inferred = 8;
        zero_prefix = true;
        p += 1;
    }
    if(base == 0) base = inferred;

    const uint64_t limit = *negative ? limits.max_negative : limits.max_positive;
    uint64_t value = 0;
    bool any_digit = false;
    for(;; p++) {
        int digit = digit_value(*p);
        if(digit >= base) break;
        if(value > limit / base) return StrintParseOverflowError;
        value *= base;
        if(value > limit - (uint64_t)digit) return StrintParseOverflowError;
        value += (uint64_t)digit;
        any_digit = true;
    }

    // The '0' taken as the octal prefix is itself the number "0".
    if(!any_digit && !zero_prefix) return StrintParseAbsentError;

    if(end) *end = const_cast<char*>(p);
    *magnitude = value;
    return StrintParseNoError;
}

} // namespace

extern "C" StrintParseError strint_to_int32(const char* str, char** end, int32_t* out, uint8_t base) {
    uint64_t magnitude;
    bool negative;
    StrintParseError error = parse(str, end, &magnitude, &negative, base, {true, INT32_MAX, 1ull << 31});
    if(error == StrintParseNoError && out) {
        *out = negative ? (int32_t)(0u - (uint32_t)magnitude) : (int32_t)magnitude;
    }
    return error;
}

extern "C" StrintParseError strint_to_uint32(const char* str, char** end, uint32_t* out, uint8_t base) {
    uint64_t magnitude;
    bool negative;
    StrintParseError error = parse(str, end, &magnitude, &negative, base, {false, UINT32_MAX, 0});
    if(error == StrintParseNoError && out) *out = (uint32_t)magnitude;
    return error;
}

extern "C" StrintParseError strint_to_int64(const char* str, char** end, int64_t* out, uint8_t base) {
    uint64_t magnitude;
    bool negative;
    StrintParseError error = parse(str, end, &magnitude, &negative, base, {true, INT64_MAX, 1ull << 63});
    if(error == StrintParseNoError && out) {
        *out = negative ? (int64_t)(0ull - magnitude) : (int64_t)magnitude;
    }
    return error;
}
