/*
 * Keeps header entries in a vector, filled either by a one-pass state machine over raw bytes or
 * one at a time by key. The parser only records positions while it scans a line and copies the key
 * and value out once the line's LF arrives. Lookup ignores case and runs from the end, and setting
 * a header builds on that lookup, so both act on the same entry among duplicates.
 */
#include <http/http_headers.h>

#include <core/check.h>

#include <string.h>
#include <strings.h>

#include <vector>

// Owns both strings of each entry. The vector holds plain pointers, so dropping an entry does not
// free them; clear() must do that first.
struct HttpHeaders {
    std::vector<HttpHeader> items;
};

namespace {

enum ParseState {
    ParseStateKey = 0,
    ParseStateColon = 1,
    ParseStateValue = 2,
    ParseStateValueSpace = 3,
    ParseStateNewline = 4,
};

void clear(HttpHeaders* headers) {
    for(HttpHeader& item : headers->items) {
        teko_string_free(item.key);
        teko_string_free(item.value);
    }
    headers->items.clear();
}

void append(HttpHeaders* headers, const char* key, size_t key_length, const char* value, size_t value_length) {
    if(headers->items.size() == headers->items.capacity()) {
        // Capacity goes 8, 16, 32 and so on. Growth moves the entries, so an HttpHeader pointer
        // obtained earlier must not be used after an append.
        headers->items.reserve(headers->items.size() < 8 ? 8 : headers->items.size() * 2);
    }
    TekoString* k = teko_string_alloc();
    teko_string_set_strn(k, key, key_length);
    TekoString* v = teko_string_alloc();
    teko_string_set_strn(v, value, value_length);
    headers->items.push_back({k, v});
}

bool is_space_or_tab(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

HttpHeaders* http_headers_alloc(void) {
    return new HttpHeaders{};
}

void http_headers_free(HttpHeaders* headers) {
    teko_check(headers);
    clear(headers);
    delete headers;
}

// Example: in "Host: a b " CR LF the key is bytes 0-3 and the value starts at 6. The space at 7
// sets value_end to 7, but "b" resumes the value and the space at 9 moves value_end to 9. The LF
// at 11 appends "a b" (9 - 6 = 3 bytes) and the next key starts at 12.
bool http_headers_parse(HttpHeaders* headers, const char* data, size_t length) {
    teko_check(headers);
    teko_check(data);
    clear(headers);
    ParseState state = ParseStateKey;
    size_t key_start = 0, key_end = 0, value_start = 0, value_end = 0;
    for(size_t i = 0; i < length; i++) {
        char c = data[i];
        // The list keeps C strings, which would end at a NUL and show another text than the one sent.
        if(c == '\0') return false;
        switch(state) {
        case ParseStateKey:
            if(c == ':') {
                if(i == key_start) return false;
                key_end = i;
                state = ParseStateColon;
            } else if(c == '\r' && i == key_start) {
                return true;
            } else if(c == ' ' || (c >= '\t' && c <= '\r')) {
                // Whitespace in a key fails the block, so "Host : a" is refused, and so is a line
                // that starts with a space to continue the previous value.
                return false;
            }
            break;
        case ParseStateColon:
            if(is_space_or_tab(c)) break;
            if(c == '\r') {
                // An empty value needs both positions set here, or it would take those of the
                // previous line.
                value_start = value_end = i;
                state = ParseStateNewline;
            } else if(c == '\n' || c == '\v' || c == '\f') {
                return false;
            } else {
                value_start = i;
                state = ParseStateValue;
            }
            break;
        case ParseStateValue:
            // A bare LF would end the line for some readers and not for others, so a value never holds one.
            if(c == '\n') return false;
            if(is_space_or_tab(c)) {
                value_end = i;
                state = ParseStateValueSpace;
            } else if(c == '\r') {
                value_end = i;
                state = ParseStateNewline;
            }
            break;
        case ParseStateValueSpace:
            if(is_space_or_tab(c)) break;
            if(c == '\n') return false;
            // Spaces followed by more text were inside the value; value_end is then set again
            // later. Before a CR it stays at the first trailing space.
            state = c == '\r' ? ParseStateNewline : ParseStateValue;
            break;
        case ParseStateNewline:
            if(c != '\n') return false;
            append(headers, data + key_start, key_end - key_start, data + value_start, value_end - value_start);
            key_start = i + 1;
            state = ParseStateKey;
            break;
        }
    }
    return true;
}

size_t http_headers_get_count(const HttpHeaders* headers) {
    teko_check(headers);
    return headers->items.size();
}

const HttpHeader* http_headers_get_by_index(const HttpHeaders* headers, size_t index) {
    teko_check(headers);
    teko_check(index < headers->items.size());
    return &headers->items[index];
}

const HttpHeader* http_headers_get(const HttpHeaders* headers, const char* key) {
    teko_check(headers);
    teko_check(key);
    // Counting from size down to 1 and reading i - 1 keeps the unsigned index from wrapping, also
    // for an empty list.
    for(size_t i = headers->items.size(); i > 0; i--) {
        if(strcasecmp(teko_string_get_cstr(headers->items[i - 1].key), key) == 0) return &headers->items[i - 1];
    }
    return nullptr;
}

void http_headers_set(HttpHeaders* headers, const char* key, const char* value) {
    teko_check(headers);
    teko_check(key);
    teko_check(value);
    const HttpHeader* found = http_headers_get(headers, key);
    if(found) {
        // The entry keeps its place and takes the new spelling of the key; earlier duplicates stay
        // unchanged.
        teko_string_set_str(found->key, key);
        teko_string_set_str(found->value, value);
    } else {
        append(headers, key, strlen(key), value, strlen(value));
    }
}
