#pragma once

// Extended interrupt controller of the simulated chip, lines 0 to 15: each line takes the pin of its number on
// one port (the port selection), sets its rising or falling pending flag on a selected edge, and raises its own
// interrupt (EXTI0 is interrupt 11, EXTI15 interrupt 26) while a pending flag is set and the line is unmasked.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_EXTI_LINES 16u
#define SIM_EXTI0_IRQN 11u

void sim_exti_set_port(uint8_t line, uint8_t port); /**< 0 = port A ... 9 = port J */
uint8_t sim_exti_get_port(uint8_t line);
void sim_exti_set_rising_trigger(uint8_t line, bool on);
bool sim_exti_get_rising_trigger(uint8_t line);
void sim_exti_set_falling_trigger(uint8_t line, bool on);
bool sim_exti_get_falling_trigger(uint8_t line);
/** Interrupt mask register: true lets the line's interrupt through. */
void sim_exti_set_interrupt_unmasked(uint8_t line, bool on);
bool sim_exti_get_interrupt_unmasked(uint8_t line);
/** Event mask register (wake-up events, no interrupt). */
void sim_exti_set_event_unmasked(uint8_t line, bool on);
bool sim_exti_get_event_unmasked(uint8_t line);

bool sim_exti_is_rising_pending(uint8_t line);
bool sim_exti_is_falling_pending(uint8_t line);
/** Write-one-to-clear of the pending flags. */
void sim_exti_clear_rising_pending(uint8_t line);
void sim_exti_clear_falling_pending(uint8_t line);

/** From the pin model: the level of pin `pin` of port `port` changed. */
void sim_exti_pin_edge(uint8_t port, uint8_t pin, bool rising);
/** Whether the line's interrupt or event is unmasked; takes no lock (for a device event's quiet test). */
bool sim_exti_line_unmasked(uint8_t line);
/** Events sent on unmasked event lines since the last reset. */
uint32_t sim_exti_get_event_count(uint8_t line);

/** Everything as after reset: port A, no triggers, masked, nothing pending. */
void sim_exti_reset(void);

#ifdef __cplusplus
}
#endif
