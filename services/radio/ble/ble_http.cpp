// The BLE HTTP repeater "BleHttp": the bytes a phone writes into "Uart Rx" go over one TCP connection to the local
// HTTP server, the server's bytes come back as "Uart Tx" values of at most 237 bytes, and "Uart Cnt" counts the
// exchanges, each ended by the server closing the connection.

#include "ble_i.h"

#include <mg_net.h>
#include <network.h>

#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/mutex.h>
#include <core/record.h>
#include <core/semaphore.h>
#include <core/thread.h>

#include <cstdlib>
#include <cstring>

namespace {

// How long start and stop wait for the module lock before they return without doing anything.
constexpr uint32_t kModuleLockMs = 100;
// An idle poll may last this long before the loop looks at exit again, so a stop can take about a
// second.
constexpr uint32_t kPollMs = 1000;
constexpr uint32_t kTxAckMs = 4000;
constexpr uint32_t kErrorPauseMs = 500;
// The phone's chunk waits this long for the connection (or the previous chunk) instead of holding the BLE
// service's thread for ever.
constexpr uint32_t kRxForwardMs = 2000;
constexpr size_t kChunk = 237;
constexpr uint32_t kStack = 4096;
constexpr const char* kServerUrl = "tcp://127.0.0.1:80";

// Shared by the BleHttp thread and the BLE callbacks. session_lock guards conn, mgr_ready, both
// request numbers and marked_port. The semaphores are handshakes that hold at most one token: wait
// means the phone acknowledged a Tx value, uart_conn_sync means the connection can take the next
// Rx chunk.
struct BleHttpRepeater {
    struct mg_mgr mgr;
    struct mg_connection* conn;
    TekoThread* thread;
    TekoSemaphore* wait;
    TekoSemaphore* uart_conn_sync;
    Ble* ble;
    volatile bool exit;
    bool mgr_ready;
    TekoMutex* session_lock;
    uint32_t current_request_num;
    uint32_t previous_request_num;
    uint16_t marked_port;
};

TekoMutex* g_lock = nullptr;
BleHttpRepeater* g_repeater = nullptr;

// Under the session lock: the connection's local port as the server sees it, marked while it carries an untrusted
// phone's requests.
void mark_port(BleHttpRepeater* r, uint16_t port, bool remote) {
    // At most one port is remembered as marked. Going from port 50001 to 50002 unmarks 50001
    // first, and port 0 just removes the old mark.
    if(r->marked_port && r->marked_port != port) network_loopback_port_set_remote(r->marked_port, false);
    r->marked_port = 0;
    if(port == 0) return;
    if(!network_loopback_port_set_remote(port, remote)) {
        TEKO_LOG_W(BLE_HTTP_TAG, "No slot to mark the connection");
        return;
    }
    if(remote) r->marked_port = port;
}

// Takes session_lock itself, so callers must have released it. Draining lets mongoose send what is
// queued and then close, and the close event reconnects. With both numbers at 0, that close
// publishes 0 and the next connection becomes session 1.
void session_reset(BleHttpRepeater* r) {
    teko_mutex_acquire(r->session_lock, TekoWaitForever);
    r->current_request_num = 0;
    r->previous_request_num = 0;
    if(r->conn) r->conn->is_draining = 1;
    teko_mutex_release(r->session_lock);
}

void connect(BleHttpRepeater* r);

// Runs on the BleHttp thread, from inside mongoose's polling.
void on_event(struct mg_connection* c, int ev, void* ev_data) {
    auto* r = static_cast<BleHttpRepeater*>(c->fn_data);
    switch(ev) {
    case MG_EV_CONNECT:
        teko_mutex_acquire(r->session_lock, TekoWaitForever);
        // Counts up only if the last number was already closed: 0 and 0 gives session 1, its close
        // sets previous to 1, and the next connect gives 2.
        if(r->previous_request_num == r->current_request_num) r->current_request_num++;
        TEKO_LOG_D(BLE_HTTP_TAG, "Session: %ld", long(r->current_request_num));
        teko_mutex_release(r->session_lock);
        teko_semaphore_release(r->uart_conn_sync);
        break;
    case MG_EV_READ:
        for(size_t at = 0; at < c->recv.len;) {
            // 500 received bytes go out as 237, 237 and 26.
            const size_t n = c->recv.len - at < kChunk ? c->recv.len - at : kChunk;
            // Drops an acknowledgement left over from an earlier value; otherwise the wait below
            // would end before this chunk was acknowledged.
            teko_semaphore_acquire(r->wait, 0);
            const bool set = ble_uart_tx_data(r->ble, BleUartChannelNordic, c->recv.buf + at, n);
            // The next chunk must wait, because a Tx value still unacknowledged cannot be
            // replaced.
            if(!set || teko_semaphore_acquire(r->wait, kTxAckMs) != TekoStatusOk) {
                TEKO_LOG_W(BLE_HTTP_TAG, "Session reset by timeout");
                session_reset(r);
                break;
            }
            at += n;
        }
        // Also reached after a timeout, where the break left just the loop, so the unsent rest of
        // the reply is discarded with the session.
        mg_iobuf_del(&c->recv, 0, c->recv.len);
        break;
    case MG_EV_CLOSE:
        // mg_mgr_free closes the connection during shutdown and raises this event too;
        // reconnecting then would add a connection to a manager being torn down.
        if(r->exit) break;
        {
            teko_mutex_acquire(r->session_lock, TekoWaitForever);
            if(r->conn == c) r->conn = nullptr;
            // The mark must not outlive the connection that owned the port.
            mark_port(r, 0, false);
            connect(r);
            const uint32_t number = r->current_request_num;
            // Marks the number as finished, so the next connect takes a new one. When session 3
            // closes, the phone is given 3 and the next connection becomes 4.
            r->previous_request_num = number;
            teko_mutex_release(r->session_lock);
            // Outside the session lock: the BLE thread takes the service's lock first, then this one.
            ble_uart_session_set_value(r->ble, number);
            break;
        }
    case MG_EV_ERROR:
        session_reset(r);
        TEKO_LOG_W(BLE_HTTP_TAG, "Session reset due to error, pause for %d ms", int(kErrorPauseMs));
        // Mongoose closes the connection after an error, and the close reconnects. The pause keeps
        // a server that refuses connections from causing a tight retry loop; session_lock is not
        // held meanwhile.
        teko_delay_ms(kErrorPauseMs);
        break;
    case MG_EV_WAKEUP: {
        const auto* data = static_cast<const struct mg_str*>(ev_data);
        // The bytes arrive through mg_wakeup because mg_send may be called only on the polling
        // thread. Once they are in the send buffer, the token goes back and on_rx may pass the
        // next chunk.
        mg_send(c, data->buf, data->len);
        teko_semaphore_release(r->uart_conn_sync);
        break;
    }
    default:
        break;
    }
}

// Under the session lock.
void connect(BleHttpRepeater* r) {
    r->conn = mg_connect(&r->mgr, kServerUrl, on_event, r);
}

int32_t repeater_body(void* context) {
    auto* r = static_cast<BleHttpRepeater*>(context);
    auto* network = static_cast<Network*>(teko_record_open(RECORD_NETWORK));
    network_init_current_thread(network);
    mg_mgr_init(&r->mgr);
    // Needed before mgr_ready is set, since on_rx relies on mg_wakeup from then on.
    mg_wakeup_init(&r->mgr);
    teko_mutex_acquire(r->session_lock, TekoWaitForever);
    connect(r);
    r->mgr_ready = true;
    teko_mutex_release(r->session_lock);
    while(!r->exit) mg_mgr_poll(&r->mgr, kPollMs);
    TEKO_LOG_D(BLE_HTTP_TAG, "Ble repeater stopped");
    // on_rx holds the same lock across its mg_wakeup call, so once these fields are cleared it can
    // no longer touch the manager that is freed below.
    teko_mutex_acquire(r->session_lock, TekoWaitForever);
    r->mgr_ready = false;
    r->conn = nullptr;
    mark_port(r, 0, false);
    teko_mutex_release(r->session_lock);
    mg_mgr_free(&r->mgr);
    network_deinit_current_thread(network);
    teko_record_close(RECORD_NETWORK);
    return 0;
}

// "Uart Rx", on the BLE service's thread: one chunk in flight at a time.
void on_rx(size_t size, const uint8_t* data, void* context) {
    auto* r = static_cast<BleHttpRepeater*>(context);
    static bool registered = false;
    // The flag belongs to the function and not to r, so a restarted repeater does not register the
    // thread again. This relies on on_rx staying on one thread.
    if(!registered) {
        network_init_current_thread(static_cast<Network*>(teko_record_open(RECORD_NETWORK)));
        registered = true;
    }
    // Waits without session_lock, because the connect event needs that lock before it can release
    // this token.
    if(teko_semaphore_acquire(r->uart_conn_sync, kRxForwardMs) != TekoStatusOk) {
        TEKO_LOG_W(BLE_HTTP_TAG, "Uart Rx not forwarded, session reset");
        session_reset(r);
        return;
    }
    teko_mutex_acquire(r->session_lock, TekoWaitForever);
    bool sent = r->mgr_ready && r->conn;
    if(sent) {
        // Before the bytes: the server decides on the request as they arrive.
        mark_port(r, r->conn->loc.port, !ble_phone_is_trusted(r->ble));
        sent = mg_wakeup(&r->mgr, r->conn->id, data, size);
    }
    teko_mutex_release(r->session_lock);
    if(!sent) {
        TEKO_LOG_W(BLE_HTTP_TAG, "Uart Rx not forwarded, session reset");
        // No wakeup event will follow to return the token taken above, so it is given back here.
        teko_semaphore_release(r->uart_conn_sync);
        session_reset(r);
    }
}

// Ends the wait in the read event, which then sends the next chunk.
void on_tx_done(void* context) {
    teko_semaphore_release(static_cast<BleHttpRepeater*>(context)->wait);
}

void on_session(size_t size, const uint8_t* data, void* context) {
    auto* r = static_cast<BleHttpRepeater*>(context);
    if(size != 4) {
        TEKO_LOG_W(BLE_HTTP_TAG, "Wrong session data size");
        return;
    }
    // Only four zero bytes request a reset; 01 00 00 00 reads as 1 and is ignored.
    const uint32_t value = ble_get32(data);
    if(value != 0) {
        TEKO_LOG_W(BLE_HTTP_TAG, "Session not 0, ignore");
        return;
    }
    TEKO_LOG_W(BLE_HTTP_TAG, "Session reset from remote");
    session_reset(r);
}

} // namespace

extern "C" {

// Must run once before start or stop, as both check that the lock exists.
void ble_http_repeater_init(void) {
    teko_check(g_lock == nullptr);
    g_lock = teko_mutex_alloc(TekoMutexTypeNormal);
}

void ble_http_repeater_start(Ble* ble) {
    teko_check(g_lock);
    if(teko_mutex_acquire(g_lock, kModuleLockMs) != TekoStatusOk) return;
    if(g_repeater == nullptr) {
        TEKO_LOG_D(BLE_HTTP_TAG, "Start ble repeater");
        // Zeroed memory is the valid starting state: no connection, manager not ready, no marked
        // port, both numbers 0.
        auto* r = static_cast<BleHttpRepeater*>(calloc(1, sizeof(BleHttpRepeater)));
        r->ble = ble;
        // Both semaphores start empty, so a chunk that arrives before the first connection waits
        // in on_rx.
        r->wait = teko_semaphore_alloc(1, 0);
        r->uart_conn_sync = teko_semaphore_alloc(1, 0);
        r->session_lock = teko_mutex_alloc(TekoMutexTypeNormal);
        ble_uart_set_rx_callback(ble, BleUartChannelNordic, on_rx, r);
        ble_uart_set_tx_done_callback(ble, BleUartChannelNordic, on_tx_done, r);
        ble_uart_set_session_callback(ble, on_session, r);
        r->thread = teko_thread_alloc_ex("BleHttp", kStack, repeater_body, r);
        teko_thread_start(r->thread);
        g_repeater = r;
    }
    teko_mutex_release(g_lock);
}

void ble_http_repeater_stop(void) {
    teko_check(g_lock);
    if(teko_mutex_acquire(g_lock, kModuleLockMs) != TekoStatusOk) return;
    if(BleHttpRepeater* r = g_repeater) {
        TEKO_LOG_D(BLE_HTTP_TAG, "Stop ble repeater");
        // Set before the join, as the thread leaves its loop only on this flag. The join must
        // precede the frees below, because the thread uses the semaphores and the lock until it
        // ends.
        r->exit = true;
        teko_thread_join(r->thread);
        teko_thread_free(r->thread);
        // The callbacks carry r as their context, so they are removed before r is freed. Clearing
        // them also lets a later start install its own, since the Rx and session slots refuse a
        // second callback.
        ble_uart_set_rx_callback(r->ble, BleUartChannelNordic, nullptr, nullptr);
        ble_uart_set_tx_done_callback(r->ble, BleUartChannelNordic, nullptr, nullptr);
        ble_uart_set_session_callback(r->ble, nullptr, nullptr);
        teko_semaphore_free(r->wait);
        teko_semaphore_free(r->uart_conn_sync);
        teko_mutex_free(r->session_lock);
        free(r);
        g_repeater = nullptr;
    }
    teko_mutex_release(g_lock);
}

} // extern "C"
