/*
 * Keeps each port's pin settings and a cached level word, and turns every setter call into level
 * edges. A setter goes through `change`, which edits the port under `g_lock`, lets `settle`
 * recompute the affected pins and trace those that moved, then drops the lock and reports the
 * edges to the interrupt model and the pin's watcher. Getters only read the stored state under the
 * same lock. Code that edits a port without going through `change` must leave `level` matching the
 * other fields, since nothing recomputes it on read.
 */
#include "sim_gpio.h"

#include "sim_context.h"
#include "sim_cpu.h"
#include "sim_exti.h"

#include <deque>
#include <mutex>

struct SimGpioPort {
    SimGpioMode mode[SIM_GPIO_PINS];
    bool open_drain[SIM_GPIO_PINS];
    uint8_t speed[SIM_GPIO_PINS];
    SimGpioPull pull[SIM_GPIO_PINS];
    uint8_t alternate[SIM_GPIO_PINS];
    // Outside driver: -1 when let go, 0 for low, 1 for high.
    int drive[SIM_GPIO_PINS];
    uint16_t output;
    // Cached result of `compute_level`, one bit per pin; edges are found by comparing against it.
    uint16_t level;
};

SimGpioPort sim_gpio_port_a, sim_gpio_port_b, sim_gpio_port_c, sim_gpio_port_d, sim_gpio_port_e, sim_gpio_port_f,
    sim_gpio_port_g, sim_gpio_port_h, sim_gpio_port_i, sim_gpio_port_j;

namespace {

constexpr size_t kTraceLimit = 4096;

SimGpioPort* const kPorts[SIM_GPIO_PORTS] = {&sim_gpio_port_a, &sim_gpio_port_b, &sim_gpio_port_c, &sim_gpio_port_d,
                                             &sim_gpio_port_e, &sim_gpio_port_f, &sim_gpio_port_g, &sim_gpio_port_h,
                                             &sim_gpio_port_i, &sim_gpio_port_j};

std::recursive_mutex g_lock;
std::deque<SimGpioChange> g_trace;

struct Edge {
    uint8_t port, pin;
    bool rising;
    bool to_exti; // analog pins have no input stage, but their watchers still see the line
};

struct Watcher {
    SimGpioWatch watch = nullptr;
    void* context = nullptr;
};
// Read and written under `g_lock`; `change` copies entries out before calling them.
Watcher g_watchers[SIM_GPIO_PORTS][SIM_GPIO_PINS];

// Writes the fields directly, so no edge is traced or reported. Level 0 is what `compute_level`
// gives for an undriven analog pin without a pull, so the cache stays consistent.
void reset_port(SimGpioPort& port) {
    for(unsigned pin = 0; pin < SIM_GPIO_PINS; pin++) {
        port.mode[pin] = SimGpioModeAnalog;
        port.open_drain[pin] = false;
        port.speed[pin] = 0;
        port.pull[pin] = SimGpioPullNone;
        port.alternate[pin] = 0;
        port.drive[pin] = -1;
    }
    port.output = 0;
    port.level = 0;
}

// Runs during static initialisation. Zeroed storage alone would mean input mode with `drive` 0,
// which is a pin held low from outside rather than one let go.
[[maybe_unused]] const bool g_reset_at_power_on = [] {
    for(SimGpioPort* port : kPorts) reset_port(*port);
    return true;
}();

// The order sets the priority: a push-pull output ignores the outside driver, and an open-drain
// output with a 0 bit wins over it too. Every other case falls to the driver, then the pull. For
// example, an open-drain pin with output bit 1 and a pull-up reads high while `drive` is -1 and
// low once `drive` is 0.
bool compute_level(const SimGpioPort& port, unsigned pin) {
    bool driven_high = (port.output >> pin) & 1u;
    if(port.mode[pin] == SimGpioModeOutput && !port.open_drain[pin]) return driven_high;
    if(port.mode[pin] == SimGpioModeOutput && !driven_high) return false;
    if(port.drive[pin] >= 0) return port.drive[pin] != 0;
    return port.pull[pin] == SimGpioPullUp;
}

// Recomputes the port's levels under the lock and collects the edges, which are reported after it is dropped.
// A port has at most one edge a pin: fixed storage, since a frame pulse or a chip select drives pins thousands of
// times a simulated second.
struct Edges {
    Edge items[SIM_GPIO_PINS];
    unsigned size = 0;
    void push_back(const Edge& edge) { items[size++] = edge; }
    const Edge* begin() const { return items; }
    const Edge* end() const { return items + size; }
};

// Only the pins in [first, end) can have changed: every other pin's level is settled already.
void settle(SimGpioPort& port, Edges& edges, unsigned first = 0, unsigned end = SIM_GPIO_PINS) {
    int index = sim_gpio_port_index(&port);
    for(unsigned pin = first; pin < end; pin++) {
        bool level = compute_level(port, pin);
        bool old = (port.level >> pin) & 1u;
        if(level == old) continue;
        port.level = uint16_t(level ? port.level | (1u << pin) : port.level & ~(1u << pin));
        if(g_trace.size() == kTraceLimit) g_trace.pop_front();
        g_trace.push_back({sim_clock_now_ns(), uint8_t(index), uint8_t(pin), level});
        // Judged by the mode after the change: a high output switched to analog with no driver or
        // pull falls low and is traced, but sends no edge to the interrupt model.
        bool to_exti = port.mode[pin] != SimGpioModeAnalog;
        if(to_exti || g_watchers[index][pin].watch) edges.push_back({uint8_t(index), uint8_t(pin), level, to_exti});
    }
}

// `whole_port`: the change touches the output register, so any pin may move; otherwise only `pin`'s own fields.
template <typename Change> void change(SimGpioPort* port, uint8_t pin, Change&& apply, bool whole_port = false) {
    if(sim_gpio_port_index(port) < 0 || pin >= SIM_GPIO_PINS) return;
    // Model bookkeeping never reaches the firmware heap, whoever calls.
    SimContextScope host(SimContextHost);
    Edges edges;
    // Indexing by pin alone is enough because one call touches one port.
    Watcher watchers[SIM_GPIO_PINS];
    {
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        apply(*port);
        if(whole_port) {
            settle(*port, edges);
        } else {
            settle(*port, edges, pin, pin + 1u);
        }
        // Snapshot taken under the lock, so the callbacks below can run without it and may call
        // back into this model. A nested change reports its own edges before the outer loop
        // continues, so `rising` tells what this edge did, not necessarily the pin's present
        // level.
        for(const Edge& edge : edges) watchers[edge.pin] = g_watchers[edge.port][edge.pin];
    }
    for(const Edge& edge : edges) {
        if(edge.to_exti) sim_exti_pin_edge(edge.port, edge.pin, edge.rising);
        if(const Watcher& w = watchers[edge.pin]; w.watch) w.watch(w.context, edge.rising);
    }
}

bool valid(const SimGpioPort* port, uint8_t pin) {
    return sim_gpio_port_index(port) >= 0 && pin < SIM_GPIO_PINS;
}

} // namespace

// Searches by address, so null or a foreign pointer gives -1; the other functions rely on this to
// reject bad ports.
extern "C" int sim_gpio_port_index(const SimGpioPort* port) {
    for(unsigned i = 0; i < SIM_GPIO_PORTS; i++) {
        if(kPorts[i] == port) return int(i);
    }
    return -1;
}

extern "C" SimGpioPort* sim_gpio_port(unsigned index) {
    return index < SIM_GPIO_PORTS ? kPorts[index] : nullptr;
}

// Generates a setter and getter pair for one per-pin field. The getter returns `fallback` for an
// invalid port or pin. Speed and alternate function do not enter `compute_level`, so setting them
// never yields an edge.
#define GPIO_FIELD(name, field, type, fallback)                                                                        \
    extern "C" void sim_gpio_set_##name(SimGpioPort* port, uint8_t pin, type value) {                                  \
        change(port, pin, [&](SimGpioPort& p) { p.field[pin] = value; });                                              \
    }                                                                                                                  \
    extern "C" type sim_gpio_get_##name(const SimGpioPort* port, uint8_t pin) {                                        \
        if(!valid(port, pin)) return fallback;                                                                         \
        std::lock_guard<std::recursive_mutex> guard(g_lock);                                                           \
        return port->field[pin];                                                                                       \
    }

GPIO_FIELD(mode, mode, SimGpioMode, SimGpioModeAnalog)
GPIO_FIELD(open_drain, open_drain, bool, false)
GPIO_FIELD(speed, speed, uint8_t, 0)
GPIO_FIELD(pull, pull, SimGpioPull, SimGpioPullNone)
GPIO_FIELD(alternate, alternate, uint8_t, 0)

extern "C" uint16_t sim_gpio_read_input(const SimGpioPort* port) {
    if(sim_gpio_port_index(port) < 0) return 0;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    uint16_t value = 0;
    for(unsigned pin = 0; pin < SIM_GPIO_PINS; pin++) {
        // An analog pin reads 0 here even when its line is high; `sim_gpio_get_level` still shows
        // the real level.
        if(port->mode[pin] != SimGpioModeAnalog && ((port->level >> pin) & 1u)) value = uint16_t(value | (1u << pin));
    }
    return value;
}

extern "C" uint16_t sim_gpio_read_output(const SimGpioPort* port) {
    if(sim_gpio_port_index(port) < 0) return 0;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    return port->output;
}

// Pin 0 only satisfies the range check in `change`; the final `true` makes all 16 pins settle.
extern "C" void sim_gpio_write_output(SimGpioPort* port, uint16_t value) {
    change(
        port, 0, [&](SimGpioPort& p) { p.output = value; }, true);
}

extern "C" void sim_gpio_set_reset(SimGpioPort* port, uint16_t set_mask, uint16_t reset_mask) {
    // Clearing before setting gives set its priority: output 0x000F with set 0x0011 and reset
    // 0x0013 becomes 0x000C, then 0x001D. Both steps happen under one lock, so each pin yields at
    // most one edge.
    change(
        port, 0, [&](SimGpioPort& p) { p.output = uint16_t((p.output & ~reset_mask) | set_mask); }, true);
}

extern "C" void sim_gpio_drive(SimGpioPort* port, uint8_t pin, int level) {
    // Any negative value lets go and any positive one counts as high.
    change(port, pin, [&](SimGpioPort& p) { p.drive[pin] = level < 0 ? -1 : (level ? 1 : 0); });
}

extern "C" bool sim_gpio_get_level(const SimGpioPort* port, uint8_t pin) {
    if(!valid(port, pin)) return false;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    return (port->level >> pin) & 1u;
}

extern "C" size_t sim_gpio_trace_count(void) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    return g_trace.size();
}

extern "C" bool sim_gpio_trace_get(size_t index, SimGpioChange* out) {
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Index 0 is the oldest entry, so once the trace is full each new change shifts the indices
    // down by one. On failure `out` is left untouched.
    if(index >= g_trace.size() || !out) return false;
    *out = g_trace[index];
    return true;
}

extern "C" void sim_gpio_trace_clear(void) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    g_trace.clear();
}

extern "C" void sim_gpio_watch(SimGpioPort* port, uint8_t pin, SimGpioWatch watch, void* context) {
    if(!valid(port, pin)) return;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // The watcher is not told the present level; it first hears of the next change.
    g_watchers[sim_gpio_port_index(port)][pin] = Watcher{watch, context};
}

// Levels drop to 0 silently, without trace entries or callbacks, and outside drivers are let go,
// so a chip model must drive its pins again afterwards.
extern "C" void sim_gpio_reset(void) {
    SimContextScope host(SimContextHost);
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    for(SimGpioPort* port : kPorts) reset_port(*port);
    g_trace.clear();
}
