#pragma once

// Audio amplifier switched and configured over one control line: the number of rising edges after a low period
// selects the high-pass filter; low switches it off.

#include <teko_hal_gpio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    Ns4168Hpf_28Hz = 1,
    Ns4168Hpf_40Hz = 3,
    Ns4168Hpf_65Hz = 4,
    Ns4168Hpf_120Hz = 5,
    Ns4168Hpf_240Hz = 6,
    Ns4168Hpf_458Hz = 7,
    Ns4168Hpf_910Hz = 8,
    Ns4168Hpf_1820Hz = 9,
    Ns4168Hpf_3500Hz = 10,
    Ns4168Hpf_6600Hz = 11,
    Ns4168Hpf_20Hz = 12,
} Ns4168Hpf;

typedef struct NS4168 NS4168;

NS4168* ns4168_alloc(const GpioPin* pin);
void ns4168_free(NS4168* amplifier);
/** Control line low, push-pull output. */
void ns4168_init(NS4168* amplifier);
/** Low for 120 us, one rising edge per step of `mode`, then high and 10 ms to settle. */
void ns4168_power_on(NS4168* amplifier, Ns4168Hpf mode);
void ns4168_power_off(NS4168* amplifier);

#ifdef __cplusplus
}
#endif
