#pragma once

// GPIO ports A to J of the simulated chip, 16 pins each. A pin's level follows its configuration: a push-pull
// output drives its output bit; an open-drain output drives low or lets go; a pin that is let go takes what an
// outside driver (a chip model, a test) puts on it, else its pull (floating reads low). Every level change is
// traced with its time and reported to the extended interrupt controller as an edge.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_GPIO_PORTS 10u
#define SIM_GPIO_PINS 16u

typedef struct SimGpioPort SimGpioPort;
extern SimGpioPort sim_gpio_port_a, sim_gpio_port_b, sim_gpio_port_c, sim_gpio_port_d, sim_gpio_port_e, sim_gpio_port_f,
    sim_gpio_port_g, sim_gpio_port_h, sim_gpio_port_i, sim_gpio_port_j;

/** 0 for port A ... 9 for port J; -1 for anything else. */
int sim_gpio_port_index(const SimGpioPort* port);
SimGpioPort* sim_gpio_port(unsigned index);

typedef enum {
    SimGpioModeInput = 0,
    SimGpioModeOutput = 1,
    SimGpioModeAlternate = 2,
    SimGpioModeAnalog = 3, /**< the reset state */
} SimGpioMode;

typedef enum {
    SimGpioPullNone = 0,
    SimGpioPullUp = 1,
    SimGpioPullDown = 2,
} SimGpioPull;

void sim_gpio_set_mode(SimGpioPort* port, uint8_t pin, SimGpioMode mode);
SimGpioMode sim_gpio_get_mode(const SimGpioPort* port, uint8_t pin);
void sim_gpio_set_open_drain(SimGpioPort* port, uint8_t pin, bool open_drain);
bool sim_gpio_get_open_drain(const SimGpioPort* port, uint8_t pin);
void sim_gpio_set_speed(SimGpioPort* port, uint8_t pin, uint8_t speed);
uint8_t sim_gpio_get_speed(const SimGpioPort* port, uint8_t pin);
void sim_gpio_set_pull(SimGpioPort* port, uint8_t pin, SimGpioPull pull);
SimGpioPull sim_gpio_get_pull(const SimGpioPort* port, uint8_t pin);
void sim_gpio_set_alternate(SimGpioPort* port, uint8_t pin, uint8_t function);
uint8_t sim_gpio_get_alternate(const SimGpioPort* port, uint8_t pin);

/** Input data: the levels of pins whose input stage is on (every mode but analog). */
uint16_t sim_gpio_read_input(const SimGpioPort* port);
uint16_t sim_gpio_read_output(const SimGpioPort* port);
void sim_gpio_write_output(SimGpioPort* port, uint16_t value);
/** Bit set/reset register: set wins where both masks have a bit. */
void sim_gpio_set_reset(SimGpioPort* port, uint16_t set_mask, uint16_t reset_mask);

/** The outside world: drive a pin high (1) or low (0), or let go (-1). */
void sim_gpio_drive(SimGpioPort* port, uint8_t pin, int level);
/** The pin's level on the board. */
bool sim_gpio_get_level(const SimGpioPort* port, uint8_t pin);

typedef struct {
    uint64_t time_ns;
    uint8_t port;
    uint8_t pin;
    bool level;
} SimGpioChange;

/** Level changes since the last clear, oldest first (at most 4096 are kept; older ones are dropped). */
size_t sim_gpio_trace_count(void);
bool sim_gpio_trace_get(size_t index, SimGpioChange* change);
void sim_gpio_trace_clear(void);

/** Called after a pin's level changed (on the thread that changed it, no model lock held). */
typedef void (*SimGpioWatch)(void* context, bool level);
/** One watcher per pin, for chip models that follow a line instead of sampling it; null removes it. Watchers
 * stay across sim_gpio_reset (they are wiring, not pin state). */
void sim_gpio_watch(SimGpioPort* port, uint8_t pin, SimGpioWatch watch, void* context);

/** Every pin analog, outputs low, no drivers, empty trace. */
void sim_gpio_reset(void);

#ifdef __cplusplus
}
#endif
