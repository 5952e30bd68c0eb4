#include "ns4168/ns4168.h"

#include <core/check.h>
#include <core/kernel.h>

#include <cstdlib>

struct NS4168 {
    const GpioPin* pin;
};

extern "C" {

NS4168* ns4168_alloc(const GpioPin* pin) {
    teko_check(pin);
    auto* amplifier = static_cast<NS4168*>(malloc(sizeof(NS4168)));
    amplifier->pin = pin;
    return amplifier;
}

void ns4168_free(NS4168* amplifier) {
    teko_check(amplifier);
    free(amplifier);
}

void ns4168_init(NS4168* amplifier) {
    teko_check(amplifier);
    teko_hal_gpio_write(amplifier->pin, false);
    teko_hal_gpio_init_simple(amplifier->pin, GpioModeOutputPushPull);
}

void ns4168_power_on(NS4168* amplifier, Ns4168Hpf mode) {
    teko_check(amplifier);
    teko_check(mode >= Ns4168Hpf_28Hz && mode <= Ns4168Hpf_20Hz);
    teko_hal_gpio_write(amplifier->pin, false);
    teko_delay_us(120);
    teko_hal_gpio_write(amplifier->pin, true);
    for(int pulse = 1; pulse < int(mode); pulse++) {
        teko_delay_us(5);
        teko_hal_gpio_write(amplifier->pin, false);
        teko_delay_us(5);
        teko_hal_gpio_write(amplifier->pin, true);
    }
    // The amplifier settles before it takes samples; this may run with interrupts masked, so spin.
    teko_delay_us(10000);
}

void ns4168_power_off(NS4168* amplifier) {
    teko_check(amplifier);
    teko_hal_gpio_write(amplifier->pin, false);
}

} // extern "C"
