#include "http_api_routes.h"

#include <time_service.h>

#include <datetime/datetime.h>
#include <datetime/tzutil.h>
#include <teko_hal_rtc.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <cstdlib>

namespace {

constexpr const char* kTag = "HttpTime";
constexpr size_t kTimestampSize = 27; // 26 characters and the terminating zero
constexpr size_t kZoneSize = 18; // 17 characters and the terminating zero

// {"name":...,"offset":"+01:00","abbr":"CET"}
void append_zone(TekoString* out, const TzutilTzInfo* info) {
    char offset[DATETIME_OFFSET_TEXT_SIZE];
    datetime_format_offset(&info->offset, offset);
    char abbr[TZUTIL_ABBR_SIZE];
    tzutil_get_abbr(info, abbr, sizeof(abbr));
    char* name = mg_mprintf("%m", mg_print_esc, 0, info->name);
    char* abbreviation = mg_mprintf("%m", mg_print_esc, 0, abbr);
    teko_string_cat_printf(out, "{\"name\":%s,\"offset\":\"%s\",\"abbr\":%s}", name, offset, abbreviation);
    free(name);
    free(abbreviation);
}

bool clock_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message*,
                    void*) {
    if(!teko_string_empty(path)) return false;
    if(method == HttpMethodOptions) {
        http_reply_cors_preflight(c, HttpMethodGet);
    } else if(method != HttpMethodGet) {
        http_reply_405_method_not_allowed(c, HttpMethodGet, false);
    } else {
        auto* time = static_cast<Time*>(teko_record_open(RECORD_TIME));
        const LocalTime now = time_get_local_time(time);
        teko_record_close(RECORD_TIME);
        char text[DATETIME_TIMESTAMP_TEXT_SIZE];
        datetime_format_timestamp(&now, text);
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, "{\"timestamp\":\"%s\"}\n", text);
    }
    return true;
}

bool set_timestamp_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message* hm,
                            void*) {
    if(!teko_string_empty(path)) return false;
    char text[kTimestampSize];
    DateTime utc = {};
    if(http_api_query_var(hm, "timestamp", text, sizeof(text)) < 0) {
        http_api_reply_error(c, 400, "Bad Request");
    } else if(!datetime_parse_timestamp(text, &utc)) {
        TEKO_LOG_E(kTag, "Error parsing timestamp: %s", text);
        http_api_reply_error(c, 400, "Bad Request");
    } else {
        const DateTimeMs moment = {utc, 0};
        teko_hal_rtc_set_datetime(&moment);
        http_api_reply_ok(c);
    }
    return true;
}

bool timezone_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                       void*) {
    if(!teko_string_empty(path)) return false;
    auto* time = static_cast<Time*>(teko_record_open(RECORD_TIME));
    TimeSettings settings;
    time_get_settings(time, &settings);
    if(method == HttpMethodGet) {
        const DateTimeMs now = teko_hal_rtc_get_datetime();
        TzutilTzInfo info = {};
        if(settings.timezone.name && tzutil_get_info_by_name(settings.timezone.name, &now.dt, &info)) {
            TekoString* body = teko_string_alloc();
            append_zone(body, &info);
            mg_http_reply(c, 200, HTTP_JSON_HEADERS, "%s\n", teko_string_get_cstr(body));
            teko_string_free(body);
        } else {
            http_api_reply_error(c, 400, "Bad Request");
        }
    } else {
        char name[kZoneSize];
        utz_zone_t zone = {};
        if(http_api_query_var(hm, "timezone", name, sizeof(name)) < 0 || !utz_get_zone_by_name(name, &zone)) {
            http_api_reply_error(c, 400, "Bad Request");
        } else {
            settings.timezone = zone;
            if(time_set_settings(time, &settings)) {
                TEKO_LOG_D(kTag, "Set timezone %s", name);
                http_api_reply_ok(c);
            } else {
                http_api_reply_error(c, 400, "Bad Request");
            }
        }
    }
    teko_record_close(RECORD_TIME);
    return true;
}

bool tzlist_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message*, void*) {
    if(!teko_string_empty(path)) return false;
    const DateTimeMs now = teko_hal_rtc_get_datetime();
    const TzutilTzInfoList list = tzutil_compile_zone_list(&now.dt);
    if(list.count == 0) {
        tzutil_info_list_free(&list);
        http_api_reply_error(c, 400, "Bad Request");
        return true;
    }
    TekoString* body = teko_string_alloc_set_str("{\"list\":[");
    for(size_t i = 0; i < list.count; i++) {
        if(i) teko_string_cat_str(body, ",");
        append_zone(body, &list.entries[i]);
    }
    teko_string_cat_str(body, "]}");
    tzutil_info_list_free(&list);
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, "%s\n", teko_string_get_cstr(body));
    teko_string_free(body);
    return true;
}

const HttpHandler kTimeHandlers[] = {
    {.uri = "",
     .method = HttpMethodAny,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, clock_callback, nullptr}},
    {.uri = "timestamp",
     .method = HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, set_timestamp_callback, nullptr}},
    {.uri = "timezone",
     .method = HttpMethodGet | HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, timezone_callback, nullptr}},
    {.uri = "tzlist",
     .method = HttpMethodGet,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, tzlist_callback, nullptr}},
};

void* time_alloc() {
    HttpHandlersList* list = http_handlers_list_alloc();
    http_handlers_add_table(list, kTimeHandlers, sizeof(kTimeHandlers) / sizeof(kTimeHandlers[0]));
    return list;
}

void time_free(void* context) {
    http_handlers_list_free(static_cast<HttpHandlersList*>(context));
}

bool time_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                   void* context) {
    return http_handle_request(path, method, static_cast<HttpHandlersList*>(context), c, hm);
}

} // namespace

extern "C" const HttpHandler http_api_time_handler = {
    .uri = "time",
    .method = HttpMethodAny,
    .type = HttpHandlerCustom,
    .custom = {time_alloc, time_free, time_callback, nullptr},
};
