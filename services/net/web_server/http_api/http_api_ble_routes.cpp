// The BLE routes: advertising on and off, the status and the paired phone, each one call into the BLE service.

#include "http_api_connectivity.h"

#include <ble.h>

#include <core/record.h>

#include <cjson/cJSON.h>

#include <cstring>

namespace {

// By BleServiceStatus.
constexpr const char* kStatusNames[] = {"reset",       "initialization", "disabled",      "enabled",
                                        "connectable", "connected",      "internal error"};

// Runs `call` on the service; false (as the service would answer) when there is none.
template <typename Call> bool with_ble(Call call) {
    if(!teko_record_exists(RECORD_BLE)) return false;
    auto* ble = static_cast<Ble*>(teko_record_open(RECORD_BLE));
    const bool result = call(ble);
    teko_record_close(RECORD_BLE);
    return result;
}

void reply(struct mg_connection* c, bool ok, const char* failure) {
    if(ok) {
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, "%s", HTTP_RESULT_OK);
    } else {
        api_reply_error(c, 503, failure);
    }
}

bool ble_enable_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message*, void*) {
    if(!teko_string_empty(path)) return false;
    reply(c, with_ble(ble_start), "Unable to start BLE");
    return true;
}

bool ble_disable_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message*, void*) {
    if(!teko_string_empty(path)) return false;
    reply(c, with_ble(ble_stop), "Unable to stop BLE");
    return true;
}

bool ble_pairing_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message*, void*) {
    if(!teko_string_empty(path)) return false;
    reply(c, with_ble(ble_forget), "Unable to remove pairing");
    return true;
}

bool ble_status_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message*, void*) {
    if(!teko_string_empty(path)) return false;
    BleState state = {};
    if(!with_ble([&state](Ble* ble) { return ble_get_state(ble, &state); })) {
        api_reply_error(c, 503, "Unable to get BLE status");
        return true;
    }
    // A status the co-processor cannot have is its error too.
    if(state.status >= BleServiceStatusError) {
        api_reply_error(c, 503, kStatusNames[BleServiceStatusError]);
        return true;
    }
    cJSON* object = cJSON_CreateObject();
    cJSON_AddStringToObject(object, "status", kStatusNames[state.status]);
    if(state.status == BleServiceStatusConnected) {
        state.remote_device_address[sizeof(state.remote_device_address) - 1] = '\0';
        cJSON_AddStringToObject(object, "address", state.remote_device_address);
    }
    api_reply_json(c, 200, object, true);
    return true;
}

} // namespace

extern "C" {

const HttpHandler http_api_ble_handlers[] = {
    {.uri = "ble/enable",
     .method = HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, ble_enable_callback, nullptr}},
    {.uri = "ble/disable",
     .method = HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, ble_disable_callback, nullptr}},
    {.uri = "ble/status",
     .method = HttpMethodGet,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, ble_status_callback, nullptr}},
    {.uri = "ble/pairing",
     .method = HttpMethodDelete,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, ble_pairing_callback, nullptr}},
};
const size_t http_api_ble_handlers_count = sizeof(http_api_ble_handlers) / sizeof(http_api_ble_handlers[0]);

} // extern "C"
