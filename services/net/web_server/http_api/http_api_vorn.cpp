#include "http_api_routes.h"

#include <vorn_timer.h>

#include <core/check.h>
#include <core/record.h>

#include <cjson/cJSON.h>

#include <cstring>

namespace {

// The slot names by profile id.
constexpr const char* kProfileSlots[VornTimerProfileIdMax] = {"vorn", "custom"};

// A printed document goes out as it is: never as a format, so a "%" in a title stays a "%".
void reply_document(struct mg_connection* c, char* document) {
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, "%s", document);
    cJSON_free(document);
}

bool snapshot_callback(const TekoString*, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                       void*) {
    auto* timer = static_cast<VornTimer*>(teko_record_open(RECORD_VORN_TIMER));
    VornTimerSnapshot snapshot = {};
    if(method == HttpMethodGet) {
        vorn_timer_get_snapshot(timer, &snapshot);
        reply_document(c, vorn_timer_snapshot_serialize(&snapshot));
    } else if(vorn_timer_snapshot_deserialize(&snapshot, hm->body.buf, hm->body.len)) {
        vorn_timer_set_snapshot(timer, &snapshot);
        http_api_reply_ok(c);
    } else {
        http_api_reply_error(c, 400, "Failed to parse snapshot");
    }
    teko_record_close(RECORD_VORN_TIMER);
    return true;
}

bool profiles_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                       void*) {
    int slot = -1;
    for(int id = 0; id < VornTimerProfileIdMax; id++) {
        if(teko_string_equal_str(path, kProfileSlots[id])) slot = id;
    }
    if(slot < 0) {
        http_api_reply_error(c, 400, "Invalid profile slot name");
        return true;
    }
    auto* timer = static_cast<VornTimer*>(teko_record_open(RECORD_VORN_TIMER));
    VornTimerProfile profile = {};
    if(method == HttpMethodGet) {
        vorn_timer_get_profile(timer, VornTimerProfileId(slot), &profile);
        reply_document(c, vorn_timer_profile_serialize(&profile));
    } else if(vorn_timer_profile_deserialize(&profile, hm->body.buf, hm->body.len)) {
        vorn_timer_set_profile(timer, VornTimerProfileId(slot), &profile);
        http_api_reply_ok(c);
    } else {
        http_api_reply_error(c, 400, "Failed to parse profile");
    }
    teko_record_close(RECORD_VORN_TIMER);
    return true;
}

// The prefixes of the two rows never overlap: they are added first to last and walk in reverse.
const HttpHandler kVornHandlers[] = {
    {.uri = "snapshot",
     .method = HttpMethodGet | HttpMethodPut,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, snapshot_callback, nullptr}},
    {.uri = "profiles",
     .method = HttpMethodGet | HttpMethodPut,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, profiles_callback, nullptr}},
};

void* vorn_alloc() {
    HttpHandlersList* list = http_handlers_list_alloc();
    for(const HttpHandler& handler : kVornHandlers) http_handler_add(list, &handler);
    return list;
}

void vorn_free(void* context) {
    http_handlers_list_free(static_cast<HttpHandlersList*>(context));
}

bool vorn_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                   void* context) {
    return http_handle_request(path, method, static_cast<HttpHandlersList*>(context), c, hm);
}

} // namespace

extern "C" const HttpHandler http_api_vorn_handler = {
    .uri = "vorn",
    .method = HttpMethodAny,
    .type = HttpHandlerCustom,
    .custom = {vorn_alloc, vorn_free, vorn_callback, nullptr},
};
