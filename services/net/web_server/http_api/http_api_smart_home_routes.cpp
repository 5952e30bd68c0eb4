// The smart-home routes over the Matter service: the switch and its start-up mode, the pairing status,
// commissioning and the factory reset. Every failure of the service is 503 "Smart home unavailable".

#include "http_api_connectivity.h"

#include <matter.h>

#include <core/record.h>
#include <teko_hal_rtc.h>

#include <cjson/cJSON.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUnavailable = "Smart home unavailable";
// Indexed by the commissioning status, so the order must follow the values of that enum, with the
// failed status last.
constexpr const char* kStatusStrings[] = {"never_started", "started", "completed_successfully", "failed"};
// The position found here is cast to MatterSwitchStartupMode, so the order must follow that enum;
// "toggle" becomes 2. The search in switch_post has the number of entries written out as 4.
constexpr const char* kStartupModes[] = {"off", "on", "toggle", "last"};

// The service's record, or null after a 503.
Matter* open_matter(struct mg_connection* c) {
    // On null the reply has been sent and there is nothing to close. Any other result must be
    // paired with teko_record_close, as both callbacks do after their reply.
    if(!teko_record_exists(RECORD_MATTER)) {
        api_reply_error(c, 503, kUnavailable);
        return nullptr;
    }
    return static_cast<Matter*>(teko_record_open(RECORD_MATTER));
}

void reply_ok(struct mg_connection* c) {
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, "%s", HTTP_RESULT_OK);
}

// Starts from the unknown state, so anything other than a definite off or on is answered with 503
// and not with a guess.
void switch_get(Matter* matter, struct mg_connection* c) {
    MatterSwitchState state = MatterSwitchStateUnknown;
    teko_state_get(matter_get_switch_state(matter), &state);
    if(state != MatterSwitchStateOff && state != MatterSwitchStateOn) {
        api_reply_error(c, 503, kUnavailable);
        return;
    }
    cJSON* object = cJSON_CreateObject();
    cJSON_AddBoolToObject(object, "state", state == MatterSwitchStateOn);
    api_reply_json(c, 200, object, false);
}

// Takes "state", "startup" or both. The state is applied first, and the start-up mode is looked at
// only when that succeeded or was not asked for.
void switch_post(Matter* matter, struct mg_connection* c, struct mg_http_message* hm) {
    // A body that does not parse gives null. cJSON accepts null in the lookups and in the delete,
    // so such a body ends in the same 400 as one with neither member.
    cJSON* body = cJSON_ParseWithLength(hm->body.buf, hm->body.len);
    const cJSON* state = cJSON_GetObjectItemCaseSensitive(body, "state");
    const cJSON* startup = cJSON_GetObjectItemCaseSensitive(body, "startup");
    // {"startup":"last"} alone is enough, while {"state":1} is refused because 1 is not a JSON
    // boolean.
    if((!state && !startup) || (state && !cJSON_IsBool(state))) {
        api_reply_error(c, 400, "Bad Request");
    } else if(state && matter_set_switch_state(matter, cJSON_IsTrue(state) ? MatterSwitchStateOn
                                                                           : MatterSwitchStateOff) != MatterStatusOk) {
        api_reply_error(c, 503, kUnavailable);
    } else if(startup) {
        int mode = -1;
        // The string test is part of the loop condition, so valuestring is not read for another
        // type and mode stays -1.
        for(int i = 0; cJSON_IsString(startup) && i < 4; i++) {
            if(std::strcmp(startup->valuestring, kStartupModes[i]) == 0) mode = i;
        }
        if(mode < 0 || matter_set_switch_startup_mode(matter, MatterSwitchStartupMode(mode)) != MatterStatusOk) {
            api_reply_error(c, 503, kUnavailable);
        } else {
            reply_ok(c);
        }
    } else {
        reply_ok(c);
    }
    cJSON_Delete(body);
}

void pairing_get(Matter* matter, struct mg_connection* c) {
    MatterCommissionedFabrics fabrics = {};
    if(matter_get_commissioned_fabrics(matter, &fabrics) != MatterStatusOk) {
        api_reply_error(c, 503, kUnavailable);
        return;
    }
    cJSON* object = cJSON_CreateObject();
    cJSON_AddNumberToObject(object, "fabric_count", fabrics.count);
    cJSON* latest = cJSON_AddObjectToObject(object, "latest_pairing_status");
    // A status beyond the table is reported as "failed" instead of reading past its end.
    const uint8_t status =
        fabrics.last_status <= MatterCommissioningStatusFailed ? fabrics.last_status : MatterCommissioningStatusFailed;
    cJSON_AddStringToObject(latest, "value", kStatusStrings[status]);
    // The division is done on integers, so 5999 becomes 5. A value of 0 leaves the member out.
    if(fabrics.last_status_at != 0) cJSON_AddNumberToObject(latest, "timestamp", double(fabrics.last_status_at / 1000));
    api_reply_json(c, 200, object, false);
}

void pairing_post(Matter* matter, struct mg_connection* c) {
    MatterCommissioningInfo info = {};
    if(matter_enable_commissioning(matter, &info) != MatterStatusOk) {
        api_reply_error(c, 503, kUnavailable);
        return;
    }
    // The largest 64-bit number has 20 digits, so it fits with its zero.
    char until[24];
    std::snprintf(until, sizeof(until), "%" PRIu64,
                  teko_hal_rtc_get_timestamp_ms() + uint64_t(info.window_duration_s) * 1000u);
    // cJSON reads both codes as C strings, so each buffer is given an end even if it was filled to
    // its last byte.
    info.qr_code[sizeof(info.qr_code) - 1] = '\0';
    info.manual_code[sizeof(info.manual_code) - 1] = '\0';
    cJSON* object = cJSON_CreateObject();
    cJSON_AddStringToObject(object, "available_until", until);
    cJSON_AddStringToObject(object, "qr_code", info.qr_code);
    cJSON_AddStringToObject(object, "manual_code", info.manual_code);
    api_reply_json(c, 200, object, false);
}

// A path that goes on after the route is left unhandled. True means that a reply was sent, errors
// included. Whatever is not GET is treated as POST, which relies on the method mask in the table
// below.
bool switch_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                     void*) {
    if(!teko_string_empty(path)) return false;
    Matter* matter = open_matter(c);
    if(!matter) return true;
    if(method == HttpMethodGet) {
        switch_get(matter, c);
    } else {
        switch_post(matter, c, hm);
    }
    teko_record_close(RECORD_MATTER);
    return true;
}

bool pairing_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message*,
                      void*) {
    if(!teko_string_empty(path)) return false;
    Matter* matter = open_matter(c);
    if(!matter) return true;
    if(method == HttpMethodGet) {
        pairing_get(matter, c);
    } else if(method == HttpMethodPost) {
        // What remains after GET and POST is DELETE, the factory reset. A method added to this
        // route's mask needs its own branch above, or it would reset the device.
        pairing_post(matter, c);
    } else if(matter_factory_reset(matter, MatterRebootAutomatically) != MatterStatusOk) {
        api_reply_error(c, 503, kUnavailable);
    } else {
        reply_ok(c);
    }
    teko_record_close(RECORD_MATTER);
    return true;
}

} // namespace

extern "C" {

// Neither route has an alloc or free callback, since the service is opened anew for each request.
const HttpHandler http_api_smart_home_handlers[] = {
    {.uri = "smart_home/pairing",
     .method = HttpMethodGet | HttpMethodPost | HttpMethodDelete,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, pairing_callback, nullptr}},
    {.uri = "smart_home/switch",
     .method = HttpMethodGet | HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, switch_callback, nullptr}},
};
const size_t http_api_smart_home_handlers_count =
    sizeof(http_api_smart_home_handlers) / sizeof(http_api_smart_home_handlers[0]);

} // extern "C"
