#include "power_usb_pd.h"

#include <core/check.h>
#include <core/critical.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/mutex.h>
#include <core/semaphore.h>
#include <core/thread.h>
#include <core/timer.h>
#include <teko_hal_ucpd.h>

#include <cstdlib>
#include <cstring>

#define TAG "UsbPD"

namespace {

constexpr uint32_t kQueueSize = 16;
constexpr uint32_t kCcPollMs = 500;
constexpr uint32_t kPpsKeepAliveMs = 10000;
// A port without a cable gives no Type-C event: the start goes on without one.
constexpr uint32_t kFirstEventWaitMs = 100;
// The port sends a message in about a millisecond; a transmission that never ends must not hold the thread.
constexpr uint32_t kTxWaitMs = 50;
constexpr uint32_t kMessageBytes = 32;
constexpr uint8_t kHardResetsToFallback = 3;

enum PdEventId : uint8_t {
    PdEventIdCCState = 0,
    PdEventIdRxDone = 1,
    PdEventIdRxError = 2,
    PdEventIdHrst = 3,
    PdEventIdCCPoll = 4,
    PdEventIdStart = 5,
    PdEventIdRequest = 6,
    PdEventIdPpsKeepAlive = 7,
};

struct PdMessage {
    PdEventId event;
    union {
        struct {
            uint8_t cc1;
            uint8_t cc2;
        } cc_state;
        struct {
            uint8_t ord_set_type;
            uint8_t size;
            uint8_t data[kMessageBytes];
        } rx_done;
        struct {
            uint32_t voltage_mv;
            uint32_t current_ma;
        } request_power;
    };
};

// Header fields of a Power Delivery message.
constexpr uint16_t kHeaderDataRoleDfp = 1u << 5;
constexpr uint16_t kHeaderPowerRoleSource = 1u << 8;
constexpr uint16_t kHeaderExtended = 1u << 15;

enum : uint8_t {
    kControlGoodCrc = 1,
    kControlAccept = 3,
    kControlReject = 4,
    kControlPsRdy = 6,
    kControlGetSinkCap = 8,
    kControlNotSupported = 16,
    kDataSourceCapabilities = 1,
    kDataRequest = 2,
    kDataSinkCapabilities = 4,
};

uint8_t header_type(uint16_t h) {
    return h & 0x1F;
}
uint8_t header_objects(uint16_t h) {
    return (h >> 12) & 0x7;
}
uint8_t header_id(uint16_t h) {
    return (h >> 9) & 0x7;
}
uint8_t header_revision(uint16_t h) {
    return (h >> 6) & 0x3;
}
bool from_source(uint16_t h) {
    return (h & kHeaderPowerRoleSource) && (h & kHeaderDataRoleDfp);
}

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
void put32(uint8_t* p, uint32_t v) {
    for(int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// What a source's message needs a GoodCRC for: the control and data types a sink may receive.
bool needs_goodcrc(uint16_t h) {
    if(!from_source(h) || (h & kHeaderExtended)) return false;
    const uint8_t type = header_type(h);
    if(header_objects(h) == 0) return type >= 2 && type <= 24;
    return (type >= 1 && type <= 12) || type == 15;
}

uint32_t passive_current(uint8_t level) {
    return level == 2 ? 1500 : (level == 3 ? 3000 : 500);
}

} // namespace

struct PowerUsbPd {
    Power* power;
    TekoThreadId owner;
    TekoMessageQueue* message_queue;
    TekoTimer* cc_poll_timer;
    TekoTimer* pps_keep_alive_timer;
    TekoSemaphore* tx_idle_sem;
    TekoMutex* cap_mutex;
    PowerUsbPdCapability caps;
    uint8_t req_cap_id;
    uint32_t req_voltage;
    uint32_t req_current;
    uint8_t cc_line;
    uint8_t cc_line_level;
    uint16_t cc_irq_last;
    uint8_t rx_buf[kMessageBytes];
    uint8_t rx_irq_ord_set;
    uint8_t tx_buf[kMessageBytes];
    uint32_t tx_len;
    uint8_t tx_msg_id;
    uint8_t src_rev_id;
    uint8_t hrst_count;
    bool started;
    bool pps_keep_alive;
    // The port sends one thing at a time. A GoodCRC due while something else is on the wire waits for it; a
    // message of the thread that finds a GoodCRC on the wire waits too (the GoodCRC goes first).
    struct {
        bool busy;
        bool goodcrc_active;
        bool goodcrc_pending;
        bool thread_pending;
        bool thread_hard_reset;
        uint8_t goodcrc_id;
        uint8_t goodcrc_buf[2];
    } tx;
};

namespace {

// ---- transmission; the start helpers run with interrupts masked or in the routine ----

void start_goodcrc(PowerUsbPd* pd, uint8_t id) {
    const uint16_t header = uint16_t(kControlGoodCrc | (uint16_t(pd->src_rev_id) << 6) | (uint16_t(id) << 9));
    pd->tx.goodcrc_buf[0] = uint8_t(header);
    pd->tx.goodcrc_buf[1] = uint8_t(header >> 8);
    pd->tx.busy = true;
    pd->tx.goodcrc_active = true;
    teko_hal_ucpd_tx_start(pd->tx.goodcrc_buf, 2);
}

void start_thread_tx(PowerUsbPd* pd) {
    pd->tx.busy = true;
    pd->tx.goodcrc_active = false;
    if(pd->tx.thread_hard_reset) {
        teko_hal_ucpd_tx_hard_reset();
    } else {
        teko_hal_ucpd_tx_start(pd->tx_buf, pd->tx_len);
    }
}

void tx_done(PowerUsbPd* pd) {
    if(!pd->tx.busy) return;
    const bool was_thread = !pd->tx.goodcrc_active;
    pd->tx.busy = false;
    pd->tx.goodcrc_active = false;
    if(was_thread) teko_semaphore_release(pd->tx_idle_sem);
    if(pd->tx.goodcrc_pending) {
        pd->tx.goodcrc_pending = false;
        start_goodcrc(pd, pd->tx.goodcrc_id);
    } else if(pd->tx.thread_pending) {
        pd->tx.thread_pending = false;
        start_thread_tx(pd);
    }
}

void send_goodcrc_from_irq(PowerUsbPd* pd, uint8_t id) {
    if(pd->tx.busy) {
        pd->tx.goodcrc_pending = true;
        pd->tx.goodcrc_id = id;
    } else {
        start_goodcrc(pd, id);
    }
}

// On the power thread, holding the port: sends now or right after the GoodCRC on the wire.
void transmit_held(PowerUsbPd* pd, bool hard_reset) {
    TEKO_CRITICAL_ENTER();
    pd->tx.thread_hard_reset = hard_reset;
    if(pd->tx.busy) {
        pd->tx.thread_pending = true;
    } else {
        start_thread_tx(pd);
    }
    TEKO_CRITICAL_EXIT();
}

bool hold_port(PowerUsbPd* pd) {
    if(teko_semaphore_acquire(pd->tx_idle_sem, kTxWaitMs) == TekoStatusOk) return true;
    TEKO_LOG_W(TAG, "Tx timeout");
    return false;
}

void send_hard_reset(PowerUsbPd* pd) {
    if(hold_port(pd)) transmit_held(pd, true);
}

void send_message(PowerUsbPd* pd, uint8_t type, const uint32_t* objects, uint8_t count) {
    teko_check(count <= 7);
    // The buffer is filled only once the last message of this thread has left it.
    if(!hold_port(pd)) return;
    const uint16_t header =
        uint16_t(type | (uint16_t(pd->src_rev_id) << 6) | (uint16_t(pd->tx_msg_id) << 9) | (uint16_t(count) << 12));
    pd->tx_buf[0] = uint8_t(header);
    pd->tx_buf[1] = uint8_t(header >> 8);
    for(uint8_t i = 0; i < count; i++) put32(&pd->tx_buf[2 + 4 * i], objects[i]);
    pd->tx_len = 2u + 4u * count;
    transmit_held(pd, false);
}

void send_not_supported(PowerUsbPd* pd) {
    send_message(pd, pd->src_rev_id >= 2 ? kControlNotSupported : kControlReject, nullptr, 0);
}

// ---- interrupt ----

void post_from_irq(PowerUsbPd* pd, const PdMessage& message) {
    teko_message_queue_put(pd->message_queue, &message, 0);
}

void ucpd_irq_handler(void* context) {
    auto* pd = static_cast<PowerUsbPd*>(context);
    const uint32_t flags = teko_hal_ucpd_get_flags();
    if(flags & (TEKO_HAL_UCPD_FLAG_TYPECEVT1 | TEKO_HAL_UCPD_FLAG_TYPECEVT2)) {
        teko_hal_ucpd_clear_flags(flags & (TEKO_HAL_UCPD_FLAG_TYPECEVT1 | TEKO_HAL_UCPD_FLAG_TYPECEVT2));
        uint8_t cc1 = 0, cc2 = 0;
        teko_hal_ucpd_get_cc(&cc1, &cc2);
        teko_hal_ucpd_set_typec_detectors(false);
        const uint16_t state = uint16_t(cc1 | (cc2 << 8));
        if(state != pd->cc_irq_last) {
            pd->cc_irq_last = state;
            PdMessage m = {};
            m.event = PdEventIdCCState;
            m.cc_state.cc1 = cc1;
            m.cc_state.cc2 = cc2;
            post_from_irq(pd, m);
        }
    }
    if(flags & TEKO_HAL_UCPD_FLAG_RXORDDET) {
        teko_hal_ucpd_clear_flags(TEKO_HAL_UCPD_FLAG_RXORDDET);
        pd->rx_irq_ord_set = teko_hal_ucpd_rx_ordered_set();
    }
    if(flags & TEKO_HAL_UCPD_FLAG_RXMSGEND) {
        teko_hal_ucpd_clear_flags(TEKO_HAL_UCPD_FLAG_RXMSGEND | TEKO_HAL_UCPD_FLAG_RXOVR | TEKO_HAL_UCPD_FLAG_RXERR);
        teko_hal_ucpd_rx_stop();
        PdMessage m = {};
        const uint32_t size = teko_hal_ucpd_rx_size();
        if(flags & (TEKO_HAL_UCPD_FLAG_RXERR | TEKO_HAL_UCPD_FLAG_RXOVR) || size < 2 || size > kMessageBytes) {
            m.event = PdEventIdRxError;
            post_from_irq(pd, m);
        } else {
            m.event = PdEventIdRxDone;
            m.rx_done.ord_set_type = pd->rx_irq_ord_set;
            m.rx_done.size = uint8_t(size);
            std::memcpy(m.rx_done.data, pd->rx_buf, size);
            const uint16_t header = le16(pd->rx_buf);
            const bool posted = teko_message_queue_put(pd->message_queue, &m, 0) == TekoStatusOk;
            if(posted && pd->rx_irq_ord_set == TEKO_HAL_UCPD_ORDERED_SET_SOP && needs_goodcrc(header)) {
                pd->src_rev_id = header_revision(header);
                send_goodcrc_from_irq(pd, header_id(header));
            }
        }
        teko_hal_ucpd_rx_start(pd->rx_buf, kMessageBytes);
    }
    if(flags & TEKO_HAL_UCPD_FLAG_RXHRSTDET) {
        teko_hal_ucpd_clear_flags(TEKO_HAL_UCPD_FLAG_RXHRSTDET);
        PdMessage m = {};
        m.event = PdEventIdHrst;
        post_from_irq(pd, m);
    }
    if(flags & TEKO_HAL_UCPD_FLAGS_TX_DONE) {
        teko_hal_ucpd_clear_flags(flags & TEKO_HAL_UCPD_FLAGS_TX_DONE);
        tx_done(pd);
    }
}

// ---- the power thread ----

void report(PowerUsbPd* pd, uint32_t voltage, uint32_t current) {
    power_on_usb_pd_update(pd->power, voltage, current);
}

uint8_t line_of(uint8_t cc1, uint8_t cc2, uint8_t* level) {
    if(cc1 && !cc2) {
        *level = cc1;
        return 1;
    }
    if(cc2 && !cc1) {
        *level = cc2;
        return 2;
    }
    *level = 0;
    return 0;
}

void reception_off(PowerUsbPd* pd) {
    teko_hal_ucpd_set_rx_enabled(false);
    teko_hal_ucpd_rx_stop();
    teko_hal_ucpd_set_message_interrupts(false);
    (void)pd;
}

void line_change(PowerUsbPd* pd) {
    uint32_t passive = 500;
    if(pd->cc_line) {
        teko_hal_ucpd_select_line(pd->cc_line);
        pd->tx_msg_id = 0;
        pd->src_rev_id = 2;
        teko_hal_ucpd_rx_start(pd->rx_buf, kMessageBytes);
        teko_hal_ucpd_set_message_interrupts(true);
        passive = passive_current(pd->cc_line_level);
    } else {
        reception_off(pd);
    }
    teko_mutex_acquire(pd->cap_mutex, TekoWaitForever);
    pd->caps.cc_line = pd->cc_line;
    pd->caps.passive_mode_current = passive;
    pd->caps.cap_number = 0;
    pd->caps.cap_id_current = 0;
    teko_mutex_release(pd->cap_mutex);
    report(pd, 5000, passive);
}

void stop_keep_alive(PowerUsbPd* pd) {
    pd->pps_keep_alive = false;
    teko_timer_stop(pd->pps_keep_alive_timer);
}

void send_request(PowerUsbPd* pd, uint32_t voltage, uint32_t current) {
    teko_mutex_acquire(pd->cap_mutex, TekoWaitForever);
    const PowerPdCapability* chosen = nullptr;
    for(uint8_t i = 0; i < pd->caps.cap_number; i++) {
        const PowerPdCapability& c = pd->caps.cap[i];
        if(c.is_fixed && c.voltage_min == voltage && c.current_max >= current) chosen = &c;
    }
    if(!chosen) {
        for(uint8_t i = 0; i < pd->caps.cap_number; i++) {
            const PowerPdCapability& c = pd->caps.cap[i];
            if(!c.is_fixed && c.voltage_min <= voltage && voltage <= c.voltage_max && c.current_max >= current) {
                chosen = &c;
            }
        }
    }
    if(!chosen) {
        teko_mutex_release(pd->cap_mutex);
        return;
    }
    const PowerPdCapability cap = *chosen;
    teko_mutex_release(pd->cap_mutex);

    if(current == 0) current = cap.current_max;
    pd->req_voltage = voltage;
    pd->req_current = current;
    pd->req_cap_id = cap.pdo_id;
    uint32_t rdo = uint32_t(cap.pdo_id & 0xF) << 28 | 1u << 25 | 1u << 24;
    if(cap.is_fixed) {
        TEKO_LOG_D(TAG, "Request fixed cap %u", unsigned(cap.pdo_id));
        rdo |= ((current / 10) & 0x3FF) << 10 | ((current / 10) & 0x3FF);
        stop_keep_alive(pd);
    } else {
        TEKO_LOG_D(TAG, "Request PPS cap %u", unsigned(cap.pdo_id));
        rdo |= ((voltage / 20) & 0xFFF) << 9 | ((current / 50) & 0x7F);
        teko_check(teko_timer_start(pd->pps_keep_alive_timer, kPpsKeepAliveMs) == TekoStatusOk);
    }
    send_message(pd, kDataRequest, &rdo, 1);
}

bool parse_capabilities(PowerUsbPd* pd, const uint8_t* objects, uint8_t count) {
    if(count == 0) return false;
    teko_mutex_acquire(pd->cap_mutex, TekoWaitForever);
    pd->caps.cap_number = power_usb_pd_parse_capabilities(objects, count, pd->caps.cap);
    teko_mutex_release(pd->cap_mutex);
    return true;
}

void on_rx(PowerUsbPd* pd, const PdMessage& m) {
    if(pd->cc_line == 0) return;
    if(m.rx_done.ord_set_type != TEKO_HAL_UCPD_ORDERED_SET_SOP) {
        TEKO_LOG_W(TAG, "Unknown Ordered Set type %u", unsigned(m.rx_done.ord_set_type));
        return;
    }
    const uint16_t header = le16(m.rx_done.data);
    if(!from_source(header)) return;
    const uint8_t type = header_type(header);
    const uint8_t count = header_objects(header);
    if(header & kHeaderExtended) {
        send_not_supported(pd);
        TEKO_LOG_W(TAG, "Unsupported ext msg %u", unsigned(type));
        return;
    }
    if(m.rx_done.size < 2u + 4u * count) {
        TEKO_LOG_W(TAG, "Rx error");
        return;
    }
    if(count == 0) {
        switch(type) {
        case kControlGoodCrc:
            pd->tx_msg_id = uint8_t((pd->tx_msg_id + 1) % 8);
            return;
        case kControlAccept:
            teko_mutex_acquire(pd->cap_mutex, TekoWaitForever);
            pd->caps.cap_id_current = pd->req_cap_id;
            teko_mutex_release(pd->cap_mutex);
            return;
        case kControlPsRdy:
            if(pd->pps_keep_alive) {
                pd->pps_keep_alive = false;
            } else {
                report(pd, pd->req_voltage, pd->req_current);
            }
            return;
        case kControlGetSinkCap: {
            const uint32_t sink_caps[] = {0x0401912C, 0x0402D12C};
            send_message(pd, kDataSinkCapabilities, sink_caps, 2);
            return;
        }
        default:
            send_not_supported(pd);
            TEKO_LOG_W(TAG, "Unsupported control msg %u", unsigned(type));
            return;
        }
    }
    if(type == kDataSourceCapabilities) {
        if(parse_capabilities(pd, m.rx_done.data + 2, count)) send_request(pd, 5000, 0);
        return;
    }
    send_not_supported(pd);
    TEKO_LOG_W(TAG, "Unsupported data msg %u", unsigned(type));
}

void on_cc_state(PowerUsbPd* pd, uint8_t cc1, uint8_t cc2) {
    uint8_t level = 0;
    const uint8_t line = line_of(cc1, cc2, &level);
    if(line == pd->cc_line) return;
    pd->cc_line = line;
    pd->cc_line_level = level;
    TEKO_LOG_D(TAG, "CC change line:%u level:%u", unsigned(line), unsigned(level));
    stop_keep_alive(pd);
    pd->hrst_count = 0;
    pd->req_voltage = 5000;
    pd->req_current = 0;
    line_change(pd);
    if(line) teko_hal_ucpd_set_rx_enabled(true);
}

void fallback(PowerUsbPd* pd) {
    reception_off(pd);
    const uint32_t passive = passive_current(pd->cc_line_level);
    teko_mutex_acquire(pd->cap_mutex, TekoWaitForever);
    pd->caps.passive_mode_current = passive;
    pd->caps.cap_number = 0;
    pd->caps.cap_id_current = 0;
    std::memset(pd->caps.cap, 0, sizeof pd->caps.cap);
    teko_mutex_release(pd->cap_mutex);
    report(pd, 5000, passive);
}

void on_hard_reset(PowerUsbPd* pd) {
    pd->req_voltage = 5000;
    pd->req_current = 0;
    stop_keep_alive(pd);
    teko_mutex_acquire(pd->cap_mutex, TekoWaitForever);
    pd->caps.cap_id_current = 0;
    teko_mutex_release(pd->cap_mutex);
    // A hard reset starts the message counters again on both sides.
    pd->tx_msg_id = 0;
    TEKO_LOG_W(TAG, "HRST");
    if(++pd->hrst_count >= kHardResetsToFallback) {
        pd->hrst_count = 0;
        fallback(pd);
        TEKO_LOG_W(TAG, "Fallback to passive mode");
    }
}

void start(PowerUsbPd* pd) {
    teko_check(!pd->started);
    teko_hal_ucpd_init_sink();
    // Bounded: without a cable no event comes, and the power thread must go on.
    for(uint32_t waited = 0; waited < kFirstEventWaitMs; waited++) {
        if(teko_hal_ucpd_get_flags() & (TEKO_HAL_UCPD_FLAG_TYPECEVT1 | TEKO_HAL_UCPD_FLAG_TYPECEVT2)) break;
        teko_delay_ms(1);
    }
    teko_hal_ucpd_clear_flags(TEKO_HAL_UCPD_FLAG_TYPECEVT1 | TEKO_HAL_UCPD_FLAG_TYPECEVT2);
    uint8_t cc1 = 0, cc2 = 0;
    teko_hal_ucpd_get_cc(&cc1, &cc2);
    pd->cc_irq_last = uint16_t(cc1 | (cc2 << 8));
    teko_hal_ucpd_set_isr(ucpd_irq_handler, pd);
    pd->cc_line = line_of(cc1, cc2, &pd->cc_line_level);
    line_change(pd);
    if(pd->cc_line) {
        // The source then starts its negotiation afresh.
        send_hard_reset(pd);
        teko_hal_ucpd_set_rx_enabled(true);
    }
    teko_hal_ucpd_set_typec_detectors(false);
    teko_check(teko_timer_start(pd->cc_poll_timer, kCcPollMs) == TekoStatusOk);
    pd->req_voltage = 5000;
    pd->req_current = 0;
    pd->started = true;
}

void post(PowerUsbPd* pd, const PdMessage& m) {
    // From the power thread itself a full queue would never drain while it waits.
    const uint32_t wait = teko_thread_get_current_id() == pd->owner ? 0u : uint32_t(TekoWaitForever);
    if(teko_message_queue_put(pd->message_queue, &m, wait) != TekoStatusOk) {
        teko_check(wait == 0);
        TEKO_LOG_W(TAG, "Queue full, event %u dropped", unsigned(m.event));
    }
}

void cc_poll_tick(void* context) {
    PdMessage m = {};
    m.event = PdEventIdCCPoll;
    post(static_cast<PowerUsbPd*>(context), m);
}

void keep_alive_tick(void* context) {
    PdMessage m = {};
    m.event = PdEventIdPpsKeepAlive;
    post(static_cast<PowerUsbPd*>(context), m);
}

} // namespace

extern "C" {

PowerUsbPd* power_usb_pd_alloc(Power* power, TekoMessageQueue** pd_queue) {
    teko_check(pd_queue);
    auto* pd = static_cast<PowerUsbPd*>(calloc(1, sizeof(PowerUsbPd)));
    pd->power = power;
    pd->owner = teko_thread_get_current_id();
    pd->message_queue = teko_message_queue_alloc(kQueueSize, sizeof(PdMessage));
    pd->cc_poll_timer = teko_timer_alloc(cc_poll_tick, TekoTimerTypePeriodic, pd);
    pd->pps_keep_alive_timer = teko_timer_alloc(keep_alive_tick, TekoTimerTypeOnce, pd);
    pd->tx_idle_sem = teko_semaphore_alloc(1, 1);
    pd->cap_mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    pd->caps.passive_mode_current = 500;
    pd->src_rev_id = 2;
    pd->req_voltage = 5000;
    *pd_queue = pd->message_queue;
    return pd;
}

void power_usb_pd_start(PowerUsbPd* pd) {
    teko_check(pd);
    PdMessage m = {};
    m.event = PdEventIdStart;
    post(pd, m);
}

void power_usb_pd_get_capabilities(PowerUsbPd* pd, PowerUsbPdCapability* caps) {
    teko_check(pd && caps);
    teko_mutex_acquire(pd->cap_mutex, TekoWaitForever);
    *caps = pd->caps;
    teko_mutex_release(pd->cap_mutex);
}

void power_usb_pd_request_power(PowerUsbPd* pd, uint32_t voltage_mv, uint32_t current_ma) {
    teko_check(pd);
    PdMessage m = {};
    m.event = PdEventIdRequest;
    m.request_power.voltage_mv = voltage_mv;
    m.request_power.current_ma = current_ma;
    post(pd, m);
}

void power_usb_pd_msg_handler(TekoEventLoopObject, void* context) {
    auto* pd = static_cast<PowerUsbPd*>(context);
    PdMessage m;
    teko_check(teko_message_queue_get(pd->message_queue, &m, 0) == TekoStatusOk);
    if(m.event != PdEventIdStart && !pd->started) return;
    switch(m.event) {
    case PdEventIdStart:
        start(pd);
        break;
    case PdEventIdCCState:
        on_cc_state(pd, m.cc_state.cc1, m.cc_state.cc2);
        break;
    case PdEventIdRxDone:
        on_rx(pd, m);
        break;
    case PdEventIdRxError:
        TEKO_LOG_W(TAG, "Rx error");
        break;
    case PdEventIdHrst:
        on_hard_reset(pd);
        break;
    case PdEventIdCCPoll:
        teko_hal_ucpd_set_typec_detectors(true);
        break;
    case PdEventIdRequest:
        send_request(pd, m.request_power.voltage_mv, m.request_power.current_ma);
        break;
    case PdEventIdPpsKeepAlive:
        pd->pps_keep_alive = true;
        send_request(pd, pd->req_voltage, pd->req_current);
        break;
    }
}

} // extern "C"
