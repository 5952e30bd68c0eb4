#include "sim_gpdma.h"

#include <sim_context.h>
#include <sim_cpu.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct Channel {
    SimGpdmaConfig config{};
    uint32_t ccr = 0;
    uint32_t csr = SIM_GPDMA_CSR_IDLEF;
    uint32_t remaining = 0;
    uint32_t resets = 0;
    uint64_t event = 0; // pending memory-to-memory completion
    uint64_t settled_ns = 0; // a triggered channel has moved every byte of the triggers up to here
    uint64_t tc_event = 0; // pending block end of a triggered channel whose interrupt is on
    uint64_t tc_at = 0;
};

struct TriggerTiming {
    bool running = false;
    uint64_t first_ns = 0;
    uint64_t period_ns = 1;
};

struct Listener {
    SimGpdmaRequestListener callback = nullptr;
    void* context = nullptr;
};

struct Settler {
    SimGpdmaRequestSettler callback = nullptr;
    void* context = nullptr;
};

struct Gpdma {
    Channel channels[SIM_GPDMA_CHANNELS];
    Listener listeners[SimGpdmaRequestCount];
    Settler settlers[SimGpdmaRequestCount];
    TriggerTiming triggers[SimGpdmaTriggerCount];
    uint32_t ns_per_byte = 10;
};

std::mutex g_mutex;
Gpdma g_dma;

using Lock = std::unique_lock<std::mutex>;

struct Notice {
    SimGpdmaRequest request;
    uint32_t channel;
};

bool enabled(const Channel& ch) {
    return (ch.ccr & SIM_GPDMA_CCR_EN) != 0;
}

// Interrupt enables sit at the same bit positions as their flags.
bool wants_interrupt(const Channel& ch) {
    return (ch.csr & ch.ccr & SIM_GPDMA_CSR_EVENTS) != 0;
}

void raise_if_needed(uint32_t channel, bool raise) {
    if(raise) sim_nvic_set_pending(SIM_GPDMA_IRQN(channel));
}

// Advances a channel by `bytes` of its block: half and complete flags, reload or stop.
void account(Channel& ch, uint32_t bytes) {
    uint32_t block = ch.config.block_bytes;
    uint32_t before = ch.remaining;
    ch.remaining -= bytes;
    uint32_t half = block / 2;
    if(before > half && ch.remaining <= half) ch.csr |= SIM_GPDMA_CSR_HTF;
    if(ch.remaining == 0) {
        ch.csr |= SIM_GPDMA_CSR_TCF;
        if(ch.config.link) {
            const SimGpdmaNode* node = ch.config.link;
            ch.config.source = node->source;
            ch.config.destination = node->destination;
            ch.config.block_bytes = node->block_bytes;
            ch.config.link = node->next;
            ch.remaining = node->block_bytes;
            if(ch.remaining == 0) {
                ch.csr |= SIM_GPDMA_CSR_ULEF;
                ch.ccr &= ~SIM_GPDMA_CCR_EN;
                ch.csr |= SIM_GPDMA_CSR_IDLEF;
            }
        } else if(ch.config.circular) {
            ch.remaining = block;
        } else {
            ch.ccr &= ~SIM_GPDMA_CCR_EN;
            ch.csr |= SIM_GPDMA_CSR_IDLEF;
        }
    }
}

uint32_t offset_of(const Channel& ch, bool increment) {
    return increment ? ch.config.block_bytes - ch.remaining : 0;
}

bool triggered(const Channel& ch) {
    return ch.config.trigger != SimGpdmaTriggerNone && ch.config.trigger < SimGpdmaTriggerCount;
}

// Trigger events of a source in (after, upto].
uint64_t triggers_between(const TriggerTiming& t, uint64_t after, uint64_t upto) {
    if(!t.running || upto < t.first_ns || upto <= after) return 0;
    auto fired_by = [&](uint64_t at) -> uint64_t { return at < t.first_ns ? 0 : (at - t.first_ns) / t.period_ns + 1; };
    return fired_by(upto) - fired_by(after);
}

uint64_t next_trigger_after(const TriggerTiming& t, uint64_t after) {
    if(after < t.first_ns) return t.first_ns;
    return t.first_ns + ((after - t.first_ns) / t.period_ns + 1) * t.period_ns;
}

// Moves the bytes of the triggers that fell due since the channel was last brought up to date (lock held). A
// triggered memory-to-peripheral channel feeds a shift register whose bytes nobody reads back, so only the counts
// and flags move.
void settle(Channel& ch, uint64_t now) {
    if(triggered(ch) && enabled(ch) && !(ch.ccr & SIM_GPDMA_CCR_SUSP) && now > ch.settled_ns) {
        uint64_t count = triggers_between(g_dma.triggers[ch.config.trigger], ch.settled_ns, now);
        while(count && enabled(ch) && ch.remaining) {
            uint32_t step = uint32_t(count < ch.remaining ? count : ch.remaining);
            account(ch, step);
            count -= step;
        }
    }
    if(now > ch.settled_ns) ch.settled_ns = now;
}

void triggered_block_end(void* context);

// Keeps one event at the end of the running block while a triggered channel's complete interrupt is on (lock held).
void rearm(uint32_t channel, Channel& ch) {
    uint64_t at = 0;
    const TriggerTiming& t = g_dma.triggers[triggered(ch) ? ch.config.trigger : 0];
    if(triggered(ch) && enabled(ch) && !(ch.ccr & SIM_GPDMA_CCR_SUSP) && (ch.ccr & SIM_GPDMA_CCR_TCIE) && t.running &&
       ch.remaining) {
        at = next_trigger_after(t, ch.settled_ns) + uint64_t(ch.remaining - 1) * t.period_ns;
    }
    if(ch.tc_event && ch.tc_at == at) return;
    if(ch.tc_event) sim_event_cancel(ch.tc_event);
    ch.tc_event = 0;
    ch.tc_at = at;
    if(at) ch.tc_event = sim_event_schedule_at(at, triggered_block_end, reinterpret_cast<void*>(uintptr_t(channel)));
}

void triggered_block_end(void* context) {
    auto channel = uint32_t(reinterpret_cast<uintptr_t>(context));
    bool raise;
    {
        Lock lock(g_mutex);
        Channel& ch = g_dma.channels[channel];
        ch.tc_event = 0;
        settle(ch, sim_clock_now_ns());
        rearm(channel, ch);
        raise = wants_interrupt(ch);
    }
    raise_if_needed(channel, raise);
}

// Brings a channel up to date before software looks at it or changes it (lock held).
Channel& current(uint32_t channel) {
    Channel& ch = g_dma.channels[channel];
    settle(ch, sim_clock_now_ns());
    return ch;
}

void complete_memory_copy(void* context) {
    auto channel = uint32_t(reinterpret_cast<uintptr_t>(context));
    bool raise;
    {
        Lock lock(g_mutex);
        Channel& ch = g_dma.channels[channel];
        ch.event = 0;
        if(!enabled(ch) || (ch.ccr & SIM_GPDMA_CCR_SUSP)) return;
        const auto* src = static_cast<const uint8_t*>(ch.config.source);
        auto* dst = static_cast<uint8_t*>(ch.config.destination);
        if(!src || !dst) {
            ch.csr |= SIM_GPDMA_CSR_DTEF;
            ch.ccr &= ~SIM_GPDMA_CCR_EN;
            ch.csr |= SIM_GPDMA_CSR_IDLEF;
        } else {
            uint32_t count = ch.remaining;
            for(uint32_t i = 0; i < count; i++) {
                uint32_t s = ch.config.source_increment ? i : 0;
                uint32_t d = ch.config.destination_increment ? i : 0;
                dst[d] = src[s];
            }
            account(ch, count);
        }
        raise = wants_interrupt(ch);
    }
    raise_if_needed(channel, raise);
}

void notify_listener(void* context) {
    auto packed = reinterpret_cast<uintptr_t>(context);
    auto channel = uint32_t(packed & 0xFF);
    auto request = SimGpdmaRequest(packed >> 8);
    Listener listener;
    {
        Lock lock(g_mutex);
        listener = g_dma.listeners[request];
    }
    if(listener.callback) listener.callback(request, channel, listener.context);
}

// Starts a channel that was just enabled (lock held).
void start(uint32_t channel, Channel& ch, std::vector<Notice>& notices) {
    ch.csr &= ~SIM_GPDMA_CSR_IDLEF;
    ch.settled_ns = sim_clock_now_ns();
    if(triggered(ch)) return; // moves on its trigger, not on a request
    if(ch.config.direction == SimGpdmaDirectionMemoryToMemory) {
        uint64_t delay = uint64_t(ch.remaining) * g_dma.ns_per_byte;
        ch.event = sim_event_schedule_in(delay, complete_memory_copy, reinterpret_cast<void*>(uintptr_t(channel)));
    } else {
        notices.push_back({ch.config.request, channel});
    }
}

void stop(Channel& ch) {
    if(ch.event) sim_event_cancel(ch.event);
    ch.event = 0;
    if(ch.tc_event) sim_event_cancel(ch.tc_event);
    ch.tc_event = 0;
}

bool valid(uint32_t channel) {
    return channel < SIM_GPDMA_CHANNELS;
}

// Lets the peripheral of the channel's request move what its lazy run owes by now, before software looks at the
// channel or after it changed it (the settler calls back into the model, so the lock is not held here).
void settle_peripheral(uint32_t channel, bool changed) {
    Settler settler;
    SimGpdmaRequest request;
    {
        Lock lock(g_mutex);
        request = g_dma.channels[channel].config.request;
        if(request <= SimGpdmaRequestNone || request >= SimGpdmaRequestCount) return;
        settler = g_dma.settlers[request];
    }
    if(settler.callback) settler.callback(request, changed, settler.context);
}

// Settles the channel's peripheral before and after a change of the channel by software.
class Change {
  public:
    explicit Change(uint32_t channel) : channel_(channel) { settle_peripheral(channel_, false); }
    ~Change() { settle_peripheral(channel_, true); }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

  private:
    uint32_t channel_;
};

} // namespace

extern "C" {

void sim_gpdma_configure(uint32_t channel, const SimGpdmaConfig* config) {
    SimContextScope host(SimContextHost); // the model allocates and schedules, also when a routine calls it
    if(!valid(channel) || !config) return;
    Change change(channel);
    bool raise = false;
    {
        Lock lock(g_mutex);
        Channel& ch = current(channel);
        if(enabled(ch) || config->request >= SimGpdmaRequestCount || config->trigger >= SimGpdmaTriggerCount) {
            ch.csr |= SIM_GPDMA_CSR_USEF;
            raise = wants_interrupt(ch);
        } else {
            ch.config = *config;
            ch.remaining = config->block_bytes;
        }
    }
    raise_if_needed(channel, raise);
}

void sim_gpdma_get_config(uint32_t channel, SimGpdmaConfig* config) {
    if(!valid(channel) || !config) return;
    Lock lock(g_mutex);
    *config = g_dma.channels[channel].config;
}

void sim_gpdma_set_control(uint32_t channel, uint32_t ccr) {
    SimContextScope host(SimContextHost); // the model allocates and schedules, also when a routine calls it
    if(!valid(channel)) return;
    Change change(channel);
    std::vector<Notice> notices;
    bool raise = false;
    {
        Lock lock(g_mutex);
        Channel& ch = current(channel);
        if(ccr & SIM_GPDMA_CCR_RESET) {
            stop(ch);
            ch.ccr = ccr & ~(SIM_GPDMA_CCR_RESET | SIM_GPDMA_CCR_EN | SIM_GPDMA_CCR_SUSP);
            ch.csr = SIM_GPDMA_CSR_IDLEF;
            ch.remaining = ch.config.block_bytes;
            ch.resets++;
        } else {
            bool was_enabled = enabled(ch);
            bool was_suspended = (ch.ccr & SIM_GPDMA_CCR_SUSP) != 0;
            bool enabling = (ccr & SIM_GPDMA_CCR_EN) && !was_enabled;
            if(enabling && ch.remaining == 0) {
                ch.csr |= SIM_GPDMA_CSR_USEF;
                ccr &= ~SIM_GPDMA_CCR_EN;
            }
            ch.ccr = ccr;
            if(was_enabled && !(ccr & SIM_GPDMA_CCR_EN)) {
                // The hardware lets software stop a channel only by suspend and reset; the model takes a cleared
                // EN as an immediate stop.
                stop(ch);
                ch.csr |= SIM_GPDMA_CSR_IDLEF;
            }
            if(enabled(ch) && (ccr & SIM_GPDMA_CCR_SUSP) && !was_suspended) {
                ch.csr |= SIM_GPDMA_CSR_SUSPF | SIM_GPDMA_CSR_IDLEF;
            } else if(enabled(ch) && !(ccr & SIM_GPDMA_CCR_SUSP) && (enabling || was_suspended)) {
                start(channel, ch, notices);
            }
        }
        rearm(channel, ch);
        raise = wants_interrupt(ch);
    }
    raise_if_needed(channel, raise);
    for(const Notice& notice : notices) {
        uintptr_t packed = (uintptr_t(notice.request) << 8) | notice.channel;
        sim_event_schedule_in(0, notify_listener, reinterpret_cast<void*>(packed));
    }
}

uint32_t sim_gpdma_get_control(uint32_t channel) {
    if(!valid(channel)) return 0;
    settle_peripheral(channel, false);
    Lock lock(g_mutex);
    return g_dma.channels[channel].ccr;
}

uint32_t sim_gpdma_get_status(uint32_t channel) {
    if(!valid(channel)) return 0;
    settle_peripheral(channel, false);
    Lock lock(g_mutex);
    return current(channel).csr;
}

void sim_gpdma_clear_flags(uint32_t channel, uint32_t flags) {
    if(!valid(channel)) return;
    Change change(channel);
    Lock lock(g_mutex);
    current(channel).csr &= ~(flags & SIM_GPDMA_CSR_EVENTS);
}

uint32_t sim_gpdma_get_remaining(uint32_t channel) {
    if(!valid(channel)) return 0;
    settle_peripheral(channel, false);
    Lock lock(g_mutex);
    return current(channel).remaining;
}

uint32_t sim_gpdma_get_reset_count(uint32_t channel) {
    if(!valid(channel)) return 0;
    Lock lock(g_mutex);
    return g_dma.channels[channel].resets;
}

uint32_t sim_gpdma_peripheral_offer(SimGpdmaRequest request, const void* data, uint32_t size) {
    SimContextScope host(SimContextHost); // the model allocates and schedules, also when a routine calls it
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t taken = 0;
    std::vector<uint32_t> raise;
    {
        Lock lock(g_mutex);
        for(uint32_t n = 0; n < SIM_GPDMA_CHANNELS && taken < size; n++) {
            Channel& ch = g_dma.channels[n];
            if(!enabled(ch) || (ch.ccr & SIM_GPDMA_CCR_SUSP) || ch.config.request != request || triggered(ch) ||
               ch.config.direction != SimGpdmaDirectionPeripheralToMemory)
                continue;
            // Up to the block's end at a time, so a circular block wraps and keeps taking.
            while(taken < size && enabled(ch)) {
                auto* dst = static_cast<uint8_t*>(ch.config.destination);
                const uint32_t step = std::max<uint32_t>(1, std::min(size - taken, ch.remaining));
                if(ch.config.destination_increment) {
                    std::memcpy(dst + offset_of(ch, true), bytes + taken, step);
                } else {
                    dst[0] = bytes[taken + step - 1];
                }
                taken += step;
                account(ch, step);
            }
            if(wants_interrupt(ch)) raise.push_back(n);
        }
    }
    for(uint32_t n : raise) raise_if_needed(n, true);
    return taken;
}

uint32_t sim_gpdma_peripheral_take(SimGpdmaRequest request, void* data, uint32_t size) {
    SimContextScope host(SimContextHost); // the model allocates and schedules, also when a routine calls it
    auto* bytes = static_cast<uint8_t*>(data);
    uint32_t given = 0;
    std::vector<uint32_t> raise;
    {
        Lock lock(g_mutex);
        for(uint32_t n = 0; n < SIM_GPDMA_CHANNELS && given < size; n++) {
            Channel& ch = g_dma.channels[n];
            if(!enabled(ch) || (ch.ccr & SIM_GPDMA_CCR_SUSP) || ch.config.request != request || triggered(ch) ||
               ch.config.direction != SimGpdmaDirectionMemoryToPeripheral)
                continue;
            while(given < size && enabled(ch)) {
                const auto* src = static_cast<const uint8_t*>(ch.config.source);
                const uint32_t step = std::max<uint32_t>(1, std::min(size - given, ch.remaining));
                if(ch.config.source_increment) {
                    std::memcpy(bytes + given, src + offset_of(ch, true), step);
                } else {
                    std::memset(bytes + given, src[0], step);
                }
                given += step;
                account(ch, step);
            }
            if(wants_interrupt(ch)) raise.push_back(n);
        }
    }
    for(uint32_t n : raise) raise_if_needed(n, true);
    return given;
}

namespace {

// Bytes the channel takes up to the one that raises its interrupt or ends its block, that one included; 0 when a
// flag already asks for the interrupt (it raises the line again at every byte) or nothing remains (lock held).
uint32_t quiet_room_of(const Channel& ch) {
    if(wants_interrupt(ch) || ch.remaining == 0) return 0;
    const uint32_t half = ch.config.block_bytes / 2;
    if((ch.ccr & SIM_GPDMA_CCR_HTIE) && ch.remaining > half) return ch.remaining - half;
    return ch.remaining;
}

} // namespace

bool sim_gpdma_request_active(SimGpdmaRequest request) {
    Lock lock(g_mutex);
    for(const Channel& ch : g_dma.channels) {
        if(enabled(ch) && !(ch.ccr & SIM_GPDMA_CCR_SUSP) && ch.config.request == request &&
           ch.config.direction != SimGpdmaDirectionMemoryToMemory)
            return true;
    }
    return false;
}

void sim_gpdma_set_request_listener(SimGpdmaRequest request, SimGpdmaRequestListener listener, void* context) {
    if(request < 0 || request >= SimGpdmaRequestCount) return;
    Lock lock(g_mutex);
    g_dma.listeners[request] = Listener{listener, context};
}

void sim_gpdma_set_request_settler(SimGpdmaRequest request, SimGpdmaRequestSettler settler, void* context) {
    if(request <= SimGpdmaRequestNone || request >= SimGpdmaRequestCount) return;
    Lock lock(g_mutex);
    g_dma.settlers[request] = Settler{settler, context};
}

uint32_t sim_gpdma_peripheral_quiet_room(SimGpdmaRequest request) {
    Lock lock(g_mutex);
    for(const Channel& ch : g_dma.channels) {
        if(!enabled(ch) || (ch.ccr & SIM_GPDMA_CCR_SUSP) || ch.config.request != request || triggered(ch) ||
           ch.config.direction == SimGpdmaDirectionMemoryToMemory)
            continue;
        return quiet_room_of(ch);
    }
    return 0;
}

void sim_gpdma_set_trigger_timing(SimGpdmaTrigger trigger, bool running, uint64_t first_ns, uint64_t period_ns) {
    SimContextScope host(SimContextHost); // the model allocates and schedules, also when a routine calls it
    if(trigger <= SimGpdmaTriggerNone || trigger >= SimGpdmaTriggerCount) return;
    std::vector<uint32_t> raise;
    {
        Lock lock(g_mutex);
        const uint64_t now = sim_clock_now_ns();
        for(Channel& ch : g_dma.channels) {
            if(ch.config.trigger == trigger) settle(ch, now);
        }
        g_dma.triggers[trigger] = TriggerTiming{running, first_ns, period_ns ? period_ns : 1};
        for(uint32_t n = 0; n < SIM_GPDMA_CHANNELS; n++) {
            Channel& ch = g_dma.channels[n];
            if(ch.config.trigger != trigger) continue;
            rearm(n, ch);
            if(wants_interrupt(ch)) raise.push_back(n);
        }
    }
    for(uint32_t n : raise) raise_if_needed(n, true);
}

uint32_t sim_gpdma_triggered_block(SimGpdmaRequest request, uint8_t* out, uint32_t max) {
    Lock lock(g_mutex);
    for(uint32_t n = 0; n < SIM_GPDMA_CHANNELS; n++) {
        Channel& ch = current(n);
        if(!enabled(ch) || !triggered(ch) || ch.config.request != request ||
           ch.config.direction != SimGpdmaDirectionMemoryToPeripheral || !ch.config.source)
            continue;
        uint32_t size = ch.config.block_bytes < max ? ch.config.block_bytes : max;
        std::memcpy(out, ch.config.source, size);
        return size;
    }
    return 0;
}

void sim_gpdma_set_ns_per_byte(uint32_t ns) {
    Lock lock(g_mutex);
    g_dma.ns_per_byte = ns;
}

void sim_gpdma_power_on(void) {
    Lock lock(g_mutex);
    for(Channel& ch : g_dma.channels) stop(ch);
    g_dma = Gpdma();
}

} // extern "C"
