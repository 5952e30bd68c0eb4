#include "core/teko_string.h"

#include "core/check.h"

#include <teko_printf.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Misuse stops the system with the failed condition as the message.
#define string_check(condition) teko_check(condition, #condition)

namespace {
constexpr size_t kLocalCapacity = 16;
}

struct TekoString {
    char* data; // `local` or a heap block
    size_t size;
    size_t capacity;
    char local[kLocalCapacity];
};

namespace {

bool is_local(const TekoString* s) {
    return s->data == s->local;
}

void init(TekoString* s) {
    s->data = s->local;
    s->size = 0;
    s->capacity = kLocalCapacity;
    s->local[0] = '\0';
}

// Moves the contents into storage of exactly `capacity` bytes (never below size + 1).
void set_capacity(TekoString* s, size_t capacity) {
    if(capacity <= kLocalCapacity) {
        if(!is_local(s)) {
            char* old = s->data;
            std::memcpy(s->local, old, s->size + 1);
            std::free(old);
            s->data = s->local;
        }
        s->capacity = kLocalCapacity;
        return;
    }
    if(capacity == s->capacity) return;
    char* block = static_cast<char*>(std::malloc(capacity));
    teko_check(block, "out of memory");
    std::memcpy(block, s->data, s->size + 1);
    if(!is_local(s)) std::free(s->data);
    s->data = block;
    s->capacity = capacity;
}

// Room for `needed` bytes, terminator included; grows by one half beyond the need.
void ensure(TekoString* s, size_t needed) {
    if(needed <= s->capacity) return;
    set_capacity(s, needed + needed / 2);
}

void set_size(TekoString* s, size_t size) {
    s->size = size;
    s->data[size] = '\0';
}

bool inside(const TekoString* s, const char* pointer) {
    return pointer >= s->data && pointer < s->data + s->capacity;
}

void assign(TekoString* s, const char* bytes, size_t length) {
    // A source inside the string is never longer than it, so no growth can move it.
    ensure(s, length + 1);
    std::memmove(s->data, bytes, length);
    set_size(s, length);
}

void append(TekoString* s, const char* bytes, size_t length) {
    size_t offset = inside(s, bytes) ? size_t(bytes - s->data) : SIZE_MAX;
    ensure(s, s->size + length + 1);
    if(offset != SIZE_MAX) bytes = s->data + offset;
    std::memmove(s->data + s->size, bytes, length);
    set_size(s, s->size + length);
}

// Replaces [pos, pos + len) by `bytes`.
void splice(TekoString* s, size_t pos, size_t len, const char* bytes, size_t length) {
    char* copy = nullptr;
    if(length && inside(s, bytes)) {
        copy = static_cast<char*>(std::malloc(length));
        teko_check(copy, "out of memory");
        std::memcpy(copy, bytes, length);
        bytes = copy;
    }
    size_t tail = s->size - pos - len;
    size_t new_size = s->size - len + length;
    ensure(s, new_size + 1);
    std::memmove(s->data + pos + length, s->data + pos + len, tail);
    std::memcpy(s->data + pos, bytes, length);
    set_size(s, new_size);
    std::free(copy);
}

size_t search(const TekoString* s, const char* needle, size_t needle_length, size_t start) {
    if(needle_length > s->size - start) return TEKO_STRING_NOT_FOUND;
    const void* found = memmem(s->data + start, s->size - start, needle, needle_length);
    return found ? size_t(static_cast<const char*>(found) - s->data) : TEKO_STRING_NOT_FOUND;
}

// Last occurrence that ends at or before `end`.
size_t search_last(const TekoString* s, const char* needle, size_t needle_length, size_t end) {
    if(needle_length > end) return TEKO_STRING_NOT_FOUND;
    for(size_t i = end - needle_length + 1; i-- > 0;) {
        if(std::memcmp(s->data + i, needle, needle_length) == 0) return i;
    }
    return TEKO_STRING_NOT_FOUND;
}

int compare_bytes(const char* a, size_t a_length, const char* b, size_t b_length) {
    size_t common = a_length < b_length ? a_length : b_length;
    int result = std::memcmp(a, b, common);
    if(result) return result;
    return a_length < b_length ? -1 : a_length > b_length ? 1 : 0;
}

unsigned char fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

TekoString* allocate() {
    auto* s = static_cast<TekoString*>(std::malloc(sizeof(TekoString)));
    teko_check(s, "out of memory");
    init(s);
    return s;
}

} // namespace

extern "C" {

TekoString* teko_string_alloc(void) {
    return allocate();
}

TekoString* teko_string_alloc_set(const TekoString* source) {
    string_check(source);
    TekoString* s = allocate();
    assign(s, source->data, source->size);
    return s;
}

TekoString* teko_string_alloc_set_str(const char* cstr) {
    string_check(cstr);
    TekoString* s = allocate();
    assign(s, cstr, std::strlen(cstr));
    return s;
}

TekoString* teko_string_alloc_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    TekoString* s = teko_string_alloc_vprintf(format, args);
    va_end(args);
    return s;
}

TekoString* teko_string_alloc_vprintf(const char* format, va_list args) {
    TekoString* s = allocate();
    teko_string_vprintf(s, format, args);
    return s;
}

void teko_string_free(TekoString* string) {
    string_check(string);
    if(!is_local(string)) std::free(string->data);
    std::free(string);
}

void teko_string_reset(TekoString* string) {
    string_check(string);
    if(!is_local(string)) std::free(string->data);
    init(string);
}

void teko_string_reserve(TekoString* string, size_t alloc) {
    string_check(string);
    set_capacity(string, alloc > string->size + 1 ? alloc : string->size + 1);
}

void teko_string_swap(TekoString* a, TekoString* b) {
    string_check(a);
    string_check(b);
    TekoString copy = *a;
    *a = *b;
    *b = copy;
    // Inline contents moved with the object; point them at their new home.
    if(b->data == a->local) b->data = b->local;
    if(a->data == b->local) a->data = a->local;
}

void teko_string_move(TekoString* dst, TekoString* src) {
    string_check(dst);
    string_check(src);
    if(dst == src) return;
    if(!is_local(dst)) std::free(dst->data);
    *dst = *src;
    if(dst->data == src->local) dst->data = dst->local;
    std::free(src);
}

const char* teko_string_get_cstr(const TekoString* string) {
    string_check(string);
    return string->data;
}

size_t teko_string_size(const TekoString* string) {
    string_check(string);
    return string->size;
}

bool teko_string_empty(const TekoString* string) {
    string_check(string);
    return string->size == 0;
}

char teko_string_get_char(const TekoString* string, size_t index) {
    string_check(string);
    string_check(index < string->size);
    return string->data[index];
}

size_t teko_string_hash(const TekoString* string) {
    string_check(string);
    // FNV-1a
    uint32_t hash = 2166136261u;
    for(size_t i = 0; i < string->size; i++) {
        hash ^= static_cast<unsigned char>(string->data[i]);
        hash *= 16777619u;
    }
    return hash;
}

int teko_string_cmp(const TekoString* string, const TekoString* other) {
    string_check(string);
    string_check(other);
    return compare_bytes(string->data, string->size, other->data, other->size);
}

int teko_string_cmp_str(const TekoString* string, const char* other) {
    string_check(string);
    string_check(other);
    return compare_bytes(string->data, string->size, other, std::strlen(other));
}

int teko_string_cmpi_str(const TekoString* string, const char* other) {
    string_check(string);
    string_check(other);
    const auto* a = reinterpret_cast<const unsigned char*>(string->data);
    const auto* b = reinterpret_cast<const unsigned char*>(other);
    for(size_t i = 0;; i++) {
        int difference = int(fold(a[i])) - int(fold(b[i]));
        if(difference || !b[i]) return difference;
    }
}

bool teko_string_equal(const TekoString* a, const TekoString* b) {
    string_check(a);
    string_check(b);
    return a->size == b->size && std::memcmp(a->data, b->data, a->size) == 0;
}

bool teko_string_equal_str(const TekoString* a, const char* b) {
    string_check(a);
    string_check(b);
    return std::strlen(b) == a->size && std::memcmp(a->data, b, a->size) == 0;
}

bool teko_string_start_with(const TekoString* string, const TekoString* start) {
    string_check(start);
    return teko_string_start_with_str(string, start->data);
}

bool teko_string_start_with_str(const TekoString* string, const char* start) {
    string_check(string);
    string_check(start);
    size_t length = std::strlen(start);
    return length <= string->size && std::memcmp(string->data, start, length) == 0;
}

bool teko_string_end_with(const TekoString* string, const TekoString* end) {
    string_check(end);
    return teko_string_end_with_str(string, end->data);
}

bool teko_string_end_with_str(const TekoString* string, const char* end) {
    string_check(string);
    string_check(end);
    size_t length = std::strlen(end);
    return length <= string->size && std::memcmp(string->data + string->size - length, end, length) == 0;
}

size_t teko_string_search_str(const TekoString* string, const char* needle, size_t start) {
    string_check(string);
    string_check(needle);
    string_check(start <= string->size);
    return search(string, needle, std::strlen(needle), start);
}

size_t teko_string_search_char(const TekoString* string, char c, size_t start) {
    string_check(string);
    string_check(start <= string->size);
    const void* found = std::memchr(string->data + start, c, string->size - start);
    return found ? size_t(static_cast<const char*>(found) - string->data) : TEKO_STRING_NOT_FOUND;
}

size_t teko_string_search_rchar(const TekoString* string, char c, size_t start) {
    string_check(string);
    string_check(start <= string->size);
    const void* found = memrchr(string->data + start, c, string->size - start);
    return found ? size_t(static_cast<const char*>(found) - string->data) : TEKO_STRING_NOT_FOUND;
}

void teko_string_set(TekoString* string, const TekoString* source) {
    string_check(string);
    string_check(source);
    if(string == source) return;
    assign(string, source->data, source->size);
}

void teko_string_set_str(TekoString* string, const char* cstr) {
    string_check(string);
    string_check(cstr);
    assign(string, cstr, std::strlen(cstr));
}

void teko_string_set_strn(TekoString* string, const char* str, size_t n) {
    string_check(string);
    string_check(str);
    assign(string, str, strnlen(str, n));
}

void teko_string_set_n(TekoString* string, const TekoString* ref, size_t offset, size_t length) {
    string_check(string);
    string_check(ref);
    string_check(offset <= ref->size);
    size_t available = ref->size - offset;
    assign(string, ref->data + offset, length < available ? length : available);
}

void teko_string_set_char(TekoString* string, size_t index, char c) {
    string_check(string);
    string_check(index < string->size);
    string->data[index] = c;
}

void teko_string_push_back(TekoString* string, char c) {
    string_check(string);
    append(string, &c, 1);
}

void teko_string_cat(TekoString* string, const TekoString* other) {
    string_check(string);
    string_check(other);
    append(string, other->data, other->size);
}

void teko_string_cat_str(TekoString* string, const char* cstr) {
    string_check(string);
    string_check(cstr);
    append(string, cstr, std::strlen(cstr));
}

int teko_string_printf(TekoString* string, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = teko_string_vprintf(string, format, args);
    va_end(args);
    return result;
}

int teko_string_vprintf(TekoString* string, const char* format, va_list args) {
    string_check(string);
    string_check(format);
    // An argument may point into the string itself (a path extended by its own text), so the text is built in
    // storage of its own while the old contents stay readable.
    char local[128];
    va_list again;
    va_copy(again, args);
    int result = teko_printf_vsnprintf(local, sizeof(local), format, args);
    if(result < 0) {
        set_size(string, 0);
    } else if(size_t(result) < sizeof(local)) {
        assign(string, local, size_t(result));
    } else {
        size_t needed = size_t(result) + 1;
        size_t capacity = needed > string->capacity ? needed + needed / 2 : string->capacity;
        auto* block = static_cast<char*>(std::malloc(capacity));
        teko_check(block, "out of memory");
        teko_printf_vsnprintf(block, capacity, format, again);
        if(!is_local(string)) std::free(string->data);
        string->data = block;
        string->capacity = capacity;
        string->size = size_t(result);
    }
    va_end(again);
    return result;
}

int teko_string_cat_printf(TekoString* string, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = teko_string_cat_vprintf(string, format, args);
    va_end(args);
    return result;
}

int teko_string_cat_vprintf(TekoString* string, const char* format, va_list args) {
    string_check(string);
    TekoString* text = allocate();
    int result = teko_string_vprintf(text, format, args); // an error leaves `text` empty
    append(string, text->data, text->size);
    teko_string_free(text);
    return result;
}

void teko_string_replace_at(TekoString* string, size_t pos, size_t len, const char* str2) {
    string_check(string);
    string_check(str2);
    string_check(pos <= string->size && len <= string->size - pos);
    splice(string, pos, len, str2, std::strlen(str2));
}

size_t teko_string_replace_str(TekoString* string, const char* str1, const char* str2, size_t start) {
    string_check(string);
    string_check(str1);
    string_check(str2);
    string_check(start <= string->size);
    size_t length = std::strlen(str1);
    size_t position = search(string, str1, length, start);
    if(position != TEKO_STRING_NOT_FOUND) splice(string, position, length, str2, std::strlen(str2));
    return position;
}

void teko_string_replace_all_str(TekoString* string, const char* str1, const char* str2) {
    string_check(string);
    string_check(str1);
    string_check(str2);
    size_t length1 = std::strlen(str1);
    size_t length2 = std::strlen(str2);
    string_check(length1 > 0);

    if(length2 <= length1) {
        // Left to right, compacting in place.
        size_t read = 0;
        size_t write = 0;
        for(;;) {
            size_t found = search(string, str1, length1, read);
            size_t end = found == TEKO_STRING_NOT_FOUND ? string->size : found;
            std::memmove(string->data + write, string->data + read, end - read);
            write += end - read;
            if(found == TEKO_STRING_NOT_FOUND) break;
            std::memcpy(string->data + write, str2, length2);
            write += length2;
            read = found + length1;
        }
        set_size(string, write);
        return;
    }

    // Longer replacement: occurrences are taken from the right end, then the string is rebuilt from the back.
    size_t count = 0;
    for(size_t end = string->size;;) {
        size_t found = search_last(string, str1, length1, end);
        if(found == TEKO_STRING_NOT_FOUND) break;
        count++;
        end = found;
    }
    if(!count) return;
    size_t old_size = string->size;
    size_t new_size = old_size + count * (length2 - length1);
    ensure(string, new_size + 1);
    size_t write = new_size;
    size_t read_end = old_size;
    for(;;) {
        size_t found = search_last(string, str1, length1, read_end);
        if(found == TEKO_STRING_NOT_FOUND) break;
        size_t tail = read_end - found - length1;
        write -= tail;
        std::memmove(string->data + write, string->data + found + length1, tail);
        write -= length2;
        std::memcpy(string->data + write, str2, length2);
        read_end = found;
    }
    set_size(string, new_size);
}

void teko_string_left(TekoString* string, size_t index) {
    string_check(string);
    if(index < string->size) set_size(string, index);
}

void teko_string_right(TekoString* string, size_t index) {
    string_check(string);
    if(index >= string->size) {
        set_size(string, 0);
        return;
    }
    std::memmove(string->data, string->data + index, string->size - index);
    set_size(string, string->size - index);
}

void teko_string_mid(TekoString* string, size_t index, size_t size) {
    teko_string_right(string, index);
    teko_string_left(string, size);
}

void teko_string_trim(TekoString* string, const char* chars) {
    string_check(string);
    string_check(chars);
    size_t set_length = std::strlen(chars);
    size_t begin = 0;
    size_t end = string->size;
    while(begin < end && std::memchr(chars, string->data[begin], set_length)) begin++;
    while(end > begin && std::memchr(chars, string->data[end - 1], set_length)) end--;
    std::memmove(string->data, string->data + begin, end - begin);
    set_size(string, end - begin);
}

} // extern "C"
