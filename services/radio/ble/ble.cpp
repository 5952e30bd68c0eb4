// The BLE service "BleSrv": one system command at a time to the co-processor on channel 5, the mirror of six GATT
// services, the status and its hub.

#include "ble_i.h"

#include <intercom.h>

#include <core/api_lock.h>
#include <core/check.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/log.h>
#include <core/record.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kPostMs = 100;
constexpr uint32_t kSendMs = 1000;
constexpr uint32_t kMailboxMs = 100;
// The co-processor is a peer and may stay silent: an answer overdue fails the command instead of holding every
// caller behind it; the mirror's start-up (six services, one answer each) gets the same bound again.
constexpr uint32_t kAnswerMs = 3000;
// A caller's bound: above the answer's, so it only ends a wait on a service that is stuck or far behind.
constexpr uint32_t kCallMs = 8000;
constexpr uint32_t kCommandQueueDepth = 10;
constexpr uint32_t kServiceQueueDepth = 6;
constexpr size_t kMailboxSize = 1019;

enum : uint32_t {
    kEventFrame = 1,
    kEventLost = 2,
    kEventLinkOk = 4,
    kEventLinkError = 8,
};

// A waiting caller and the command share it; whoever lets go last frees it.
struct BleCall {
    std::atomic<int> holders;
    TekoApiLock lock;
    bool result;
    size_t data_size;
    uint8_t data[BLE_STATE_SIZE];
};

struct BleCommand {
    uint8_t command_code;
    BleCall* call; // null: nobody waits (internal)
    size_t data_size;
    uint8_t data[BLE_STATE_SIZE];
};

void call_release(BleCall* call) {
    if(call->holders.fetch_sub(1) != 1) return;
    api_lock_free(call->lock);
    free(call);
}

} // namespace

struct Ble {
    BleServiceStatus status;
    TekoEventLoop* loop;
    TekoSemaphore* mailbox_lock;
    uint8_t mailbox[kMailboxSize];
    size_t mailbox_size;
    TekoMessageQueue* command_queue;
    bool in_progress;
    BleCommand current;
    uint8_t frame[BLE_FRAME_HEADER_SIZE + BLE_STATE_SIZE + 1];
    TekoEventLoopTimer* answer_timer;
    bool init_wait;
    TekoMessageQueue* service_queue;
    Intercom* intercom;
    IntercomChannel* channel;
    char error[96];
    BleServiceObject* services[BLE_SERVICE_COUNT];
    char remote_device_address[BLE_ADDRESS_SIZE];
    bool phone_trusted;
    TekoPubSub* on_status_change;
};

namespace {

void publish(Ble* ble, BleServiceStatus status, const char* address) {
    BleState state = {};
    state.status = status;
    if(address) {
        std::memcpy(state.remote_device_address, address, BLE_ADDRESS_SIZE);
        state.remote_device_address[BLE_ADDRESS_SIZE - 1] = '\0';
    }
    teko_pubsub_publish(ble->on_status_change, &state);
}

void serve_pending(void* context);

// Completes the command in progress; without one, nothing is waiting for this answer.
void complete(Ble* ble, bool result, const uint8_t* data = nullptr, size_t size = 0) {
    if(!ble->in_progress) {
        TEKO_LOG_W(BLE_ENGINE_TAG, "No command, skip");
        return;
    }
    teko_event_loop_timer_stop(ble->answer_timer);
    BleCall* call = ble->current.call;
    if(call) {
        if(data && size != call->data_size) {
            TEKO_LOG_W(BLE_ENGINE_TAG, "Buffer size not equal to data size!!!");
            result = false;
        } else if(data && size) {
            std::memcpy(call->data, data, size);
        }
        call->result = result;
        api_lock_unlock(call->lock);
        call_release(call);
    }
    ble->in_progress = false;
    ble->init_wait = false;
    std::memset(ble->frame, 0, sizeof(ble->frame));
    teko_event_loop_pend_callback(ble->loop, serve_pending, ble);
}

void fail_in_progress(Ble* ble) {
    if(ble->in_progress) complete(ble, false);
}

bool post(Ble* ble, uint8_t code, BleCall* call, const uint8_t* data, size_t size) {
    teko_check(code >= BleCommandInit && code <= BleCommandForgetPairing);
    BleCommand command = {};
    command.command_code = code;
    command.call = call;
    command.data_size = size;
    if(size) std::memcpy(command.data, data, size);
    return teko_message_queue_put(ble->command_queue, &command, kPostMs) == TekoStatusOk;
}

void post_internal(Ble* ble, uint8_t code) {
    if(!post(ble, code, nullptr, nullptr, 0)) TEKO_LOG_W(BLE_ENGINE_TAG, "Command queue full, %u dropped", code);
}

void set_error(Ble* ble, const char* text) {
    std::snprintf(ble->error, sizeof(ble->error), "%s", text);
    ble->status = BleServiceStatusError;
}

void deinit_services(Ble* ble) {
    for(BleServiceObject* service : ble->services) {
        if(service) ble_service_deinit(service);
    }
}

// ---- the system commands ----

enum class Step { Sent, Done };

Step send_frame(Ble* ble) {
    const BleCommand& c = ble->current;
    BleFrameHeader header = {
        false, c.command_code, 0, 0, BleIntercomFrameSourceSystem, BleIntercomFrameTypeRequest, uint32_t(c.data_size)};
    ble_frame_header_write(ble->frame, &header);
    if(c.data_size) std::memcpy(ble->frame + BLE_FRAME_HEADER_SIZE, c.data, c.data_size);
    const size_t size = BLE_FRAME_HEADER_SIZE + c.data_size;
    const size_t sent = ble->channel ? intercom_tx(ble->channel, ble->frame, size, kSendMs) : 0;
    if(sent < size) {
        complete(ble, false);
        return Step::Done;
    }
    teko_event_loop_timer_start(ble->answer_timer, kAnswerMs);
    return Step::Sent;
}

Step request_step(Ble* ble) {
    const BleServiceStatus status = ble->status;
    switch(ble->current.command_code) {
    case BleCommandInit:
        if(status == BleServiceStatusReset) {
            ble->status = BleServiceStatusInitialization;
            return send_frame(ble);
        }
        if(status == BleServiceStatusError) TEKO_LOG_W(BLE_U5_TAG, "No init, error occurred");
        complete(ble, status >= BleServiceStatusReady && status <= BleServiceStatusConnected);
        return Step::Done;
    case BleCommandDeinit:
        if(status != BleServiceStatusError) {
            set_error(ble, "Intercom error");
            deinit_services(ble);
        }
        complete(ble, false);
        return Step::Done;
    case BleCommandEnable:
        if(status == BleServiceStatusError) {
            TEKO_LOG_W(BLE_U5_TAG, "No enable, error occurred");
            complete(ble, false);
            return Step::Done;
        }
        if(status == BleServiceStatusConnected) {
            complete(ble, true);
            return Step::Done;
        }
        return send_frame(ble);
    case BleCommandDisable:
        if(status == BleServiceStatusError) {
            TEKO_LOG_W(BLE_U5_TAG, "No disable, error occurred");
            complete(ble, false);
            return Step::Done;
        }
        return send_frame(ble);
    case BleCommandGetStatus:
        if(status == BleServiceStatusError) {
            TEKO_LOG_W(BLE_U5_TAG, "No status, error occurred");
            complete(ble, false);
            return Step::Done;
        }
        return send_frame(ble);
    case BleCommandForgetPairing:
        return send_frame(ble);
    default:
        // SetStatus is the peer's alone.
        complete(ble, false);
        return Step::Done;
    }
}

void serve(Ble* ble) {
    if(ble->in_progress) return;
    BleCommand command;
    if(teko_message_queue_get(ble->command_queue, &command, 0) != TekoStatusOk) return;
    ble->current = command;
    ble->in_progress = true;
    request_step(ble);
}

void serve_pending(void* context) {
    serve(static_cast<Ble*>(context));
}

void on_command_queue(TekoEventLoopObject, void* context) {
    serve(static_cast<Ble*>(context));
}

void on_answer_timeout(void* context) {
    auto* ble = static_cast<Ble*>(context);
    if(!ble->in_progress) return;
    const uint8_t code = ble->current.command_code;
    TEKO_LOG_W(BLE_U5_TAG, "Command %u got no answer in %lu ms", code, static_cast<unsigned long>(kAnswerMs));
    // Without the mirror there is nothing to serve until the next start.
    if(code == BleCommandInit) {
        set_error(ble, "Init got no answer");
        deinit_services(ble);
    }
    complete(ble, false);
}

void init_wait_step(Ble* ble) {
    if(!ble->init_wait) return;
    for(BleServiceObject* service : ble->services) {
        if(!ble_service_is_ready(service)) return;
    }
    ble->status = BleServiceStatusReady;
    ble->init_wait = false;
    if(ble_settings_load_enabled()) post_internal(ble, BleCommandEnable);
    complete(ble, true);
}

void handle_set_status(Ble* ble, const BleFrameHeader& h, const uint8_t* data) {
    if(!h.result) {
        ble->status = BleServiceStatusError;
        TEKO_LOG_W(BLE_U5_TAG, "Failed to get state from remote");
    } else if(ble->status == BleServiceStatusError) {
        TEKO_LOG_W(BLE_U5_TAG, "Local service error");
    } else if(data[0] == BleServiceStatusError) {
        ble->status = BleServiceStatusError;
        TEKO_LOG_W(BLE_U5_TAG, "Remote service error");
    } else {
        // A phone that comes while the radio is open to new ones has not been paired: a connection needs no
        // credential, so its requests over the repeater are decided on as a remote client's.
        if(data[0] == BleServiceStatusConnected && ble->status != BleServiceStatusConnected)
            ble->phone_trusted = ble->status == BleServiceStatusConnectable;
        ble->status = data[0];
    }
    if(ble->status != BleServiceStatusConnected) ble->phone_trusted = false;
    if(h.data_size < BLE_STATE_SIZE) return;
    // An address without its terminator keeps its first 17 characters.
    std::memcpy(ble->remote_device_address, data + 1, BLE_ADDRESS_SIZE);
    ble->remote_device_address[BLE_ADDRESS_SIZE - 1] = '\0';
    publish(ble, data[0], ble->remote_device_address);
}

void response_step(Ble* ble, const BleFrameHeader& h, const uint8_t* data) {
    if(!ble->in_progress || ble->current.command_code != h.command) {
        TEKO_LOG_W(BLE_ENGINE_TAG, "No command, skip");
        return;
    }
    switch(h.command) {
    case BleCommandInit:
        if(!h.result) {
            set_error(ble, "Init refused by remote");
            complete(ble, false);
            return;
        }
        teko_event_loop_timer_start(ble->answer_timer, kAnswerMs);
        ble->init_wait = true;
        for(BleServiceObject* service : ble->services) ble_service_enqueue_init(service);
        return;
    case BleCommandEnable:
        if(h.result && h.data_size == 1) {
            ble->status = data[0];
            ble_settings_save_enabled(true);
        }
        ble_http_repeater_start(ble);
        complete(ble, h.result);
        publish(ble, ble->status, nullptr);
        return;
    case BleCommandDisable:
        ble->status = h.result ? BleServiceStatus(BleServiceStatusReady) : BleServiceStatus(BleServiceStatusError);
        ble_settings_save_enabled(false);
        ble_http_repeater_stop();
        complete(ble, h.result);
        publish(ble, ble->status, nullptr);
        return;
    case BleCommandGetStatus: {
        bool result = h.result;
        if(!h.result) {
            ble->status = BleServiceStatusError;
            TEKO_LOG_W(BLE_U5_TAG, "Failed to get state from remote");
        } else if(ble->status == BleServiceStatusError) {
            TEKO_LOG_W(BLE_U5_TAG, "Local service error");
            result = false;
        } else if(h.data_size >= 1 && data[0] == BleServiceStatusError) {
            ble->status = BleServiceStatusError;
            TEKO_LOG_W(BLE_U5_TAG, "Remote service error");
            result = false;
        }
        complete(ble, result, data, h.data_size);
        return;
    }
    case BleCommandForgetPairing:
        complete(ble, h.result);
        return;
    default:
        return;
    }
}

void run_system_frame(Ble* ble, const uint8_t* frame, size_t size) {
    BleFrameHeader h;
    const char* reason = ble_frame_check(frame, size, &h);
    if(reason) {
        TEKO_LOG_W(BLE_U5_TAG, "Frame dropped: %s", reason);
        return;
    }
    const uint8_t* data = frame + BLE_FRAME_HEADER_SIZE;
    if(h.frame_type == BleIntercomFrameTypeResponse) {
        response_step(ble, h, data);
    } else if(h.command == BleCommandSetStatus) {
        handle_set_status(ble, h, data);
    } else {
        // The peer asks for a command as the firmware would start it.
        post_internal(ble, h.command);
    }
}

// ---- the mirror's messages ----

void on_service_queue(TekoEventLoopObject, void* context) {
    auto* ble = static_cast<Ble*>(context);
    BleServiceObjectMessage* message = nullptr;
    if(teko_message_queue_get(ble->service_queue, &message, 0) != TekoStatusOk) return;
    BleServiceObject* service = message->service;
    bool held_back = false;
    const bool ok = ble_service_process(message, &held_back);
    if(held_back) return;
    if(!ok && !ble_service_is_ready(service)) {
        std::snprintf(ble->error, sizeof(ble->error), "%s - %s", ble_service_get_name(service),
                      ble_service_get_error(service));
        TEKO_LOG_W(BLE_TAG, "Error: %s", ble->error);
        ble->status = BleServiceStatusError;
        fail_in_progress(ble);
        return;
    }
    init_wait_step(ble);
}

size_t service_send(const uint8_t* frame, size_t size, void* context) {
    auto* ble = static_cast<Ble*>(context);
    return ble->channel ? intercom_tx(ble->channel, frame, size, kSendMs) : 0;
}

// ---- the link ----

void rx_callback(const uint8_t* data, size_t size, void* context) {
    auto* ble = static_cast<Ble*>(context);
    if(size >= 9 && data[8] != BleIntercomFrameSourceSystem) {
        BleFrameHeader h;
        const char* reason = ble_frame_check(data, size, &h);
        if(reason) {
            TEKO_LOG_W(BLE_U5_TAG, "Service frame dropped: %s", reason);
            return;
        }
        if(ble->services[h.service_index]) ble_service_process_mailbox(ble->services[h.service_index], data, size);
        return;
    }
    if(teko_semaphore_acquire(ble->mailbox_lock, kMailboxMs) != TekoStatusOk) {
        TEKO_LOG_W(BLE_U5_TAG, "Packet lost!");
        teko_event_loop_set_custom_event(ble->loop, kEventLost);
        return;
    }
    ble->mailbox_size = size < kMailboxSize ? size : kMailboxSize;
    std::memcpy(ble->mailbox, data, ble->mailbox_size);
    teko_event_loop_set_custom_event(ble->loop, kEventFrame);
}

void on_custom_events(uint32_t events, void* context) {
    auto* ble = static_cast<Ble*>(context);
    if(events & kEventLinkOk) {
        if(!ble->channel) ble->channel = intercom_channel_open(ble->intercom, IntercomChannelIdBle, rx_callback, ble);
        for(size_t i = 0; i < BLE_SERVICE_COUNT; i++) {
            if(!ble->services[i])
                ble->services[i] = ble_service_alloc(&ble_service_config[i], ble->service_queue, service_send, ble);
        }
        post_internal(ble, BleCommandInit);
    }
    if(events & kEventLinkError) {
        fail_in_progress(ble);
        post_internal(ble, BleCommandDeinit);
    }
    if(events & kEventFrame) {
        run_system_frame(ble, ble->mailbox, ble->mailbox_size);
        teko_semaphore_release(ble->mailbox_lock);
    }
    if(events & kEventLost) fail_in_progress(ble);
}

void on_link_status(const void* value, void* context) {
    auto* ble = static_cast<Ble*>(context);
    const uint8_t status = *static_cast<const uint8_t*>(value);
    if(status == IntercomStatusOk) teko_event_loop_set_custom_event(ble->loop, kEventLinkOk);
    else if(status != IntercomStatusUnknown) teko_event_loop_set_custom_event(ble->loop, kEventLinkError);
}

// A blocking call: false when the queue stays full, when the service does not answer within its bound, or when
// the command failed.
bool call(Ble* ble, uint8_t code, uint8_t* data, size_t size) {
    teko_check(ble);
    auto* c = static_cast<BleCall*>(calloc(1, sizeof(BleCall)));
    c->holders = 2;
    c->lock = api_lock_alloc_locked();
    c->data_size = size;
    if(!post(ble, code, c, data, size)) {
        TEKO_LOG_W(BLE_ENGINE_TAG, "Command queue full, %u refused", code);
        call_release(c);
        call_release(c);
        return false;
    }
    const uint32_t bits = teko_event_flag_wait(c->lock, TEKO_API_LOCK_EVENT, TekoFlagWaitAny, kCallMs);
    bool result = false;
    if(bits & TekoFlagError) {
        TEKO_LOG_W(BLE_ENGINE_TAG, "Command %u: no answer from the service", code);
    } else {
        result = c->result;
        if(result && size) std::memcpy(data, c->data, size);
    }
    call_release(c);
    return result;
}

} // namespace

extern "C" {

int32_t ble_srv(void*) {
    auto* ble = static_cast<Ble*>(calloc(1, sizeof(Ble)));
    ble->status = BleServiceStatusReset;
    ble->loop = teko_event_loop_alloc();
    ble->mailbox_lock = teko_semaphore_alloc(1, 1);
    ble->command_queue = teko_message_queue_alloc(kCommandQueueDepth, sizeof(BleCommand));
    ble->service_queue = teko_message_queue_alloc(kServiceQueueDepth, sizeof(BleServiceObjectMessage*));
    ble->answer_timer = teko_event_loop_timer_alloc(ble->loop, on_answer_timeout, TekoEventLoopTimerTypeOnce, ble);
    ble->on_status_change = teko_pubsub_alloc();
    ble_http_repeater_init();
    teko_event_loop_subscribe_message_queue(ble->loop, ble->command_queue,
                                            TekoEventLoopEvent(TekoEventLoopEventIn | TekoEventLoopEventFlagEdge),
                                            on_command_queue, ble);
    teko_event_loop_subscribe_message_queue(ble->loop, ble->service_queue, TekoEventLoopEventIn, on_service_queue, ble);
    teko_event_loop_set_custom_event_callback(ble->loop, on_custom_events, ble);
    ble->intercom = static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM));
    teko_state_subscribe(intercom_get_state(ble->intercom), on_link_status, ble);
    teko_record_create(RECORD_BLE, ble);
    teko_event_loop_run(ble->loop);
    teko_crash("Service threads MUST NOT return");
}

TekoPubSub* ble_get_pubsub(Ble* ble) {
    teko_check(ble);
    return ble->on_status_change;
}

bool ble_get_state(Ble* ble, BleState* state) {
    teko_check(ble && state);
    uint8_t data[BLE_STATE_SIZE] = {};
    const bool ok = call(ble, BleCommandGetStatus, data, sizeof(data));
    state->status = data[0];
    std::memcpy(state->remote_device_address, data + 1, BLE_ADDRESS_SIZE);
    state->remote_device_address[BLE_ADDRESS_SIZE - 1] = '\0';
    return ok;
}

bool ble_phone_is_trusted(Ble* ble) {
    teko_check(ble);
    return ble->phone_trusted;
}

// ---- the UART services ----

namespace {

BleServiceObject* uart_service(Ble* ble, BleUartChannel channel) {
    teko_check(ble && (channel == BleUartChannelNordic || channel == BleUartChannelHM10));
    return ble->services[channel == BleUartChannelNordic ? BleServiceIndexNordicUart : BleServiceIndexHm10Uart];
}

constexpr uint16_t kUartRx = 0, kUartTx = 1, kUartCnt = 2;

} // namespace

bool ble_uart_tx_data(Ble* ble, BleUartChannel channel, const uint8_t* data, size_t size) {
    BleServiceObject* service = uart_service(ble, channel);
    return service && ble_service_write_data(service, kUartTx, data, size);
}

void ble_uart_set_rx_callback(Ble* ble, BleUartChannel channel, BleUartRxCallback callback, void* context) {
    if(BleServiceObject* service = uart_service(ble, channel))
        ble_service_set_update_callback(service, kUartRx, callback, context);
}

void ble_uart_set_tx_done_callback(Ble* ble, BleUartChannel channel, BleUartTxDoneCallback callback, void* context) {
    if(BleServiceObject* service = uart_service(ble, channel))
        ble_service_set_tx_done_callback(service, kUartTx, callback, context);
}

void ble_uart_set_session_callback(Ble* ble, BleUartRxCallback callback, void* context) {
    if(BleServiceObject* service = uart_service(ble, BleUartChannelNordic))
        ble_service_set_update_callback(service, kUartCnt, callback, context);
}

void ble_uart_session_set_value(Ble* ble, uint32_t value) {
    uint8_t bytes[4];
    ble_put32(bytes, value);
    if(BleServiceObject* service = uart_service(ble, BleUartChannelNordic))
        ble_service_write_data(service, kUartCnt, bytes, sizeof(bytes));
}

bool ble_start(Ble* ble) {
    return call(ble, BleCommandEnable, nullptr, 0);
}

bool ble_stop(Ble* ble) {
    return call(ble, BleCommandDisable, nullptr, 0);
}

bool ble_forget(Ble* ble) {
    BleState state = {};
    if(!ble_get_state(ble, &state)) return false;
    if(state.status != BleServiceStatusConnectable && state.status != BleServiceStatusConnected) return false;
    return call(ble, BleCommandForgetPairing, nullptr, 0);
}

} // extern "C"
