#include "http_api_routes.h"

#include <audio.h>

#include <core/check.h>
#include <core/log.h>
#include <core/pubsub.h>
#include <core/record.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kTag = "HttpAudio";
constexpr const char* kUserAssets = "/ext/user_assets";
constexpr const char* kStockSounds = "/ext/apps_assets/shared/sounds/%s";
constexpr const char* kVolumeSound = "/ext/apps_assets/shared/sounds/volume_change.snd";
constexpr uint32_t kStopTimeoutMs = 30000;
constexpr size_t kVolumeSize = 5; // at most 4 characters
constexpr size_t kSilentSize = 2;

// One sound stop waiting for the end of play. The audio thread reads only the id, and only while subscribed.
struct StopResponseContext {
    std::atomic<unsigned long> conn_id;
    struct mg_mgr* mgr;
    Audio* audio;
    TekoPubSubSubscription* audio_event_sub;
    struct mg_timer* timeout_timer;
    struct mg_connection* conn;
};

void stop_cleanup(struct mg_connection* c) {
    ConnectionContext* context = http_connection_context(c);
    auto* stop = static_cast<StopResponseContext*>(context->context);
    teko_pubsub_unsubscribe(audio_get_pubsub(stop->audio), stop->audio_event_sub);
    if(stop->timeout_timer) mg_timer_free(&c->mgr->timers, stop->timeout_timer);
    teko_record_close(RECORD_AUDIO);
    delete stop;
    context->on_close = nullptr;
    context->on_wakeup = nullptr;
    context->context = nullptr;
}

void stop_reply(struct mg_connection* c, int status, const char* error) {
    stop_cleanup(c);
    if(error) {
        mg_http_reply(c, status, HTTP_JSON_HEADERS_CLOSE, "{\"error\":\"%s\"}\n", error);
    } else {
        mg_http_reply(c, status, HTTP_JSON_HEADERS_CLOSE, HTTP_RESULT_OK);
    }
    c->is_draining = 1;
}

void stop_on_wakeup(struct mg_connection* c, const void*, size_t) {
    stop_reply(c, 200, nullptr);
}

void stop_on_close(struct mg_connection* c) {
    stop_cleanup(c);
}

void stop_timeout(void* arg) {
    auto* stop = static_cast<StopResponseContext*>(arg);
    // The timer is freed with the rest: it must not be freed again by the cleanup.
    stop->timeout_timer = nullptr;
    stop_reply(stop->conn, 503, "Audio stop timeout");
}

// On the audio thread.
void stop_event(const void* message, void* context) {
    const auto* event = static_cast<const AudioEvent*>(message);
    auto* stop = static_cast<StopResponseContext*>(context);
    if(event->type != AudioEventPlayEnd) return;
    const unsigned long id = stop->conn_id.exchange(0);
    if(id == 0) return;
    http_api_register_waker();
    mg_wakeup(stop->mgr, id, nullptr, 0);
}

void audio_stop_handler(struct mg_connection* c) {
    auto* audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
    auto* stop = new StopResponseContext();
    stop->conn_id.store(c->id);
    stop->mgr = c->mgr;
    stop->audio = audio;
    stop->conn = c;
    stop->audio_event_sub = teko_pubsub_subscribe(audio_get_pubsub(audio), stop_event, stop);
    ConnectionContext* context = http_connection_context(c);
    context->context = stop;
    context->on_close = stop_on_close;
    context->on_wakeup = stop_on_wakeup;
    if(!audio_stop(audio)) {
        stop_cleanup(c);
        http_api_reply_error(c, 410, "No audio is playing");
        return;
    }
    stop->timeout_timer = mg_timer_add(c->mgr, kStopTimeoutMs, MG_TIMER_ONCE, stop_timeout, stop);
}

void audio_play(struct mg_connection* c, struct mg_http_message* hm) {
    char* app = mg_json_get_str(hm->body, "$.application_name");
    if(!app) {
        http_api_reply_error(c, 400, "Missing application_name");
        return;
    }
    char* path = mg_json_get_str(hm->body, "$.path");
    char* stock = mg_json_get_str(hm->body, "$.stock_path");
    std::string file;
    const char* error = nullptr;
    if(path && stock) {
        error = "Both path and stock_path are defined";
    } else if(!path && !stock) {
        error = "Missing path or stock_path";
    } else if(path) {
        file = std::string(kUserAssets) + "/" + app + "/" + path;
        if(!mg_path_is_sane(mg_str(file.c_str()))) error = "Invalid path";
    } else {
        const char* slash = strrchr(stock, '/');
        if(!slash || slash[1] == '\0') {
            error = "Wrong file name";
        } else {
            char name[256];
            snprintf(name, sizeof(name), kStockSounds, slash + 1);
            file = name;
        }
    }
    free(app);
    free(path);
    free(stock);
    if(error) {
        http_api_reply_error(c, 400, error);
        return;
    }
    auto* audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
    const bool started = audio_play_file(audio, file.c_str());
    teko_record_close(RECORD_AUDIO);
    if(started) {
        http_api_reply_ok(c);
    } else {
        http_api_reply_error(c, 404, "Failed to play audio");
    }
}

bool play_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                   void*) {
    if(!teko_string_empty(path)) return false;
    if(method == HttpMethodPost) {
        audio_play(c, hm);
    } else {
        audio_stop_handler(c);
    }
    return true;
}

bool decimal(const char* text, int length, long max, long* value) {
    if(length <= 0 || length > 4) return false;
    for(int i = 0; i < length; i++) {
        if(text[i] < '0' || text[i] > '9') return false;
    }
    *value = strtol(text, nullptr, 10);
    return *value <= max;
}

void volume_post(struct mg_connection* c, struct mg_http_message* hm) {
    char volume_text[kVolumeSize];
    long volume = 0;
    if(!decimal(volume_text, http_api_query_var(hm, "volume", volume_text, sizeof(volume_text)), 100, &volume)) {
        http_api_reply_error(c, 400, "Bad Request");
        return;
    }
    char silent_text[kSilentSize];
    const int silent_length = http_api_query_var(hm, "silent", silent_text, sizeof(silent_text));
    bool silent = false;
    if(silent_length != -1) {
        if(silent_length != 1 || (silent_text[0] != '0' && silent_text[0] != '1')) {
            http_api_reply_error(c, 400, "Bad Request");
            return;
        }
        silent = silent_text[0] == '1';
    }
    auto* audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
    audio_set_volume(audio, float(volume) / 100.0f);
    TEKO_LOG_D(kTag, "HTTP Volume = %d", int(volume));
    if(!silent) audio_play_file(audio, kVolumeSound);
    teko_record_close(RECORD_AUDIO);
    http_api_reply_ok(c);
}

bool volume_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                     void*) {
    if(!teko_string_empty(path)) return false;
    if(method == HttpMethodGet) {
        auto* audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
        const float volume = audio_get_volume(audio);
        teko_record_close(RECORD_AUDIO);
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, "{\"volume\":%lu}\n", (unsigned long)lroundf(volume * 100.0f));
    } else {
        volume_post(c, hm);
    }
    return true;
}

const HttpHandler kAudioHandlers[] = {
    {.uri = "play",
     .method = HttpMethodPost | HttpMethodDelete,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, play_callback, nullptr}},
    {.uri = "volume",
     .method = HttpMethodGet | HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, volume_callback, nullptr}},
};

void* audio_alloc() {
    HttpHandlersList* list = http_handlers_list_alloc();
    http_handlers_add_table(list, kAudioHandlers, sizeof(kAudioHandlers) / sizeof(kAudioHandlers[0]));
    return list;
}

void audio_free(void* context) {
    http_handlers_list_free(static_cast<HttpHandlersList*>(context));
}

bool audio_callback(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                    void* context) {
    return http_handle_request(path, method, static_cast<HttpHandlersList*>(context), c, hm);
}

} // namespace

extern "C" const HttpHandler http_api_audio_handler = {
    .uri = "audio",
    .method = HttpMethodAny,
    .type = HttpHandlerCustom,
    .custom = {audio_alloc, audio_free, audio_callback, nullptr},
};
