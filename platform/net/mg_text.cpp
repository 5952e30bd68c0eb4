// Text from the network: string compare and glob match, URL decoding, path checks, HTTP heads and query
// variables, JSON getters, and the hashes of the WebSocket handshake. Every scan is bounded by the given length:
// nothing here expects a NUL after peer bytes.

#include "mg_http.h"

#include <cstdlib>
#include <cstring>

namespace {

char lower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch;
}

bool equal_nocase(struct mg_str a, const char* b) {
    size_t n = std::strlen(b);
    if(a.len != n) return false;
    for(size_t i = 0; i < n; i++) {
        if(lower(a.buf[i]) != lower(b[i])) return false;
    }
    return true;
}

int hex_value(char ch) {
    if(ch >= '0' && ch <= '9') return ch - '0';
    if(ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if(ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

} // namespace

// ---- Text ----

int mg_strcmp(struct mg_str a, struct mg_str b) {
    size_t n = a.len < b.len ? a.len : b.len;
    for(size_t i = 0; i < n; i++) {
        auto x = static_cast<unsigned char>(a.buf[i]), y = static_cast<unsigned char>(b.buf[i]);
        if(x != y) return x < y ? -1 : 1;
    }
    return a.len == b.len ? 0 : (a.len < b.len ? -1 : 1);
}

int mg_strcasecmp(struct mg_str a, struct mg_str b) {
    size_t n = a.len < b.len ? a.len : b.len;
    for(size_t i = 0; i < n; i++) {
        auto x = static_cast<unsigned char>(lower(a.buf[i])), y = static_cast<unsigned char>(lower(b.buf[i]));
        if(x != y) return x < y ? -1 : 1;
    }
    return a.len == b.len ? 0 : (a.len < b.len ? -1 : 1);
}

bool mg_match(struct mg_str text, struct mg_str pattern, struct mg_str* caps) {
    // Backtracking over the last star only: linear for the patterns in use, quadratic at worst.
    size_t t = 0, p = 0;
    size_t star_p = SIZE_MAX, star_t = 0;
    size_t cap = 0, star_cap = 0;
    while(t < text.len || p < pattern.len) {
        if(p < pattern.len && pattern.buf[p] == '?' && t < text.len) {
            if(caps != nullptr) caps[cap++] = mg_str_n(text.buf + t, 1);
            p++;
            t++;
        } else if(p < pattern.len && (pattern.buf[p] == '*' || pattern.buf[p] == '#')) {
            if(caps != nullptr) caps[cap] = mg_str_n(text.buf + t, 0);
            star_p = p++;
            star_t = t;
            star_cap = cap++;
        } else if(p < pattern.len && t < text.len && pattern.buf[p] == text.buf[t]) {
            p++;
            t++;
        } else if(star_p != SIZE_MAX && star_t < text.len) {
            // Let the last star take one more byte and retry from there.
            p = star_p + 1;
            t = ++star_t;
            cap = star_cap + 1;
            if(caps != nullptr) caps[star_cap].len = star_t - size_t(caps[star_cap].buf - text.buf);
        } else {
            return false;
        }
    }
    if(caps != nullptr) caps[cap] = mg_str_n(nullptr, 0);
    return true;
}

bool mg_path_is_sane(struct mg_str path) {
    size_t start = 0;
    for(size_t i = 0; i <= path.len; i++) {
        bool end = i == path.len || path.buf[i] == '/' || path.buf[i] == '\\';
        if(i < path.len && path.buf[i] == '\0') return false;
        if(!end) continue;
        if(i - start == 2 && path.buf[start] == '.' && path.buf[start + 1] == '.') return false;
        start = i + 1;
    }
    return true;
}

int mg_url_decode(const char* src, size_t src_len, char* dst, size_t dst_len, int form) {
    size_t j = 0;
    for(size_t i = 0; i < src_len; i++) {
        if(j + 1 >= dst_len) {
            if(dst_len > 0) dst[0] = '\0';
            return -1;
        }
        char ch = src[i];
        if(ch == '%') {
            int hi = i + 2 < src_len ? hex_value(src[i + 1]) : -1;
            int lo = i + 2 < src_len ? hex_value(src[i + 2]) : -1;
            if(hi < 0 || lo < 0) {
                dst[0] = '\0';
                return -1;
            }
            dst[j++] = char(hi << 4 | lo);
            i += 2;
        } else if(ch == '+' && form) {
            dst[j++] = ' ';
        } else {
            dst[j++] = ch;
        }
    }
    if(dst_len == 0) return -1;
    dst[j] = '\0';
    return int(j);
}

bool mg_timer_expired(uint64_t* expiration, uint64_t period, uint64_t now) {
    if(now + period < *expiration) *expiration = 0; // the clock wrapped
    if(*expiration == 0) *expiration = now + period;
    if(*expiration > now) return false;
    *expiration = now - *expiration > period ? now + period : *expiration + period;
    return true;
}

// ---- HTTP heads ----

namespace {

bool is_blank(char ch) {
    return ch == ' ' || ch == '\t';
}

struct mg_str trim(struct mg_str s) {
    while(s.len > 0 && is_blank(s.buf[0])) {
        s.buf++;
        s.len--;
    }
    while(s.len > 0 && is_blank(s.buf[s.len - 1])) s.len--;
    return s;
}

// A header name is a token: no blanks, no controls, no separators that would confuse a later reader.
bool is_token(struct mg_str s) {
    if(s.len == 0) return false;
    for(size_t i = 0; i < s.len; i++) {
        auto ch = static_cast<unsigned char>(s.buf[i]);
        if(ch <= 32 || ch >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", ch) != nullptr) return false;
    }
    return true;
}

bool has_control(struct mg_str s) {
    for(size_t i = 0; i < s.len; i++) {
        auto ch = static_cast<unsigned char>(s.buf[i]);
        if((ch < 32 && ch != '\t') || ch == 127) return true;
    }
    return false;
}

// The end of the head: the offset after the blank line, or 0. Bare LF line ends are taken too.
size_t head_length(const char* buf, size_t len) {
    for(size_t i = 0; i < len; i++) {
        if(buf[i] != '\n') continue;
        if(i + 1 < len && buf[i + 1] == '\n') return i + 2;
        if(i + 2 < len && buf[i + 1] == '\r' && buf[i + 2] == '\n') return i + 3;
    }
    return 0;
}

// The next line of the head, without its line end; `pos` moves past it.
struct mg_str next_line(const char* buf, size_t end, size_t* pos) {
    size_t start = *pos, i = start;
    while(i < end && buf[i] != '\n') i++;
    *pos = i < end ? i + 1 : end;
    size_t len = i - start;
    if(len > 0 && buf[start + len - 1] == '\r') len--;
    return mg_str_n(buf + start, len);
}

} // namespace

int mg_http_parse(const char* buf, size_t len, struct mg_http_message* hm) {
    std::memset(hm, 0, sizeof(*hm));
    // Blank lines before the request line are allowed (a client's stray CRLF after a body).
    size_t skip = 0;
    while(skip < len && (buf[skip] == '\r' || buf[skip] == '\n')) skip++;
    size_t end = head_length(buf + skip, len - skip);
    if(end == 0) return 0;
    end += skip;
    size_t pos = skip;
    struct mg_str line = next_line(buf, end, &pos);
    if(has_control(line)) return MG_HTTP_PARSE_BAD;
    // Request line: three parts split by single blanks.
    const char* sp1 = static_cast<const char*>(std::memchr(line.buf, ' ', line.len));
    if(sp1 == nullptr) return MG_HTTP_PARSE_BAD;
    hm->method = mg_str_n(line.buf, size_t(sp1 - line.buf));
    const char* rest = sp1 + 1;
    size_t rest_len = line.len - hm->method.len - 1;
    const char* sp2 = static_cast<const char*>(std::memchr(rest, ' ', rest_len));
    if(sp2 == nullptr) return MG_HTTP_PARSE_BAD;
    hm->uri = mg_str_n(rest, size_t(sp2 - rest));
    hm->proto = mg_str_n(sp2 + 1, rest_len - hm->uri.len - 1);
    if(hm->method.len == 0 || hm->uri.len == 0) return MG_HTTP_PARSE_BAD;
    bool response = hm->method.len > 5 && std::memcmp(hm->method.buf, "HTTP/", 5) == 0;
    if(!response) {
        if(!is_token(hm->method) || std::memchr(hm->uri.buf, ' ', hm->uri.len) != nullptr) return MG_HTTP_PARSE_BAD;
        if(hm->proto.len != 8 || std::memcmp(hm->proto.buf, "HTTP/1.", 7) != 0) return MG_HTTP_PARSE_BAD;
        const char* q = static_cast<const char*>(std::memchr(hm->uri.buf, '?', hm->uri.len));
        if(q != nullptr) {
            hm->query = mg_str_n(q + 1, size_t(hm->uri.buf + hm->uri.len - q - 1));
            hm->uri.len = size_t(q - hm->uri.buf);
        }
    }
    size_t count = 0;
    for(;;) {
        line = next_line(buf, end, &pos);
        if(line.len == 0) break;
        const char* colon = static_cast<const char*>(std::memchr(line.buf, ':', line.len));
        if(colon == nullptr || has_control(line)) return MG_HTTP_PARSE_BAD;
        struct mg_str name = mg_str_n(line.buf, size_t(colon - line.buf));
        if(!is_token(name)) return MG_HTTP_PARSE_BAD;
        if(count == MG_MAX_HTTP_HEADERS) return MG_HTTP_PARSE_TOO_MANY_HEADERS;
        hm->headers[count].name = name;
        hm->headers[count].value = trim(mg_str_n(colon + 1, line.len - name.len - 1));
        count++;
    }
    hm->head = mg_str_n(buf, end);
    long long body = mg_http_content_length(hm);
    size_t available = len - end;
    size_t body_len = body > 0 && size_t(body) < available ? size_t(body) : (body > 0 ? available : 0);
    hm->body = mg_str_n(buf + end, body_len);
    hm->message = mg_str_n(buf, end + body_len);
    return int(end);
}

struct mg_str* mg_http_get_header(struct mg_http_message* hm, const char* name) {
    for(auto& header : hm->headers) {
        if(header.name.len > 0 && equal_nocase(header.name, name)) return &header.value;
    }
    return nullptr;
}

long long mg_http_content_length(struct mg_http_message* hm) {
    struct mg_str* value = mg_http_get_header(hm, "Content-Length");
    if(value == nullptr) return 0;
    if(value->len == 0 || value->len > 15) return -1;
    long long n = 0;
    for(size_t i = 0; i < value->len; i++) {
        char ch = value->buf[i];
        if(ch < '0' || ch > '9') return -1;
        n = n * 10 + (ch - '0');
    }
    // A second Content-Length that disagrees makes the body's end ambiguous.
    bool first = true;
    for(auto& header : hm->headers) {
        if(header.name.len == 0 || !equal_nocase(header.name, "Content-Length")) continue;
        if(!first && mg_strcmp(header.value, *value) != 0) return -1;
        first = false;
    }
    return n;
}

int mg_http_status(const struct mg_http_message* hm) {
    if(hm->uri.len != 3) return 0;
    int status = 0;
    for(size_t i = 0; i < 3; i++) {
        char ch = hm->uri.buf[i];
        if(ch < '0' || ch > '9') return 0;
        status = status * 10 + (ch - '0');
    }
    return status;
}

int mg_http_get_var(const struct mg_str* text, const char* name, char* dst, size_t dst_len) {
    if(dst == nullptr || dst_len == 0) return -2;
    dst[0] = '\0';
    if(text == nullptr || text->buf == nullptr || name == nullptr) return -1;
    size_t name_len = std::strlen(name);
    size_t pos = 0;
    while(pos <= text->len) {
        size_t end = pos;
        while(end < text->len && text->buf[end] != '&') end++;
        struct mg_str pair = mg_str_n(text->buf + pos, end - pos);
        const char* eq = static_cast<const char*>(std::memchr(pair.buf, '=', pair.len));
        size_t key_len = eq == nullptr ? pair.len : size_t(eq - pair.buf);
        if(key_len == name_len && mg_strcasecmp(mg_str_n(pair.buf, key_len), mg_str_n(name, name_len)) == 0) {
            const char* value = eq == nullptr ? pair.buf + pair.len : eq + 1;
            size_t value_len = size_t(pair.buf + pair.len - value);
            int n = mg_url_decode(value, value_len, dst, dst_len, 1);
            if(n < 0) {
                dst[0] = '\0';
                return -2;
            }
            return n;
        }
        pos = end + 1;
    }
    return -1;
}

const char* mg_http_status_text(int status) {
    switch(status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 426:
        return "Upgrade Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 508:
        return "Resource Limit Reached";
    default:
        return "Unknown";
    }
}

// ---- MIME types ----

namespace {

struct Mime {
    const char* extension;
    const char* type;
};

const Mime kMimeTypes[] = {
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"txt", "text/plain; charset=utf-8"},
    {"csv", "text/csv"},
    {"xml", "application/xml"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"wasm", "application/wasm"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"gz", "application/gzip"},
    {"tar", "application/x-tar"},
};

} // namespace

struct mg_str mg_http_mime_type(const char* path, const char* custom) {
    size_t len = std::strlen(path);
    const char* dot = nullptr;
    for(size_t i = len; i > 0; i--) {
        if(path[i - 1] == '.') {
            dot = path + i - 1;
            break;
        }
        if(path[i - 1] == '/') break;
    }
    struct mg_str ext = dot == nullptr ? mg_str_n(path + len, 0) : mg_str_n(dot + 1, size_t(path + len - dot - 1));
    if(custom != nullptr) {
        // "ext=type,ext=type"; "*" takes every file.
        const char* p = custom;
        while(*p != '\0') {
            const char* comma = std::strchr(p, ',');
            size_t entry_len = comma == nullptr ? std::strlen(p) : size_t(comma - p);
            const char* eq = static_cast<const char*>(std::memchr(p, '=', entry_len));
            if(eq != nullptr) {
                struct mg_str key = mg_str_n(p, size_t(eq - p));
                if((key.len == 1 && key.buf[0] == '*') || (ext.len > 0 && mg_strcasecmp(key, ext) == 0)) {
                    return mg_str_n(eq + 1, entry_len - key.len - 1);
                }
            }
            if(comma == nullptr) break;
            p = comma + 1;
        }
    }
    for(const Mime& mime : kMimeTypes) {
        if(ext.len > 0 && mg_strcasecmp(ext, mg_str(mime.extension)) == 0) return mg_str(mime.type);
    }
    return mg_str("application/octet-stream");
}

// ---- JSON ----

namespace {

constexpr int kMaxDepth = 64;

struct Json {
    const char* s;
    size_t len;
};

size_t skip_ws(const Json& j, size_t i) {
    while(i < j.len && (j.s[i] == ' ' || j.s[i] == '\t' || j.s[i] == '\n' || j.s[i] == '\r')) i++;
    return i;
}

// Each scanner returns the offset after the value, or a negative MG_JSON_*.
long scan_value(const Json& j, size_t i, int depth);

long scan_string(const Json& j, size_t i) {
    if(i >= j.len || j.s[i] != '"') return MG_JSON_INVALID;
    for(i++; i < j.len; i++) {
        auto ch = static_cast<unsigned char>(j.s[i]);
        if(ch == '"') return long(i + 1);
        if(ch < 0x20) return MG_JSON_INVALID;
        if(ch == '\\') {
            if(++i >= j.len) return MG_JSON_INVALID;
            char e = j.s[i];
            if(e == 'u') {
                if(i + 4 >= j.len) return MG_JSON_INVALID;
                for(int k = 1; k <= 4; k++) {
                    if(hex_value(j.s[i + size_t(k)]) < 0) return MG_JSON_INVALID;
                }
                i += 4;
            } else if(std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0') {
                return MG_JSON_INVALID;
            }
        }
    }
    return MG_JSON_INVALID;
}

long scan_number(const Json& j, size_t i) {
    size_t start = i;
    if(i < j.len && j.s[i] == '-') i++;
    size_t digits = i;
    while(i < j.len && j.s[i] >= '0' && j.s[i] <= '9') i++;
    if(i == digits) return MG_JSON_INVALID;
    if(i < j.len && j.s[i] == '.') {
        size_t frac = ++i;
        while(i < j.len && j.s[i] >= '0' && j.s[i] <= '9') i++;
        if(i == frac) return MG_JSON_INVALID;
    }
    if(i < j.len && (j.s[i] == 'e' || j.s[i] == 'E')) {
        i++;
        if(i < j.len && (j.s[i] == '+' || j.s[i] == '-')) i++;
        size_t exp = i;
        while(i < j.len && j.s[i] >= '0' && j.s[i] <= '9') i++;
        if(i == exp) return MG_JSON_INVALID;
    }
    return i > start ? long(i) : MG_JSON_INVALID;
}

long scan_literal(const Json& j, size_t i, const char* word) {
    size_t n = std::strlen(word);
    if(i + n > j.len || std::memcmp(j.s + i, word, n) != 0) return MG_JSON_INVALID;
    return long(i + n);
}

long scan_container(const Json& j, size_t i, int depth) {
    if(depth >= kMaxDepth) return MG_JSON_TOO_DEEP;
    char close = j.s[i] == '{' ? '}' : ']';
    bool object = close == '}';
    i = skip_ws(j, i + 1);
    if(i < j.len && j.s[i] == close) return long(i + 1);
    for(;;) {
        if(object) {
            long key = scan_string(j, i);
            if(key < 0) return key;
            i = skip_ws(j, size_t(key));
            if(i >= j.len || j.s[i] != ':') return MG_JSON_INVALID;
            i = skip_ws(j, i + 1);
        }
        long end = scan_value(j, i, depth + 1);
        if(end < 0) return end;
        i = skip_ws(j, size_t(end));
        if(i >= j.len) return MG_JSON_INVALID;
        if(j.s[i] == close) return long(i + 1);
        if(j.s[i] != ',') return MG_JSON_INVALID;
        i = skip_ws(j, i + 1);
    }
}

long scan_value(const Json& j, size_t i, int depth) {
    if(i >= j.len) return MG_JSON_INVALID;
    switch(j.s[i]) {
    case '{':
    case '[':
        return scan_container(j, i, depth);
    case '"':
        return scan_string(j, i);
    case 't':
        return scan_literal(j, i, "true");
    case 'f':
        return scan_literal(j, i, "false");
    case 'n':
        return scan_literal(j, i, "null");
    default:
        return scan_number(j, i);
    }
}

// Finds the value at `path` (after "$") starting at the value at offset i.
long find_path(const Json& j, size_t i, const char* path, int depth, size_t* out_len) {
    if(depth >= kMaxDepth) return MG_JSON_TOO_DEEP;
    if(*path == '\0') {
        long end = scan_value(j, i, depth);
        if(end < 0) return end;
        *out_len = size_t(end) - i;
        return long(i);
    }
    if(i >= j.len) return MG_JSON_INVALID;
    if(*path == '.') {
        const char* key = path + 1;
        size_t key_len = std::strcspn(key, ".[");
        const char* rest = key + key_len;
        if(j.s[i] != '{') return scan_value(j, i, depth) < 0 ? MG_JSON_INVALID : MG_JSON_NOT_FOUND;
        i = skip_ws(j, i + 1);
        if(i < j.len && j.s[i] == '}') return MG_JSON_NOT_FOUND;
        for(;;) {
            long key_end = scan_string(j, i);
            if(key_end < 0) return key_end;
            bool match = size_t(key_end) - i - 2 == key_len && std::memcmp(j.s + i + 1, key, key_len) == 0;
            i = skip_ws(j, size_t(key_end));
            if(i >= j.len || j.s[i] != ':') return MG_JSON_INVALID;
            i = skip_ws(j, i + 1);
            if(match) return find_path(j, i, rest, depth + 1, out_len);
            long end = scan_value(j, i, depth + 1);
            if(end < 0) return end;
            i = skip_ws(j, size_t(end));
            if(i >= j.len) return MG_JSON_INVALID;
            if(j.s[i] == '}') return MG_JSON_NOT_FOUND;
            if(j.s[i] != ',') return MG_JSON_INVALID;
            i = skip_ws(j, i + 1);
        }
    }
    if(*path == '[') {
        char* end_index = nullptr;
        long index = std::strtol(path + 1, &end_index, 10);
        if(end_index == path + 1 || *end_index != ']' || index < 0) return MG_JSON_NOT_FOUND;
        const char* rest = end_index + 1;
        if(j.s[i] != '[') return scan_value(j, i, depth) < 0 ? MG_JSON_INVALID : MG_JSON_NOT_FOUND;
        i = skip_ws(j, i + 1);
        if(i < j.len && j.s[i] == ']') return MG_JSON_NOT_FOUND;
        for(long k = 0;; k++) {
            if(k == index) return find_path(j, i, rest, depth + 1, out_len);
            long end = scan_value(j, i, depth + 1);
            if(end < 0) return end;
            i = skip_ws(j, size_t(end));
            if(i >= j.len) return MG_JSON_INVALID;
            if(j.s[i] == ']') return MG_JSON_NOT_FOUND;
            if(j.s[i] != ',') return MG_JSON_INVALID;
            i = skip_ws(j, i + 1);
        }
    }
    return MG_JSON_NOT_FOUND;
}

void put_utf8(char* out, size_t* n, uint32_t cp) {
    if(cp < 0x80) {
        out[(*n)++] = char(cp);
    } else if(cp < 0x800) {
        out[(*n)++] = char(0xC0 | cp >> 6);
        out[(*n)++] = char(0x80 | (cp & 0x3F));
    } else if(cp < 0x10000) {
        out[(*n)++] = char(0xE0 | cp >> 12);
        out[(*n)++] = char(0x80 | ((cp >> 6) & 0x3F));
        out[(*n)++] = char(0x80 | (cp & 0x3F));
    } else {
        out[(*n)++] = char(0xF0 | cp >> 18);
        out[(*n)++] = char(0x80 | ((cp >> 12) & 0x3F));
        out[(*n)++] = char(0x80 | ((cp >> 6) & 0x3F));
        out[(*n)++] = char(0x80 | (cp & 0x3F));
    }
}

uint32_t hex4(const char* p) {
    uint32_t v = 0;
    for(int k = 0; k < 4; k++) v = v << 4 | uint32_t(hex_value(p[k]));
    return v;
}

} // namespace

int mg_json_get(struct mg_str json, const char* path, int* len) {
    if(json.buf == nullptr || path == nullptr || path[0] != '$' || json.len > size_t(INT32_MAX)) {
        return MG_JSON_INVALID;
    }
    Json j{json.buf, json.len};
    size_t value_len = 0;
    long offset = find_path(j, skip_ws(j, 0), path + 1, 0, &value_len);
    if(offset < 0) return int(offset);
    if(len != nullptr) *len = int(value_len);
    return int(offset);
}

struct mg_str mg_json_get_tok(struct mg_str json, const char* path) {
    int len = 0;
    int offset = mg_json_get(json, path, &len);
    return offset < 0 ? mg_str_n(nullptr, 0) : mg_str_n(json.buf + offset, size_t(len));
}

bool mg_json_get_num(struct mg_str json, const char* path, double* value) {
    struct mg_str tok = mg_json_get_tok(json, path);
    if(tok.buf == nullptr || !(tok.buf[0] == '-' || (tok.buf[0] >= '0' && tok.buf[0] <= '9'))) return false;
    char text[64];
    if(tok.len >= sizeof(text)) return false;
    std::memcpy(text, tok.buf, tok.len);
    text[tok.len] = '\0';
    if(value != nullptr) *value = std::strtod(text, nullptr);
    return true;
}

bool mg_json_get_bool(struct mg_str json, const char* path, bool* value) {
    struct mg_str tok = mg_json_get_tok(json, path);
    bool is_true = tok.len == 4 && std::memcmp(tok.buf, "true", 4) == 0;
    bool is_false = tok.len == 5 && std::memcmp(tok.buf, "false", 5) == 0;
    if(!is_true && !is_false) return false;
    if(value != nullptr) *value = is_true;
    return true;
}

long mg_json_get_long(struct mg_str json, const char* path, long fallback) {
    double value = 0;
    if(!mg_json_get_num(json, path, &value)) return fallback;
    // Outside the range the conversion would be undefined.
    if(!(value >= -9.2e18 && value <= 9.2e18)) return fallback;
    return long(value);
}

char* mg_json_get_str(struct mg_str json, const char* path) {
    struct mg_str tok = mg_json_get_tok(json, path);
    if(tok.buf == nullptr || tok.len < 2 || tok.buf[0] != '"') return nullptr;
    auto* out = static_cast<char*>(std::malloc(tok.len));
    if(out == nullptr) return nullptr;
    size_t n = 0;
    // The scanner checked every escape, so the reads below stay inside the token.
    for(size_t i = 1; i + 1 < tok.len; i++) {
        char ch = tok.buf[i];
        if(ch != '\\') {
            out[n++] = ch;
            continue;
        }
        char e = tok.buf[++i];
        switch(e) {
        case 'b':
            out[n++] = '\b';
            break;
        case 'f':
            out[n++] = '\f';
            break;
        case 'n':
            out[n++] = '\n';
            break;
        case 'r':
            out[n++] = '\r';
            break;
        case 't':
            out[n++] = '\t';
            break;
        case 'u': {
            uint32_t cp = hex4(tok.buf + i + 1);
            i += 4;
            // A surrogate pair makes one code point; a lone half becomes U+FFFD.
            if(cp >= 0xD800 && cp < 0xDC00 && i + 6 < tok.len && tok.buf[i + 1] == '\\' && tok.buf[i + 2] == 'u') {
                uint32_t low = hex4(tok.buf + i + 3);
                if(low >= 0xDC00 && low < 0xE000) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
            }
            if(cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
            put_utf8(out, &n, cp); // at most 4 bytes for the 6 or 12 it replaces
            break;
        }
        default:
            out[n++] = e;
            break;
        }
    }
    out[n] = '\0';
    return out;
}

size_t mg_json_next(struct mg_str json, size_t offset, struct mg_str* key, struct mg_str* value) {
    if(json.buf == nullptr || json.len < 2 || json.len > size_t(INT32_MAX)) return 0;
    const char open = json.buf[0];
    if(open != '{' && open != '[') return 0;
    const char close = open == '{' ? '}' : ']';
    Json j{json.buf, json.len};
    size_t i = offset == 0 ? skip_ws(j, 1) : offset;
    if(i >= j.len || j.s[i] == close) return 0;
    if(open == '{') {
        long key_end = scan_string(j, i);
        if(key_end < 0) return 0;
        if(key != nullptr) *key = mg_str_n(j.s + i, size_t(key_end) - i);
        i = skip_ws(j, size_t(key_end));
        if(i >= j.len || j.s[i] != ':') return 0;
        i = skip_ws(j, i + 1);
    } else if(key != nullptr) {
        *key = mg_str_n(nullptr, 0);
    }
    long end = scan_value(j, i, 1);
    if(end < 0) return 0;
    if(value != nullptr) *value = mg_str_n(j.s + i, size_t(end) - i);
    size_t next = skip_ws(j, size_t(end));
    if(next >= j.len) return 0;
    if(j.s[next] == ',') {
        next = skip_ws(j, next + 1);
        // A comma before the close is no JSON.
        if(next >= j.len || j.s[next] == close) return 0;
    } else if(j.s[next] != close) {
        return 0;
    }
    return next;
}

// ---- SHA-1 and Base64 ----

namespace {

uint32_t rol(uint32_t v, int n) {
    return v << n | v >> (32 - n);
}

void sha1_block(uint32_t h[5], const unsigned char* p) {
    uint32_t w[80];
    for(int i = 0; i < 16; i++) {
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
    }
    for(int i = 16; i < 80; i++) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for(int i = 0; i < 80; i++) {
        uint32_t f, k;
        if(i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if(i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if(i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        uint32_t t = rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

} // namespace

void mg_sha1(const void* data, size_t len, unsigned char digest[20]) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const auto* p = static_cast<const unsigned char*>(data);
    size_t full = len / 64 * 64;
    for(size_t i = 0; i < full; i += 64) sha1_block(h, p + i);
    unsigned char tail[128] = {};
    size_t rest = len - full;
    if(rest > 0) std::memcpy(tail, p + full, rest);
    tail[rest] = 0x80;
    size_t tail_len = rest + 9 <= 64 ? 64 : 128;
    uint64_t bits = uint64_t(len) * 8;
    for(int i = 0; i < 8; i++) tail[tail_len - 1 - size_t(i)] = uint8_t(bits >> (8 * i));
    for(size_t i = 0; i < tail_len; i += 64) sha1_block(h, tail + i);
    for(int i = 0; i < 5; i++) {
        for(int k = 0; k < 4; k++) digest[4 * i + k] = uint8_t(h[i] >> (24 - 8 * k));
    }
}

size_t mg_base64_encode(const unsigned char* src, size_t len, char* dst, size_t dst_len) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t need = (len + 2) / 3 * 4;
    if(dst_len < need + 1) {
        if(dst_len > 0) dst[0] = '\0';
        return 0;
    }
    size_t n = 0;
    for(size_t i = 0; i < len; i += 3) {
        uint32_t v = uint32_t(src[i]) << 16;
        if(i + 1 < len) v |= uint32_t(src[i + 1]) << 8;
        if(i + 2 < len) v |= src[i + 2];
        dst[n++] = kAlphabet[v >> 18 & 63];
        dst[n++] = kAlphabet[v >> 12 & 63];
        dst[n++] = i + 1 < len ? kAlphabet[v >> 6 & 63] : '=';
        dst[n++] = i + 2 < len ? kAlphabet[v & 63] : '=';
    }
    dst[n] = '\0';
    return n;
}
