// The wire formats of SNTP and DNS, and URL and address text. The parsers take bytes from the network: every
// length is checked against the datagram before it is read. No clock, no log, no stack: the fuzz targets link
// this alone.

#include "mg_net.h"

#include <cstring>

namespace {

// The fixed header. The transmit time, the last field read, fills bytes 40 to 47, so this one
// length check covers the reads in mg_sntp_parse.
constexpr size_t kSntpSize = 48;
constexpr uint64_t kNtpToUnix = 2208988800ull; // seconds from 1900 to 1970

uint32_t be32(const unsigned char* p) {
    // The casts come before the shifts: a byte promotes to int, and a value of 128 or more shifted
    // left by 24 would not fit in it.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t be16(const unsigned char* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

} // namespace

// The result borrows `text` and must not outlive it. A null pointer gives length 0 instead of
// reaching strlen.
struct mg_str mg_str(const char* text) {
    return mg_str_n(text, text == nullptr ? 0 : std::strlen(text));
}

struct mg_str mg_str_n(const char* text, size_t len) {
    struct mg_str s = {text, len};
    return s;
}

// ---- Addresses and URLs ----

bool mg_aton4(const char* text, struct mg_addr* addr) {
    uint8_t ip[4];
    const char* p = text;
    for(int i = 0; i < 4; i++) {
        if(*p < '0' || *p > '9') return false;
        unsigned value = 0;
        int digits = 0;
        while(*p >= '0' && *p <= '9') {
            value = value * 10 + unsigned(*p++ - '0');
            // Checked at each digit, so `value` stays small however long the text is. "256" fails
            // on its value, "0001" on its fourth digit; "010" is read as decimal 10.
            if(++digits > 3 || value > 255) return false;
        }
        ip[i] = uint8_t(value);
        if(i < 3 && *p++ != '.') return false;
    }
    if(*p != '\0') return false;
    // The address is written only once the whole text has passed, so a failure leaves `addr` as it
    // was. The bytes after the first four are cleared, so nothing of an earlier IPv6 address
    // remains.
    std::memset(addr->ip, 0, sizeof(addr->ip));
    std::memcpy(addr->ip, ip, 4);
    addr->is_ip6 = false;
    return true;
}

namespace {

int hex_digit(char c) {
    if(c >= '0' && c <= '9') return c - '0';
    if(c >= 'a' && c <= 'f') return c - 'a' + 10;
    if(c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// RFC 4291, 2.2: eight groups, one "::" standing for one or more zero groups, the last 32 bits perhaps dotted.
bool aton6(const char* text, size_t len, uint8_t ip[16]) {
    // `count` is the number of groups read and `gap` the index at which "::" stood, or -1 without
    // one. The groups are collected without the gap and spread over the eight places at the end.
    uint16_t groups[8] = {};
    int count = 0, gap = -1;
    size_t at = 0;
    if(len >= 2 && text[0] == ':' && text[1] == ':') {
        gap = 0;
        at = 2;
    } else if(len >= 1 && text[0] == ':') {
        return false;
    }
    while(at < len) {
        // Text is left but all eight groups are taken, so a ninth group is refused before it can
        // be stored.
        if(count == 8) return false;
        // An IPv4 tail takes the last two groups.
        const char* dot = static_cast<const char*>(memchr(text + at, '.', len - at));
        const char* colon = static_cast<const char*>(memchr(text + at, ':', len - at));
        if(dot && !colon) {
            char tail[16];
            // The longest dotted address has 15 characters, which leaves room for the terminator.
            // With more than six groups read, the two of the tail would not fit.
            if(len - at >= sizeof(tail) || count > 6) return false;
            std::memcpy(tail, text + at, len - at);
            tail[len - at] = '\0';
            struct mg_addr v4;
            if(!mg_aton4(tail, &v4)) return false;
            groups[count++] = uint16_t(v4.ip[0] << 8 | v4.ip[1]);
            groups[count++] = uint16_t(v4.ip[2] << 8 | v4.ip[3]);
            at = len;
            break;
        }
        unsigned value = 0;
        int digits = 0;
        while(at < len && hex_digit(text[at]) >= 0) {
            value = value * 16 + unsigned(hex_digit(text[at++]));
            if(++digits > 4) return false;
        }
        if(digits == 0) return false;
        groups[count++] = uint16_t(value);
        if(at == len) break;
        if(text[at] != ':') return false;
        at++;
        if(at < len && text[at] == ':') {
            if(gap >= 0) return false; // one "::" at most
            gap = count;
            at++;
        } else if(at == len) {
            return false; // a lone trailing ':'
        }
    }
    if(gap < 0 && count != 8) return false;
    // "::" stands for at least one group, so eight written groups leave no place for it.
    if(gap >= 0 && count > 7) return false;
    uint16_t full[8] = {};
    if(gap < 0) {
        std::memcpy(full, groups, sizeof(full));
    } else {
        for(int i = 0; i < gap; i++) full[i] = groups[i];
        // The groups after the gap are moved to the end. For "fe80::1", count is 2 and gap is 1,
        // so `after` is 1: fe80 stays in place 0, 1 goes to place 7 and the zeros between are the
        // gap.
        const int after = count - gap;
        for(int i = 0; i < after; i++) full[8 - after + i] = groups[gap + i];
    }
    for(int i = 0; i < 8; i++) {
        ip[2 * i] = uint8_t(full[i] >> 8);
        ip[2 * i + 1] = uint8_t(full[i]);
    }
    return true;
}

} // namespace

bool mg_aton(struct mg_str str, struct mg_addr* addr) {
    // 45 characters is the longest IPv6 text, with a dotted tail. The copy is needed because `str`
    // may have no terminator, and mg_aton4 reads up to one.
    if(str.buf == nullptr || str.len == 0 || str.len > 45) return false;
    char text[46];
    std::memcpy(text, str.buf, str.len);
    text[str.len] = '\0';
    if(std::strlen(text) != str.len) return false; // a zero byte inside
    if(std::memchr(text, ':', str.len) == nullptr) return mg_aton4(text, addr);
    uint8_t ip[16];
    if(!aton6(text, str.len, ip)) return false;
    std::memcpy(addr->ip, ip, sizeof(ip));
    addr->is_ip6 = true;
    return true;
}

bool mg_url_split(const char* url, char* scheme, size_t scheme_size, char* host, size_t host_size, uint16_t* port) {
    if(url == nullptr) return false;
    const char* sep = std::strstr(url, "://");
    if(sep == nullptr || sep == url || size_t(sep - url) >= scheme_size) return false;
    std::memcpy(scheme, url, size_t(sep - url));
    scheme[sep - url] = '\0';
    const char* h = sep + 3;
    const char* colon = std::strrchr(h, ':');
    if(colon == nullptr || colon == h || size_t(colon - h) >= host_size) return false;
    for(const char* c = h; c < colon; c++) {
        if(*c == '/' || *c == ':' || *c == '@') return false;
    }
    unsigned long value = 0;
    const char* d = colon + 1;
    if(*d == '\0') return false;
    for(; *d != '\0'; d++) {
        if(*d < '0' || *d > '9') return false;
        value = value * 10 + unsigned(*d - '0');
        if(value > 65535) return false;
    }
    std::memcpy(host, h, size_t(colon - h));
    host[colon - h] = '\0';
    *port = uint16_t(value);
    return true;
}

struct mg_str mg_url_host(const char* url) {
    if(url == nullptr) return mg_str_n(nullptr, 0);
    const char* sep = std::strstr(url, "://");
    const char* h = sep == nullptr ? url : sep + 3;
    const char* at = h;
    // Credentials before an '@' are no part of the host.
    for(const char* p = h; *p != '\0' && *p != '/'; p++) {
        if(*p == '@') at = p + 1;
    }
    size_t n = 0;
    while(at[n] != '\0' && at[n] != ':' && at[n] != '/' && at[n] != '?') n++;
    return mg_str_n(at, n);
}

struct mg_str mg_url_uri(const char* url) {
    static const char kRoot[] = "/";
    if(url == nullptr) return mg_str_n(kRoot, 1);
    const char* sep = std::strstr(url, "://");
    const char* p = sep == nullptr ? url : sep + 3;
    while(*p != '\0' && *p != '/' && *p != '?' && *p != '#') p++;
    size_t n = 0;
    // The fragment is the client's own and never goes on the wire.
    while(p[n] != '\0' && p[n] != '#') n++;
    return n == 0 ? mg_str_n(kRoot, 1) : mg_str_n(p, n);
}

uint16_t mg_url_port(const char* url) {
    if(url == nullptr) return 0;
    struct mg_str host = mg_url_host(url);
    if(host.buf == nullptr) return 0;
    // The host is a view into the terminated `url`, so the character after it can be read: a ':'
    // there starts the port.
    const char* p = host.buf + host.len;
    if(*p == ':') {
        unsigned long value = 0;
        int digits = 0;
        for(p++; *p >= '0' && *p <= '9'; p++) {
            value = value * 10 + unsigned(*p - '0');
            // A port that is present but malformed gives 0 and does not fall back to the default
            // of the scheme.
            if(++digits > 5 || value > 65535) return 0;
        }
        if(digits == 0 || (*p != '\0' && *p != '/' && *p != '?' && *p != '#')) return 0;
        return uint16_t(value);
    }
    // Used only when the URL names no port. A scheme outside this table gives 0, even if
    // mg_url_is_ssl knows it.
    static const struct {
        const char* scheme;
        uint16_t port;
    } kDefaults[] = {{"http://", 80}, {"ws://", 80},     {"https://", 443},
                     {"wss://", 443}, {"mqtt://", 1883}, {"mqtts://", 8883}};
    for(const auto& d : kDefaults) {
        if(std::strncmp(url, d.scheme, std::strlen(d.scheme)) == 0) return d.port;
    }
    return 0;
}

bool mg_url_is_ssl(const char* url) {
    if(url == nullptr) return false;
    static const char* const kSchemes[] = {"https://", "wss://", "mqtts://", "ssl://", "tls://", "tcps://"};
    for(const char* scheme : kSchemes) {
        if(std::strncmp(url, scheme, std::strlen(scheme)) == 0) return true;
    }
    return false;
}

int64_t mg_sntp_parse(const unsigned char* data, size_t len, const unsigned char* origin) {
    if(data == nullptr || len < kSntpSize) return -1;
    // A first byte of 0x24 splits into leap 0, version 4 and mode 4, a server's reply.
    unsigned version = (data[0] >> 3) & 7, mode = data[0] & 7, leap = data[0] >> 6;
    if(mode != 4 || version < 3 || version > 4 || leap == 3) return -1; // 3: the server's clock is not set
    if(data[1] == 0 || data[1] > 15) return -1; // stratum 0 is a kiss-o'-death, above 15 unsynchronised
    // The server echoes the client's transmit time at byte 24. Comparing it ties the reply to the
    // request; a null `origin` skips the test.
    if(origin != nullptr && std::memcmp(data + 24, origin, 8) != 0) return -1;
    uint64_t seconds = be32(data + 40);
    uint64_t fraction = be32(data + 44);
    if(seconds == 0 && fraction == 0) return -1;
    // Era 1 starts in 2036: small values are past the wrap, not before 1970.
    if(seconds < kNtpToUnix) seconds += 1ull << 32;
    // The fraction counts units of 2^-32 seconds: 0x80000000 * 1000 >> 32 gives 500 ms. The
    // product of a 32-bit value and 1000 fits in 64 bits.
    return int64_t((seconds - kNtpToUnix) * 1000 + ((fraction * 1000) >> 32));
}

size_t mg_dns_build_query(const char* name, uint16_t txid, unsigned char* out, size_t size) {
    size_t name_len = std::strlen(name);
    // Each dot makes way for a length byte, so a name takes its own length plus one leading length
    // byte and the closing zero. "example.com" needs 12 + 11 + 2 + 4 = 29 bytes. This one test
    // covers the writes below.
    if(name_len == 0 || name_len > 253 || size < 12 + name_len + 2 + 4) return 0;
    std::memset(out, 0, 12);
    out[0] = uint8_t(txid >> 8), out[1] = uint8_t(txid);
    out[2] = 0x01; // recursion desired
    out[5] = 1; // one question
    size_t at = 12;
    const char* label = name;
    while(*label != '\0') {
        const char* dot = std::strchr(label, '.');
        size_t n = dot == nullptr ? std::strlen(label) : size_t(dot - label);
        // A length above 63 would set the top bits that mark a compression pointer. An empty
        // label, as in "a..b", would end the name early.
        if(n == 0 || n > 63) return 0;
        out[at++] = uint8_t(n);
        std::memcpy(out + at, label, n);
        at += n;
        label += n;
        // Stepping over the dot lets a name end in one: "a.b." encodes like "a.b".
        if(*label == '.') label++;
    }
    out[at++] = 0;
    out[at++] = 0, out[at++] = 1; // type A
    out[at++] = 0, out[at++] = 1; // class IN
    return at;
}

namespace {

// Skips a name at `at` (labels or a compression pointer); 0 when it runs past the end.
size_t skip_name(const unsigned char* data, size_t len, size_t at) {
    for(int labels = 0; at < len && labels < 128; labels++) {
        unsigned n = data[at];
        if(n == 0) return at + 1;
        // A pointer ends the name and is not followed: only the position after it matters here, so
        // pointers cannot form a loop.
        if((n & 0xC0) == 0xC0) return at + 2 <= len ? at + 2 : 0;
        if((n & 0xC0) != 0) return 0;
        // May step past the end of the data. The loop condition then stops the next read and the
        // result is 0, which cannot be a real position because names start after the 12-byte
        // header.
        at += 1 + n;
    }
    return 0;
}

} // namespace

bool mg_dns_parse_answer(const unsigned char* data, size_t len, uint16_t txid, uint8_t ip[4]) {
    if(data == nullptr || len < 12 || be16(data) != txid) return false;
    if((data[2] & 0x80) == 0 || (data[3] & 0x0F) != 0) return false; // not an answer, or an error code
    unsigned questions = be16(data + 4), answers = be16(data + 6);
    size_t at = 12;
    for(unsigned i = 0; i < questions; i++) {
        at = skip_name(data, len, at);
        if(at == 0 || at + 4 > len) return false;
        at += 4;
    }
    for(unsigned i = 0; i < answers; i++) {
        at = skip_name(data, len, at);
        // Ten fixed bytes follow the name: type, class, a 4-byte lifetime and the data length.
        if(at == 0 || at + 10 > len) return false;
        uint16_t type = be16(data + at), klass = be16(data + at + 2), rdlen = be16(data + at + 8);
        at += 10;
        if(at + rdlen > len) return false;
        // The first IPv4 address record wins. Other records, such as a CNAME ahead of it, are
        // stepped over by their length.
        if(type == 1 && klass == 1 && rdlen == 4) {
            std::memcpy(ip, data + at, 4);
            return true;
        }
        at += rdlen;
    }
    return false;
}
