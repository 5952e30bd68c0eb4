/*
 * Configures pins and delivers their edge interrupts to callbacks kept in one slot per EXTI line.
 * An interrupt pin takes two steps: init with an interrupt mode routes the line to the port and
 * sets its edges, then adding a callback fills the slot and unmasks the line. Pins are checked
 * before registers are touched, and register sequences run in critical sections. Enabling and
 * disabling change only the mask, so the callback stays in its slot meanwhile.
 */
#include "teko_hal_gpio.h"

#include <core/check.h>
#include <core/critical.h>

#include <sim_exti.h>

namespace {

// Indexed by pin number. A null callback marks a free slot.
GpioInterrupt gpio_interrupt[SIM_EXTI_LINES] = {};

void check_pin(const GpioPin* gpio) {
    teko_check(gpio, "Invalid argument");
    teko_check(sim_gpio_port_index(gpio->port) >= 0, "Invalid argument");
    // Exactly one bit may be set: 0x20 & 0x1F is 0 and passes, while 0x30 & 0x2F is 0x20 and
    // fails.
    teko_check(gpio->pin != 0 && (gpio->pin & (gpio->pin - 1)) == 0, "Invalid argument");
}

// Turns the pin mask into its bit number, 0x20 into 5. The builtin is undefined for 0, so
// check_pin has to come first.
uint8_t pin_number(const GpioPin* gpio) {
    return uint8_t(__builtin_ctz(gpio->pin));
}

// Relies on the order of the enum: interrupt and event modes follow all plain modes.
bool is_exti_mode(GpioMode mode) {
    return mode >= GpioModeInterruptRise;
}

// The line belongs to this pin when it is routed to the pin's port.
bool owns_enabled_line(const GpioPin* gpio) {
    uint8_t line = pin_number(gpio);
    return sim_exti_get_port(line) == uint8_t(sim_gpio_port_index(gpio->port)) && sim_exti_get_interrupt_unmasked(line);
}

// Each edge has its own flag, so if both are pending the callback runs twice. The flags are
// cleared even without a callback, since a flag left set would raise the interrupt again.
void exti_handle(uint8_t line) {
    const GpioInterrupt& slot = gpio_interrupt[line];
    if(sim_exti_is_rising_pending(line)) {
        if(slot.callback) slot.callback(slot.context);
        sim_exti_clear_rising_pending(line);
    }
    if(sim_exti_is_falling_pending(line)) {
        if(slot.callback) slot.callback(slot.context);
        sim_exti_clear_falling_pending(line);
    }
}

} // namespace

extern "C" void teko_hal_gpio_init_ex(const GpioPin* gpio, GpioMode mode, GpioPull pull, GpioSpeed speed,
                                      GpioAltFn alt_fn) {
    check_pin(gpio);
    // The unsigned cast turns a negative value into a huge one, so one upper bound covers both
    // ends of the range.
    teko_check(unsigned(pull) <= GpioPullDown, "Incorrect GpioPull");
    teko_check(unsigned(mode) <= GpioModeEventRiseFall, "Incorrect GpioMode");
    teko_check(unsigned(speed) <= GpioSpeedVeryHigh);
    bool alternate = mode == GpioModeAltFunctionPushPull || mode == GpioModeAltFunctionOpenDrain;
    // Checked for alternate modes only, which lets teko_hal_gpio_init pass GpioAltFnUnused for the
    // others.
    if(alternate) teko_check(unsigned(alt_fn) < GpioAltFnUnused);

    GPIO_TypeDef* port = gpio->port;
    uint8_t number = pin_number(gpio);

    TEKO_CRITICAL_ENTER();
    sim_gpio_set_speed(port, number, uint8_t(speed));
    sim_gpio_set_pull(port, number,
                      pull == GpioPullUp     ? SimGpioPullUp
                      : pull == GpioPullDown ? SimGpioPullDown
                                             : SimGpioPullNone);
    // Chosen before the mode changes, so the pin does not come up connected to a previously
    // selected function.
    if(alternate) sim_gpio_set_alternate(port, number, uint8_t(alt_fn));
    if(is_exti_mode(mode)) {
        // The event modes come last in the enum, after the interrupt modes.
        bool event = mode >= GpioModeEventRise;
        bool rise = mode == GpioModeInterruptRise || mode == GpioModeInterruptRiseFall || mode == GpioModeEventRise ||
                    mode == GpioModeEventRiseFall;
        bool fall = mode == GpioModeInterruptFall || mode == GpioModeInterruptRiseFall || mode == GpioModeEventFall ||
                    mode == GpioModeEventRiseFall;
        sim_gpio_set_mode(port, number, SimGpioModeInput);
        sim_exti_set_port(number, uint8_t(sim_gpio_port_index(port)));
        sim_exti_set_rising_trigger(number, rise);
        sim_exti_set_falling_trigger(number, fall);
        // Interrupt modes stay masked here. The unmasking is left to the callback functions, so no
        // interrupt arrives before its callback is in place.
        if(event) sim_exti_set_event_unmasked(number, true);
    } else {
        // A pin leaving an interrupt mode gives up its line: masked first, then the triggers, and
        // the pending flags last, so no old edge fires when the line is used again.
        if(owns_enabled_line(gpio)) {
            sim_exti_set_interrupt_unmasked(number, false);
            sim_exti_set_event_unmasked(number, false);
            sim_exti_set_rising_trigger(number, false);
            sim_exti_set_falling_trigger(number, false);
            sim_exti_clear_rising_pending(number);
            sim_exti_clear_falling_pending(number);
        }
        switch(mode) {
        case GpioModeInput:
            sim_gpio_set_mode(port, number, SimGpioModeInput);
            break;
        case GpioModeOutputPushPull:
        case GpioModeOutputOpenDrain:
            // Set before the output mode, or an open drain pin could drive its line high for a
            // moment.
            sim_gpio_set_open_drain(port, number, mode == GpioModeOutputOpenDrain);
            sim_gpio_set_mode(port, number, SimGpioModeOutput);
            break;
        case GpioModeAltFunctionPushPull:
        case GpioModeAltFunctionOpenDrain:
            sim_gpio_set_open_drain(port, number, mode == GpioModeAltFunctionOpenDrain);
            sim_gpio_set_mode(port, number, SimGpioModeAlternate);
            break;
        default:
            sim_gpio_set_mode(port, number, SimGpioModeAnalog);
            break;
        }
    }
    TEKO_CRITICAL_EXIT();
}

extern "C" void teko_hal_gpio_init(const GpioPin* gpio, GpioMode mode, GpioPull pull, GpioSpeed speed) {
    // Alternate modes need a function number, which only teko_hal_gpio_init_ex takes.
    teko_check(mode != GpioModeAltFunctionPushPull && mode != GpioModeAltFunctionOpenDrain);
    teko_hal_gpio_init_ex(gpio, mode, pull, speed, GpioAltFnUnused);
}

extern "C" void teko_hal_gpio_init_simple(const GpioPin* gpio, GpioMode mode) {
    teko_hal_gpio_init(gpio, mode, GpioPullNo, GpioSpeedLow);
}

extern "C" void teko_hal_gpio_add_int_callback(const GpioPin* gpio, GpioExtiCallback callback, void* context) {
    teko_check(gpio);
    teko_check(callback);
    check_pin(gpio);
    uint8_t line = pin_number(gpio);

    TEKO_CRITICAL_ENTER();
    // One line per pin number: a second pin of that number (on any port) cannot have its own callback.
    teko_check(gpio_interrupt[line].callback == nullptr);
    // Filled before the line is unmasked, so the first interrupt already finds the callback.
    gpio_interrupt[line] = {callback, context};
    sim_exti_set_interrupt_unmasked(line, true);
    TEKO_CRITICAL_EXIT();
}

// Works without a registered callback too: exti_handle then just clears the flags.
extern "C" void teko_hal_gpio_enable_int_callback(const GpioPin* gpio) {
    check_pin(gpio);
    TEKO_CRITICAL_ENTER();
    sim_exti_set_interrupt_unmasked(pin_number(gpio), true);
    TEKO_CRITICAL_EXIT();
}

extern "C" void teko_hal_gpio_disable_int_callback(const GpioPin* gpio) {
    check_pin(gpio);
    TEKO_CRITICAL_ENTER();
    sim_exti_set_interrupt_unmasked(pin_number(gpio), false);
    TEKO_CRITICAL_EXIT();
}

extern "C" void teko_hal_gpio_clear_int_pending(const GpioPin* gpio) {
    check_pin(gpio);
    TEKO_CRITICAL_ENTER();
    // Both flags go, because either one alone would still bring the handler in.
    sim_exti_clear_rising_pending(pin_number(gpio));
    sim_exti_clear_falling_pending(pin_number(gpio));
    TEKO_CRITICAL_EXIT();
}

extern "C" uint8_t teko_hal_gpio_get_pin_num(const GpioPin* gpio) {
    check_pin(gpio);
    return pin_number(gpio);
}

// EXTI_HANDLER(5) defines EXTI5_IRQHandler, the symbol that the vector table in
// teko_hal_interrupt.cpp refers to weakly.
#define EXTI_HANDLER(n)                                                                                                \
    extern "C" void EXTI##n##_IRQHandler(void) {                                                                       \
        exti_handle(n);                                                                                                \
    }
EXTI_HANDLER(0)
EXTI_HANDLER(1)
EXTI_HANDLER(2)
EXTI_HANDLER(3)
EXTI_HANDLER(4)
EXTI_HANDLER(5)
EXTI_HANDLER(6)
EXTI_HANDLER(7)
EXTI_HANDLER(8)
EXTI_HANDLER(9)
EXTI_HANDLER(10)
EXTI_HANDLER(11)
EXTI_HANDLER(12)
EXTI_HANDLER(13)
EXTI_HANDLER(14)
EXTI_HANDLER(15)
