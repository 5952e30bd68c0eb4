/*
 * Supplies the clock, random bytes, allocation and log output that the networking layer calls for,
 * and sets each manager's DNS server. The server address sits in one atomic cell shared through a
 * record: any thread may store it, and mongoose_dns_init turns it into a URL on the manager's
 * thread. The manager keeps that URL until the next init or deinit, so a changed address reaches
 * it only when init runs again.
 */
#include "mongoose_glue.h"

#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/memmgr.h>
#include <core/record.h>
#include <teko_hal_random.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct MongooseDns {
    std::atomic<uint32_t> address;
};

namespace {

const char kFallbackUrl[] = MONGOOSE_DNS_FALLBACK_URL;

// Allocated by mongoose_dns_init, so ours to free: anything but the constant.
void release_url(mg_mgr* mgr) {
    // Pointers are compared, not text: a url set elsewhere must be null, this very array or malloc
    // memory.
    if(mgr->dns4.url != nullptr && mgr->dns4.url != kFallbackUrl) std::free(const_cast<char*>(mgr->dns4.url));
    mgr->dns4.url = kFallbackUrl;
}

} // namespace

extern "C" {

MongooseDns* mongoose_dns_alloc(void) {
    auto* dns = new MongooseDns;
    dns->address.store(0);
    return dns;
}

void mongoose_dns_set_address(MongooseDns* dns, uint32_t address) {
    teko_check(dns != nullptr);
    dns->address.store(address);
}

uint32_t mongoose_dns_address(MongooseDns* dns) {
    teko_check(dns != nullptr);
    return dns->address.load();
}

const char* mongoose_dns_fallback_url(void) {
    return kFallbackUrl;
}

void mongoose_dns_init(struct mg_mgr* mgr) {
    teko_check(mgr != nullptr);
    auto* dns = static_cast<MongooseDns*>(teko_record_open(RECORD_MONGOOSE_DNS));
    uint32_t address = dns->address.load();
    teko_record_close(RECORD_MONGOOSE_DNS);
    release_url(mgr);
    char url[32];
    if(address != 0) {
        std::snprintf(url, sizeof(url), "udp://%u.%u.%u.%u:53", unsigned(address & 0xFF),
                      unsigned((address >> 8) & 0xFF), unsigned((address >> 16) & 0xFF), unsigned(address >> 24));
    } else {
        // The fallback is duplicated too, so release_url frees this copy like any other.
        std::snprintf(url, sizeof(url), "%s", kFallbackUrl);
    }
    char* copy = strdup(url);
    teko_check(copy != nullptr);
    mgr->dns4.url = copy;
    // The next lookup opens a connection to the new server.
    if(mgr->dns4.c != nullptr) mgr->dns4.c->is_closing = 1;
}

void mongoose_dns_deinit(struct mg_mgr* mgr) {
    teko_check(mgr != nullptr);
    release_url(mgr);
}

void mg_init_early(void) {
    mg_log_set(MG_LL_INFO);
}

uint64_t mg_millis(void) {
    return teko_get_tick();
}

bool mg_random(void* buf, size_t len) {
    teko_hal_random_fill_buf(buf, uint32_t(len));
    return true;
}

void* mg_try_alloc(size_t size) {
    return memmgr_try_alloc(size);
}

void mg_log_prefix(int level, const char*, int line, const char* function) {
    static const char* const kColours[] = {"\e[0m", "\e[0;31m", "\e[0;32m", "\e[0;34m", "\e[0;35m"};
    static const char* const kLetters[] = {" ", "E", "I", "D", "T"};
    // A level outside 1 to 4 takes entry 0, a blank letter without colour, and so stays inside
    // both tables.
    int index = level >= 1 && level <= 4 ? level : 0;
    char text[160];
    std::snprintf(text, sizeof(text), "%lu %s[%s][%s] \e[0m%s:%u ", (unsigned long)teko_get_tick(), kColours[index],
                  kLetters[index], "Mongoose", function, unsigned(line));
    teko_log_puts(text);
}

void mg_log(const char* format, ...) {
    // Longer messages are cut to 255 characters; the line end is sent separately and survives.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    teko_log_puts(text);
    teko_log_puts("\r\n");
}

} // extern "C"
