#include "http_api_route_rules.h"
#include "http_api_routes.h"

#include <device_name.h>
#include <gui.h>
#include <input.h>
#include <log_storage.h>

#include <toolbox/color.h>

#include <core/check.h>
#include <core/record.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kKeySize = 10; // 9 characters and the terminating zero
constexpr size_t kLogNameSize = 64;
constexpr size_t kDisplaySize = 3; // one character, and room to see a second

struct KeyName {
    const char* name;
    InputKey key;
};

// Right and Left have no name here.
constexpr KeyName kInputKeys[] = {
    {"up", InputKeyUp},       {"down", InputKeyDown},         {"ok", InputKeyOk},         {"back", InputKeyBack},
    {"start", InputKeyStart}, {"vorn", InputKeyVorn},         {"custom", InputKeyCustom}, {"off", InputKeyOff},
    {"apps", InputKeyApps},   {"settings", InputKeySettings},
};

const char* device_name_error_message(DeviceNameError error) {
    switch(error) {
    case DeviceNameErrorEmpty:
        return "Name is empty";
    case DeviceNameErrorTooLong:
        return "Name is too long";
    case DeviceNameErrorIllegalChar:
        return "Name contains disallowed character";
    case DeviceNameErrorOnlySpaces:
        return "Name consists of only spaces";
    case DeviceNameErrorSaveFailed:
        return "Name could not be saved";
    default:
        return "Bad Request";
    }
}

// The body is an object with "name" as its one member, a string; null otherwise.
char* name_parse(struct mg_str body) {
    int length = 0;
    const int start = mg_json_get(body, "$", &length);
    if(start < 0 || body.buf[start] != '{') return nullptr;
    const struct mg_str object = mg_str_n(body.buf + start, size_t(length));
    struct mg_str key = {};
    struct mg_str value = {};
    size_t members = 0;
    bool named = false;
    for(size_t offset = 0; (offset = mg_json_next(object, offset, &key, &value)) != 0;) {
        members++;
        named = key.len == 6 && memcmp(key.buf, "\"name\"", 6) == 0 && value.buf[0] == '"';
    }
    if(members != 1 || !named) return nullptr;
    return mg_json_get_str(object, "$.name");
}

bool name_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                   void*) {
    if(!teko_string_empty(path)) return false;
    auto* device_name = static_cast<DeviceName*>(teko_record_open(RECORD_DEVICE_NAME));
    if(method == HttpMethodGet) {
        TekoString* name = teko_string_alloc();
        device_name_get(device_name, name);
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, "{\"name\":%m}\n", mg_print_esc, 0, teko_string_get_cstr(name));
        teko_string_free(name);
    } else if(char* name = name_parse(hm->body)) {
        const DeviceNameError error = device_name_set(device_name, name);
        free(name);
        if(error == DeviceNameErrorNone) {
            http_api_reply_ok(c);
        } else {
            http_api_reply_error(c, 400, device_name_error_message(error));
        }
    } else {
        http_api_reply_error(c, 400, "Bad Request");
    }
    teko_record_close(RECORD_DEVICE_NAME);
    return true;
}

bool input_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message* hm, void*) {
    if(!teko_string_empty(path)) return false;
    char name[kKeySize];
    if(http_api_query_var(hm, "key", name, sizeof(name)) > 0) {
        for(const KeyName& row : kInputKeys) {
            if(strcmp(name, row.name) != 0) continue;
            auto* input = static_cast<Input*>(teko_record_open(RECORD_INPUT));
            input_key_toggle(input, row.key);
            teko_record_close(RECORD_INPUT);
            http_api_reply_ok(c);
            return true;
        }
    }
    http_api_reply_error(c, 400, "Bad Request");
    return true;
}

bool log_dump_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message* hm, void*) {
    if(!teko_string_empty(path)) return false;
    char name[kLogNameSize];
    const int got = http_api_query_var(hm, "filename", name, sizeof(name));
    // A name that is there but not usable is refused: the default file is only for a request that names none.
    if(got == -2 || (got >= 0 && !http_api_log_filename_is_valid(name))) {
        http_api_reply_error(c, 400, "Bad Request");
        return true;
    }
    TekoString* target =
        got >= 0 ? teko_string_alloc_printf("/ext/%s.txt", name) : teko_string_alloc_set_str(LOG_STORAGE_DEFAULT_PATH);
    auto* log_storage = static_cast<LogStorage*>(teko_record_open(RECORD_LOG_STORAGE));
    const bool dumped = log_storage_dump(log_storage, teko_string_get_cstr(target));
    teko_record_close(RECORD_LOG_STORAGE);
    if(dumped) {
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, "{\"result\":\"OK\",\"path\":%m}\n", mg_print_esc, 0,
                      teko_string_get_cstr(target));
    } else {
        mg_http_reply(c, 508, HTTP_JSON_HEADERS, "{\"error\":\"Failed to dump logs.\"}\n");
    }
    teko_string_free(target);
    return true;
}

bool screen_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message* hm, void*) {
    if(!teko_string_empty(path)) return false;
    char which[kDisplaySize];
    if(http_api_query_var(hm, "display", which, sizeof(which)) != 1 || (which[0] != '0' && which[0] != '1')) {
        http_api_reply_error(c, 400, "Wrong display");
        return true;
    }
    const GuiDisplayId display = which[0] == '0' ? GuiDisplayIdFront : GuiDisplayIdBack;
    const GuiDisplayParameters* parameters = gui_display_get_parameters(display);
    const size_t pixels = parameters->width * parameters->height;
    // The front as stored (3 bytes a pixel); the back packed to 4 bits a pixel.
    const size_t size = display == GuiDisplayIdFront ? pixels * 3 : pixels / 2;
    auto* frame = static_cast<uint8_t*>(malloc(size));
    auto* gui = static_cast<Gui*>(teko_record_open(RECORD_GUI));
    gui_lock(gui);
    const uint8_t* source = gui_display_get_frame_buffer(gui, display);
    if(display == GuiDisplayIdFront) {
        memcpy(frame, source, size);
    } else {
        color_buf_l8_to_l4(frame, source, pixels);
    }
    gui_unlock(gui);
    teko_record_close(RECORD_GUI);
    const size_t text_size = (size + 2) / 3 * 4 + 1;
    auto* text = static_cast<char*>(malloc(text_size));
    mg_base64_encode(frame, size, text, text_size);
    free(frame);
    mg_http_reply(c, 200, HTTP_CORS_HEADERS "Content-Type: image/bmp\r\n", "%s", text);
    free(text);
    return true;
}

} // namespace

extern "C" {

const HttpHandler http_api_input_handler = {
    .uri = "input",
    .method = HttpMethodPost,
    .type = HttpHandlerCustom,
    .custom = {nullptr, nullptr, input_callback, nullptr},
};

const HttpHandler http_api_screen_handler = {
    .uri = "screen",
    .method = HttpMethodGet,
    .type = HttpHandlerCustom,
    .custom = {nullptr, nullptr, screen_callback, nullptr},
};

const HttpHandler http_api_name_handler = {
    .uri = "name",
    .method = HttpMethodGet | HttpMethodPost,
    .type = HttpHandlerCustom,
    .custom = {nullptr, nullptr, name_callback, nullptr},
};

const HttpHandler http_api_log_dump_handler = {
    .uri = "log_dump",
    .method = HttpMethodPost,
    .type = HttpHandlerCustom,
    .custom = {nullptr, nullptr, log_dump_callback, nullptr},
};

} // extern "C"
