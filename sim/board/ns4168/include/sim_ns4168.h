#pragma once

// Audio amplifier on the board's control line PH3. A low period of at least 100 us switches it off; the rising
// edges that follow, each after a low of less than that, are counted, and the count is the mode while the line
// stays high. The model reads the line's history from the pin trace, so it sees every edge however short.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_NS4168_OFF_NS 100000u

void sim_ns4168_attach(void);
/** 0 while off; otherwise the number of rising edges that selected the mode. */
uint32_t sim_ns4168_get_mode(void);
bool sim_ns4168_is_on(void);
/** Rising edges seen since attach. */
uint32_t sim_ns4168_rising_edges(void);

#ifdef __cplusplus
}
#endif
