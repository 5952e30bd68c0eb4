/*
 * Decides whether an API request is let in, checks the API version it asks for, and writes its
 * line for the access log. http_api_access_decide works on a set of facts about the request and
 * stops at the first rule that settles it: path, method, open list, JavaScript list, interface,
 * access mode, and last the credential. Wrong credentials are counted per address in the throttle
 * slots of the context, which are looked up before a later credential is compared. The current
 * time comes in as an argument, so these rules read no clock of their own.
 */
#include "../web_server_i.h"

#include <api_tokens.h>

#include <toolbox/sha256_calc.h>

#include <core/check.h>
#include <core/log.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

extern "C" {

// Open to every caller.
const HttpApiAccess api_access_allowlist[] = {
    {"version", HttpApiAccessMatchTypeExact, HttpMethodGet},
    {"access", HttpApiAccessMatchTypeExact, HttpMethodGet},
    {"transport", HttpApiAccessMatchTypeExact, HttpMethodGet},
};
const size_t api_access_allowlist_count = sizeof(api_access_allowlist) / sizeof(api_access_allowlist[0]);

// The only routes a request from a JavaScript app may reach.
const HttpApiAccess js_apps_api_allowlist[] = {
    {"apps/settings", HttpApiAccessMatchTypeExact, HttpMethodGet},
    {"display/brightness", HttpApiAccessMatchTypeExact, HttpMethodGet | HttpMethodPost},
    {"display/draw", HttpApiAccessMatchTypeExact, HttpMethodPost | HttpMethodDelete},
    {"audio/play", HttpApiAccessMatchTypeExact, HttpMethodPost | HttpMethodDelete},
    {"vorn", HttpApiAccessMatchTypePrefix, HttpMethodGet | HttpMethodPut},
    {"name", HttpApiAccessMatchTypePrefix, HttpMethodGet},
    {"audio/volume", HttpApiAccessMatchTypePrefix, HttpMethodGet | HttpMethodPost},
    {"time", HttpApiAccessMatchTypePrefix, HttpMethodGet},
    {"wifi/status", HttpApiAccessMatchTypeExact, HttpMethodGet},
    {"version", HttpApiAccessMatchTypeExact, HttpMethodGet},
    {"access", HttpApiAccessMatchTypeExact, HttpMethodGet},
    {"transport", HttpApiAccessMatchTypeExact, HttpMethodGet},
    {"status", HttpApiAccessMatchTypeExact, HttpMethodGet},
    {"status/device", HttpApiAccessMatchTypeExact, HttpMethodGet},
    {"status/firmware", HttpApiAccessMatchTypeExact, HttpMethodGet},
    {"status/system", HttpApiAccessMatchTypeExact, HttpMethodGet},
    {"status/power", HttpApiAccessMatchTypeExact, HttpMethodGet},
    {"storage", HttpApiAccessMatchTypePrefix, HttpMethodGet | HttpMethodPost | HttpMethodDelete},
};
const size_t js_apps_api_allowlist_count = sizeof(js_apps_api_allowlist) / sizeof(js_apps_api_allowlist[0]);

// Grants on the first row that shares a method bit and fits the path; row order does not change
// the answer. HttpApiAccessStatusMax means that no row matched, which is not yet a denial: the
// caller decides what follows from it.
HttpApiAccessStatus http_api_process_allowlist(const HttpApiAccess* rows, size_t count, const char* path,
                                               HttpMethod method) {
    teko_check(rows && path);
    for(size_t i = 0; i < count; i++) {
        const HttpApiAccess& row = rows[i];
        // A row with other methods is passed over instead of ending the search, so one path may
        // have several rows.
        if(!(row.method & method)) continue;
        const size_t length = strlen(row.uri);
        // An exact row covers no sub-path, which is why "status" and "status/power" each have a
        // row. A prefix row must end at a path segment: "storage" has 7 characters, so
        // "storage/read" fits because path[7] is '/', while "storage2" does not.
        if(row.match_type == HttpApiAccessMatchTypeExact) {
            if(strcmp(path, row.uri) == 0) return HttpApiAccessStatusGrantedViaEndpointAllowList;
        } else if(strncmp(path, row.uri, length) == 0 && (path[length] == '\0' || path[length] == '/')) {
            return HttpApiAccessStatusGrantedViaEndpointAllowList;
        }
    }
    return HttpApiAccessStatusMax;
}

// Checks the form alone: 4 to 10 ASCII digits. "0123" passes, "123" and "12a4" do not.
bool api_access_key_is_valid(const char* key) {
    teko_check(key);
    const size_t length = strlen(key);
    if(length < 4 || length > 10) return false;
    for(size_t i = 0; i < length; i++) {
        if(key[i] < '0' || key[i] > '9') return false;
    }
    return true;
}

// Hashes the characters without the terminating zero. http_api_access_decide compares the result
// with ctx->access_key, so that field must hold a digest made the same way, not the key itself.
void api_access_key_digest(const char* key, TekoString* out) {
    teko_check(key && out);
    sha256_string_calc_buffer(reinterpret_cast<const uint8_t*>(key), strlen(key), out);
}

namespace {

// A slot with last_seen 0 is empty, so address 0 is not found in a zeroed table. The result points
// into the throttle's own array.
HttpApiThrottleSlot* throttle_find(HttpApiThrottle* throttle, uint32_t address) {
    for(HttpApiThrottleSlot& slot : throttle->slots) {
        if(slot.last_seen != 0 && slot.address == address) return &slot;
    }
    return nullptr;
}

// Query variables that carry an access key or a token.
constexpr const char* kSecretVariables[] = {"key", "x-api-token"};

// The length is compared first, so only a whole name counts, in either letter case: "KEY" matches,
// "keys" does not.
bool is_secret_variable(struct mg_str name) {
    for(const char* secret : kSecretVariables) {
        if(name.len == strlen(secret) && strncasecmp(name.buf, secret, name.len) == 0) return true;
    }
    return false;
}

// The query as sent, with the values of secret variables left out of the log.
void cat_query_masked(TekoString* out, struct mg_str query) {
    size_t start = 0;
    // The bound is inclusive so that a trailing '&' is kept: for "a=1&" the second round starts at
    // 4, equal to the length, and adds the '&' with an empty pair.
    while(start <= query.len) {
        size_t end = start;
        while(end < query.len && query.buf[end] != '&') end++;
        const struct mg_str pair = mg_str_n(query.buf + start, end - start);
        const char* equals = static_cast<const char*>(memchr(pair.buf, '=', pair.len));
        const size_t name_length = equals ? size_t(equals - pair.buf) : pair.len;
        if(start > 0) teko_string_cat_str(out, "&");
        // "key=1234&x=2" is logged as "key=***&x=2". A name without '=' has no value to hide and
        // is written as it came.
        if(equals && is_secret_variable(mg_str_n(pair.buf, name_length))) {
            teko_string_cat_printf(out, "%.*s=***", int(name_length), pair.buf);
        } else {
            teko_string_cat_printf(out, "%.*s", int(pair.len), pair.buf);
        }
        start = end + 1;
    }
}

} // namespace

// A refusal runs out by itself: it holds while now is below blocked_until and has ended when they
// are equal. An address without a slot is not blocked.
bool http_api_throttle_is_blocked(HttpApiThrottle* throttle, uint32_t address, uint64_t now) {
    teko_check(throttle);
    const HttpApiThrottleSlot* slot = throttle_find(throttle, address);
    return slot && now < slot->blocked_until;
}

// Returns true just for the failure that starts a refusal, which lets the caller log it once.
bool http_api_throttle_record_failure(HttpApiThrottle* throttle, uint32_t address, uint64_t now) {
    teko_check(throttle);
    HttpApiThrottleSlot* slot = throttle_find(throttle, address);
    if(!slot) {
        // The address heard from longest ago gives up its slot; a refused one only when every slot is refused (the
        // one whose refusal ends first), or a caller with a few more addresses could free itself.
        slot = &throttle->slots[0];
        // An empty slot has last_seen 0 and no refusal, so it wins over every slot in use.
        for(HttpApiThrottleSlot& candidate : throttle->slots) {
            const bool candidate_blocked = now < candidate.blocked_until;
            const bool slot_blocked = now < slot->blocked_until;
            if(candidate_blocked != slot_blocked) {
                if(!candidate_blocked) slot = &candidate;
            } else if(candidate_blocked ? candidate.blocked_until < slot->blocked_until
                                        : candidate.last_seen < slot->last_seen) {
                slot = &candidate;
            }
        }
        *slot = {};
        // The reset above also drops the former address's count and refusal, which must not pass
        // to the new one.
        slot->address = address;
    }
    // A slot is in use while last_seen is set; the clock may read 0 at start.
    slot->last_seen = now + 1;
    // The window is fixed and starts at its first failure. The test for 0 is needed for a new
    // slot: its window_start is 0, and a small now would otherwise seem to lie in a window already
    // open.
    if(slot->failures == 0 || now - slot->window_start >= HTTP_API_THROTTLE_WINDOW_MS) {
        slot->window_start = now;
        slot->failures = 0;
    }
    slot->failures++;
    if(slot->failures < HTTP_API_THROTTLE_FAILURES) return false;
    slot->blocked_until = now + HTTP_API_THROTTLE_BLOCK_MS;
    // Counting starts over after the refusal. With the old count kept, the next failure inside the
    // same window would be over the limit at once.
    slot->failures = 0;
    return true;
}

// The order of the rules is part of their meaning, so moving one changes who gets in. The token
// field is filled before the credential is checked and stays filled on a denial; only the status
// tells the outcome.
HttpApiAccessStatusEx http_api_access_decide(ApiRootCtx* ctx, const HttpApiAccessFacts* facts) {
    teko_check(ctx && facts && facts->path);
    HttpApiAccessStatusEx result = {};
    result.status = HttpApiAccessStatusDenied;
    // The lists below compare the path as text, so a path flagged here is denied before any of
    // them, even for OPTIONS.
    if(!facts->path_safe) return result;
    // Browsers send a CORS preflight without credentials, so asking for one here would stop
    // cross-origin calls.
    if(facts->method == HttpMethodOptions) {
        result.status = HttpApiAccessStatusGranted;
        return result;
    }
    // Settled before the credential is looked at, so a wrong one sent to an open route is not
    // counted as a failure.
    if(http_api_process_allowlist(api_access_allowlist, api_access_allowlist_count, facts->path, facts->method) ==
       HttpApiAccessStatusGrantedViaEndpointAllowList) {
        result.status = HttpApiAccessStatusGrantedViaEndpointAllowList;
        return result;
    }
    // This list only narrows: a route missing from it is denied whatever the interface or
    // credential, and a listed one must still pass the rules below.
    if(facts->is_js && http_api_process_allowlist(js_apps_api_allowlist, js_apps_api_allowlist_count, facts->path,
                                                  facts->method) == HttpApiAccessStatusMax) {
        return result;
    }
    // Comes after the JavaScript list, so that a script calling over loopback stays bound by it.
    if(facts->from_loopback) {
        result.status = HttpApiAccessStatusGrantedViaNetifAllowList;
        return result;
    }
    // The access mode does not apply to USB. Any mode other than these two goes on to the
    // credential.
    if(!facts->on_usb) {
        if(ctx->access_mode == ApiAccessDisabled) return result;
        if(ctx->access_mode == ApiAccessEnabled) {
            result.status = HttpApiAccessStatusGrantedToAll;
            return result;
        }
    }
    const size_t length = facts->credential ? strnlen(facts->credential, HTTP_API_CREDENTIAL_LENGTH) : 0;
    // Over USB a missing credential is granted, but one that is sent must be right.
    if(length == 0) {
        if(facts->on_usb) result.status = HttpApiAccessStatusGrantedViaNetifAllowList;
        return result;
    }
    memcpy(result.token, facts->credential, length);
    result.token[length] = '\0';
    // During a refusal even the right key is turned away, and the attempt is not recorded, so it
    // does not prolong the refusal.
    if(http_api_throttle_is_blocked(&ctx->throttle, facts->remote_address, facts->now)) return result;
    // A longer credential was cut to fit the token field and must not match by its first part; it
    // goes straight to the failure count.
    if(facts->credential_length <= HTTP_API_CREDENTIAL_LENGTH) {
        // An empty stored key means that none is set, which leaves only the tokens.
        if(!teko_string_empty(ctx->access_key)) {
            TekoString* digest = teko_string_alloc();
            api_access_key_digest(result.token, digest);
            const bool equal = sha256_string_equal(teko_string_get_cstr(digest), teko_string_get_cstr(ctx->access_key));
            teko_string_free(digest);
            if(equal) {
                result.status = HttpApiAccessStatusGrantedViaUserPassword;
                return result;
            }
        }
        if(ctx->tokens && api_tokens_validate_and_record_usage(ctx->tokens, result.token)) {
            result.status = HttpApiAccessStatusGrantedViaToken;
            return result;
        }
    }
    if(http_api_throttle_record_failure(&ctx->throttle, facts->remote_address, facts->now)) {
        // The bytes are taken in memory order, so the address reads correctly when it is held in
        // network order.
        const auto* ip = reinterpret_cast<const uint8_t*>(&facts->remote_address);
        TEKO_LOG_W(HTTP_SERVER_TAG, "Too many wrong credentials from %u.%u.%u.%u: refused for %u s", ip[0], ip[1],
                   ip[2], ip[3], unsigned(HTTP_API_THROTTLE_BLOCK_MS / 1000));
    }
    return result;
}

// Compares major numbers only: against an API version of 2.1.0, "2.7" passes and "3" is
// incompatible. Text after the first dot is not looked at, and ".5" is a bad request.
HttpApiVersionVerdict http_api_version_verdict(const char* value, size_t length, struct mg_str uri) {
    if(!value) return HttpApiVersionPass;
    static const char kVersion[] = "/version";
    const size_t suffix = sizeof(kVersion) - 1;
    // The version route answers any client, so that one with the wrong major can still learn the
    // right one.
    if(uri.len >= suffix && memcmp(uri.buf + uri.len - suffix, kVersion, suffix) == 0) return HttpApiVersionPass;
    size_t major_length = 0;
    while(major_length < length && value[major_length] != '.') major_length++;
    if(major_length == 0) return HttpApiVersionBadRequest;
    unsigned major = 0;
    for(size_t i = 0; i < major_length; i++) {
        if(value[i] < '0' || value[i] > '9') return HttpApiVersionBadRequest;
        major = major * 10 + unsigned(value[i] - '0');
        // Tested after each digit, so the number never exceeds 2559 and a long row of digits
        // cannot overflow.
        if(major > 255) return HttpApiVersionBadRequest;
    }
    SemVer version = {};
    TekoString* text = teko_string_alloc();
    web_server_get_api_version_string(text);
    teko_check(semver_parse(&version, teko_string_get_cstr(text)));
    teko_string_free(text);
    return major == version.major ? HttpApiVersionPass : HttpApiVersionIncompatible;
}

// At level 0 or below only statuses from 400 up are logged: 200 returns false and leaves out
// untouched, 404 gives a line. Level 1 adds the request id, level 2 the user agent and level 3 the
// local time.
bool http_api_format_access_line(int level, const HttpApiAccessLogFacts* facts, TekoString* out) {
    teko_check(facts && out);
    if(level <= 0 && facts->status < 400) return false;
    teko_string_reset(out);
    if(facts->is_ip6) {
        teko_string_cat_str(out, "-");
    } else {
        teko_string_cat_printf(out, "%u.%u.%u.%u", facts->ip4[0], facts->ip4[1], facts->ip4[2], facts->ip4[3]);
    }
    teko_string_cat_str(out, " - - ");
    if(level >= 3 && facts->local_time) teko_string_cat_printf(out, "[%s] ", facts->local_time);
    teko_string_cat_printf(out, "\"%.*s %.*s", int(facts->method.len), facts->method.buf, int(facts->uri.len),
                           facts->uri.buf);
    if(facts->query.len > 0) {
        teko_string_cat_str(out, "?");
        cat_query_masked(out, facts->query);
    }
    teko_string_cat_str(out, "\"");
    // Without a status a dash keeps the column; this is reached from level 1 up, as the test at
    // the top has dropped such a line at level 0.
    if(facts->status < 1) {
        teko_string_cat_str(out, " -");
    } else {
        teko_string_cat_printf(out, " %d", facts->status);
    }
    if(level >= 2) {
        if(facts->user_agent) {
            teko_string_cat_printf(out, " \"%.*s\"", int(facts->user_agent->len), facts->user_agent->buf);
        } else {
            teko_string_cat_str(out, " \"-\"");
        }
    }
    if(level >= 1 && facts->request_id) {
        teko_string_cat_printf(out, " \"request-id: %.*s\"", int(facts->request_id->len), facts->request_id->buf);
    }
    return true;
}

} // extern "C"
