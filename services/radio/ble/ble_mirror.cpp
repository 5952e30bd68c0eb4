// The GATT mirror: six service objects whose characteristics follow stop-and-wait with the co-processor, one
// transfer at a time per characteristic, in service frames on channel 5.

#include "ble_i.h"

#include <core/check.h>
#include <core/log.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps a local copy of each service's characteristic values in step with the co-processor. Work
// arrives as queued messages, built from local requests or received frames; ble_service_process
// takes one and, under the service lock, runs an init or run step or parses entries and answers
// them. A successful set takes the characteristic's lock, which is given back when the transfer
// ends, so the lock spans several calls. A service goes from ble_service_alloc to
// ble_service_enqueue_init, is ready once the Init answer arrives, and after an error needs
// ble_service_deinit before another Init.
constexpr uint32_t kCharLockMs = 250;
// Must outlast what a holder may itself wait for: a characteristic (250 ms), the output frame (500
// ms), the queue (100 ms) and, in the init steps, records that are slow to appear.
constexpr uint32_t kServiceLockMs = 5000;
constexpr uint32_t kOutputLockMs = 500;
constexpr uint32_t kEnqueueMs = 100;

struct BleCharacteristicObject {
    // Binary semaphore, not a mutex: the thread that sets a value takes it, and the one that
    // processes the answer may be another.
    TekoSemaphore* lock;
    BleCharacteristicState state;
    // Moves on by one when a transfer ends, whichever side started it.
    uint32_t sequence_num;
    // Capacity of data, fixed when the buffer is allocated; later values may be shorter but not
    // longer.
    uint8_t max_data_size;
    uint8_t data_size;
    uint8_t* data;
    BleCharacteristicUpdateCallback update_cb;
    void* update_ctx;
    BleCharacteristicTxDoneCallback tx_done_cb;
    void* tx_done_ctx;
    const BleCharacteristicConfig* config;
};

} // namespace

struct BleServiceObject {
    bool ready;
    const BleServiceConfig* config;
    BleCharacteristicObject chars[BLE_CHAR_MAX];
    // Carries pointers to heap messages; whoever takes one off owns it until ble_service_process
    // frees it.
    TekoMessageQueue* message_queue;
    TekoMutex* service_lock;
    BleServiceSend send;
    void* send_context;
    TekoSemaphore* output_lock;
    uint8_t output[BLE_FRAME_MAX];
    char error[64];
    void* context;
    // Counts the frames sent whole; ble_service_deinit leaves it running, unlike the
    // characteristics' own numbers.
    uint32_t sequence_num;
    // A Run that came before the service was ready: the latest one's data, run once the service is.
    bool run_pending;
    uint8_t run_data[32];
    size_t run_size;
};

namespace {

void char_release(BleCharacteristicObject* ch) {
    // A value never set holds no lock: its release has nothing to give back.
    if(teko_semaphore_get_count(ch->lock) == 0) teko_semaphore_release(ch->lock);
}

// On success the characteristic stays locked: encode releases it after answering a remote value,
// decode when the peer answers a local one. On failure the lock is given back here and the old
// value stays.
bool set_data_common(BleCharacteristicObject* ch, const uint8_t* data, size_t size, bool remote) {
    if(teko_semaphore_acquire(ch->lock, kCharLockMs) != TekoStatusOk) {
        TEKO_LOG_W(BLE_CHAR_TAG, "%s - Lock failed!", ch->config->name);
        return false;
    }
    // Without an initial size, the first value sets the capacity: after a first set of 12 bytes,
    // 13 are refused and 5 are taken. An empty first value allocates nothing and is refused below.
    if(ch->data == nullptr && size > 0 && size <= 255) {
        ch->data = static_cast<uint8_t*>(calloc(1, size));
        ch->max_data_size = uint8_t(size);
    }
    if(ch->data == nullptr || size > ch->max_data_size) {
        TEKO_LOG_W(BLE_CHAR_TAG, "%s - Unable to set data, wrong size!", ch->config->name);
        char_release(ch);
        return false;
    }
    std::memcpy(ch->data, data, size);
    ch->data_size = uint8_t(size);
    ch->state = remote ? BleCharacteristicStateModifiedRemote : BleCharacteristicStateModifiedLocal;
    // The callback runs with this characteristic's lock and the service lock held, and gets the
    // mirror's own buffer. Setting the same characteristic from inside it would wait out
    // kCharLockMs and fail.
    if(remote && ch->update_cb) ch->update_cb(size, ch->data, ch->update_ctx);
    return true;
}

// Writes one entry (index in bytes 0-1, value size in 2-3, type in 4, sequence number from 5) and
// advances the state, so it must be called once per transfer. A local value goes out as a request
// and keeps its lock; a remote one gets an empty response, which ends the transfer.
size_t encode(BleCharacteristicObject* ch, uint8_t* out) {
    switch(ch->state) {
    case BleCharacteristicStateInit:
    case BleCharacteristicStateModifiedLocal:
        ble_put16(out, ch->config->intercom_index);
        ble_put16(out + 2, ch->data_size);
        out[4] = BleIntercomFrameTypeRequest;
        ble_put32(out + 5, ch->sequence_num);
        if(ch->data_size) std::memcpy(out + BLE_ENTRY_HEADER_SIZE, ch->data, ch->data_size);
        ch->state = BleCharacteristicStateWaitResponse;
        return BLE_ENTRY_HEADER_SIZE + ch->data_size;
    case BleCharacteristicStateModifiedRemote:
        ble_put16(out, ch->config->intercom_index);
        ble_put16(out + 2, 0);
        out[4] = BleIntercomFrameTypeResponse;
        ble_put32(out + 5, ch->sequence_num);
        ch->state = BleCharacteristicStateIdle;
        ch->sequence_num++;
        char_release(ch);
        return BLE_ENTRY_HEADER_SIZE;
    // An idle or waiting characteristic has nothing to send. A full Init send reaches this if the
    // states were not first put back by ble_service_deinit.
    default:
        teko_crash("Wrong encode state");
    }
}

// Takes a response only while waiting for one, and a request only while idle; any other pairing
// leaves the state alone. For a response neither the sequence number nor the value is looked at.
bool decode(BleCharacteristicObject* ch, uint8_t frame_type, uint32_t seq_num, const uint8_t* value, size_t size) {
    const bool response = frame_type == BleIntercomFrameTypeResponse;
    if((response && ch->state != BleCharacteristicStateWaitResponse) ||
       (!response && (frame_type != BleIntercomFrameTypeRequest || ch->state != BleCharacteristicStateIdle))) {
        TEKO_LOG_W(BLE_CHAR_TAG, "%s - DECODE_ERROR!", ch->config->name);
        return false;
    }
    if(response) {
        ch->state = BleCharacteristicStateIdle;
        ch->sequence_num++;
        // Called before the release, so the characteristic is still locked: setting it again from
        // this callback would time out.
        if(ch->tx_done_cb) ch->tx_done_cb(ch->tx_done_ctx);
        char_release(ch);
        return true;
    }
    // A mismatch is logged and the value still taken. With 7 received and 5 held here, the answer
    // carries 5 and the next transfer uses 6.
    if(seq_num != ch->sequence_num) {
        TEKO_LOG_W(BLE_CHAR_TAG, "%s - sequence mismatch %ld != %ld", ch->config->name, long(seq_num),
                   long(ch->sequence_num));
    }
    if(!set_data_common(ch, value, size, true)) {
        TEKO_LOG_W(BLE_CHAR_TAG, "%s - remote set data failed!", ch->config->name);
        return false;
    }
    return true;
}

// A peer's write the mirror could not take: acknowledged in the answer, whose failed result tells the peer.
struct Refusal {
    bool any;
    uint16_t index;
    uint32_t seq_num;
};

// Walks the counted entries and stops at the first one it cannot take; entries before that stay
// applied. Each pass keeps offset at or below size, so the unsigned subtractions cannot wrap.
bool parse_block(BleServiceObject* s, const uint8_t* data, size_t size, Refusal* refusal) {
    if(size < 4) {
        TEKO_LOG_W(BLE_SERVICE_TAG, "%s - block shorter than its count", s->config->name);
        return false;
    }
    const uint32_t count = ble_get32(data);
    size_t offset = 4;
    for(uint32_t i = 0; i < count; i++) {
        if(size - offset < BLE_ENTRY_HEADER_SIZE) {
            TEKO_LOG_W(BLE_SERVICE_TAG, "%s - entry past the end", s->config->name);
            return false;
        }
        const uint8_t* entry = data + offset;
        const uint16_t index = ble_get16(entry);
        const uint16_t value_size = ble_get16(entry + 2);
        const uint32_t seq_num = ble_get32(entry + 5);
        if(index >= s->config->char_count) {
            TEKO_LOG_W(BLE_SERVICE_TAG, "%s - no characteristic %u", s->config->name, unsigned(index));
            return false;
        }
        if(size - offset - BLE_ENTRY_HEADER_SIZE < value_size) {
            TEKO_LOG_W(BLE_SERVICE_TAG, "%s - value past the end", s->config->name);
            return false;
        }
        BleCharacteristicObject* ch = &s->chars[index];
        // Read before decode, which changes the state. If our value for index 1 is waiting for its
        // answer and the peer's request 9 for index 1 comes in, the refusal becomes {true, 1, 9}.
        const bool crossing = entry[4] == BleIntercomFrameTypeRequest && ch->state != BleCharacteristicStateIdle;
        if(!decode(ch, entry[4], seq_num, entry + BLE_ENTRY_HEADER_SIZE, value_size)) {
            if(crossing && refusal) *refusal = {true, index, seq_num};
            return false;
        }
        offset += BLE_ENTRY_HEADER_SIZE + value_size;
    }
    return true;
}

// Sends the chosen characteristics in one frame. False means either that nothing was due or that
// the sending failed; only a failed send clears ready and fills the error text.
bool send_data(BleServiceObject* s, uint8_t command, uint8_t frame_type, bool modified_only,
               const Refusal* refusal = nullptr) {
    const bool refused = refusal && refusal->any;
    size_t count = 0, sum = 0;
    for(uint8_t i = 0; i < s->config->char_count; i++) {
        const BleCharacteristicState st = s->chars[i].state;
        if(!modified_only || st == BleCharacteristicStateModifiedLocal || st == BleCharacteristicStateModifiedRemote) {
            count++;
            // Counts the stored size of remote values too, although their answers carry no value,
            // so the block can end in zero bytes. The entry count, not the block size, tells
            // parse_block where to stop.
            sum += s->chars[i].data_size;
        }
    }
    // This ends an exchange: an incoming answer that leaves nothing modified produces no frame, so
    // answers are not answered in turn.
    if(count == 0 && !refused) return false;
    const size_t block = 4 + BLE_ENTRY_HEADER_SIZE * (count + (refused ? 1 : 0)) + sum;
    if(teko_semaphore_acquire(s->output_lock, kOutputLockMs) != TekoStatusOk) {
        TEKO_LOG_W(BLE_FRAME_TAG, "Failed to lock frame");
        TEKO_LOG_W(BLE_SERVICE_TAG, "Send intercom frame failed");
        return false;
    }
    teko_check(BLE_FRAME_HEADER_SIZE + block <= sizeof(s->output));
    // The refusal entry below does not write its value size and relies on these zeros for it.
    std::memset(s->output, 0, sizeof(s->output));
    uint8_t* out = s->output + BLE_FRAME_HEADER_SIZE;
    ble_put32(out, uint32_t(count + (refused ? 1 : 0)));
    size_t offset = 4;
    for(uint8_t i = 0; i < s->config->char_count; i++) {
        const BleCharacteristicState st = s->chars[i].state;
        if(!modified_only || st == BleCharacteristicStateModifiedLocal || st == BleCharacteristicStateModifiedRemote)
            offset += encode(&s->chars[i], out + offset);
    }
    if(refused) {
        ble_put16(out + offset, refusal->index);
        out[offset + 4] = BleIntercomFrameTypeResponse;
        ble_put32(out + offset + 5, refusal->seq_num);
    }
    BleFrameHeader header = {
        !refused,   command,        s->config->index, s->sequence_num, BleIntercomFrameSourceService,
        frame_type, uint32_t(block)};
    ble_frame_header_write(s->output, &header);
    const size_t total = BLE_FRAME_HEADER_SIZE + block;
    const size_t sent = s->send ? s->send(s->output, total, s->send_context) : 0;
    bool ok = sent == total;
    if(ok) {
        s->sequence_num++;
    } else {
        std::snprintf(s->error, sizeof(s->error), "Unable to send data via intercom");
        s->ready = false;
    }
    std::memset(s->output, 0, total);
    teko_semaphore_release(s->output_lock);
    return ok;
}

// Wraps a local request in the same frame layout as a received one, so that process_locked handles
// both. If the queue stays full for kEnqueueMs, the request is dropped with a warning.
void enqueue(BleServiceObject* s, uint8_t command, const uint8_t* data, size_t size) {
    auto* message = static_cast<BleServiceObjectMessage*>(
        calloc(1, sizeof(BleServiceObjectMessage) + BLE_FRAME_HEADER_SIZE + size));
    message->service = s;
    message->size = BLE_FRAME_HEADER_SIZE + size;
    message->local = true;
    BleFrameHeader header = {
        true, command, s->config->index, 0, BleIntercomFrameSourceService, BleIntercomFrameTypeRequest, uint32_t(size)};
    ble_frame_header_write(message->frame, &header);
    if(size) std::memcpy(message->frame + BLE_FRAME_HEADER_SIZE, data, size);
    if(teko_message_queue_put(s->message_queue, &message, kEnqueueMs) != TekoStatusOk) {
        TEKO_LOG_W(BLE_SERVICE_TAG, "%s - unable to enqueue for processing", s->config->name);
        free(message);
    }
}

bool take_lock(BleServiceObject* s) {
    if(teko_mutex_acquire(s->service_lock, kServiceLockMs) == TekoStatusOk) return true;
    TEKO_LOG_W(BLE_SERVICE_TAG, "%s - service lock failed", s->config->name);
    return false;
}

void give_lock(BleServiceObject* s) {
    if(teko_mutex_release(s->service_lock) != TekoStatusOk)
        TEKO_LOG_W(BLE_SERVICE_TAG, "%s - service unlock failed", s->config->name);
}

// Returns true when an Init request was sent or an Init answer was taken. Run and Update return
// false even when they succeed.
bool process_locked(BleServiceObject* s, const BleServiceObjectMessage* m, bool* held_back) {
    BleFrameHeader h;
    ble_frame_header_read(m->frame, &h);
    const uint8_t* data = m->frame + BLE_FRAME_HEADER_SIZE;
    // The smaller of the received and the announced size counts: 40 bytes with 30 announced give
    // 30, and 20 bytes with 30 announced give 20.
    const size_t size = m->size - BLE_FRAME_HEADER_SIZE < h.data_size ? m->size - BLE_FRAME_HEADER_SIZE : h.data_size;
    if(!h.result) {
        std::snprintf(s->error, sizeof(s->error), "Error, frame_type: %d, cmd: %d", h.frame_type, h.command);
        s->ready = false;
        return false;
    }
    switch(h.command) {
    case BleServiceCommandInit:
        if(h.frame_type == BleIntercomFrameTypeRequest) {
            // Only the firmware starts an Init: a peer's would send values still waiting for their answer.
            if(!m->local) {
                TEKO_LOG_W(BLE_SERVICE_U5_TAG, "%s - Init request from the peer dropped", s->config->name);
                return false;
            }
            if(s->config->init && !s->config->init(s)) return false;
            return send_data(s, BleServiceCommandInit, BleIntercomFrameTypeRequest, false);
        }
        if(!parse_block(s, data, size, nullptr)) TEKO_LOG_W(BLE_SERVICE_U5_TAG, "Update command error");
        // Set even if the block did not parse: the peer's answer itself is what makes the service
        // ready.
        s->ready = true;
        if(s->run_pending) {
            s->run_pending = false;
            enqueue(s, BleServiceCommandRun, s->run_data, s->run_size);
        }
        return true;
    case BleServiceCommandRun:
        // Values set during start-up go out once the peer has the service.
        if(!s->ready && m->local) {
            s->run_pending = true;
            // Data beyond 32 bytes is cut: 40 bytes would be held as 32. A run step that needs its
            // data whole must stay within that size.
            s->run_size = size < sizeof(s->run_data) ? size : sizeof(s->run_data);
            std::memcpy(s->run_data, data, s->run_size);
            if(held_back) *held_back = true;
            return false;
        }
        // A run step that returns false also keeps the Update below from being sent.
        if(s->config->run && !s->config->run(s, data, size)) {
            TEKO_LOG_W(BLE_SERVICE_U5_TAG, "%s - run error", s->config->name);
            return false;
        }
        send_data(s, BleServiceCommandUpdate, BleIntercomFrameTypeRequest, true);
        return false;
    case BleServiceCommandUpdate: {
        Refusal refusal = {};
        if(!parse_block(s, data, size, &refusal))
            TEKO_LOG_W(BLE_SERVICE_TAG, "%s - update decode error", s->config->name);
        // Takes along values set locally in the meantime, as request entries beside the responses.
        send_data(s, BleServiceCommandUpdate, BleIntercomFrameTypeResponse, true, &refusal);
        return false;
    }
    default:
        return false;
    }
}

} // namespace

extern "C" {

// Keeps the config by pointer, so it must outlive the service. Nothing is sent until
// ble_service_enqueue_init.
BleServiceObject* ble_service_alloc(const BleServiceConfig* config, TekoMessageQueue* queue, BleServiceSend send,
                                    void* send_context) {
    teko_check(config && queue && config->char_count <= BLE_CHAR_MAX);
    auto* s = static_cast<BleServiceObject*>(calloc(1, sizeof(BleServiceObject)));
    s->config = config;
    s->message_queue = queue;
    s->send = send;
    s->send_context = send_context;
    s->service_lock = teko_mutex_alloc(TekoMutexTypeNormal);
    s->output_lock = teko_semaphore_alloc(1, 1);
    for(uint8_t i = 0; i < config->char_count; i++) {
        BleCharacteristicObject* ch = &s->chars[i];
        ch->config = &config->char_configs[i];
        ch->lock = teko_semaphore_alloc(1, 1);
        if(ch->config->initial_data_size) {
            ch->data = static_cast<uint8_t*>(calloc(1, ch->config->initial_data_size));
            ch->max_data_size = ch->data_size = ch->config->initial_data_size;
        }
    }
    return s;
}

// Queued messages point to the service, so none may be processed after this. The queue and the
// context are not freed here.
void ble_service_free(BleServiceObject* s) {
    teko_check(s);
    for(uint8_t i = 0; i < s->config->char_count; i++) {
        teko_semaphore_free(s->chars[i].lock);
        free(s->chars[i].data);
    }
    teko_semaphore_free(s->output_lock);
    teko_mutex_free(s->service_lock);
    free(s);
}

void ble_service_enqueue_init(BleServiceObject* s) {
    teko_check(s);
    enqueue(s, BleServiceCommandInit, nullptr, 0);
}

void ble_service_enqueue_run(BleServiceObject* s, const uint8_t* data, size_t size) {
    teko_check(s && size <= 255);
    enqueue(s, BleServiceCommandRun, data, size);
}

// Copies the frame, so the caller may reuse its buffer. The message is not marked local, which is
// how process_locked tells a peer's Init or Run from ours.
bool ble_service_process_mailbox(BleServiceObject* s, const uint8_t* frame, size_t size) {
    teko_check(s && frame && size >= BLE_FRAME_HEADER_SIZE);
    auto* message = static_cast<BleServiceObjectMessage*>(calloc(1, sizeof(BleServiceObjectMessage) + size));
    message->service = s;
    message->size = size;
    std::memcpy(message->frame, frame, size);
    if(teko_message_queue_put(s->message_queue, &message, kEnqueueMs) != TekoStatusOk) {
        TEKO_LOG_W(BLE_SERVICE_TAG, "%s - unable to enqueue for processing", s->config->name);
        free(message);
        return false;
    }
    return true;
}

// Consumes the message in every case, even when the service lock is not obtained.
bool ble_service_process(BleServiceObjectMessage* m, bool* held_back) {
    teko_check(m && m->service);
    BleServiceObject* s = m->service;
    if(held_back) *held_back = false;
    bool result = false;
    if(take_lock(s)) {
        result = process_locked(s, m, held_back);
        give_lock(s);
    }
    free(m);
    return result;
}

bool ble_service_is_ready(const BleServiceObject* s) {
    return s->ready;
}

const char* ble_service_get_name(const BleServiceObject* s) {
    return s->config->name;
}

const char* ble_service_get_error(const BleServiceObject* s) {
    return s->error;
}

const BleServiceConfig* ble_service_get_config(const BleServiceObject* s) {
    return s->config;
}

void* ble_service_get_context(BleServiceObject* s) {
    return s->context;
}

void ble_service_set_context(BleServiceObject* s, void* context) {
    s->context = context;
}

// Puts the states back to Init, the condition for another Init. Values and buffers are kept, so
// the next Init sends the last ones unless its init step replaces them.
void ble_service_deinit(BleServiceObject* s) {
    teko_check(s);
    teko_mutex_acquire(s->service_lock, TekoWaitForever);
    // Whether or not this gets the semaphore, the release after it leaves the count at one.
    teko_semaphore_acquire(s->output_lock, 0);
    teko_semaphore_release(s->output_lock);
    for(uint8_t i = 0; i < s->config->char_count; i++) {
        BleCharacteristicObject* ch = &s->chars[i];
        char_release(ch);
        ch->state = BleCharacteristicStateInit;
        ch->sequence_num = 0;
    }
    s->ready = false;
    s->run_pending = false;
    teko_mutex_release(s->service_lock);
}

// Stores a value without sending it. It takes no service lock because the init and run steps call
// it with that lock already held.
bool ble_service_set_local(BleServiceObject* s, uint16_t index, const uint8_t* data, size_t size) {
    teko_check(s && index < s->config->char_count);
    if(set_data_common(&s->chars[index], data, size, false)) return true;
    TEKO_LOG_W(BLE_CHAR_TAG, "%s - local set data failed!", s->chars[index].config->name);
    return false;
}

// True means stored, not delivered. A second write before the peer has answered the first returns
// false after kCharLockMs, since processing that answer needs the service lock held here.
bool ble_service_write_data(BleServiceObject* s, uint16_t index, const uint8_t* data, size_t size) {
    teko_check(s && index < s->config->char_count && data && size);
    if(!take_lock(s)) return false;
    const bool set = ble_service_set_local(s, index, data, size);
    if(set) enqueue(s, BleServiceCommandRun, nullptr, 0);
    give_lock(s);
    return set;
}

// Returns the stored size, not the copied one: with 20 bytes stored and room for 8, it copies 8
// and returns 20.
size_t ble_service_get_data(BleServiceObject* s, uint16_t index, uint8_t* out, size_t size) {
    teko_check(s && index < s->config->char_count);
    const BleCharacteristicObject* ch = &s->chars[index];
    const size_t n = ch->data_size < size ? ch->data_size : size;
    if(n) std::memcpy(out, ch->data, n);
    return ch->data_size;
}

BleCharacteristicState ble_service_get_char_state(BleServiceObject* s, uint16_t index) {
    teko_check(s && index < s->config->char_count);
    return s->chars[index].state;
}

// Holds one callback: a new one is refused until the old one is cleared with null. False can also
// mean that the service lock timed out.
bool ble_service_set_update_callback(BleServiceObject* s, uint16_t index, BleCharacteristicUpdateCallback cb,
                                     void* context) {
    teko_check(s && index < s->config->char_count);
    if(!take_lock(s)) return false;
    BleCharacteristicObject* ch = &s->chars[index];
    const bool set = cb == nullptr || ch->update_cb == nullptr;
    if(set) {
        ch->update_cb = cb;
        ch->update_ctx = context;
    }
    give_lock(s);
    return set;
}

void ble_service_set_tx_done_callback(BleServiceObject* s, uint16_t index, BleCharacteristicTxDoneCallback cb,
                                      void* context) {
    teko_check(s && index < s->config->char_count);
    if(!take_lock(s)) return;
    s->chars[index].tx_done_cb = cb;
    s->chars[index].tx_done_ctx = context;
    give_lock(s);
}

} // extern "C"
