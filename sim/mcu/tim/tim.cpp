#include "sim_tim.h"

#include <sim_context.h>
#include <sim_cpu.h>
#include <sim_gpdma.h>

#include <mutex>

struct SimTim {
    SimTim(uint32_t update, uint32_t compare, SimGpdmaTrigger trig, SimTim* master_timer)
        : update_irqn(update), compare_irqn(compare), trigger(trig), master(master_timer) {}
    const uint32_t update_irqn;
    const uint32_t compare_irqn;
    const SimGpdmaTrigger trigger; // where the update event goes as a DMA trigger
    SimTim* const master; // the timer whose trigger output starts this one in trigger slave mode
    std::recursive_mutex lock;
    SimTimConfig config{};
    bool enabled = false;
    uint64_t start_ns = 0;
    uint32_t dier = 0;
    uint64_t cleared_ns[2] = {}; // update, compare 1: flags cleared at
    uint64_t event = 0;
    uint64_t event_at = 0;
};

// TIM5 is interrupt 48; TIM8 has its update on 52 and its compares on 54; TIM8's trigger input is TIM5's output.
SimTim sim_tim5{48, 48, SimGpdmaTriggerTim5Trgo, nullptr};
SimTim sim_tim8{52, 54, SimGpdmaTriggerNone, &sim_tim5};

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr uint64_t kTimerClockHz = 160'000'000; // every timer clock of the board

uint64_t tick_ps(const SimTim& t) {
    return (uint64_t(t.config.prescaler) + 1) * 1'000'000'000'000ull / kTimerClockHz;
}

uint64_t period_ns(const SimTim& t) {
    return (uint64_t(t.config.auto_reload) + 1) * tick_ps(t) / 1000;
}

// Time of the latest event at `offset_ns` into a period at or before `now`; 0 when none yet.
uint64_t last_event(const SimTim& t, uint64_t offset_ns, uint64_t now) {
    const uint64_t first = t.start_ns + offset_ns;
    if(!t.enabled || now < first) return 0;
    return first + (now - first) / period_ns(t) * period_ns(t);
}

uint64_t next_event(const SimTim& t, uint64_t offset_ns, uint64_t now) {
    const uint64_t first = t.start_ns + offset_ns;
    if(now < first) return first;
    return first + ((now - first) / period_ns(t) + 1) * period_ns(t);
}

uint64_t compare1_offset(const SimTim& t) {
    return uint64_t(t.config.channel[0].compare) * tick_ps(t) / 1000;
}

bool compare1_reached(const SimTim& t) {
    return t.config.channel[0].compare <= t.config.auto_reload;
}

void fire(void* context);

// One event at the next compare 1 while its interrupt is on (lock held).
void rearm(SimTim& t) {
    uint64_t at = 0;
    if(t.enabled && (t.dier & SIM_TIM_CC1IF) && compare1_reached(t))
        at = next_event(t, compare1_offset(t), sim_clock_now_ns());
    if(t.event && t.event_at == at) return;
    if(t.event) sim_event_cancel(t.event);
    t.event = 0;
    t.event_at = at;
    if(at) t.event = sim_event_schedule_at(at, fire, &t);
}

void fire(void* context) {
    auto& t = *static_cast<SimTim*>(context);
    bool raise;
    {
        Guard guard(t.lock);
        t.event = 0;
        raise = t.enabled && (t.dier & SIM_TIM_CC1IF);
        rearm(t);
    }
    if(raise) sim_nvic_set_pending(t.compare_irqn);
}

void publish_trigger(SimTim& t) {
    if(t.trigger == SimGpdmaTriggerNone) return;
    const bool running = t.enabled && t.config.master_mode == SimTimMasterUpdate;
    sim_gpdma_set_trigger_timing(t.trigger, running, t.start_ns + period_ns(t), period_ns(t));
}

uint32_t flags(const SimTim& t) {
    const uint64_t now = sim_clock_now_ns();
    uint32_t out = 0;
    const uint64_t update = last_event(t, period_ns(t), now);
    if(update && update > t.cleared_ns[0]) out |= SIM_TIM_UIF;
    if(compare1_reached(t)) {
        const uint64_t compare = last_event(t, compare1_offset(t), now);
        if(compare && compare > t.cleared_ns[1]) out |= SIM_TIM_CC1IF;
    }
    return out;
}

} // namespace

extern "C" {

void sim_tim_set_config(SimTim* tim, const SimTimConfig* config) {
    SimContextScope host(SimContextHost); // events are scheduled, also from a routine
    Guard guard(tim->lock);
    tim->config = *config;
    rearm(*tim);
    publish_trigger(*tim);
}

void sim_tim_get_config(const SimTim* tim, SimTimConfig* config) {
    Guard guard(const_cast<SimTim*>(tim)->lock);
    *config = tim->config;
}

void sim_tim_set_enabled(SimTim* tim, bool on) {
    SimContextScope host(SimContextHost); // events are scheduled, also from a routine
    Guard guard(tim->lock);
    if(on && !tim->enabled) {
        tim->start_ns = sim_clock_now_ns();
        tim->cleared_ns[0] = tim->cleared_ns[1] = tim->start_ns;
    }
    tim->enabled = on;
    rearm(*tim);
    publish_trigger(*tim);
}

bool sim_tim_get_enabled(const SimTim* tim) {
    return tim->enabled;
}

bool sim_tim_is_counting(const SimTim* tim) {
    if(tim->enabled) return true;
    return tim->master && tim->config.slave_mode == SimTimSlaveTrigger && tim->master->enabled &&
           tim->master->config.master_mode == SimTimMasterUpdate;
}

void sim_tim_set_interrupts(SimTim* tim, uint32_t dier) {
    SimContextScope host(SimContextHost); // events are scheduled, also from a routine
    bool raise;
    {
        Guard guard(tim->lock);
        const uint32_t newly = dier & ~tim->dier;
        tim->dier = dier;
        // A flag already set raises its line as soon as its interrupt is enabled.
        raise = (newly & flags(*tim)) != 0;
        rearm(*tim);
    }
    if(raise) sim_nvic_set_pending(tim->compare_irqn);
}

uint32_t sim_tim_get_interrupts(const SimTim* tim) {
    return tim->dier;
}

uint32_t sim_tim_get_flags(const SimTim* tim) {
    Guard guard(const_cast<SimTim*>(tim)->lock);
    return flags(*tim);
}

void sim_tim_clear_flags(SimTim* tim, uint32_t mask) {
    Guard guard(tim->lock);
    const uint64_t now = sim_clock_now_ns();
    if(mask & SIM_TIM_UIF) tim->cleared_ns[0] = now;
    if(mask & SIM_TIM_CC1IF) tim->cleared_ns[1] = now;
}

uint64_t sim_tim_get_periods(const SimTim* tim) {
    Guard guard(const_cast<SimTim*>(tim)->lock);
    if(!tim->enabled) return 0;
    return (sim_clock_now_ns() - tim->start_ns) / period_ns(*tim);
}

uint64_t sim_tim_get_period_ns(const SimTim* tim) {
    Guard guard(const_cast<SimTim*>(tim)->lock);
    return period_ns(*tim);
}

void sim_tim_reset(SimTim* tim) {
    SimContextScope host(SimContextHost); // events are scheduled, also from a routine
    Guard guard(tim->lock);
    if(tim->event) sim_event_cancel(tim->event);
    tim->event = 0;
    tim->event_at = 0;
    tim->config = SimTimConfig{};
    tim->enabled = false;
    tim->dier = 0;
    publish_trigger(*tim);
}

} // extern "C"
