// The layer's formatter: the C conversions handed to snprintf one at a time (so the argument list is walked
// here, which %M needs), and %M / %m, which hand the rest of the list to a printer function.

#include "mg_http.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

size_t put_text(mg_pfn_t out, void* param, const char* text, size_t len) {
    for(size_t i = 0; i < len; i++) out(text[i], param);
    return len;
}

size_t put_padding(mg_pfn_t out, void* param, size_t count) {
    for(size_t i = 0; i < count; i++) out(' ', param);
    return count;
}

struct Directive {
    char flags[8];
    size_t flag_count;
    int width; // -1: none
    int precision; // -1: none
    char length[3];
    char conversion;
};

// Formats one numeric directive through the C library, on the stack unless the field is wide.
template <typename T> size_t put_number(mg_pfn_t out, void* param, const Directive& d, T value) {
    char format[32];
    size_t n = 0;
    format[n++] = '%';
    for(size_t i = 0; i < d.flag_count; i++) format[n++] = d.flags[i];
    format[n++] = '*';
    format[n++] = '.';
    format[n++] = '*';
    for(const char* l = d.length; *l != '\0'; l++) format[n++] = *l;
    format[n++] = d.conversion;
    format[n] = '\0';
    int width = d.width < 0 ? 0 : d.width;
    // A negative precision is "none" for snprintf too.
    int precision = d.precision;
    char small[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int len = std::snprintf(small, sizeof(small), format, width, precision, value);
    if(len < 0) return 0;
    if(size_t(len) < sizeof(small)) return put_text(out, param, small, size_t(len));
    auto* big = static_cast<char*>(std::malloc(size_t(len) + 1));
    if(big == nullptr) return 0;
    std::snprintf(big, size_t(len) + 1, format, width, precision, value);
#pragma GCC diagnostic pop
    size_t written = put_text(out, param, big, size_t(len));
    std::free(big);
    return written;
}

bool is_flag(char ch) {
    return ch == '-' || ch == '+' || ch == ' ' || ch == '#' || ch == '0';
}

} // namespace

size_t mg_vxprintf(mg_pfn_t out, void* param, const char* format, va_list* args) {
    size_t total = 0;
    const char* p = format;
    while(*p != '\0') {
        if(*p != '%') {
            out(*p++, param);
            total++;
            continue;
        }
        const char* start = p++;
        Directive d{};
        d.width = -1;
        d.precision = -1;
        while(is_flag(*p) && d.flag_count < sizeof(d.flags) - 1) d.flags[d.flag_count++] = *p++;
        bool left = std::memchr(d.flags, '-', d.flag_count) != nullptr;
        if(*p == '*') {
            d.width = va_arg(*args, int);
            if(d.width < 0) {
                left = true;
                d.flags[d.flag_count++] = '-';
                d.width = -d.width;
            }
            p++;
        } else {
            while(*p >= '0' && *p <= '9') d.width = (d.width < 0 ? 0 : d.width) * 10 + (*p++ - '0');
        }
        if(*p == '.') {
            p++;
            d.precision = 0;
            if(*p == '*') {
                d.precision = va_arg(*args, int);
                p++;
            } else {
                while(*p >= '0' && *p <= '9') d.precision = d.precision * 10 + (*p++ - '0');
            }
        }
        size_t l = 0;
        while((*p == 'h' || *p == 'l' || *p == 'z' || *p == 'j' || *p == 't' || *p == 'L') && l < 2)
            d.length[l++] = *p++;
        d.conversion = *p;
        if(*p != '\0') p++;
        switch(d.conversion) {
        case '%':
            out('%', param);
            total++;
            break;
        case 'c': {
            char ch = char(va_arg(*args, int));
            size_t pad = d.width > 1 ? size_t(d.width - 1) : 0;
            if(!left) total += put_padding(out, param, pad);
            out(ch, param);
            total++;
            if(left) total += put_padding(out, param, pad);
            break;
        }
        case 's': {
            const char* s = va_arg(*args, const char*);
            if(s == nullptr) s = "(null)";
            size_t len = d.precision >= 0 ? strnlen(s, size_t(d.precision)) : std::strlen(s);
            size_t pad = d.width > 0 && size_t(d.width) > len ? size_t(d.width) - len : 0;
            if(!left) total += put_padding(out, param, pad);
            total += put_text(out, param, s, len);
            if(left) total += put_padding(out, param, pad);
            break;
        }
        case 'M':
        case 'm': {
            auto printer = va_arg(*args, mg_pm_t);
            if(d.conversion == 'm') out('"', param);
            total += printer(out, param, args);
            if(d.conversion == 'm') out('"', param);
            if(d.conversion == 'm') total += 2;
            break;
        }
        case 'd':
        case 'i': {
            if(std::strcmp(d.length, "ll") == 0 || std::strcmp(d.length, "j") == 0) {
                total += put_number(out, param, d, va_arg(*args, long long));
            } else if(std::strcmp(d.length, "l") == 0 || std::strcmp(d.length, "z") == 0 ||
                      std::strcmp(d.length, "t") == 0) {
                total += put_number(out, param, d, va_arg(*args, long));
            } else {
                total += put_number(out, param, d, va_arg(*args, int));
            }
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            if(std::strcmp(d.length, "ll") == 0 || std::strcmp(d.length, "j") == 0) {
                total += put_number(out, param, d, va_arg(*args, unsigned long long));
            } else if(std::strcmp(d.length, "l") == 0 || std::strcmp(d.length, "z") == 0 ||
                      std::strcmp(d.length, "t") == 0) {
                total += put_number(out, param, d, va_arg(*args, unsigned long));
            } else {
                total += put_number(out, param, d, va_arg(*args, unsigned));
            }
            break;
        }
        case 'p':
            d.length[0] = '\0';
            total += put_number(out, param, d, va_arg(*args, void*));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if(std::strcmp(d.length, "L") == 0) {
                total += put_number(out, param, d, va_arg(*args, long double));
            } else {
                d.length[0] = '\0';
                total += put_number(out, param, d, va_arg(*args, double));
            }
            break;
        default:
            // Not a conversion of ours: written as it stands.
            total += put_text(out, param, start, size_t(p - start));
            break;
        }
    }
    return total;
}

size_t mg_xprintf(mg_pfn_t out, void* param, const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t n = mg_vxprintf(out, param, format, &args);
    va_end(args);
    return n;
}

namespace {

struct Buffer {
    char* buf;
    size_t size;
    size_t len;
};

void put_buffer(char ch, void* param) {
    auto* b = static_cast<Buffer*>(param);
    if(b->len + 1 < b->size) b->buf[b->len] = ch;
    b->len++;
}

struct HeapText {
    char* buf;
    size_t size;
    size_t len;
    bool failed;
};

void put_heap(char ch, void* param) {
    auto* t = static_cast<HeapText*>(param);
    if(t->failed) return;
    if(t->len + 1 >= t->size) {
        size_t size = t->size == 0 ? 64 : t->size * 2;
        auto* grown = static_cast<char*>(std::realloc(t->buf, size));
        if(grown == nullptr) {
            t->failed = true;
            return;
        }
        t->buf = grown;
        t->size = size;
    }
    t->buf[t->len++] = ch;
}

} // namespace

size_t mg_vsnprintf(char* buf, size_t size, const char* format, va_list* args) {
    Buffer b{buf, size, 0};
    mg_vxprintf(put_buffer, &b, format, args);
    if(size > 0) buf[b.len < size ? b.len : size - 1] = '\0';
    return b.len;
}

size_t mg_snprintf(char* buf, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t n = mg_vsnprintf(buf, size, format, &args);
    va_end(args);
    return n;
}

char* mg_mprintf(const char* format, ...) {
    HeapText t{nullptr, 0, 0, false};
    va_list args;
    va_start(args, format);
    mg_vxprintf(put_heap, &t, format, &args);
    va_end(args);
    put_heap('\0', &t);
    if(t.failed) {
        std::free(t.buf);
        return nullptr;
    }
    return t.buf;
}

size_t mg_print_esc(mg_pfn_t out, void* param, va_list* args) {
    int len = va_arg(*args, int);
    const char* text = va_arg(*args, const char*);
    if(text == nullptr) return 0;
    size_t n = len > 0 ? size_t(len) : std::strlen(text);
    size_t written = 0;
    static const char kHex[] = "0123456789abcdef";
    for(size_t i = 0; i < n; i++) {
        auto ch = static_cast<unsigned char>(text[i]);
        const char* escape = nullptr;
        switch(ch) {
        case '"':
            escape = "\\\"";
            break;
        case '\\':
            escape = "\\\\";
            break;
        case '\b':
            escape = "\\b";
            break;
        case '\f':
            escape = "\\f";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '\t':
            escape = "\\t";
            break;
        default:
            break;
        }
        if(escape != nullptr) {
            written += put_text(out, param, escape, 2);
        } else if(ch < 0x20) {
            char u[6] = {'\\', 'u', '0', '0', kHex[ch >> 4], kHex[ch & 15]};
            written += put_text(out, param, u, sizeof(u));
        } else {
            out(char(ch), param);
            written++;
        }
    }
    return written;
}
