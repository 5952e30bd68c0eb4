#include "http_api_draw.h"
#include "http_api_routes.h"

#include <brightness_control.h>
#include <canvas.h>
#include <gui.h>
#include <status_lights.h>

#include <core/check.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/record.h>
#include <core/state.h>
#include <core/thread.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTag = "HttpDisplay";
constexpr size_t kAppNameSize = 64; // 63 characters and the terminating zero
constexpr size_t kBrightnessSize = 5; // "auto" or up to three digits
constexpr uint32_t kLightsStack = 1024;

// The status lights may keep a caller for seconds: the flash after a drawing is handed to a thread of its own,
// so neither the server nor the canvas waits for it. A flash asked for while one is on its way is dropped.
struct LightsNotifier {
    TekoMessageQueue* queue;
    TekoThread* thread;
};

int32_t lights_thread(void* context) {
    auto* queue = static_cast<TekoMessageQueue*>(context);
    auto* lights = static_cast<StatusLights*>(teko_record_open(RECORD_STATUS_LIGHTS));
    for(;;) {
        Color color;
        if(teko_message_queue_get(queue, &color, TekoWaitForever) != TekoStatusOk) continue;
        status_lights_run_preset(lights, StatusLightsPresetNotification, color);
    }
}

void lights_notify(LightsNotifier* notifier, Color color) {
    if(!notifier->thread) {
        notifier->queue = teko_message_queue_alloc(1, sizeof(Color));
        notifier->thread = teko_thread_alloc_ex("HttpApiLights", kLightsStack, lights_thread, notifier->queue);
        teko_thread_start(notifier->thread);
    }
    if(teko_message_queue_put(notifier->queue, &color, 0) != TekoStatusOk) {
        TEKO_LOG_D(kTag, "A status-light flash is on its way: this one is dropped");
    }
}

struct DisplayCtx {
    HttpHandlersList* handlers;
    LightsNotifier lights;
};

DisplayCtx* g_display; // the one context: the draw completion reaches its notifier

// What the canvas thread hands back to the server.
struct DrawResult {
    CanvasResult result;
    bool blink_led;
    Color led_color;
};

bool image_info(void*, const char* path, uint32_t* width, uint32_t* height) {
    lv_image_header_t header = {};
    teko_check(lv_lock() == LV_RESULT_OK);
    const bool decoded = lv_image_decoder_get_info(path, &header) == LV_RESULT_OK;
    teko_check(lv_unlock() == LV_RESULT_OK);
    if(!decoded) return false;
    *width = header.w;
    *height = header.h;
    return true;
}

void draw_reply(struct mg_connection* c, void* result) {
    const auto* draw = static_cast<const DrawResult*>(result);
    const char* message = nullptr;
    const int status = http_draw_result_status(draw->result, &message);
    if(status == 200) {
        if(draw->blink_led && g_display) lights_notify(&g_display->lights, draw->led_color);
        http_api_reply_ok(c);
    } else {
        http_api_reply_error(c, status, message);
    }
}

// On the canvas thread.
void draw_done(CanvasResult result, void* context) {
    auto* deferred = static_cast<HttpDeferred*>(context);
    static_cast<DrawResult*>(http_deferred_result(deferred))->result = result;
    http_api_register_waker();
    http_deferred_complete(deferred);
}

void draw_post(struct mg_connection* c, struct mg_http_message* hm) {
    HttpDrawEnv env = {};
    env.image_info = image_info;
    for(uint8_t display = 0; display < GuiDisplayIdMax; display++) {
        const GuiDisplayParameters* parameters = gui_display_get_parameters(GuiDisplayId(display));
        env.display_width[display] = uint32_t(parameters->width);
        env.display_height[display] = uint32_t(parameters->height);
    }
    HttpDrawRequest request;
    http_draw_request_init(&request);
    TekoString* error = teko_string_alloc();
    if(!http_draw_parse(hm->body, &env, &request, error)) {
        http_api_reply_error(c, 400, teko_string_get_cstr(error));
        teko_string_free(error);
        return;
    }
    teko_string_free(error);
    HttpDeferred* deferred = http_deferred_alloc(c, sizeof(DrawResult), draw_reply);
    auto* result = static_cast<DrawResult*>(http_deferred_result(deferred));
    result->blink_led = request.has_led_color;
    result->led_color = request.led_color;
    auto* canvas = static_cast<CanvasSrv*>(teko_record_open(RECORD_CANVAS));
    canvas_show_elements_async(canvas, request.application_name, request.priority, &request.elements, draw_done,
                               deferred);
    teko_record_close(RECORD_CANVAS);
    http_draw_request_clear(&request);
}

void free_ids(char** ids) {
    if(!ids) return;
    for(char** id = ids; *id; id++) free(*id);
    free(ids);
}

// The optional ids of a DELETE: a null-terminated copy, or null for all. False on a member that is no string.
bool element_ids(struct mg_str body, char*** out) {
    *out = nullptr;
    const struct mg_str array = mg_json_get_tok(body, "$.element_ids");
    if(!array.buf) return true;
    if(array.buf[0] != '[') return false;
    size_t count = 0;
    struct mg_str value = {};
    for(size_t offset = 0; (offset = mg_json_next(array, offset, nullptr, &value)) != 0;) {
        if(value.buf[0] != '"') return false;
        count++;
    }
    auto** ids = static_cast<char**>(calloc(count + 1, sizeof(char*)));
    size_t i = 0;
    for(size_t offset = 0; (offset = mg_json_next(array, offset, nullptr, &value)) != 0;) {
        // An id left out for want of memory would end the list early and delete other elements than asked.
        ids[i] = mg_json_get_str(value, "$");
        if(!ids[i]) {
            free_ids(ids);
            return false;
        }
        i++;
    }
    *out = ids;
    return true;
}

// True when the body holds nothing but blanks.
bool blank(struct mg_str body) {
    for(size_t i = 0; i < body.len; i++) {
        if(body.buf[i] != ' ' && body.buf[i] != '\t' && body.buf[i] != '\r' && body.buf[i] != '\n') return false;
    }
    return true;
}

void draw_delete(struct mg_connection* c, struct mg_http_message* hm) {
    char* body_name = nullptr;
    char** ids = nullptr;
    if(!blank(hm->body)) {
        int length = 0;
        const int start = mg_json_get(hm->body, "$", &length);
        if(start < 0) {
            http_api_reply_error(c, 400, "body contains malformed JSON");
            return;
        }
        if(hm->body.buf[start] != '{') {
            http_api_reply_error(c, 400, "body JSON must be an object");
            return;
        }
        if(!element_ids(hm->body, &ids)) {
            http_api_reply_error(c, 400, "element_ids must be an array of strings");
            return;
        }
        if(mg_json_get_tok(hm->body, "$.application_name").buf) {
            body_name = mg_json_get_str(hm->body, "$.application_name");
            if(!body_name) {
                free_ids(ids);
                http_api_reply_error(c, 400, "application_name must be a string");
                return;
            }
        }
    }
    char query_name[kAppNameSize];
    const int got = http_api_query_var(hm, "application_name", query_name, sizeof(query_name));
    if(got == -2 || (got >= 0 && body_name)) {
        free(body_name);
        free_ids(ids);
        http_api_reply_error(c, 400,
                             got == -2 ? "Bad Request"
                                       : "application_name present in both the body and query parameters; exactly "
                                         "one is required");
        return;
    }
    const char* app = body_name ? body_name : got >= 0 ? query_name : nullptr;
    auto* canvas = static_cast<CanvasSrv*>(teko_record_open(RECORD_CANVAS));
    const CanvasResult result = canvas_delete_elements(canvas, app, const_cast<const char**>(ids));
    teko_record_close(RECORD_CANVAS);
    free(body_name);
    free_ids(ids);
    switch(result) {
    case CanvasResultOk:
        http_api_reply_ok(c);
        break;
    case CanvasResultNonexistentElementId:
        http_api_reply_error(c, 400, "one of element_ids is non-existent");
        break;
    case CanvasResultWrongAppId:
        http_api_reply_error(c, 400, "this application_name is currently not displaying anything");
        break;
    default:
        http_api_reply_error(c, 400, "Unspecified request error");
        break;
    }
}

bool draw_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                   void*) {
    if(!teko_string_empty(path)) return false;
    if(method == HttpMethodPost) {
        draw_post(c, hm);
    } else {
        draw_delete(c, hm);
    }
    return true;
}

bool brightness_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                         void*) {
    if(!teko_string_empty(path)) return false;
    auto* control = static_cast<BrightnessControl*>(teko_record_open(RECORD_BRIGHTNESS_CONTROL));
    if(method == HttpMethodGet) {
        BrightnessControlState state = {};
        teko_state_get(brightness_control_get_state(control), &state);
        if(state.mode == BrightnessControlBrightnessModeAuto) {
            mg_http_reply(c, 200, HTTP_JSON_HEADERS, "{\"value\":\"auto\"}\n");
        } else {
            mg_http_reply(c, 200, HTTP_JSON_HEADERS, "{\"value\":\"%hhu\"}\n", state.brightness_setting);
        }
    } else {
        char value[kBrightnessSize];
        const int got = http_api_query_var(hm, "value", value, sizeof(value));
        bool digits = got > 0 && got <= 3;
        for(int i = 0; digits && i < got; i++) digits = value[i] >= '0' && value[i] <= '9';
        if(got > 0 && strcmp(value, "auto") == 0) {
            brightness_control_set_auto_brightness(control);
            http_api_reply_ok(c);
        } else if(digits && atoi(value) <= 100) {
            brightness_control_set_manual_brightness(control, uint8_t(atoi(value)));
            http_api_reply_ok(c);
        } else {
            http_api_reply_error(c, 400, "Bad Request");
        }
    }
    teko_record_close(RECORD_BRIGHTNESS_CONTROL);
    return true;
}

const HttpHandler kDisplayHandlers[] = {
    {.uri = "draw",
     .method = HttpMethodPost | HttpMethodDelete,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, draw_callback, nullptr}},
    {.uri = "brightness",
     .method = HttpMethodGet | HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, brightness_callback, nullptr}},
};

void* display_alloc() {
    auto* ctx = static_cast<DisplayCtx*>(calloc(1, sizeof(DisplayCtx)));
    ctx->handlers = http_handlers_list_alloc();
    http_handlers_add_table(ctx->handlers, kDisplayHandlers, sizeof(kDisplayHandlers) / sizeof(kDisplayHandlers[0]));
    g_display = ctx;
    return ctx;
}

void display_free(void* context) {
    auto* ctx = static_cast<DisplayCtx*>(context);
    if(g_display == ctx) g_display = nullptr;
    http_handlers_list_free(ctx->handlers);
    // A notifier thread, once started, serves to the end of the run.
    free(ctx);
}

bool display_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                      void* context) {
    return http_handle_request(path, method, static_cast<DisplayCtx*>(context)->handlers, c, hm);
}

} // namespace

extern "C" const HttpHandler http_api_display_handler = {
    .uri = "display",
    .method = HttpMethodAny,
    .type = HttpHandlerCustom,
    .custom = {display_alloc, display_free, display_callback, nullptr},
};
