/*
 * Turns pin edges into pending flags and interrupt requests for a small set of lines.
 * Configuration calls and pin edges both work on one table of lines under one mutex. An edge that
 * matches a line's port and trigger latches a flag, and an unmasked interrupt then raises the
 * matching line of the interrupt controller; clearing the last flag withdraws it. The masks are
 * mirrored in an atomic word, so a caller holding the core's lock can ask about them without
 * taking the mutex.
 */
#include "sim_exti.h"

#include "sim_cpu.h"

#include <atomic>
#include <mutex>

namespace {

// The member defaults are the reset state, which sim_exti_reset restores by assigning a fresh
// Line.
struct Line {
    uint8_t port = 0;
    bool rising = false;
    bool falling = false;
    bool interrupt_unmasked = false;
    bool event_unmasked = false;
    // Latched even while the interrupt is masked, so unmasking the line later still raises it.
    bool rising_pending = false;
    bool falling_pending = false;
    uint32_t events = 0;
};

std::mutex g_lock;
Line g_lines[SIM_EXTI_LINES];
// Lines with their interrupt or event unmasked, readable without the lock (the core asks with its own lock held).
std::atomic<uint32_t> g_unmasked{0};

void note_mask(uint8_t number) {
    const Line& line = g_lines[number];
    const uint32_t bit = uint32_t(1) << number;
    if(line.interrupt_unmasked || line.event_unmasked) {
        g_unmasked.fetch_or(bit, std::memory_order_relaxed);
    } else {
        g_unmasked.fetch_and(~bit, std::memory_order_relaxed);
    }
}

// Null for a number out of range; setters then do nothing and getters return false or 0.
Line* line_of(uint8_t line) {
    return line < SIM_EXTI_LINES ? &g_lines[line] : nullptr;
}

// Called with the lock held; raising a line never runs a routine here.
void update_irq(uint8_t number) {
    const Line& line = g_lines[number];
    if(line.interrupt_unmasked && (line.rising_pending || line.falling_pending)) {
        sim_nvic_set_pending(SIM_EXTI0_IRQN + number);
    }
}

// A line whose flags were cleared before its routine ran has nothing left to report.
void release_irq(uint8_t number) {
    const Line& line = g_lines[number];
    // Both edges share one interrupt, so clearing the rising flag while the falling one is set
    // leaves it pending.
    if(!line.rising_pending && !line.falling_pending) sim_nvic_clear_pending(SIM_EXTI0_IRQN + number);
}

} // namespace

// Every setter ends in update_irq, so unmasking a line whose flag is already latched raises its
// interrupt at once.
#define EXTI_SETTER(name, field)                                                                                       \
    extern "C" void sim_exti_set_##name(uint8_t number, bool on) {                                                     \
        std::lock_guard<std::mutex> guard(g_lock);                                                                     \
        if(Line* line = line_of(number)) {                                                                             \
            line->field = on;                                                                                          \
            note_mask(number);                                                                                         \
            update_irq(number);                                                                                        \
        }                                                                                                              \
    }                                                                                                                  \
    extern "C" bool sim_exti_get_##name(uint8_t number) {                                                              \
        std::lock_guard<std::mutex> guard(g_lock);                                                                     \
        Line* line = line_of(number);                                                                                  \
        return line && line->field;                                                                                    \
    }

EXTI_SETTER(rising_trigger, rising)
EXTI_SETTER(falling_trigger, falling)
EXTI_SETTER(interrupt_unmasked, interrupt_unmasked)
EXTI_SETTER(event_unmasked, event_unmasked)

extern "C" void sim_exti_set_port(uint8_t number, uint8_t port) {
    std::lock_guard<std::mutex> guard(g_lock);
    if(Line* line = line_of(number)) line->port = port;
}

extern "C" uint8_t sim_exti_get_port(uint8_t number) {
    std::lock_guard<std::mutex> guard(g_lock);
    Line* line = line_of(number);
    return line ? line->port : 0;
}

extern "C" bool sim_exti_is_rising_pending(uint8_t number) {
    std::lock_guard<std::mutex> guard(g_lock);
    Line* line = line_of(number);
    return line && line->rising_pending;
}

extern "C" bool sim_exti_is_falling_pending(uint8_t number) {
    std::lock_guard<std::mutex> guard(g_lock);
    Line* line = line_of(number);
    return line && line->falling_pending;
}

extern "C" void sim_exti_clear_rising_pending(uint8_t number) {
    std::lock_guard<std::mutex> guard(g_lock);
    if(Line* line = line_of(number)) {
        line->rising_pending = false;
        release_irq(number);
    }
}

extern "C" void sim_exti_clear_falling_pending(uint8_t number) {
    std::lock_guard<std::mutex> guard(g_lock);
    if(Line* line = line_of(number)) {
        line->falling_pending = false;
        release_irq(number);
    }
}

extern "C" void sim_exti_pin_edge(uint8_t port, uint8_t pin, bool rising) {
    std::lock_guard<std::mutex> guard(g_lock);
    Line* line = line_of(pin);
    if(!line || line->port != port) return;
    bool selected = rising ? line->rising : line->falling;
    if(!selected) return;
    if(rising) {
        line->rising_pending = true;
    } else {
        line->falling_pending = true;
    }
    // Counts each selected edge, even when its pending flag was already set.
    if(line->event_unmasked) line->events++;
    update_irq(pin);
}

extern "C" bool sim_exti_line_unmasked(uint8_t number) {
    // The range test comes first and also keeps the shift below the word's width. Relaxed order is
    // enough because no other data is read on the strength of this bit.
    return number < SIM_EXTI_LINES && (g_unmasked.load(std::memory_order_relaxed) >> number) & 1u;
}

extern "C" uint32_t sim_exti_get_event_count(uint8_t number) {
    std::lock_guard<std::mutex> guard(g_lock);
    Line* line = line_of(number);
    return line ? line->events : 0;
}

extern "C" void sim_exti_reset(void) {
    std::lock_guard<std::mutex> guard(g_lock);
    for(Line& line : g_lines) line = Line{};
    // The mirror is cleared by hand because the loop above bypasses note_mask.
    g_unmasked.store(0, std::memory_order_relaxed);
}
