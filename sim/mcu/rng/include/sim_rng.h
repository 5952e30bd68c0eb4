#pragma once

// Random number generator of the simulated microcontroller. Its words come from a pseudo-random stream seeded by
// the simulator's seed, so two runs with the same seed draw the same numbers. The status flags behave as the
// hardware's: data ready only while enabled and free of a seed error; a clock error sets its flags until the
// interrupt flag is cleared; a seed error holds data ready off until its interrupt flag is cleared and the
// pipeline has been emptied by twelve reads of the data register.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_RNG_SR_DRDY (1u << 0)
#define SIM_RNG_SR_CECS (1u << 1) /**< clock error current status */
#define SIM_RNG_SR_SECS (1u << 2) /**< seed error current status */
#define SIM_RNG_SR_CEIS (1u << 5) /**< clock error interrupt flag (write 0 to clear) */
#define SIM_RNG_SR_SEIS (1u << 6) /**< seed error interrupt flag (write 0 to clear) */

void sim_rng_set_seed(uint64_t seed);
void sim_rng_enable(bool on);
bool sim_rng_is_enabled(void);
uint32_t sim_rng_get_status(void);
/** Clears the interrupt flags in `flags` (CEIS, SEIS), as a write of 0 to them does. */
void sim_rng_clear_status(uint32_t flags);
/** Reads the data register: the next word when data is ready, otherwise 0 (a read still counts). */
uint32_t sim_rng_read_data(void);
/** Data-register reads since power-on. */
uint32_t sim_rng_get_reads(void);

/** Test controls: the next read finds a clock error or a seed error. */
void sim_rng_inject_clock_error(void);
void sim_rng_inject_seed_error(void);

/** Power-on state; the seed stays. */
void sim_rng_power_on(void);

#ifdef __cplusplus
}
#endif
