// The Wi-Fi service "WifiSrv": one request at a time to the co-processor on channel 1, the state cell, the saved
// network and the interface "WL".

#include "wifi_i.h"

#include <device_name.h>
#include <intercom.h>
#include <network.h>
#include <power.h>

#include <core/check.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/pubsub.h>
#include <core/record.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kPostTimeoutMs = 5000;
constexpr uint32_t kPriorityPostTimeoutMs = 10;
constexpr uint32_t kResponsePostTimeoutMs = 200;
constexpr uint32_t kSendTimeoutMs = 5000;
// How long the co-processor may take to answer, by request type (Init, Scan, Connect, Disconnect): a peer that
// never answers must not hold the request and every caller behind it.
constexpr uint32_t kAnswerTimeoutMs[] = {3000, 10000, 15000, 5000};
constexpr uint32_t kInitRetryMs = 10000;
// A caller's own bound on the service's answer: above anything the service itself can take (an answer's time
// out, the DHCP wait and the follow-up Disconnect's), so it only ends a wait on a service that is stuck.
constexpr uint32_t kCallAnswerLimitMs = 60000;
// The shutdown's Disconnect runs on the power service's thread, which must get on with the shutdown.
constexpr uint32_t kShutdownPostMs = 1000;
constexpr uint32_t kShutdownAnswerMs = 3000;
constexpr uint32_t kResponseQueueDepth = 4;
constexpr uint32_t kEventQueueDepth = 4;

// A waiting caller and the request in progress share it; whoever lets go last frees it, so a caller that gave up
// waiting leaves the service nothing dangling to write to.
struct WifiCall {
    std::atomic<int> holders;
    TekoApiLock lock;
    WifiStatus status;
    WifiScanResult results[WIFI_SCAN_RESULTS_MAX];
    uint8_t count;
};

struct WifiConnectMessage {
    WifiCredentials credentials;
    WifiIpConfig ip_config;
};

struct WifiScanMessage {
    WifiScanResult* data;
    uint8_t* count;
    uint8_t max_count;
};

struct WifiGetInfoMessage {
    WifiInfo* info;
};

struct WifiMessage {
    WifiRequestType request_type;
    bool is_priority;
    WifiStatus* status;
    union {
        WifiConnectMessage connect_message;
        WifiScanMessage scan_message;
        WifiGetInfoMessage get_info_message;
    };
    TekoApiLock lock;
    WifiCall* call;
};

typedef enum {
    WifiEventTypeDeviceNameInfo = 0,
} WifiEventType;

struct WifiEvent {
    uint8_t type;
    DeviceNameInfo device_name;
};

} // namespace

struct Wifi {
    TekoEventLoop* loop;
    TekoMessageQueue* api_queue;
    TekoMessageQueue* event_queue;
    TekoMessageQueue* priority_queue;
    TekoMessageQueue* response_queue;
    TekoState* state;
    Intercom* intercom;
    IntercomChannel* control;
    WifiNet* net;
    WifiMessage request;
    uint8_t frame[WIFI_REQUEST_FRAME_SIZE];
    bool in_progress;
    TekoEventLoopTimer* answer_timer;
    TekoEventLoopTimer* init_retry_timer;
};

namespace {

WifiCall* call_alloc() {
    auto* call = static_cast<WifiCall*>(calloc(1, sizeof(WifiCall)));
    call->holders = 2;
    call->lock = api_lock_alloc_locked();
    call->status = WifiStatusMax;
    return call;
}

void call_release(WifiCall* call) {
    if(call->holders.fetch_sub(1) != 1) return;
    api_lock_free(call->lock);
    free(call);
}

// ---- the state cell ----

WifiState current_state(Wifi* wifi) {
    WifiInfo info;
    teko_state_get(wifi->state, &info);
    return info.state;
}

WifiStatus admit(Wifi* wifi, WifiRequestType type) {
    auto* info = static_cast<WifiInfo*>(teko_state_acquire(wifi->state));
    const WifiStatus status = wifi_state_check_request_type(info->state, type);
    teko_state_release(wifi->state);
    return status;
}

void transition(Wifi* wifi, WifiState to, const WifiCredentials* credentials = nullptr,
                const WifiIpConfig* ip_config = nullptr) {
    auto* info = static_cast<WifiInfo*>(teko_state_acquire(wifi->state));
    const char* fault = wifi_state_transition_apply(info, to, credentials, ip_config);
    teko_state_release(wifi->state);
    if(fault) teko_crash(fault);
}

void log_connection(const WifiInfo& info) {
    const uint8_t* a = info.ip_config.ip4.address.bytes;
    const uint8_t* g = info.ip_config.ip4.gateway.bytes;
    const uint8_t* m = info.ip_config.ip4.mask.bytes;
    const uint8_t* d = info.ip_config.ip4.dns.bytes;
    TEKO_LOG_I(WIFI_TAG,
               "Connection success\r\n\tSSID:\t\t%s\r\n\tIPv4 address:\t%hhu.%hhu.%hhu.%hhu\r\n\tIPv4 "
               "gateway:\t%hhu.%hhu.%hhu.%hhu\r\n\tIPv4 mask:\t%hhu.%hhu.%hhu.%hhu\r\n\tDNS "
               "address:\t%hhu.%hhu.%hhu.%hhu\r\n",
               info.ssid, a[0], a[1], a[2], a[3], g[0], g[1], g[2], g[3], m[0], m[1], m[2], m[3], d[0], d[1], d[2],
               d[3]);
}

// Brings the interface up and, with its configuration in force, makes the state Connected.
bool go_connected(Wifi* wifi, const WifiIpConfig* requested) {
    if(!wifi_net_up(wifi->net, requested)) return false;
    WifiIpConfig obtained;
    wifi_net_get_ip_config(wifi->net, &obtained);
    transition(wifi, WifiStateConnected, nullptr, &obtained);
    WifiInfo info;
    teko_state_get(wifi->state, &info);
    log_connection(info);
    return true;
}

// ---- posting ----

bool post_nonblocking(Wifi* wifi, const WifiMessage& message) {
    if(teko_message_queue_put(wifi->api_queue, &message, 0) == TekoStatusOk) return true;
    TEKO_LOG_W(WIFI_TAG, "Failed to send nonblocking request");
    return false;
}

void post_priority(Wifi* wifi, WifiRequestType type) {
    WifiMessage message = {};
    message.request_type = type;
    message.is_priority = true;
    if(teko_message_queue_put(wifi->priority_queue, &message, kPriorityPostTimeoutMs) != TekoStatusOk) {
        TEKO_LOG_E(WIFI_TAG, "Priority request timed out");
    }
}

void schedule_connect_request(Wifi* wifi, const WifiCredentials* credentials, const WifiIpConfig* ip_config) {
    WifiMessage message = {};
    message.request_type = WifiRequestTypeConnect;
    message.connect_message.credentials = *credentials;
    message.connect_message.ip_config = *ip_config;
    post_nonblocking(wifi, message);
}

void schedule_disconnect_request(Wifi* wifi) {
    WifiMessage message = {};
    message.request_type = WifiRequestTypeDisconnect;
    post_nonblocking(wifi, message);
}

// A blocking call: posts within `post_ms`, then waits at most `answer_ms` for the service.
WifiStatus call(Wifi* wifi, WifiMessage* message, uint32_t post_ms, uint32_t answer_ms,
                WifiScanResult* results = nullptr, uint8_t* count = nullptr) {
    teko_check(wifi);
    WifiCall* c = call_alloc();
    message->status = &c->status;
    message->lock = c->lock;
    message->call = c;
    if(message->request_type == WifiRequestTypeScan) {
        message->scan_message.data = c->results;
        message->scan_message.count = &c->count;
    }
    if(teko_message_queue_put(wifi->api_queue, message, post_ms) != TekoStatusOk) {
        TEKO_LOG_E(WIFI_TAG, "Request timed out");
        call_release(c);
        call_release(c);
        return WifiStatusTimeout;
    }
    const uint32_t bits = teko_event_flag_wait(c->lock, TEKO_API_LOCK_EVENT, TekoFlagWaitAny, answer_ms);
    WifiStatus status = WifiStatusTimeout;
    if(bits & TekoFlagError) {
        TEKO_LOG_E(WIFI_TAG, "Request timed out");
    } else {
        status = c->status == WifiStatusMax ? WifiStatus(WifiStatusError) : c->status;
        if(results && status == WifiStatusOk) {
            std::memcpy(results, c->results, sizeof(WifiScanResult) * c->count);
            *count = c->count;
        }
    }
    call_release(c);
    return status;
}

// ---- requests ----

void api_resume(Wifi* wifi);

void api_resume_pending(void* context) {
    api_resume(static_cast<Wifi*>(context));
}

// wifi_api_unlock: the caller learns the result (unless it already holds one), the queue moves on.
void complete(Wifi* wifi, WifiStatus status) {
    WifiMessage& r = wifi->request;
    teko_event_loop_timer_stop(wifi->answer_timer);
    if(r.status && *r.status == WifiStatusMax) *r.status = status;
    if(r.lock) api_lock_unlock(r.lock);
    if(r.call) call_release(r.call);
    if(!r.is_priority) {
        WifiMessage served;
        teko_message_queue_get(wifi->api_queue, &served, 0);
    } else if(teko_message_queue_get_count(wifi->api_queue) > 0) {
        teko_event_loop_pend_callback(wifi->loop, api_resume_pending, wifi);
    }
    wifi->in_progress = false;
}

void refuse(Wifi* wifi, WifiStatus status) {
    TEKO_LOG_E(WIFI_TAG, "Request type: %d failed with status: %d", wifi->request.request_type, status);
    complete(wifi, status);
}

// A Connect or Disconnect that ends without the peer's success leaves the network.
void leave_after_failure(Wifi* wifi) {
    const WifiRequestType type = wifi->request.request_type;
    if(type != WifiRequestTypeConnect && type != WifiRequestTypeDisconnect) return;
    const WifiState state = current_state(wifi);
    if(state == WifiStateDisconnecting) wifi_net_down(wifi->net);
    if(state == WifiStateConnecting || state == WifiStateDisconnecting) transition(wifi, WifiStateDisconnected);
}

void send(Wifi* wifi) {
    const WifiRequestType type = wifi->request.request_type;
    wifi_request_frame_build(wifi->frame, type,
                             type == WifiRequestTypeConnect ? &wifi->request.connect_message.credentials : nullptr);
    const size_t sent =
        wifi->control ? intercom_tx(wifi->control, wifi->frame, sizeof(wifi->frame), kSendTimeoutMs) : 0;
    if(sent < sizeof(wifi->frame)) {
        // The state set before the send would otherwise stay, with nothing on its way to the peer.
        leave_after_failure(wifi);
        refuse(wifi, WifiStatusTimeout);
        return;
    }
    teko_event_loop_timer_start(wifi->answer_timer, kAnswerTimeoutMs[type]);
}

void response_receiver(const uint8_t* data, size_t size, void* context) {
    auto* wifi = static_cast<Wifi*>(context);
    if(size != WIFI_RESPONSE_FRAME_SIZE) {
        TEKO_LOG_E(WIFI_TAG, "Dropped response: %u bytes", unsigned(size));
        return;
    }
    if(teko_message_queue_put(wifi->response_queue, data, kResponsePostTimeoutMs) != TekoStatusOk) {
        TEKO_LOG_E(WIFI_TAG, "BUG: response queue overrun");
    }
}

void process_disconnect(Wifi* wifi) {
    TEKO_LOG_I(WIFI_TAG, "Disconnecting");
    transition(wifi, WifiStateDisconnecting);
    send(wifi);
}

void process_request(Wifi* wifi) {
    WifiMessage& r = wifi->request;
    const WifiStatus admission = admit(wifi, r.request_type);
    if(admission != WifiStatusOk) {
        refuse(wifi, admission);
        return;
    }
    switch(r.request_type) {
    case WifiRequestTypeInit:
        TEKO_LOG_I(WIFI_TAG, "Initializing");
        if(!wifi->control) {
            wifi->control =
                intercom_channel_open(wifi->intercom, IntercomChannelIdWifiControl, response_receiver, wifi);
        }
        send(wifi);
        break;
    case WifiRequestTypeScan:
        send(wifi);
        break;
    case WifiRequestTypeConnect:
        transition(wifi, WifiStateConnecting, &r.connect_message.credentials);
        TEKO_LOG_I(WIFI_TAG, "Connecting to \"%s\"", r.connect_message.credentials.ssid);
        send(wifi);
        break;
    case WifiRequestTypeDisconnect:
        process_disconnect(wifi);
        break;
    case WifiRequestTypeForget:
        TEKO_LOG_I(WIFI_TAG, "Forgetting saved network");
        wifi_settings_reset();
        complete(wifi, WifiStatusOk);
        break;
    case WifiRequestTypeDeinit:
        TEKO_LOG_W(WIFI_TAG, "Deinitializing due to error");
        wifi_net_down(wifi->net);
        transition(wifi, WifiStateUnknown);
        complete(wifi, WifiStatusOk);
        break;
    default:
        refuse(wifi, WifiStatusError);
        break;
    }
}

void api_resume(Wifi* wifi) {
    if(wifi->in_progress) return;
    WifiMessage message;
    if(teko_message_queue_peek(wifi->api_queue, &message, 0) != TekoStatusOk) return;
    // The message stays in the queue while it is served: callers behind it wait for their turn.
    wifi->request = message;
    wifi->in_progress = true;
    process_request(wifi);
}

void auto_connect(void* context) {
    auto* wifi = static_cast<Wifi*>(context);
    WifiSettings settings;
    wifi_settings_load(&settings);
    if(settings.credentials.ssid[0] == '\0') {
        TEKO_LOG_I(WIFI_TAG, "No SSID specified");
        return;
    }
    schedule_connect_request(wifi, &settings.credentials, &settings.ip_config);
}

void process_response(Wifi* wifi, const WifiResponse& response) {
    WifiMessage& r = wifi->request;
    if(response.status != WifiStatusOk) {
        TEKO_LOG_E(WIFI_TAG, "Request type: %d failed with status: %d", r.request_type, response.status);
        leave_after_failure(wifi);
        complete(wifi, response.status);
        return;
    }
    switch(r.request_type) {
    case WifiRequestTypeInit:
        wifi_net_init(wifi->net, response.hw_address);
        transition(wifi, WifiStateDisconnected);
        teko_event_loop_pend_callback(wifi->loop, auto_connect, wifi);
        complete(wifi, WifiStatusOk);
        break;
    case WifiRequestTypeScan: {
        const uint8_t n =
            response.scan.count < r.scan_message.max_count ? response.scan.count : r.scan_message.max_count;
        std::memcpy(r.scan_message.data, response.scan.results, sizeof(WifiScanResult) * n);
        *r.scan_message.count = n;
        complete(wifi, WifiStatusOk);
        break;
    }
    case WifiRequestTypeConnect:
        if(go_connected(wifi, &r.connect_message.ip_config)) {
            // What was asked for is saved, not what DHCP gave.
            WifiSettings settings = {r.connect_message.credentials, r.connect_message.ip_config};
            if(!wifi_settings_save(&settings)) TEKO_LOG_E(WIFI_TAG, "Failed to save the network");
            complete(wifi, WifiStatusOk);
        } else {
            // The caller learns that the address failed; the peer is told to leave first.
            if(r.status && *r.status == WifiStatusMax) *r.status = WifiStatusConfigurationFailed;
            r.request_type = WifiRequestTypeDisconnect;
            process_disconnect(wifi);
        }
        break;
    case WifiRequestTypeDisconnect:
        wifi_net_down(wifi->net);
        transition(wifi, WifiStateDisconnected);
        complete(wifi, WifiStatusOk);
        break;
    default:
        complete(wifi, WifiStatusError);
        break;
    }
}

void process_backend_info(Wifi* wifi, const WifiResponse& response) {
    WifiInfo info;
    teko_state_get(wifi->state, &info);
    const uint8_t reported = response.backend.state;
    if(info.state == WifiStateConnected && reported == WifiBackendStateReconnecting) {
        TEKO_LOG_W(WIFI_TAG, "Disconnected from \"%s\", trying to reconnect", info.ssid);
        wifi_net_down(wifi->net);
        transition(wifi, WifiStateReconnecting);
    } else if(info.state == WifiStateReconnecting && reported == WifiBackendStateConnected) {
        TEKO_LOG_I(WIFI_TAG, "Reconnected to \"%s\"", info.ssid);
        // The configuration obtained at the last connect: DHCP again when it came from DHCP.
        if(!go_connected(wifi, &info.ip_config)) schedule_disconnect_request(wifi);
    } else if(info.state == WifiStateReconnecting && reported == WifiBackendStateDisconnected) {
        transition(wifi, WifiStateDisconnected);
    }
    auto* held = static_cast<WifiInfo*>(teko_state_acquire(wifi->state));
    std::memcpy(held->bssid, response.backend.bssid, sizeof(held->bssid));
    held->channel = response.backend.channel;
    held->rssi = response.backend.rssi;
    teko_state_release(wifi->state);
}

// ---- event loop ----

void on_api_queue(TekoEventLoopObject, void* context) {
    api_resume(static_cast<Wifi*>(context));
}

void on_priority_queue(TekoEventLoopObject, void* context) {
    auto* wifi = static_cast<Wifi*>(context);
    WifiMessage message;
    if(teko_message_queue_get(wifi->priority_queue, &message, 0) != TekoStatusOk) return;
    if(wifi->in_progress) {
        teko_message_queue_reset(wifi->response_queue);
        complete(wifi, WifiStatusError);
    }
    wifi->request = message;
    wifi->in_progress = true;
    process_request(wifi);
}

void on_response_queue(TekoEventLoopObject, void* context) {
    auto* wifi = static_cast<Wifi*>(context);
    // The service thread's alone: together too large for its stack, which the interface's output shares.
    static uint8_t frame[WIFI_RESPONSE_FRAME_SIZE];
    static WifiResponse response;
    if(teko_message_queue_get(wifi->response_queue, frame, 0) != TekoStatusOk) return;
    const char* reason = nullptr;
    const char* note = nullptr;
    const WifiResponseVerdict verdict = wifi_response_decode(frame, sizeof(frame), wifi->in_progress,
                                                             wifi->request.request_type, &response, &reason, &note);
    if(note) TEKO_LOG_W(WIFI_TAG, "Response type %u: %s", frame[0], note);
    switch(verdict) {
    case WifiResponseVerdictDrop:
        TEKO_LOG_E(WIFI_TAG, "Dropped response of type %u: %s", frame[0], reason);
        break;
    case WifiResponseVerdictReport:
        process_backend_info(wifi, response);
        break;
    case WifiResponseVerdictAnswer:
        teko_event_loop_timer_stop(wifi->answer_timer);
        process_response(wifi, response);
        break;
    }
}

void on_event_queue(TekoEventLoopObject, void* context) {
    auto* wifi = static_cast<Wifi*>(context);
    WifiEvent event;
    if(teko_message_queue_get(wifi->event_queue, &event, 0) != TekoStatusOk) return;
    if(event.type == WifiEventTypeDeviceNameInfo) {
        event.device_name.name[DEVICE_NAME_MAX_LENGTH] = '\0';
        wifi_net_set_hostname(wifi->net, event.device_name.name);
    }
}

void on_answer_timeout(void* context) {
    auto* wifi = static_cast<Wifi*>(context);
    if(!wifi->in_progress) return;
    const WifiRequestType type = wifi->request.request_type;
    TEKO_LOG_E(WIFI_TAG, "Request type: %d got no answer in %lu ms", type,
               static_cast<unsigned long>(kAnswerTimeoutMs[type]));
    leave_after_failure(wifi);
    // Without an Init the co-processor's Wi-Fi would stay unusable for the whole run.
    if(type == WifiRequestTypeInit) teko_event_loop_timer_start(wifi->init_retry_timer, kInitRetryMs);
    complete(wifi, WifiStatusError);
}

void on_init_retry(void* context) {
    auto* wifi = static_cast<Wifi*>(context);
    if(current_state(wifi) == WifiStateUnknown) post_priority(wifi, WifiRequestTypeInit);
}

// ---- what other services tell it ----

void on_link_status(const void* value, void* context) {
    auto* wifi = static_cast<Wifi*>(context);
    const uint8_t status = *static_cast<const uint8_t*>(value);
    if(status == IntercomStatusOk) {
        post_priority(wifi, WifiRequestTypeInit);
    } else if(status != IntercomStatusUnknown) {
        post_priority(wifi, WifiRequestTypeDeinit);
    }
}

void on_device_name(const void* value, void* context) {
    auto* wifi = static_cast<Wifi*>(context);
    WifiEvent event = {};
    event.type = WifiEventTypeDeviceNameInfo;
    std::memcpy(&event.device_name, value, sizeof(DeviceNameInfo));
    if(teko_message_queue_put(wifi->event_queue, &event, 0) != TekoStatusOk) {
        TEKO_LOG_W(WIFI_TAG, "Failed to deliver event");
    }
}

void on_power_event(const void* message, void* context) {
    auto* wifi = static_cast<Wifi*>(context);
    if(static_cast<const PowerEvent*>(message)->type != PowerEventShutdown) return;
    WifiMessage request = {};
    request.request_type = WifiRequestTypeDisconnect;
    call(wifi, &request, kShutdownPostMs, kShutdownAnswerMs);
}

Wifi* wifi_alloc() {
    auto* wifi = static_cast<Wifi*>(calloc(1, sizeof(Wifi)));
    wifi->loop = teko_event_loop_alloc();
    wifi->api_queue = teko_message_queue_alloc(1, sizeof(WifiMessage));
    wifi->event_queue = teko_message_queue_alloc(kEventQueueDepth, sizeof(WifiEvent));
    wifi->priority_queue = teko_message_queue_alloc(1, sizeof(WifiMessage));
    wifi->response_queue = teko_message_queue_alloc(kResponseQueueDepth, WIFI_RESPONSE_FRAME_SIZE);
    wifi->state = teko_state_alloc(sizeof(WifiInfo));
    wifi->net = wifi_net_alloc();
    wifi->answer_timer = teko_event_loop_timer_alloc(wifi->loop, on_answer_timeout, TekoEventLoopTimerTypeOnce, wifi);
    wifi->init_retry_timer = teko_event_loop_timer_alloc(wifi->loop, on_init_retry, TekoEventLoopTimerTypeOnce, wifi);
    return wifi;
}

} // namespace

extern "C" {

int32_t wifi_srv(void*) {
    Wifi* wifi = wifi_alloc();
    teko_event_loop_subscribe_message_queue(wifi->loop, wifi->api_queue,
                                            TekoEventLoopEvent(TekoEventLoopEventIn | TekoEventLoopEventFlagEdge),
                                            on_api_queue, wifi);
    teko_event_loop_subscribe_message_queue(wifi->loop, wifi->event_queue, TekoEventLoopEventIn, on_event_queue, wifi);
    teko_event_loop_subscribe_message_queue(wifi->loop, wifi->priority_queue, TekoEventLoopEventIn, on_priority_queue,
                                            wifi);
    teko_event_loop_subscribe_message_queue(wifi->loop, wifi->response_queue, TekoEventLoopEventIn, on_response_queue,
                                            wifi);
    // Published before the waits below: the network's start-up hook, which makes the record waited for here,
    // finds this one there or its DNS record never follows the cell. Requests wait in the queue until the loop runs.
    teko_record_create(RECORD_WIFI, wifi);
    wifi->intercom = static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM));
    auto* power = static_cast<Power*>(teko_record_open(RECORD_POWER));
    teko_pubsub_subscribe(power_get_pubsub(power), on_power_event, wifi);
    network_init_current_thread(static_cast<Network*>(teko_record_open(RECORD_NETWORK)));
    auto* device_name = static_cast<DeviceName*>(teko_record_open(RECORD_DEVICE_NAME));
    teko_state_subscribe(device_name_get_state(device_name), on_device_name, wifi);
    teko_state_subscribe(intercom_get_state(wifi->intercom), on_link_status, wifi);
    teko_event_loop_run(wifi->loop);
    teko_crash("Service threads MUST NOT return");
}

TekoState* wifi_get_state(Wifi* wifi) {
    teko_check(wifi);
    return wifi->state;
}

WifiStatus wifi_get_info(Wifi* wifi, WifiInfo* info) {
    teko_check(wifi && info);
    teko_state_get(wifi->state, info);
    return WifiStatusOk;
}

WifiStatus wifi_scan(Wifi* wifi, WifiScanResult* results, uint8_t* count, uint8_t max_count) {
    teko_check(wifi && results && count);
    teko_check(max_count > 0);
    WifiMessage message = {};
    message.request_type = WifiRequestTypeScan;
    message.scan_message.max_count = max_count < WIFI_SCAN_RESULTS_MAX ? max_count : WIFI_SCAN_RESULTS_MAX;
    *count = 0;
    return call(wifi, &message, kPostTimeoutMs, kCallAnswerLimitMs, results, count);
}

WifiStatus wifi_connect(Wifi* wifi, const WifiCredentials* credentials, const WifiIpConfig* ip_config) {
    teko_check(wifi && credentials && ip_config);
    WifiMessage message = {};
    message.request_type = WifiRequestTypeConnect;
    message.connect_message.credentials = *credentials;
    message.connect_message.credentials.ssid[WIFI_SSID_SIZE - 1] = '\0';
    message.connect_message.credentials.passphrase[WIFI_PASSPHRASE_SIZE - 1] = '\0';
    message.connect_message.ip_config = *ip_config;
    return call(wifi, &message, kPostTimeoutMs, kCallAnswerLimitMs);
}

WifiStatus wifi_disconnect(Wifi* wifi) {
    WifiMessage message = {};
    message.request_type = WifiRequestTypeDisconnect;
    return call(wifi, &message, kPostTimeoutMs, kCallAnswerLimitMs);
}

WifiStatus wifi_forget(Wifi* wifi) {
    WifiMessage message = {};
    message.request_type = WifiRequestTypeForget;
    return call(wifi, &message, kPostTimeoutMs, kCallAnswerLimitMs);
}

} // extern "C"
